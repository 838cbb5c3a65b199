// Regions, pattern fills, bitmaps and gradients of the device context.
#include "platform/metafile/gdidevice.h"

#include <QLinearGradient>

#include <cmath>

namespace metafile {
namespace {

// Codes without a case here, SrcCopy and NotSrcCopy among them, give SourceOver, so they draw as a
// plain copy; drawBitmap does the inversion for NotSrcCopy on the pixels beforehand.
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

void GdiDevice::fillRegion(const QRegion& region, const GdiBrush& brush)
{
    // The region is already in target coordinates, so it is drawn under m_base, without the
    // logical mapping. applyPainterState still has to come first, because it brings a pending clip
    // up to date.
    applyPainterState();
    const QBrush qbrush = makeBrush(brush);
    m_painter.setWorldTransform(m_base);
    for (const QRect& rect : region) {
        m_painter.fillRect(rect, qbrush);
    }
    // The painter now holds m_base, so the flag makes the next applyPainterState put the logical
    // mapping back.
    m_transformDirty = true;
}

void GdiDevice::frameRegion(const QRegion& region, const GdiBrush& brush, QSizeF strokeLogical)
{
    applyPainterState();
    // Mapping a line rather than a point drops the translation and takes in rotation. At a scale
    // of 0.5 a stroke of 3 becomes 1.5, while a stroke of 1 is held at 1 so that it stays visible.
    const qreal width = std::max<qreal>(1.0, std::fabs(m_logicalToTarget.map(QLineF(0, 0, strokeLogical.width(), 0)).length()));
    QPainterPath outline;
    outline.addRegion(region);
    m_painter.setWorldTransform(m_base);
    // A region is stored as rectangles; simplified() merges them, so the edges where they touch
    // inside the region are not stroked.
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
    // The rectangles of a QRegion do not overlap, so no pixel is inverted twice. The mode ignores
    // the source, which makes the black a mere placeholder.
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
    // PatPaint is drawn exactly like PatCopy. A null brush leaves the destination alone, and
    // fillDirect returning true means the fill is finished and the painter is not needed.
    case PatPaint: {
        if (m_state.brush.style == BsNull) {
            return;
        }
        // Filled as QPainter fills the rectangle's path.
        const QPolygonF outline(dest.normalized());
        if (fillDirect({&outline, 1})) {
            return;
        }
        brush = makeBrush(m_state.brush);
        break;
    }
    default:
        // Operations that leave the destination as it is (0xAA0029 among
        // them, which EMF+ writers use as a marker) draw nothing.
        return;
    }
    if (mode != QPainter::CompositionMode_SourceOver) {
        // Without raster operations in the paint engine, inversion and XOR are left out rather
        // than painted as solid colour.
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
    // These operations do not use the source, so they are handled before the null image check and
    // work without a bitmap.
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
    // The scale comes from the unclipped rectangles, so cutting the source to the image moves the
    // picture's origin but does not stretch it. For dest x 0, width 100 and source x -10, width
    // 20, sx is 5 and the visible part starts at (0 + 10) * 5 = 50. A negative source width gives
    // a negative sx, which mirrors the picture.
    const qreal sx = dest.width() / source.width();
    const qreal sy = dest.height() / source.height();
    const QPointF origin(dest.x() + (src.x() - source.x()) * sx, dest.y() + (src.y() - source.y()) * sy);
    QPainter::CompositionMode mode = ropComposition(rop);
    if (mode != QPainter::CompositionMode_SourceOver && !m_rasterOps) {
        return;
    }
    QImage drawn = image;
    if (rop == NotSrcCopy) {
        // RGB32 has no alpha channel or colour table, so the inversion changes the colours
        // themselves.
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
    // restore() also takes back the transform and clip that drawBitmap may have applied after
    // save(), while the flags would still call them current. Marking them stale makes the next
    // drawing call apply them again.
    m_transformDirty = true;
    m_painterIdentity = false;
    m_painterHasTextPen = false;
    m_clipDirty = true;
}

void GdiDevice::gradientRect(const QRectF& rect, const QColor& from, const QColor& to, bool vertical)
{
    // Normalizing puts the first colour at the smaller coordinate even when the rectangle was
    // given with a negative size.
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
    // A new QPainterPath fills by the odd-even rule, so the context's polygon fill mode has no
    // effect here.
    path.addPolygon(polygon);
    m_painter.fillPath(path, color);
}

} // namespace metafile
