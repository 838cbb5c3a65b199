// The age payload: a 16-byte nonce, then STREAM chunks of 64 KiB of
// plaintext, each sealed with ChaCha20-Poly1305 under the payload key with
// the chunk's counter and a flag on the final one.

#include "crypto/ageformat.h"

#include "crypto/agefile.h"

#include <algorithm>

namespace agefmt {

namespace {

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

} // namespace

void decipherPayload(std::span<const std::uint8_t, kFileKeySize> fileKey, const ReadFully& read,
                     const std::function<bool(std::span<const std::uint8_t>)>& sink,
                     const std::function<bool(std::uint64_t)>& consumed)
{
    std::array<std::uint8_t, kNonceSize> nonce{};
    if (read(nonce.data(), nonce.size()) != nonce.size()) {
        damaged();
    }
    const SecretBuffer key = payloadKey(fileKey, nonce);
    ChaChaPoly cipher(std::span<const std::uint8_t, kKeySize>(key.data(), kKeySize));

    // One byte beyond a whole chunk tells whether another chunk follows:
    // a chunk is the final one exactly when nothing comes after it.
    std::vector<std::uint8_t> sealed(kSealedChunkSize + 1);
    SecretBuffer plain(kChunkSize);
    std::size_t have = read(sealed.data(), sealed.size());
    std::uint64_t total = nonce.size() + have;
    for (std::uint64_t counter = 0;; ++counter) {
        const bool last = have <= kSealedChunkSize;
        const std::size_t size = last ? have : kSealedChunkSize;
        // Also the end of a file cut at a chunk boundary: no final chunk.
        if (size < kTagSize) {
            damaged();
        }
        if (!cipher.open(chunkNonce(counter, last), std::span(sealed).first(size), plain.data())) {
            damaged();
        }
        // Only an empty file has an empty final chunk.
        if (last && size == kTagSize && counter != 0) {
            damaged();
        }
        if (!sink(std::span<const std::uint8_t>(plain.data(), size - kTagSize))) {
            return;
        }
        if ((consumed && !consumed(total)) || last) {
            return;
        }
        sealed[0] = sealed[kSealedChunkSize];
        have = 1 + read(sealed.data() + 1, kSealedChunkSize);
        total += have - 1;
    }
}

bool encipherPayload(std::span<const std::uint8_t, kFileKeySize> fileKey, const ReadFully& read,
                     const std::function<void(std::span<const std::uint8_t>)>& sink,
                     const std::function<bool(std::uint64_t)>& consumed)
{
    std::array<std::uint8_t, kNonceSize> nonce{};
    randomBytes(nonce);
    sink(nonce);
    const SecretBuffer key = payloadKey(fileKey, nonce);
    ChaChaPoly cipher(std::span<const std::uint8_t, kKeySize>(key.data(), kKeySize));

    SecretBuffer plain(kChunkSize + 1);
    std::vector<std::uint8_t> sealed(kSealedChunkSize);
    std::size_t have = read(plain.data(), kChunkSize + 1);
    std::uint64_t total = have;
    for (std::uint64_t counter = 0;; ++counter) {
        const bool last = have <= kChunkSize;
        const std::size_t size = last ? have : kChunkSize;
        cipher.seal(chunkNonce(counter, last), std::span<const std::uint8_t>(plain.data(), size), sealed.data());
        sink(std::span(sealed).first(size + kTagSize));
        if (consumed && !consumed(total - (have - size))) {
            return false;
        }
        if (last) {
            return true;
        }
        plain.data()[0] = plain.data()[kChunkSize];
        have = 1 + read(plain.data() + 1, kChunkSize);
        total += have - 1;
    }
}

} // namespace agefmt
