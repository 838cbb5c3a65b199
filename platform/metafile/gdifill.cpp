// Solid fills of polygons written straight into the painter's image.
#include "platform/metafile/gdidevice.h"

namespace metafile {

bool GdiDevice::fillDirect(std::span<const QPolygonF> contours)
{
    if (!m_imageDevice || m_state.brush.style == BsNull || m_painter.opacity() != 1.0) {
        return false;
    }
    const std::optional<QPainter::CompositionMode> mode = rop2Composition();
    if (mode != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    updateMapping();
    if (m_appliedClip.isEmpty()) {
        return true; // clipped away whole
    }
    // One rectangle is what the painter's clip nearly always is; other
    // clips are left to it.
    if (m_appliedClip.rectCount() != 1) {
        return false;
    }
    const QBrush brush = makeBrush(m_state.brush);
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255) {
        return false;
    }
    // Written where the painter writes: an image shared with a copy would
    // be copied by bits(), so it is left to the painter.
    auto* image = static_cast<QImage*>(m_painter.device());
    if (!image->isDetached()) {
        return false;
    }
    return m_filler.fill(*image, m_appliedClip.boundingRect(), m_logicalToPainter, contours, fillRule(),
                         brush.color().rgb());
}

} // namespace metafile
