#include "crypto/memorydecipher.h"

#include "base/wipe.h"
#include "crypto/cipherfile.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>
#include <utility>

namespace {

// A part this large or larger is worth a thread of its own.
constexpr std::size_t kPartForThread = std::size_t(1) << 20;
constexpr unsigned kMostThreads = 4;

// Deciphers bytes [begin, end) of the buffer in place, 4096 bytes a run; the
// first run sets up the key, the others keep it.
void decipherPart(TCrypto& cipher, std::uint8_t* data, std::size_t capacity, std::size_t begin, std::size_t end)
{
    cipher.setInputType(TSourceType::SourceByteArray);
    cipher.setCipherMode(TCipherMode::ECBMode);
    std::size_t offset = begin;
    do {
        const std::size_t chunk = std::min(TCrypto::kChunkSize, end - offset);
        cipher.setInputArray({data + offset, chunk});
        cipher.setInputLength(static_cast<std::uint16_t>(chunk));
        cipher.setOutputArray({data + offset, capacity - offset});
        cipher.DecipherData(offset != begin);
        offset += chunk;
    } while (offset < end);
}

} // namespace

DecipheredFile decipherFileToMemory(TCrypto& cipher, const std::string& path, std::uint64_t limit,
                                    const CipherFactory& helpers)
{
    CipherInputFile input(path);
    const std::uint64_t size = input.size();
    DecipheredFile result;
    result.cut = size > limit;
    const std::size_t wanted = static_cast<std::size_t>(std::min(size, limit));
    const std::size_t block = cipher.BlockSize();
    // Room for the last block's completion; never an empty allocation.
    result.bytes = SecretBuffer(std::max<std::size_t>((wanted + block - 1) / block * block, block));
    std::uint8_t* const data = result.bytes.data();
    const std::size_t capacity = result.bytes.capacity();
    // The file may have shrunk since it was measured.
    const std::size_t read = input.readFully(data, wanted);

    // Parts of whole chunks, so that only the last one ends in a partial
    // block; one run at least (an empty file still has its key checked).
    unsigned parts = 1;
    if (helpers) {
        const std::size_t byThreads = std::max(1u, std::min(std::thread::hardware_concurrency(), kMostThreads));
        parts = static_cast<unsigned>(std::max<std::size_t>(1, std::min(byThreads, read / kPartForThread)));
    }
    const std::size_t chunks = (read + TCrypto::kChunkSize - 1) / TCrypto::kChunkSize;
    const std::size_t perPart = (chunks + parts - 1) / parts * TCrypto::kChunkSize;

    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failures(parts);
    // Parts from here on are left to this thread (no thread could be made).
    unsigned ownFrom = parts;
    for (unsigned part = 1; part < parts && part * perPart < read; ++part) {
        const std::size_t begin = part * perPart;
        try {
            threads.emplace_back([&, part, begin] {
                try {
                    const std::unique_ptr<TCrypto> helper = helpers();
                    decipherPart(*helper, data, capacity, begin, std::min(read, begin + perPart));
                } catch (...) {
                    failures[part] = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            ownFrom = part;
            break;
        }
    }
    try {
        decipherPart(cipher, data, capacity, 0, std::min(read, perPart));
        for (unsigned part = ownFrom; part < parts && part * perPart < read; ++part) {
            decipherPart(cipher, data, capacity, part * perPart, std::min(read, (part + 1) * perPart));
        }
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    result.length = (read + block - 1) / block * block;
    return result;
}
