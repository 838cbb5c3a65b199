#include "platform/picture/imagebufferpool.h"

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
    *target = QImage(size, format);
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
