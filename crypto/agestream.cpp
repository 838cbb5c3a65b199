// The age payload: a 16-byte nonce, then STREAM chunks of 64 KiB of
// plaintext, each sealed with ChaCha20-Poly1305 under the payload key with
// the chunk's counter and a flag on the final one.
//
// A file run goes through in batches of chunks: while a helper thread seals
// or opens one batch, the calling thread writes out the batch before it and
// reads the one after, so a large file moves at the speed of the slower of
// the two rather than of both added up. A run into memory (a picture being
// viewed) goes chunk by chunk on the calling thread: its buffers stay in the
// processor's cache, and the viewer's other threads keep the other core.
// Reading and writing stay on the calling thread, in order, and nothing is
// passed on before its tag checked out.

#include "crypto/ageformat.h"

#include "crypto/agefile.h"
#include "crypto/agepipeline.h"

#include <algorithm>
#include <memory>

namespace agefmt {

namespace {

// Chunks in a batch handed to the helper: enough that handing it over costs
// nothing beside its work.
constexpr std::size_t kBatchChunks = 8;

std::array<std::uint8_t, 12> chunkNonce(std::uint64_t counter, bool last)
{
    // 11 bytes of big-endian counter; a 64-bit one leaves the top three zero.
    std::array<std::uint8_t, 12> nonce{};
    for (int i = 0; i < 8; ++i) {
        nonce[10 - i] = std::uint8_t(counter >> (8 * i));
    }
    nonce[11] = last ? 1 : 0;
    return nonce;
}

SecretBuffer payloadKey(std::span<const std::uint8_t, kFileKeySize> fileKey,
                        std::span<const std::uint8_t, kNonceSize> nonce)
{
    SecretBuffer key(kKeySize);
    hkdfSha256(fileKey, nonce, "payload", std::span<std::uint8_t, kKeySize>(key.data(), kKeySize));
    return key;
}

[[noreturn]] void damaged()
{
    throw EAgeError(AgeError::Damaged);
}

// Up to `capacity` chunks, with one byte read beyond them: a chunk is the
// final one exactly when nothing comes after it.
template <std::size_t kInChunk, std::size_t kOutChunk>
struct Batch {
    explicit Batch(std::size_t chunks)
        : capacity(chunks)
        , inBytes(chunks * kInChunk)
        , in(inBytes + 1)
        , out(chunks * kOutChunk)
    {
    }

    const std::size_t capacity;
    const std::size_t inBytes;
    // The input is plaintext when sealing: both sides are kept in secret
    // memory, which costs nothing once they are had.
    SecretBuffer in;
    SecretBuffer out;
    std::uint64_t firstCounter = 0;
    std::size_t have = 0;   // bytes of this batch's chunks in `in`
    bool holdsEnd = false;  // its last chunk is the file's final one
    std::size_t done = 0;   // chunks sealed or opened, in order

    // Reads the batch after `before` (or the first one), taking over the
    // byte `before` read beyond its own chunks. `before` may be this batch.
    void fill(const ReadFully& read, const Batch* before)
    {
        std::size_t carried = 0;
        std::uint64_t first = 0;
        if (before != nullptr) {
            const std::uint8_t next = before->in.data()[before->inBytes];
            first = before->firstCounter + before->capacity;
            in.data()[0] = next;
            carried = 1;
        }
        firstCounter = first;
        const std::size_t total = carried + read(in.data() + carried, inBytes + 1 - carried);
        holdsEnd = total <= inBytes;
        have = std::min(total, inBytes);
        done = 0;
    }

    // Its chunks: whole ones, then what is left (none when it holds nothing).
    std::size_t chunks() const { return have == 0 ? 1 : (have + kInChunk - 1) / kInChunk; }
    std::size_t inSize(std::size_t chunk) const { return std::min(kInChunk, have - chunk * kInChunk); }
    bool isFinal(std::size_t chunk) const { return holdsEnd && chunk + 1 == chunks(); }
    std::array<std::uint8_t, 12> nonceOf(std::size_t chunk) const
    {
        return chunkNonce(firstCounter + chunk, isFinal(chunk));
    }
};

using SealedBatch = Batch<kSealedChunkSize, kChunkSize>;
using PlainBatch = Batch<kChunkSize, kSealedChunkSize>;

// Opens a batch's chunks in order up to the first that does not check out.
void openBatch(ChaChaPoly& cipher, SealedBatch& batch)
{
    for (std::size_t i = 0; i < batch.chunks(); ++i) {
        const std::size_t size = batch.inSize(i);
        // Also the end of a file cut at a chunk boundary: no final chunk.
        if (size < kTagSize) {
            return;
        }
        if (!cipher.open(batch.nonceOf(i), std::span(batch.in.data() + i * kSealedChunkSize, size),
                         batch.out.data() + i * kChunkSize)) {
            return;
        }
        // Only an empty file has an empty final chunk.
        if (batch.isFinal(i) && size == kTagSize && batch.firstCounter + i != 0) {
            return;
        }
        batch.done = i + 1;
    }
}

void sealBatch(ChaChaPoly& cipher, PlainBatch& batch)
{
    for (std::size_t i = 0; i < batch.chunks(); ++i) {
        const std::size_t size = batch.inSize(i);
        cipher.seal(batch.nonceOf(i), std::span(batch.in.data() + i * kChunkSize, size),
                    batch.out.data() + i * kSealedChunkSize);
        batch.done = i + 1;
    }
}

// Runs `work` over every batch that `read` gives and hands each to `take`,
// which returns false to stop. With one thread, chunk by chunk here; with
// two, each batch on the helper thread while this one reads the next and
// takes the one before.
template <typename BatchType, typename Work, typename Take>
void runBatches(const ReadFully& read, const Work& work, const Take& take, Threads threads)
{
    auto first = std::make_unique<BatchType>(threads == Threads::One ? 1 : kBatchChunks);
    first->fill(read, nullptr);
    // One thread, or a file of one batch: no helper to hand anything to.
    if (threads == Threads::One || first->holdsEnd) {
        for (BatchType& batch = *first;; batch.fill(read, &batch)) {
            work(batch);
            if (!take(batch) || batch.holdsEnd) {
                return;
            }
        }
    }
    std::unique_ptr<BatchType> batches[2] = {std::move(first), std::make_unique<BatchType>(kBatchChunks)};
    // Declared after the batches: it ends its job before they go.
    BatchWorker worker;
    worker.start([&work, target = batches[0].get()] { work(*target); });
    for (std::size_t current = 0;; current ^= 1) {
        BatchType& batch = *batches[current];
        BatchType& next = *batches[current ^ 1];
        const bool more = !batch.holdsEnd;
        if (more) {
            next.fill(read, &batch);
        }
        worker.wait();
        if (more) {
            worker.start([&work, target = &next] { work(*target); });
        }
        if (!take(batch) || !more) {
            return;
        }
    }
}

} // namespace

void decipherPayload(std::span<const std::uint8_t, kFileKeySize> fileKey, const ReadFully& read,
                     const std::function<bool(std::span<const std::uint8_t>)>& sink,
                     const std::function<bool(std::uint64_t)>& consumed, Threads threads)
{
    std::array<std::uint8_t, kNonceSize> nonce{};
    if (read(nonce.data(), nonce.size()) != nonce.size()) {
        damaged();
    }
    const SecretBuffer key = payloadKey(fileKey, nonce);
    ChaChaPoly cipher(std::span<const std::uint8_t, kKeySize>(key.data(), kKeySize));
    std::uint64_t total = nonce.size();
    runBatches<SealedBatch>(
        read, [&](SealedBatch& batch) { openBatch(cipher, batch); },
        [&](SealedBatch& batch) {
            for (std::size_t i = 0; i < batch.done; ++i) {
                const std::size_t size = batch.inSize(i);
                if (!sink(std::span<const std::uint8_t>(batch.out.data() + i * kChunkSize, size - kTagSize))) {
                    return false;
                }
                total += size;
                if (consumed && !consumed(total)) {
                    return false;
                }
            }
            if (batch.done != batch.chunks()) {
                damaged();
            }
            return true;
        },
        threads);
}

bool encipherPayload(std::span<const std::uint8_t, kFileKeySize> fileKey, const ReadFully& read,
                     const std::function<void(std::span<const std::uint8_t>)>& sink,
                     const std::function<bool(std::uint64_t)>& consumed, Threads threads)
{
    std::array<std::uint8_t, kNonceSize> nonce{};
    randomBytes(nonce);
    sink(nonce);
    const SecretBuffer key = payloadKey(fileKey, nonce);
    ChaChaPoly cipher(std::span<const std::uint8_t, kKeySize>(key.data(), kKeySize));
    std::uint64_t total = 0;
    bool finished = true;
    runBatches<PlainBatch>(
        read, [&](PlainBatch& batch) { sealBatch(cipher, batch); },
        [&](PlainBatch& batch) {
            for (std::size_t i = 0; i < batch.chunks(); ++i) {
                const std::size_t size = batch.inSize(i);
                sink(std::span<const std::uint8_t>(batch.out.data() + i * kSealedChunkSize, size + kTagSize));
                total += size;
                if (consumed && !consumed(total)) {
                    finished = false;
                    return false;
                }
            }
            return true;
        },
        threads);
    return finished;
}

} // namespace agefmt
