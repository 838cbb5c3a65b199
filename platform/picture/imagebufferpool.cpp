#include "platform/picture/imagebufferpool.h"

#include "platform/picture/largebuffer.h"

#include <limits>

namespace {

void releaseLarge(void* owner)
{
    delete static_cast<std::shared_ptr<LargeBuffer>*>(owner);
}

// The pixels of a large picture in a buffer of their own (see LargeBuffer);
// a small one, or when that buffer cannot be had, from the heap.
QImage newImage(QSize size, QImage::Format format)
{
    const qint64 depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth <= 0) {
        return QImage(size, format);
    }
    // Lines of whole 32-bit words, as QImage lays them out.
    const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < qint64(LargeBuffer::kWorthwhile) || bytesPerLine > std::numeric_limits<int>::max()) {
        return QImage(size, format);
    }
    std::shared_ptr<LargeBuffer> buffer = LargeBuffer::allocate(static_cast<std::size_t>(bytes));
    if (!buffer) {
        return QImage(size, format);
    }
    unsigned char* const data = buffer->data();
    auto* const owner = new std::shared_ptr<LargeBuffer>(std::move(buffer));
    QImage image(data, size.width(), size.height(), bytesPerLine, format, releaseLarge, owner);
    if (image.isNull()) {
        releaseLarge(owner);
        return QImage(size, format);
    }
    return image;
}

} // namespace

QImage& ImageBufferPool::acquire(QSize size, QImage::Format format)
{
    // A free buffer of the right shape first, then any free buffer, then an
    // empty place; when the caller holds both, the older one is dropped (its
    // copies stay valid) and replaced.
    for (QImage& slot : m_slots) {
        if (!slot.isNull() && slot.isDetached() && slot.size() == size && slot.format() == format) {
            return slot;
        }
    }
    QImage* target = nullptr;
    for (QImage& slot : m_slots) {
        if (slot.isNull() || slot.isDetached()) {
            target = &slot;
            break;
        }
    }
    if (target == nullptr) {
        target = &m_slots[m_next];
        m_next = (m_next + 1) % m_slots.size();
    }
    // Drop the old pixels before allocating, so two big buffers never
    // coexist for a moment.
    *target = QImage();
    *target = newImage(size, format);
    return *target;
}

void ImageBufferPool::release()
{
    for (QImage& slot : m_slots) {
        slot = QImage();
    }
}

qint64 ImageBufferPool::idleBytes() const
{
    qint64 bytes = 0;
    for (const QImage& slot : m_slots) {
        if (!slot.isNull() && slot.isDetached()) {
            bytes += slot.sizeInBytes();
        }
    }
    return bytes;
}
