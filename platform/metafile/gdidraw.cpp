// Lines, shapes, paths, regions and bitmaps of the device context.
#include "platform/metafile/gdidevice.h"

#include <QLinearGradient>

#include <functional>

#include <cmath>

namespace metafile {
namespace {

constexpr double kPi = 3.14159265358979323846;

QPainter::CompositionMode ropComposition(quint32 rop)
{
    switch (rop) {
    case SrcPaint:
        return QPainter::RasterOp_SourceOrDestination;
    case SrcAnd:
        return QPainter::RasterOp_SourceAndDestination;
    case SrcInvert:
        return QPainter::RasterOp_SourceXorDestination;
    case SrcErase:
        return QPainter::RasterOp_SourceAndNotDestination;
    case NotSrcErase:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case MergePaint:
        return QPainter::RasterOp_NotSourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

} // namespace

QPen GdiDevice::makePen() const
{
    const GdiPen& p = m_state.pen;
    const quint32 style = p.style & PsStyleMask;
    if (style == PsNull) {
        return QPen(Qt::NoPen);
    }
    QColor color = p.color;
    if (m_state.rop2 == R2Black) {
        color = Qt::black;
    } else if (m_state.rop2 == R2White) {
        color = Qt::white;
    }
    QPen pen(color);
    const QTransform full = m_logicalToTarget * m_base;
    const qreal scale = std::sqrt(std::fabs(full.determinant()));
    const bool cosmetic = p.width <= 0 || p.width * scale < 1.0;
    if (cosmetic) {
        // GDI never draws a line thinner than one device pixel.
        pen.setCosmetic(true);
        pen.setWidthF(1.0);
    } else {
        // Qt refuses (and logs) wider pens; no sound picture needs them.
        pen.setWidthF(std::min<qreal>(p.width, 32767));
    }
    switch (p.style & PsEndcapMask) {
    case PsEndcapSquare:
        pen.setCapStyle(Qt::SquareCap);
        break;
    case PsEndcapFlat:
        pen.setCapStyle(Qt::FlatCap);
        break;
    default:
        pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (p.style & PsJoinMask) {
    case PsJoinBevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    case PsJoinMiter:
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(m_state.miterLimit);
        break;
    default:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
    // Cosmetic dashes keep GDI's pixel lengths; wide ones scale with the width.
    switch (style) {
    case PsDash:
        pen.setDashPattern(cosmetic ? QList<qreal>{18, 6} : QList<qreal>{3, 1});
        break;
    case PsDot:
    case PsAlternate:
        pen.setDashPattern(cosmetic ? QList<qreal>{3, 3} : QList<qreal>{1, 1});
        break;
    case PsDashDot:
        pen.setDashPattern(cosmetic ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1});
        break;
    case PsDashDotDot:
        pen.setDashPattern(cosmetic ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1});
        break;
    case PsUserStyle: {
        QList<qreal> dashes;
        const qreal unit = cosmetic ? 1.0 : p.width;
        for (const qreal dash : p.userDashes) {
            dashes.append(std::max<qreal>(dash / unit, 0.1));
        }
        if (dashes.size() % 2 == 1) {
            dashes.append(dashes.last());
        }
        if (!dashes.isEmpty()) {
            pen.setDashPattern(dashes);
        }
        break;
    }
    default:
        break;
    }
    return pen;
}

QBrush GdiDevice::makeBrush(const GdiBrush& b) const
{
    QColor color = b.color;
    if (m_state.rop2 == R2Black) {
        color = Qt::black;
    } else if (m_state.rop2 == R2White) {
        color = Qt::white;
    }
    switch (b.style) {
    case BsNull:
        return QBrush(Qt::NoBrush);
    case BsHatched: {
        static constexpr Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                     Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(color, b.hatch >= 0 && b.hatch < 6 ? hatches[b.hatch] : Qt::SolidPattern);
    }
    case BsPattern:
    case BsDibPattern:
    case BsDibPatternPt: {
        if (b.pattern.isNull()) {
            return QBrush(color);
        }
        QImage pattern = b.pattern;
        if (b.monochrome && pattern.colorCount() >= 2) {
            pattern.setColor(0, m_state.textColor.rgb());
            pattern.setColor(1, m_state.bkColor.rgb());
        }
        QBrush brush(pattern);
        // Pattern pixels are reference device pixels, whatever the mapping.
        const QTransform toDevice = logicalToDevice();
        if (toDevice.isInvertible()) {
            brush.setTransform(toDevice.inverted());
        }
        return brush;
    }
    default:
        return QBrush(color);
    }
}

bool GdiDevice::setRop2Mode()
{
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (m_state.rop2) {
    case R2Nop:
        return false;
    case R2XorPen:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case R2Not:
        mode = QPainter::RasterOp_NotDestination;
        break;
    case R2MaskPen:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case R2MergePen:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    default:
        break;
    }
    if (mode != QPainter::CompositionMode_SourceOver && !m_rasterOps) {
        mode = QPainter::CompositionMode_SourceOver;
    }
    m_painter.setCompositionMode(mode);
    return true;
}

void GdiDevice::drawPrimitive(bool fill, bool stroke, const std::function<void()>& draw)
{
    applyPainterState();
    if (!setRop2Mode()) {
        return;
    }
    const bool filled = fill && m_state.brush.style != BsNull;
    const QPen pen = stroke ? makePen() : QPen(Qt::NoPen);
    if (!filled && pen.style() == Qt::NoPen) {
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    if (filled && m_state.brush.style == BsHatched && m_state.bkMode == Opaque) {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_state.bkColor);
        draw();
    }
    m_painter.setPen(pen);
    m_painter.setBrush(filled ? makeBrush(m_state.brush) : QBrush(Qt::NoBrush));
    draw();
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiDevice::drawShape(QPainterPath path, bool fill, bool stroke)
{
    path.setFillRule(fillRule());
    drawPrimitive(fill, stroke, [&] { m_painter.drawPath(path); });
}

Qt::FillRule GdiDevice::fillRule() const
{
    return m_state.polyFillMode == Winding ? Qt::WindingFill : Qt::OddEvenFill;
}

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
        drawPrimitive(true, true, [&] { m_painter.drawPolygon(points, fillRule()); });
        return;
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    addToPathOrDraw(path, true);
}

void GdiDevice::polyPolygon(const std::vector<QPolygonF>& polygons)
{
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
        drawPrimitive(true, true, [&] { m_painter.drawRect(box.normalized()); });
        return;
    }
    QPainterPath path;
    path.addRect(box.normalized());
    addToPathOrDraw(path, true);
}

void GdiDevice::roundRect(const QRectF& box, QSizeF corner)
{
    QPainterPath path;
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
        return std::atan2(-(p.y() - c.y()) / r.height(), (p.x() - c.x()) / r.width()) * 180.0 / kPi;
    };
    const qreal a0 = angleOf(start);
    qreal sweep = angleOf(end) - a0;
    // Arc direction is what the device shows, so a flipped mapping turns it.
    bool clockwise = m_state.arcClockwise;
    if (logicalToDevice().determinant() < 0) {
        clockwise = !clockwise;
    }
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
    probe.arcMoveTo(box, startDegrees);
    path.lineTo(probe.currentPosition());
    path.arcTo(box, startDegrees, std::clamp<qreal>(sweepDegrees, -3600, 3600));
    addToPathOrDraw(path, false);
    m_state.position = path.currentPosition();
}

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

void GdiDevice::fillRegion(const QRegion& region, const GdiBrush& brush)
{
    applyPainterState();
    const QBrush qbrush = makeBrush(brush);
    m_painter.setWorldTransform(m_base);
    for (const QRect& rect : region) {
        m_painter.fillRect(rect, qbrush);
    }
    m_transformDirty = true;
}

void GdiDevice::frameRegion(const QRegion& region, const GdiBrush& brush, QSizeF strokeLogical)
{
    applyPainterState();
    const qreal width = std::max<qreal>(1.0, std::fabs(m_logicalToTarget.map(QLineF(0, 0, strokeLogical.width(), 0)).length()));
    QPainterPath outline;
    outline.addRegion(region);
    m_painter.setWorldTransform(m_base);
    m_painter.strokePath(outline.simplified(), QPen(makeBrush(brush), width));
    m_transformDirty = true;
}

void GdiDevice::invertRegion(const QRegion& region)
{
    if (!m_rasterOps) {
        return;
    }
    applyPainterState();
    m_painter.setWorldTransform(m_base);
    m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const QRect& rect : region) {
        m_painter.fillRect(rect, Qt::black);
    }
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_transformDirty = true;
}

void GdiDevice::patBlt(const QRectF& dest, quint32 rop)
{
    applyPainterState();
    QPainterPath path;
    path.addRect(dest.normalized());
    QBrush brush;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
    case Blackness:
        brush = QBrush(Qt::black);
        break;
    case Whiteness:
        brush = QBrush(Qt::white);
        break;
    case DstInvert:
        brush = QBrush(Qt::black);
        mode = QPainter::RasterOp_NotDestination;
        break;
    case PatInvert:
        brush = makeBrush(m_state.brush);
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case PatCopy:
    case PatPaint:
        if (m_state.brush.style == BsNull) {
            return;
        }
        brush = makeBrush(m_state.brush);
        break;
    default:
        // Operations that leave the destination as it is (0xAA0029 among
        // them, which EMF+ writers use as a marker) draw nothing.
        return;
    }
    if (mode != QPainter::CompositionMode_SourceOver) {
        if (!m_rasterOps) {
            return;
        }
        m_painter.setCompositionMode(mode);
    }
    m_painter.fillPath(path, brush);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiDevice::drawBitmap(const QRectF& dest, const QImage& image, const QRectF& source, quint32 rop)
{
    switch (rop) {
    case Blackness:
    case Whiteness:
    case DstInvert:
    case PatCopy:
    case PatInvert:
    case PatPaint:
        patBlt(dest, rop);
        return;
    default:
        break;
    }
    if (image.isNull() || source.width() == 0 || source.height() == 0) {
        return;
    }
    const QRectF src = source.normalized().intersected(QRectF(image.rect()));
    if (src.isEmpty()) {
        return;
    }
    const qreal sx = dest.width() / source.width();
    const qreal sy = dest.height() / source.height();
    const QPointF origin(dest.x() + (src.x() - source.x()) * sx, dest.y() + (src.y() - source.y()) * sy);
    QPainter::CompositionMode mode = ropComposition(rop);
    if (mode != QPainter::CompositionMode_SourceOver && !m_rasterOps) {
        return;
    }
    QImage drawn = image;
    if (rop == NotSrcCopy) {
        drawn = image.convertToFormat(QImage::Format_RGB32);
        drawn.invertPixels();
    }
    applyPainterState();
    const QTransform local(sx, 0, 0, sy, origin.x(), origin.y());
    const QTransform toDevice = local * m_logicalToTarget * m_base;
    m_painter.setWorldTransform(toDevice);
    // GDI repeats pixels when it enlarges; shrinking, and the halftone mode,
    // are smoothed so that fitted pictures stay legible.
    const bool enlarging = std::fabs(toDevice.m11()) >= 1 && std::fabs(toDevice.m22()) >= 1;
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_state.stretchMode == 4 || !enlarging);
    m_painter.setCompositionMode(mode);
    m_painter.drawImage(QPointF(0, 0), drawn, src);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_transformDirty = true;
}

void GdiDevice::alphaBlend(const QRectF& dest, const QImage& image, const QRectF& source, quint8 constantAlpha)
{
    m_painter.save();
    m_painter.setOpacity(constantAlpha / 255.0);
    drawBitmap(dest, image, source, SrcCopy);
    m_painter.restore();
    m_transformDirty = true;
    m_clipDirty = true;
}

void GdiDevice::gradientRect(const QRectF& rect, const QColor& from, const QColor& to, bool vertical)
{
    const QRectF r = rect.normalized();
    QLinearGradient gradient(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    applyPainterState();
    m_painter.fillRect(r, gradient);
}

void GdiDevice::fillPolygonFlat(const QPolygonF& polygon, const QColor& color)
{
    applyPainterState();
    QPainterPath path;
    path.addPolygon(polygon);
    m_painter.fillPath(path, color);
}

} // namespace metafile
