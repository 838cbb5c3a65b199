#pragma once

#include <cstddef>
#include <memory>

// Memory for a whole picture file or a picture's pixels, mapped from the
// kernel on its own and in large pages where it can. A fresh buffer of many
// megabytes from the heap is had one small page at a time, each with a fault
// (in a virtual machine a costly one), and is first filled by the heap's
// overwriting of new blocks; this one is had in a few large pages.
class LargeBuffer {
public:
    // At least size bytes, or null when the memory cannot be had.
    static std::shared_ptr<LargeBuffer> allocate(std::size_t size);
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // From this size on a buffer is worth mapping on its own.
    static constexpr std::size_t kWorthwhile = 1024 * 1024;

private:
    LargeBuffer(unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    unsigned char* m_data;
    std::size_t m_size;
};
