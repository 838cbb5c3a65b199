// Solid fills of polygons written straight into the painter's image.
#include "platform/metafile/gdidevice.h"

#include <cmath>

namespace metafile {

QImage* GdiDevice::directFillTarget(QRgb& color)
{
    if (!m_imageDevice || m_state.brush.style == BsNull || m_painter.opacity() != 1.0) {
        return nullptr;
    }
    const std::optional<QPainter::CompositionMode> mode = rop2Composition();
    if (mode != QPainter::CompositionMode_SourceOver) {
        return nullptr;
    }
    updateMapping();
    // One rectangle is what the painter's clip nearly always is; other
    // clips are left to it.
    if (m_appliedClip.rectCount() > 1) {
        return nullptr;
    }
    const QBrush brush = makeBrush(m_state.brush);
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255) {
        return nullptr;
    }
    // Written where the painter writes: an image shared with a copy would
    // be copied by bits(), so it is left to the painter.
    auto* image = static_cast<QImage*>(m_painter.device());
    if (!image->isDetached()) {
        return nullptr;
    }
    color = brush.color().rgb();
    return image;
}

bool GdiDevice::fillDirect(std::span<const QPolygonF> contours)
{
    QRgb color = 0;
    QImage* image = directFillTarget(color);
    if (!image) {
        return false;
    }
    if (m_appliedClip.isEmpty()) {
        return true; // clipped away whole
    }
    return m_filler.fill(*image, m_appliedClip.boundingRect(), m_logicalToPainter, contours, fillRule(), color);
}

bool GdiDevice::fillRectDirect(const QRectF& box)
{
    QRgb color = 0;
    QImage* image = directFillTarget(color);
    if (!image || m_logicalToPainter.type() > QTransform::TxScale) {
        return false;
    }
    if (m_appliedClip.isEmpty()) {
        return true;
    }
    // QPainter fills an unturned rectangle between its corners rounded to
    // whole pixels.
    const QPointF a = m_logicalToPainter.map(box.topLeft());
    const QPointF b = m_logicalToPainter.map(QPointF(box.x() + box.width(), box.y() + box.height()));
    constexpr qreal kLimit = 1 << 24;
    if (!(std::abs(a.x()) < kLimit && std::abs(a.y()) < kLimit && std::abs(b.x()) < kLimit && std::abs(b.y()) < kLimit)) {
        return false;
    }
    const int x1 = qRound(a.x());
    const int y1 = qRound(a.y());
    const int x2 = qRound(b.x());
    const int y2 = qRound(b.y());
    const QRect pixels(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
    PolygonFiller::fillRect(*image, pixels & m_appliedClip.boundingRect(), color);
    return true;
}

} // namespace metafile
