#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

// Memory for pass phrases, key schedules and deciphered plaintext. It comes
// in whole pages of its own, marked so that a core dump of the process leaves
// them out and a forked child sees them zeroed, with an inaccessible page on
// either side; it is overwritten before it is given back.
namespace secretmemory {

// At least size bytes (never null; a zero size still gets a page). Raises
// std::bad_alloc when the pages cannot be had.
void* allocate(std::size_t size);
// Overwrites and returns what allocate(size) gave; null is ignored.
void release(void* data, std::size_t size) noexcept;

// Whether the pages holding data are left out of core dumps (for tests).
bool excludedFromDumps(const void* data);

// Makes the process's heap overwrite what is freed, so that copies of
// plaintext and pass phrases that library code keeps in ordinary memory
// (texts of widgets and documents, converted strings) do not outlive their
// use in freed blocks. Called once at the start of a program.
void wipeFreedHeapMemory();

// Gives OpenSSL's large work buffers (scrypt's 256 MiB table, which holds a
// cheap hash of the pass phrase while a key is derived) secret memory of
// their own, in large pages: out of core dumps, and about twice as fast to
// fill as small pages faulted in one by one. Smaller blocks stay in the
// heap. Works only before OpenSSL's first allocation, so it is called at the
// start of a program; says whether it took.
bool keepOpenSslWorkBuffersSecret();

} // namespace secretmemory

// A standard allocator over secret memory, for containers and texts that
// hold secrets.
template <typename T>
struct SecretAllocator {
    using value_type = T;
    SecretAllocator() noexcept = default;
    template <typename U>
    SecretAllocator(const SecretAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(secretmemory::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { secretmemory::release(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const SecretAllocator<U>&) const noexcept { return true; }
};

// Text that holds a key or a pass phrase. Its short-text room inside the
// object is never used once it has reserved more than that room.
using SecretString = std::basic_string<char, std::char_traits<char>, SecretAllocator<char>>;

// Bytes that hold plaintext or key material, in secret memory: overwritten
// when released.
class SecretBuffer {
public:
    SecretBuffer() = default;
    explicit SecretBuffer(std::size_t capacity);
    ~SecretBuffer();
    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }
    // Wipes the bytes and lets go of them.
    void release();

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_capacity = 0;
};
