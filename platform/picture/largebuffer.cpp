/*
 * Gives each buffer a kernel mapping of its own, which ends when the last shared_ptr to it goes.
 */
#include "platform/picture/largebuffer.h"

#include <sys/mman.h>

#include <new>

std::shared_ptr<LargeBuffer> LargeBuffer::allocate(std::size_t size)
{
    // mmap refuses a length of zero.
    if (size == 0) {
        return nullptr;
    }
    void* const data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return nullptr;
    }
    // Without large pages it is still ordinary memory.
    ::madvise(data, size, MADV_HUGEPAGE);
    auto* const buffer = new (std::nothrow) LargeBuffer(static_cast<unsigned char*>(data), size);
    // Without an object no destructor will run, so the mapping is given back here.
    if (buffer == nullptr) {
        ::munmap(data, size);
        return nullptr;
    }
    return std::shared_ptr<LargeBuffer>(buffer);
}

LargeBuffer::~LargeBuffer()
{
    ::munmap(m_data, m_size);
}
