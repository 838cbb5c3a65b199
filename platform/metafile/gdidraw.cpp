// Lines, shapes, paths, regions and bitmaps of the device context.
#include "platform/metafile/gdidevice.h"

#include <functional>

#include <cmath>

namespace metafile {
namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

// Runs draw with the pen, brush and raster operation of the current state, and is what the shape
// methods here go through. It puts SourceOver back before leaving, because setPixel draws with
// whatever mode the painter holds. With R2Nop no mode is set and draw is not called.
void GdiDevice::drawPrimitive(bool fill, bool stroke, const std::function<void()>& draw)
{
    applyPainterState();
    if (!setRop2Mode()) {
        return;
    }
    const bool filled = fill && m_state.brush.style != BsNull;
    const QPen pen = stroke ? makePen() : QPen(Qt::NoPen);
    // setRop2Mode has already changed the painter, so this early exit has to restore the mode as
    // well.
    if (!filled && pen.style() == Qt::NoPen) {
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    // Qt leaves the gaps of a hatch unpainted. In Opaque mode the shape is therefore drawn twice,
    // first flat in the background colour without an outline, then with the hatch and the pen.
    if (filled && m_state.brush.style == BsHatched && m_state.bkMode == Opaque) {
        m_painter.setPen(Qt::NoPen);
        m_painterHasTextPen = false;
        m_painter.setBrush(m_state.bkColor);
        draw();
    }
    m_painter.setPen(pen);
    m_painterHasTextPen = false;
    m_painter.setBrush(filled ? makeBrush(m_state.brush) : QBrush(Qt::NoBrush));
    draw();
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Takes the path by value, since the fill rule is set on the copy and the caller's path stays as
// it was.
void GdiDevice::drawShape(QPainterPath path, bool fill, bool stroke)
{
    path.setFillRule(fillRule());
    drawPrimitive(fill, stroke, [&] { m_painter.drawPath(path); });
}

Qt::FillRule GdiDevice::fillRule() const
{
    return m_state.polyFillMode == Winding ? Qt::WindingFill : Qt::OddEvenFill;
}

// Inside a path bracket the shape is only collected, and closedShape plays no part: whether it is
// filled or stroked is settled later by fillPath, strokePath or strokeAndFillPath, with the pen
// and brush selected by then.
void GdiDevice::addToPathOrDraw(const QPainterPath& shape, bool closedShape)
{
    if (m_inPath) {
        m_path.addPath(shape);
    } else {
        drawShape(shape, closedShape, true);
    }
}

void GdiDevice::moveTo(QPointF point)
{
    m_state.position = point;
    if (m_inPath) {
        m_path.moveTo(point);
    }
}

void GdiDevice::lineTo(QPointF point)
{
    polylineTo(QPolygonF{point});
}

// Neither starts from the current position nor moves it, unlike polylineTo.
void GdiDevice::polyline(const QPolygonF& points)
{
    if (points.size() < 2) {
        return;
    }
    if (!m_inPath) {
        drawPrimitive(false, true, [&] { m_painter.drawPolyline(points); });
        return;
    }
    QPainterPath path(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
    }
    addToPathOrDraw(path, false);
}

void GdiDevice::polylineTo(const QPolygonF& points)
{
    if (points.isEmpty()) {
        return;
    }
    if (m_inPath) {
        // A new subpath starts only when the path does not already end at the current position.
        // Starting one for each call would break a run of lineTo calls into separate figures,
        // without joins between them and with closeFigure closing just the last piece.
        if (m_path.elementCount() == 0 || m_path.currentPosition() != m_state.position) {
            m_path.moveTo(m_state.position);
        }
        for (const QPointF& p : points) {
            m_path.lineTo(p);
        }
    } else {
        QPainterPath path(m_state.position);
        for (const QPointF& p : points) {
            path.lineTo(p);
        }
        drawShape(path, false, true);
    }
    m_state.position = points.last();
}

void GdiDevice::polyBezier(const QPolygonF& points)
{
    if (points.size() < 4) {
        return;
    }
    QPainterPath path(points.first());
    // Each curve takes two control points and an end point; an incomplete group at the end is
    // ignored. Eight points give curves ending at points 3 and 6, and point 7 is unused.
    for (qsizetype i = 1; i + 2 < points.size(); i += 3) {
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    }
    addToPathOrDraw(path, false);
}

void GdiDevice::polyBezierTo(const QPolygonF& points)
{
    if (points.size() < 3) {
        return;
    }
    QPainterPath local(m_state.position);
    QPainterPath& path = m_inPath ? m_path : local;
    if (m_inPath && (m_path.elementCount() == 0 || m_path.currentPosition() != m_state.position)) {
        m_path.moveTo(m_state.position);
    }
    qsizetype i = 0;
    for (; i + 2 < points.size(); i += 3) {
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    }
    // The end of the last whole curve, not the last point: with five points i stops at 3 and the
    // position becomes points[2]. The size check above guarantees at least one curve, so i - 1 is
    // a valid index.
    m_state.position = points[i - 1];
    if (!m_inPath) {
        drawShape(local, false, true);
    }
}

void GdiDevice::polygon(const QPolygonF& points)
{
    if (points.size() < 2) {
        return;
    }
    if (!m_inPath) {
        // True means the fill is finished, even if clipping left nothing of it, so only the
        // outline remains. False means nothing was drawn, and QPainter does both below.
        if (fillDirect({&points, 1})) {
            // The outline goes over the fill, as QPainter would draw it.
            if (!penIsNull()) {
                drawPrimitive(false, true, [&] { m_painter.drawPolygon(points, fillRule()); });
            }
            return;
        }
        drawPrimitive(true, true, [&] { m_painter.drawPolygon(points, fillRule()); });
        return;
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    addToPathOrDraw(path, true);
}

// The polygons are filled together as one shape, so that the fill rule works across them: in
// Alternate mode a polygon inside another cuts a hole. Those with fewer than two points are
// skipped in the outline.
void GdiDevice::polyPolygon(const std::vector<QPolygonF>& polygons)
{
    if (!m_inPath && fillDirect(polygons)) {
        if (!penIsNull()) {
            QPainterPath outline;
            for (const QPolygonF& points : polygons) {
                if (points.size() >= 2) {
                    outline.addPolygon(points);
                    outline.closeSubpath();
                }
            }
            drawShape(outline, false, true);
        }
        return;
    }
    QPainterPath path;
    for (const QPolygonF& points : polygons) {
        if (points.size() >= 2) {
            path.addPolygon(points);
            path.closeSubpath();
        }
    }
    if (!path.isEmpty()) {
        addToPathOrDraw(path, true);
    }
}

void GdiDevice::polyPolyline(const std::vector<QPolygonF>& polylines)
{
    QPainterPath path;
    for (const QPolygonF& points : polylines) {
        if (points.size() >= 2) {
            path.addPolygon(points);
        }
    }
    if (!path.isEmpty()) {
        addToPathOrDraw(path, false);
    }
}

void GdiDevice::rectangle(const QRectF& box)
{
    if (!m_inPath) {
        const QRectF normal = box.normalized();
        if (fillRectDirect(normal)) {
            if (!penIsNull()) {
                drawPrimitive(false, true, [&] { m_painter.drawRect(normal); });
            }
            return;
        }
        drawPrimitive(true, true, [&] { m_painter.drawRect(normal); });
        return;
    }
    QPainterPath path;
    path.addRect(box.normalized());
    addToPathOrDraw(path, true);
}

void GdiDevice::roundRect(const QRectF& box, QSizeF corner)
{
    QPainterPath path;
    // The corner is the full width and height of the corner ellipse, while Qt wants radii: a
    // corner of 20 by 10 gives radii 10 and 5.
    path.addRoundedRect(box.normalized(), std::fabs(corner.width()) / 2, std::fabs(corner.height()) / 2);
    addToPathOrDraw(path, true);
}

void GdiDevice::ellipse(const QRectF& box)
{
    if (!m_inPath) {
        drawPrimitive(true, true, [&] { m_painter.drawEllipse(box.normalized()); });
        return;
    }
    QPainterPath path;
    path.addEllipse(box.normalized());
    addToPathOrDraw(path, true);
}

// Builds the outline for arc and arcTo. A box without width or height gives an empty path, which
// both callers take as nothing to draw; it also keeps angleOf from dividing by zero.
QPainterPath GdiDevice::arcPath(const QRectF& box, QPointF start, QPointF end, ArcKind kind, bool moveFirst) const
{
    QPainterPath path;
    const QRectF r = box.normalized();
    if (r.width() <= 0 || r.height() <= 0) {
        return path;
    }
    const QPointF c = r.center();
    // The radial through each point meets the ellipse at this parametric angle.
    auto angleOf = [&](QPointF p) {
        // Dividing by the box size turns the ellipse into a circle, and y is negated because Qt
        // counts angles counterclockwise while y grows downwards. In a box 200 by 100, a point 100
        // right of and 50 above the centre is at atan2(0.5, 0.5), or 45 degrees.
        return std::atan2(-(p.y() - c.y()) / r.height(), (p.x() - c.x()) / r.width()) * 180.0 / kPi;
    };
    const qreal a0 = angleOf(start);
    qreal sweep = angleOf(end) - a0;
    // Arc direction is what the device shows, so a flipped mapping turns it.
    bool clockwise = m_state.arcClockwise;
    if (logicalToDevice().determinant() < 0) {
        clockwise = !clockwise;
    }
    // Gives the sweep the sign of the direction. From 0 to -90 degrees the sweep is 270
    // counterclockwise, but stays -90 clockwise. Equal start and end angles give the whole
    // ellipse.
    if (!clockwise && sweep <= 0) {
        sweep += 360;
    } else if (clockwise && sweep >= 0) {
        sweep -= 360;
    }
    if (kind == ArcKind::Pie) {
        path.moveTo(c);
        path.arcTo(r, a0, sweep);
        path.closeSubpath();
        return path;
    }
    if (moveFirst) {
        path.arcMoveTo(r, a0);
    } else {
        // For arcTo, a line joins the current position to the start of the arc, which a scratch
        // path works out.
        QPointF first;
        QPainterPath probe;
        probe.arcMoveTo(r, a0);
        first = probe.currentPosition();
        path.moveTo(m_state.position);
        path.lineTo(first);
    }
    path.arcTo(r, a0, sweep);
    if (kind == ArcKind::Chord) {
        path.closeSubpath();
    }
    return path;
}

void GdiDevice::arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind)
{
    const QPainterPath path = arcPath(box, start, end, kind, true);
    if (!path.isEmpty()) {
        addToPathOrDraw(path, kind != ArcKind::Arc);
    }
}

// Unlike arc, begins at the current position and leaves it at the end of the arc. An empty box
// leaves the position alone.
void GdiDevice::arcTo(const QRectF& box, QPointF start, QPointF end)
{
    const QPainterPath path = arcPath(box, start, end, ArcKind::Arc, false);
    if (path.isEmpty()) {
        return;
    }
    addToPathOrDraw(path, false);
    m_state.position = path.currentPosition();
}

void GdiDevice::angleArc(QPointF centre, qreal radius, qreal startDegrees, qreal sweepDegrees)
{
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) || radius <= 0) {
        return;
    }
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path(m_state.position);
    QPainterPath probe;
    // Finds where the arc starts: with centre (50, 50), radius 20 and a start of 90 degrees, that
    // is (50, 30). The sweep is held to ten turns either way.
    probe.arcMoveTo(box, startDegrees);
    path.lineTo(probe.currentPosition());
    path.arcTo(box, startDegrees, std::clamp<qreal>(sweepDegrees, -3600, 3600));
    addToPathOrDraw(path, false);
    m_state.position = path.currentPosition();
}

// Fills a rectangle the size of one reference device pixel, whatever the logical mapping. It is
// worked out in target coordinates, so the painter is switched to m_base and the transform marked
// dirty for the next drawing call to set again.
void GdiDevice::setPixel(QPointF point, const QColor& color)
{
    applyPainterState();
    const QPointF target = m_logicalToTarget.map(point);
    const QSizeF pixel = m_setup.deviceToTarget.mapRect(QRectF(0, 0, 1, 1)).size();
    m_painter.setWorldTransform(m_base);
    m_painter.fillRect(QRectF(target, pixel), color);
    m_transformDirty = true;
}

void GdiDevice::beginPath()
{
    m_inPath = true;
    m_path = QPainterPath();
}

// Keeps the collected path, which the fill and stroke methods then draw and discard.
void GdiDevice::endPath()
{
    m_inPath = false;
}

void GdiDevice::abortPath()
{
    m_inPath = false;
    m_path = QPainterPath();
}

void GdiDevice::closeFigure()
{
    if (m_inPath) {
        m_path.closeSubpath();
    }
}

// Also ends an open bracket. The path is in logical units, so it is drawn with the mapping in
// force now, and is then used up.
void GdiDevice::fillPath()
{
    m_inPath = false;
    drawShape(m_path, true, false);
    m_path = QPainterPath();
}

void GdiDevice::strokePath()
{
    m_inPath = false;
    drawShape(m_path, false, true);
    m_path = QPainterPath();
}

void GdiDevice::strokeAndFillPath()
{
    m_inPath = false;
    drawShape(m_path, true, true);
    m_path = QPainterPath();
}

} // namespace metafile
