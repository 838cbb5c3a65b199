// Clipping of the device context: rectangles, regions and paths.
#include "platform/metafile/gdidevice.h"

#include <cmath>

namespace metafile {

QRegion GdiDevice::deviceRectsToTarget(const std::vector<QRect>& rects) const
{
    QRegion region;
    const QTransform& t = m_setup.deviceToTarget;
    for (const QRect& rect : rects) {
        // Region rectangles exclude their right and bottom edges.
        const QRectF mapped = t.mapRect(QRectF(QPointF(rect.left(), rect.top()),
                                               QPointF(qreal(rect.right()) + 1, qreal(rect.bottom()) + 1)));
        region += mapped.toAlignedRect();
    }
    return region;
}

QRegion GdiDevice::logicalRectsToTarget(const std::vector<QRect>& rects) const
{
    QRegion region;
    const QTransform t = logicalToTarget();
    for (const QRect& rect : rects) {
        const QRectF r(QPointF(rect.left(), rect.top()), QPointF(qreal(rect.right()) + 1, qreal(rect.bottom()) + 1));
        region += t.mapRect(r).toAlignedRect();
    }
    return region;
}

namespace {

// One polygon cut to a rectangle, edge by edge (Sutherland-Hodgman). Each cut
// keeps the winding number of every point on the kept side, so the region
// the result gives inside the rectangle is the one the whole polygon gives.
QPolygonF cutToRect(const QPolygonF& polygon, const QRectF& box)
{
    QPolygonF in = polygon;
    QPolygonF out;
    const auto cut = [&](auto inside, auto meet) {
        out.clear();
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QPointF& a = in[i];
            const QPointF& b = in[(i + 1) % in.size()];
            if (inside(a)) {
                out.append(a);
                if (!inside(b)) {
                    out.append(meet(a, b));
                }
            } else if (inside(b)) {
                out.append(meet(a, b));
            }
        }
        std::swap(in, out);
    };
    const auto atX = [](QPointF a, QPointF b, qreal x) {
        return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
    };
    const auto atY = [](QPointF a, QPointF b, qreal y) {
        return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
    };
    cut([&](QPointF p) { return p.x() >= box.left(); }, [&](QPointF a, QPointF b) { return atX(a, b, box.left()); });
    cut([&](QPointF p) { return p.x() <= box.right(); }, [&](QPointF a, QPointF b) { return atX(a, b, box.right()); });
    cut([&](QPointF p) { return p.y() >= box.top(); }, [&](QPointF a, QPointF b) { return atY(a, b, box.top()); });
    cut([&](QPointF p) { return p.y() <= box.bottom(); }, [&](QPointF a, QPointF b) { return atY(a, b, box.bottom()); });
    return in;
}

// The region of a polygon in target coordinates. Qt builds a polygon's
// region row by row over its whole height, so a polygon reaching far beyond
// the target (a clip path of a damaged file spans millions of rows) is cut
// to the target first: nothing outside it is ever drawn.
QRegion polygonRegion(const QPolygonF& polygon, Qt::FillRule rule, const QRect& target)
{
    const QPolygonF cut = cutToRect(polygon, QRectF(target.adjusted(-2, -2, 2, 2)));
    return cut.size() < 3 ? QRegion() : QRegion(cut.toPolygon(), rule);
}

// A path of one rectangle, which clip paths mostly are, made into the
// region its polygon would give (pixels from its left and top edges up to,
// not including, its right and bottom ones) without scanning a polygon.
std::optional<QRegion> rectangleRegion(const QPainterPath& path, const QTransform& toTarget)
{
    const int count = path.elementCount();
    if (count != 4 && count != 5) {
        return std::nullopt;
    }
    QPoint corners[5];
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo() != (i == 0) || e.isCurveTo()) {
            return std::nullopt;
        }
        corners[i] = toTarget.map(QPointF(e.x, e.y)).toPoint();
    }
    if (count == 5 && corners[4] != corners[0]) {
        return std::nullopt;
    }
    const QPoint& a = corners[0];
    const QPoint& b = corners[1];
    const QPoint& c = corners[2];
    const QPoint& d = corners[3];
    const bool across = a.y() == b.y() && b.x() == c.x() && c.y() == d.y() && d.x() == a.x();
    const bool down = a.x() == b.x() && b.y() == c.y() && c.x() == d.x() && d.y() == a.y();
    if (!across && !down) {
        return std::nullopt;
    }
    return QRegion(QRect(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                         QPoint(std::max(a.x(), c.x()) - 1, std::max(a.y(), c.y()) - 1)));
}

QRegion regionOfLogicalRect(const QTransform& t, const QRectF& rect, const QRect& target)
{
    const QRectF normal = rect.normalized();
    if (t.type() <= QTransform::TxScale) {
        const QRectF mapped = t.mapRect(normal);
        return QRegion(QRect(QPoint(int(std::lround(mapped.left())), int(std::lround(mapped.top()))),
                             QPoint(int(std::lround(mapped.right())) - 1, int(std::lround(mapped.bottom())) - 1)));
    }
    return polygonRegion(t.map(QPolygonF(normal)), Qt::OddEvenFill, target);
}

} // namespace

void GdiDevice::setClip(std::optional<QRegion> region)
{
    m_state.clip = std::move(region);
    m_clipDirty = true;
}

void GdiDevice::intersectClipRect(const QRectF& rect)
{
    const QRegion r = regionOfLogicalRect(logicalToTarget(), rect, m_baseClip.boundingRect());
    setClip(m_state.clip ? *m_state.clip & r : r);
}

void GdiDevice::excludeClipRect(const QRectF& rect)
{
    const QRegion r = regionOfLogicalRect(logicalToTarget(), rect, m_baseClip.boundingRect());
    setClip((m_state.clip ? *m_state.clip : m_baseClip) - r);
}

void GdiDevice::offsetClip(QPointF logicalOffset)
{
    if (!m_state.clip) {
        return;
    }
    const QTransform t = logicalToTarget();
    const QPointF d = t.map(logicalOffset) - t.map(QPointF(0, 0));
    QRegion moved = *m_state.clip;
    moved.translate(int(std::lround(d.x())), int(std::lround(d.y())));
    setClip(moved);
}

void GdiDevice::combineClip(const std::optional<QRegion>& region, int mode)
{
    if (!region) {
        if (mode == RgnCopy) {
            setClip(std::nullopt);
        }
        return;
    }
    const QRegion current = m_state.clip ? *m_state.clip : m_baseClip;
    switch (mode) {
    case RgnAnd:
        setClip(current & *region);
        break;
    case RgnOr:
        if (m_state.clip) {
            setClip(current | *region);
        }
        break;
    case RgnXor:
        setClip(current ^ *region);
        break;
    case RgnDiff:
        setClip(current - *region);
        break;
    case RgnCopy:
        setClip(*region);
        break;
    default:
        break;
    }
}

void GdiDevice::selectClipPath(int mode)
{
    const QTransform toTarget = logicalToTarget();
    std::optional<QRegion> rectangle = rectangleRegion(m_path, toTarget);
    QRegion region;
    if (rectangle) {
        region = *rectangle;
    } else {
        const QPainterPath mapped = toTarget.map(m_path);
        for (const QPolygonF& polygon : mapped.toFillPolygons()) {
            const QRegion part = polygonRegion(
                polygon, m_state.polyFillMode == Winding ? Qt::WindingFill : Qt::OddEvenFill, m_baseClip.boundingRect());
            region = m_state.polyFillMode == Winding ? region | part : region ^ part;
        }
    }
    m_path = QPainterPath();
    m_inPath = false;
    combineClip(region, mode);
}

void GdiDevice::setMetaRegion()
{
    if (m_state.clip) {
        m_state.metaClip = m_state.metaClip ? *m_state.metaClip & *m_state.clip : *m_state.clip;
        setClip(std::nullopt);
    }
}

void GdiDevice::applyClip()
{
    QRegion region = m_baseClip;
    if (m_state.clip) {
        region &= *m_state.clip;
    }
    if (m_state.metaClip) {
        region &= *m_state.metaClip;
    }
    m_painter.setWorldTransform(m_base);
    m_painter.setClipRegion(region);
    m_appliedClip = region;
    m_clipDirty = false;
    m_transformDirty = true;
    m_painterIdentity = false;
}

} // namespace metafile
