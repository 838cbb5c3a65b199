#include "crypto/cryptcon.h"

#include "base/wipe.h"
#include "crypto/cipherfile.h"

#include <algorithm>
#include <memory>

namespace {

// Reads and writes go to the file system in blocks of this size, many
// chunks at a time: one system call per 4096 bytes costs as much as the
// cipher. A multiple of the chunk size, small enough to stay in cache.
constexpr std::size_t kIoBlockSize = 256 * 1024;

std::size_t ioCapacity(std::uint64_t fileSize)
{
    // One byte more than the file, so that a small file needs one read.
    const std::uint64_t wanted = (fileSize / TCrypto::kChunkSize + 1) * TCrypto::kChunkSize;
    return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, kIoBlockSize));
}

// The buffer holds plaintext on one side of every run.
struct WipedBuffer {
    explicit WipedBuffer(std::size_t size)
        : data(std::make_unique_for_overwrite<std::uint8_t[]>(size))
        , capacity(size)
    {
    }
    ~WipedBuffer() { secureWipe(data.get(), capacity); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;

    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity;
};

} // namespace

// The file loop: the input in chunks of 4096 bytes, each enciphered or
// deciphered in place, the last one padded; chaining carries across chunks.
// Several chunks share one read and one write.
void TCrypto::runFile(bool encipher)
{
    CipherInputFile input(m_inputFilePath);
    // Deciphered plaintext is for its owner's eyes only.
    StagedOutputFile output(m_outputFilePath, m_replaceOutput, encipher ? 0666 : 0600);
    const std::uint64_t total = input.size();
    WipedBuffer buffer(ioCapacity(total));

    std::uint64_t done = 0;
    if (m_progress && !m_progress(done, total)) {
        throw ECipherCancelled("cancelled");
    }
    bool last = false;
    while (!last) {
        const std::size_t n = input.readFully(buffer.data.get(), buffer.capacity);
        last = n < buffer.capacity;
        std::size_t produced = 0;
        for (std::size_t offset = 0; offset < n; offset += kChunkSize) {
            m_inputLength = static_cast<std::uint16_t>(std::min(kChunkSize, n - offset));
            m_work = m_output = buffer.data.get() + offset;
            if (encipher) {
                EncipherBuffer();
            } else {
                DecipherBuffer();
            }
            produced = offset + m_inputLength;
        }
        if (last && n % kChunkSize == 0) {
            // The loop ends with a read of 0 bytes, which outputs nothing.
            m_inputLength = 0;
        }
        output.writeAll(buffer.data.get(), produced);
        done += n;
        if (m_progress && !m_progress(done, total)) {
            throw ECipherCancelled("cancelled");
        }
    }
    output.commit();
}
