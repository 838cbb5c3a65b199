/*
 * Keeps the state of a GDI device context and carries it over to a QPainter. Setters change
 * m_state and mark what became stale; the work waits until a drawing method calls
 * applyPainterState, which applies the clip first and the transform second. Points pass from
 * logical to device to target coordinates and then through m_base, the transform the painter had
 * at the start. Saving and restoring copy the whole of m_state, so what is kept outside it, such
 * as m_virtualDevice, is not rolled back.
 */
#include "platform/metafile/gdidevice.h"

#include <QPaintEngine>

#include <cmath>

namespace metafile {
namespace {

// Bounds the memory that a file full of save records can take; saves beyond this depth are
// ignored.
constexpr std::size_t kMaxSavedStates = 4096;

bool finite(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22())
           && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// Window extents are divisors in logicalToDevice, so zero is refused. Negative extents pass, since
// they flip an axis.
bool usableExtent(QSizeF extent)
{
    return extent.width() != 0 && extent.height() != 0 && std::isfinite(extent.width())
           && std::isfinite(extent.height());
}

} // namespace

GdiDevice::GdiDevice(QPainter& painter, const Setup& setup) : m_painter(painter), m_setup(setup)
{
    // Paired with the restore in the destructor, so the painter must outlive this object and its
    // own saves must be balanced by then.
    m_painter.save();
    m_base = m_painter.worldTransform();
    m_baseClip = QRegion(setup.target.toAlignedRect());
    // A painter without clipping reports an empty region, and intersecting with that would hide
    // the whole picture.
    if (m_painter.hasClipping()) {
        m_baseClip &= m_painter.clipRegion();
    }
    // GDI draws shapes without antialiasing; text and scaled bitmaps are smoothed.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_rasterOps = m_painter.paintEngine() && m_painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    m_deviceIdentity = m_painter.deviceTransform().type() == QTransform::TxNone;
    // With no transform in place, target coordinates are the image's own pixel coordinates. The
    // device type has to be checked before the cast to QImage below.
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
    // With a fixed viewport the mode stays MmAnisotropic, as the constructor set it.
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
        // Set once, by the first usable extent; later extents are measured against it. The sign is
        // a flip and not part of the size, so 1000 by -500 gives a device of 1000 by 500.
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
        // A zero numerator gives a zero extent, which setWindowExt refuses, leaving the old one in
        // place.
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
    // A transform that is refused leaves the previous one active. Modes 2 to 4 of
    // modifyWorldTransform come through this check as well.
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
        // The new transform applies last. With a world scale of 2 and a new shift of 10, x = 1
        // becomes 12 here, but 22 under mode 2.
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
        // With a target 500 wide and a virtual device 1000 wide, kx is 0.5. A viewport extent of
        // 1000 over a window of 2000 then gives sx = 0.25, and a viewport origin of 100 lands 50
        // from the target's left edge.
        const double kx = m_setup.target.width() / m_virtualDevice->width();
        const double ky = m_setup.target.height() / m_virtualDevice->height();
        sx = s.viewportExt.width() / s.windowExt.width() * kx;
        sy = s.viewportExt.height() / s.windowExt.height() * ky;
        viewportOrg = QPointF(m_setup.target.left() + s.viewportOrg.x() * kx,
                              m_setup.target.top() + s.viewportOrg.y() * ky);
    } else if (m_setup.fixedViewport) {
        // Until a viewport extent is stated, the window fills the target and the viewport origin
        // is ignored.
        sx = m_setup.target.width() / s.windowExt.width();
        sy = m_setup.target.height() / s.windowExt.height();
        viewportOrg = m_setup.target.topLeft();
    } else {
        switch (s.mapMode) {
        // The metric, English and twips modes have y pointing up, hence the negative sy. At 4
        // pixels per millimetre, 100 units of MmLoMetric cover 40 pixels.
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
                // The smaller scale serves both axes so that shapes keep their proportions, and
                // each axis keeps its direction: 2 and -3 become 2 and -2.
                const double scale = std::min(std::fabs(sx), std::fabs(sy));
                sx = std::copysign(scale, sx);
                sy = std::copysign(scale, sy);
            }
            break;
        default:
            break;
        }
    }
    // Places the window origin on the viewport origin. With sx = 2, window origin 10 and viewport
    // origin 5, the shift is -15, and 10 * 2 - 15 = 5.
    const QTransform page(sx, 0, 0, sy, viewportOrg.x() - s.windowOrg.x() * sx,
                          viewportOrg.y() - s.windowOrg.y() * sy);
    return s.world * page;
}

QTransform GdiDevice::logicalToTarget() const
{
    const QTransform t = logicalToDevice() * m_setup.deviceToTarget;
    // Extreme extents can overflow the product; the zero matrix then collapses shapes to a point
    // instead of passing infinities on to Qt.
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
    // Negative numbers count back from the newest save, positive ones from the oldest. With five
    // saved states, -1 picks index 4 and 2 picks index 1.
    const qint64 index = which < 0 ? depth + which : qint64(which) - 1;
    if (which == 0 || index < 0 || index >= depth) {
        return;
    }
    m_state = m_saved[std::size_t(index)];
    // Drops the restored state together with those saved after it, so a level can be restored
    // once.
    m_saved.resize(std::size_t(index));
    // Mapping and clip are both part of the restored state, so both must be derived anew.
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
        // Starting from a fresh object clears what the previous brush left behind; the pens and
        // fonts below do the same.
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
    // DefaultPalette and unknown indices leave the selection as it was.
    default:
        break;
    }
}

// Must run before m_logicalToTarget or m_logicalToPainter is read, since setters merely mark them
// stale. The text mapping is reset along with them.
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
    // Has to precede the test below: applyClip leaves the painter on m_base and sets
    // m_transformDirty, so a transform set earlier would be lost.
    updateMapping();
    if (m_transformDirty) {
        m_painter.setWorldTransform(m_logicalToPainter);
        m_transformDirty = false;
        m_painterIdentity = false;
    }
}

} // namespace metafile
