#pragma once

#include <QImage>

#include <array>

// Two pixel buffers that a decoder writes into, handed out in turn.
//
// A buffer is only written while nobody else holds a copy of it (QImage is
// implicitly shared): while the view still shows the previous picture, the
// next one goes into the other buffer; once the view lets go of a picture,
// its buffer is free again. So a viewer that shows pictures of one size in a
// row never allocates (and never touches fresh pages) after the first two.
class ImageBufferPool {
public:
    // A buffer of exactly this size and format that only the pool holds, so
    // that writing through bits() copies nothing. Its content is undefined.
    // Returns a null image when the memory cannot be had.
    QImage& acquire(QSize size, QImage::Format format);

    // Lets go of both buffers (copies handed out stay valid).
    void release();

    // Bytes held by the pool that nobody else holds.
    qint64 idleBytes() const;

private:
    std::array<QImage, 2> m_slots;
    std::size_t m_next = 0; // slot to replace when both are in use elsewhere
};
