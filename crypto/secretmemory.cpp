#include "crypto/secretmemory.h"

#include "base/wipe.h"

#include <openssl/crypto.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ASAN 1
#endif
#ifdef VELMORA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace secretmemory {

namespace {

std::size_t pageSize()
{
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? std::size_t(page) : std::size_t(4096);
    }();
    return size;
}

std::size_t roundedToPages(std::size_t size)
{
    const std::size_t page = pageSize();
    const std::size_t wanted = size == 0 ? 1 : size;
    if (wanted > SIZE_MAX - 3 * page) {
        throw std::bad_alloc();
    }
    return (wanted + page - 1) / page * page;
}

// From this size on, a buffer is given large pages where the kernel can.
constexpr std::size_t kLargeFrom = 256 * 1024;

enum class Filling { AtOnce, AsWritten };

void* allocatePages(std::size_t size, Filling filling)
{
    const std::size_t page = pageSize();
    const std::size_t usable = roundedToPages(size);
    // A guard page before and after: a run past either end faults.
    const std::size_t mapped = usable + 2 * page;
    void* const base = ::mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* const data = static_cast<std::uint8_t*>(base) + page;
    if (::mprotect(data, usable, PROT_READ | PROT_WRITE) != 0) {
        ::munmap(base, mapped);
        throw std::bad_alloc();
    }
    // Left out of core dumps and zeroed in a forked child (the program starts
    // helpers by fork and exec). Kernels without these keep the memory usable.
    ::madvise(data, usable, MADV_DONTDUMP);
#ifdef MADV_WIPEONFORK
    ::madvise(data, usable, MADV_WIPEONFORK);
#endif
    // A large buffer (a deciphered picture) is written through at once: its
    // pages are had in one call, in large pages where the kernel can, rather
    // than by a fault for each small page. Viewing a 24-megapixel enciphered
    // photo spent about a sixth of its time in those faults.
    if (usable >= kLargeFrom) {
        ::madvise(data, usable, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        if (filling == Filling::AtOnce) {
            ::madvise(data, usable, MADV_POPULATE_WRITE);
        }
#endif
    }
#ifdef VELMORA_ASAN
    // The slack after the asked-for size is as out of bounds as a heap
    // block's end.
    ASAN_POISON_MEMORY_REGION(data + size, usable - size);
#endif
    return data;
}

} // namespace

void* allocate(std::size_t size)
{
    return allocatePages(size, Filling::AtOnce);
}

void release(void* data, std::size_t size) noexcept
{
    if (data == nullptr) {
        return;
    }
    const std::size_t page = pageSize();
    const std::size_t usable = (std::max<std::size_t>(size, 1) + page - 1) / page * page;
#ifdef VELMORA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(data, usable);
#endif
    secureWipe(data, usable);
    ::munmap(static_cast<std::uint8_t*>(data) - page, usable + 2 * page);
}

bool excludedFromDumps(const void* data)
{
    // The kernel reports the flag of each mapping in /proc/self/smaps ("dd").
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    std::FILE* const smaps = std::fopen("/proc/self/smaps", "re");
    if (smaps == nullptr) {
        return false;
    }
    bool inside = false;
    bool excluded = false;
    char line[512];
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long begin = 0;
        unsigned long end = 0;
        if (std::sscanf(line, "%lx-%lx ", &begin, &end) == 2) {
            inside = address >= begin && address < end;
            continue;
        }
        if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            excluded = std::strstr(line, " dd") != nullptr;
            break;
        }
    }
    std::fclose(smaps);
    return excluded;
}

void wipeFreedHeapMemory()
{
    // glibc fills each freed block with this byte (and each new one with its
    // complement); the sanitizers' allocators have settings of their own.
    ::mallopt(M_PERTURB, 0x5A);
}

namespace {

// Each block OpenSSL is given starts after a header that says where it came
// from; 16 bytes keep the heap's alignment.
struct alignas(16) BlockHeader {
    std::size_t size;   // what was asked for
    bool secret;        // secret pages rather than the heap
};
static_assert(sizeof(BlockHeader) == 16);

void* openSslAllocate(std::size_t size, const char*, int)
{
    if (size > SIZE_MAX - sizeof(BlockHeader)) {
        return nullptr;
    }
    const std::size_t total = size + sizeof(BlockHeader);
    void* block = nullptr;
    const bool secret = total >= kLargeFrom;
    if (secret) {
        try {
            // scrypt writes its table in order: its pages are best had as it
            // goes (filling them all first measured slower).
            block = allocatePages(total, Filling::AsWritten);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    } else {
        block = std::malloc(total);
        if (block == nullptr) {
            return nullptr;
        }
    }
    auto* const header = static_cast<BlockHeader*>(block);
    header->size = size;
    header->secret = secret;
    return header + 1;
}

void openSslFree(void* data, const char*, int)
{
    if (data == nullptr) {
        return;
    }
    auto* const header = static_cast<BlockHeader*>(data) - 1;
    if (header->secret) {
        release(header, header->size + sizeof(BlockHeader));
    } else {
        std::free(header);
    }
}

void* openSslReallocate(void* data, std::size_t size, const char* file, int line)
{
    if (data == nullptr) {
        return openSslAllocate(size, file, line);
    }
    auto* const header = static_cast<BlockHeader*>(data) - 1;
    if (!header->secret && size <= SIZE_MAX - sizeof(BlockHeader) && size + sizeof(BlockHeader) < kLargeFrom) {
        auto* const moved = static_cast<BlockHeader*>(std::realloc(header, size + sizeof(BlockHeader)));
        if (moved == nullptr) {
            return nullptr;
        }
        moved->size = size;
        return moved + 1;
    }
    void* const grown = openSslAllocate(size, file, line);
    if (grown != nullptr) {
        std::memcpy(grown, data, std::min(size, header->size));
        openSslFree(data, file, line);
    }
    return grown;
}

} // namespace

bool keepOpenSslWorkBuffersSecret()
{
    return CRYPTO_set_mem_functions(openSslAllocate, openSslReallocate, openSslFree) == 1;
}

} // namespace secretmemory

SecretBuffer::SecretBuffer(std::size_t capacity)
    : m_data(static_cast<std::uint8_t*>(secretmemory::allocate(capacity)))
    , m_capacity(capacity)
{
}

SecretBuffer::~SecretBuffer()
{
    release();
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void SecretBuffer::release()
{
    secretmemory::release(m_data, m_capacity);
    m_data = nullptr;
    m_capacity = 0;
}
