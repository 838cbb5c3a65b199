#include "platform/metafile/gdidevice.h"

#include <QPaintEngine>

#include <cmath>

namespace metafile {
namespace {

constexpr std::size_t kMaxSavedStates = 4096;

bool finite(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22())
           && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

bool usableExtent(QSizeF extent)
{
    return extent.width() != 0 && extent.height() != 0 && std::isfinite(extent.width())
           && std::isfinite(extent.height());
}

} // namespace

GdiDevice::GdiDevice(QPainter& painter, const Setup& setup) : m_painter(painter), m_setup(setup)
{
    m_painter.save();
    m_base = m_painter.worldTransform();
    m_baseClip = QRegion(setup.target.toAlignedRect());
    if (m_painter.hasClipping()) {
        m_baseClip &= m_painter.clipRegion();
    }
    // GDI draws shapes without antialiasing; text and scaled bitmaps are smoothed.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_rasterOps = m_painter.paintEngine() && m_painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    m_deviceIdentity = m_painter.deviceTransform().type() == QTransform::TxNone;
    if (m_deviceIdentity && m_base.type() == QTransform::TxNone && m_painter.paintEngine()
        && m_painter.paintEngine()->type() == QPaintEngine::Raster && m_painter.device()
        && m_painter.device()->devType() == QInternal::Image) {
        const QImage::Format format = static_cast<const QImage*>(m_painter.device())->format();
        m_imageDevice = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                        || format == QImage::Format_ARGB32_Premultiplied;
    }
    if (setup.fixedViewport) {
        m_state.mapMode = MmAnisotropic;
    }
}

GdiDevice::~GdiDevice()
{
    m_painter.restore();
}

void GdiDevice::mappingChanged()
{
    m_mappingDirty = true;
    m_transformDirty = true;
}

void GdiDevice::setMapMode(int mode)
{
    if (m_setup.fixedViewport || mode < MmText || mode > MmAnisotropic) {
        return;
    }
    m_state.mapMode = mode;
    mappingChanged();
}

void GdiDevice::setWindowOrg(QPointF origin)
{
    m_state.windowOrg = origin;
    mappingChanged();
}

void GdiDevice::setWindowExt(QSizeF extent)
{
    if (usableExtent(extent)) {
        m_state.windowExt = extent;
        mappingChanged();
    }
}

void GdiDevice::setViewportOrg(QPointF origin)
{
    m_state.viewportOrg = origin;
    mappingChanged();
}

void GdiDevice::setViewportExt(QSizeF extent)
{
    if (!usableExtent(extent)) {
        return;
    }
    // A WMF that states a viewport is played into a device of that size,
    // scaled onto the target: later origins and extents keep their meaning.
    if (m_setup.fixedViewport && !m_virtualDevice) {
        m_virtualDevice = QSizeF(std::fabs(extent.width()), std::fabs(extent.height()));
    }
    m_state.viewportExt = extent;
    mappingChanged();
}

void GdiDevice::offsetWindowOrg(QPointF offset)
{
    setWindowOrg(m_state.windowOrg + offset);
}

void GdiDevice::offsetViewportOrg(QPointF offset)
{
    setViewportOrg(m_state.viewportOrg + offset);
}

void GdiDevice::scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom)
{
    if (xDenom != 0 && yDenom != 0) {
        setWindowExt(QSizeF(m_state.windowExt.width() * xNum / xDenom, m_state.windowExt.height() * yNum / yDenom));
    }
}

void GdiDevice::scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom)
{
    if (xDenom != 0 && yDenom != 0) {
        setViewportExt(
            QSizeF(m_state.viewportExt.width() * xNum / xDenom, m_state.viewportExt.height() * yNum / yDenom));
    }
}

void GdiDevice::setWorldTransform(const QTransform& transform)
{
    if (finite(transform) && transform.isInvertible()) {
        m_state.world = transform;
        mappingChanged();
    }
}

void GdiDevice::modifyWorldTransform(const QTransform& transform, quint32 mode)
{
    switch (mode) {
    case 1: // identity
        m_state.world = QTransform();
        mappingChanged();
        break;
    case 2: // left multiply: the new transform applies first
        setWorldTransform(transform * m_state.world);
        break;
    case 3:
        setWorldTransform(m_state.world * transform);
        break;
    case 4:
        setWorldTransform(transform);
        break;
    default:
        break;
    }
}

QTransform GdiDevice::logicalToDevice() const
{
    const DcState& s = m_state;
    double sx = 1;
    double sy = 1;
    QPointF viewportOrg = s.viewportOrg;
    const QSizeF perMm = m_setup.devicePixelsPerMm;
    if (m_setup.fixedViewport && m_virtualDevice) {
        const double kx = m_setup.target.width() / m_virtualDevice->width();
        const double ky = m_setup.target.height() / m_virtualDevice->height();
        sx = s.viewportExt.width() / s.windowExt.width() * kx;
        sy = s.viewportExt.height() / s.windowExt.height() * ky;
        viewportOrg = QPointF(m_setup.target.left() + s.viewportOrg.x() * kx,
                              m_setup.target.top() + s.viewportOrg.y() * ky);
    } else if (m_setup.fixedViewport) {
        sx = m_setup.target.width() / s.windowExt.width();
        sy = m_setup.target.height() / s.windowExt.height();
        viewportOrg = m_setup.target.topLeft();
    } else {
        switch (s.mapMode) {
        case MmLoMetric:
            sx = perMm.width() * 0.1;
            sy = -perMm.height() * 0.1;
            break;
        case MmHiMetric:
            sx = perMm.width() * 0.01;
            sy = -perMm.height() * 0.01;
            break;
        case MmLoEnglish:
            sx = perMm.width() * 0.254;
            sy = -perMm.height() * 0.254;
            break;
        case MmHiEnglish:
            sx = perMm.width() * 0.0254;
            sy = -perMm.height() * 0.0254;
            break;
        case MmTwips:
            sx = perMm.width() * 25.4 / 1440;
            sy = -perMm.height() * 25.4 / 1440;
            break;
        case MmIsotropic:
        case MmAnisotropic:
            sx = s.viewportExt.width() / s.windowExt.width();
            sy = s.viewportExt.height() / s.windowExt.height();
            if (s.mapMode == MmIsotropic) {
                const double scale = std::min(std::fabs(sx), std::fabs(sy));
                sx = std::copysign(scale, sx);
                sy = std::copysign(scale, sy);
            }
            break;
        default:
            break;
        }
    }
    const QTransform page(sx, 0, 0, sy, viewportOrg.x() - s.windowOrg.x() * sx,
                          viewportOrg.y() - s.windowOrg.y() * sy);
    return s.world * page;
}

QTransform GdiDevice::logicalToTarget() const
{
    const QTransform t = logicalToDevice() * m_setup.deviceToTarget;
    return finite(t) ? t : QTransform(0, 0, 0, 0, 0, 0);
}

void GdiDevice::saveDc()
{
    if (m_saved.size() < kMaxSavedStates) {
        m_saved.push_back(m_state);
    }
}

void GdiDevice::restoreDc(int which)
{
    const qint64 depth = qint64(m_saved.size());
    const qint64 index = which < 0 ? depth + which : qint64(which) - 1;
    if (which == 0 || index < 0 || index >= depth) {
        return;
    }
    m_state = m_saved[std::size_t(index)];
    m_saved.resize(std::size_t(index));
    mappingChanged();
    m_clipDirty = true;
}

void GdiDevice::selectObject(const GdiObject& object)
{
    if (const auto* pen = std::get_if<GdiPen>(&object)) {
        m_state.pen = *pen;
    } else if (const auto* brush = std::get_if<GdiBrush>(&object)) {
        m_state.brush = *brush;
    } else if (const auto* font = std::get_if<GdiFont>(&object)) {
        m_state.font = *font;
    }
}

void GdiDevice::selectStockObject(quint32 stock)
{
    auto solid = [](int grey) {
        GdiBrush brush;
        brush.color = QColor(grey, grey, grey);
        return brush;
    };
    switch (stock) {
    case WhiteBrush:
    case DcBrush:
        m_state.brush = solid(255);
        break;
    case LtGrayBrush:
        m_state.brush = solid(0xC0);
        break;
    case GrayBrush:
        m_state.brush = solid(0x80);
        break;
    case DkGrayBrush:
        m_state.brush = solid(0x40);
        break;
    case BlackBrush:
        m_state.brush = solid(0);
        break;
    case NullBrush:
        m_state.brush = GdiBrush{};
        m_state.brush.style = BsNull;
        break;
    case WhitePen:
        m_state.pen = GdiPen{};
        m_state.pen.color = Qt::white;
        break;
    case BlackPen:
    case DcPen:
        m_state.pen = GdiPen{};
        break;
    case NullPen:
        m_state.pen = GdiPen{};
        m_state.pen.style = PsNull;
        break;
    case OemFixedFont:
    case AnsiFixedFont:
    case SystemFixedFont:
        m_state.font = GdiFont{};
        m_state.font.pitchAndFamily = 0x31; // fixed pitch, modern
        break;
    case AnsiVarFont:
    case SystemFont:
    case DeviceDefaultFont:
    case DefaultGuiFont:
        m_state.font = GdiFont{};
        break;
    default:
        break;
    }
}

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

QRegion regionOfLogicalRect(const QTransform& t, const QRectF& rect)
{
    const QRectF normal = rect.normalized();
    if (t.type() <= QTransform::TxScale) {
        const QRectF mapped = t.mapRect(normal);
        return QRegion(QRect(QPoint(int(std::lround(mapped.left())), int(std::lround(mapped.top()))),
                             QPoint(int(std::lround(mapped.right())) - 1, int(std::lround(mapped.bottom())) - 1)));
    }
    return QRegion(t.map(QPolygonF(normal)).toPolygon());
}

} // namespace

void GdiDevice::setClip(std::optional<QRegion> region)
{
    m_state.clip = std::move(region);
    m_clipDirty = true;
}

void GdiDevice::intersectClipRect(const QRectF& rect)
{
    const QRegion r = regionOfLogicalRect(logicalToTarget(), rect);
    setClip(m_state.clip ? *m_state.clip & r : r);
}

void GdiDevice::excludeClipRect(const QRectF& rect)
{
    const QRegion r = regionOfLogicalRect(logicalToTarget(), rect);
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
            const QRegion part(polygon.toPolygon(),
                               m_state.polyFillMode == Winding ? Qt::WindingFill : Qt::OddEvenFill);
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

void GdiDevice::updateMapping()
{
    if (m_clipDirty) {
        applyClip();
    }
    if (m_mappingDirty) {
        m_logicalToTarget = logicalToTarget();
        m_logicalToPainter = m_logicalToTarget * m_base;
        m_textMapping.reset();
        m_mappingDirty = false;
        m_transformDirty = true;
    }
}

void GdiDevice::applyPainterState()
{
    updateMapping();
    if (m_transformDirty) {
        m_painter.setWorldTransform(m_logicalToPainter);
        m_transformDirty = false;
        m_painterIdentity = false;
    }
}

} // namespace metafile
