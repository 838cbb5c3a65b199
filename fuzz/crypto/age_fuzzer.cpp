// Arbitrary bytes through the age header parser and the STREAM payload. No
// key derivation runs (it is slow on purpose): the payload is read under a
// fixed file key, the one the seeds were made with, so that mutated seeds
// reach the chunk checks. Whatever is accepted must be consistent: a parsed
// header ends within the input, and an accepted payload is exactly as long
// as its plaintext says.

#include "crypto/agefile.h"
#include "crypto/ageformat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The file key of every seed in age_seeds/.
constexpr std::array<std::uint8_t, agefmt::kFileKeySize> kFileKey{'v', 'e', 'l', 'm', 'o', 'r', 'a', ' ',
                                                                  'f', 'u', 'z', 'z', ' ', 'k', 'e', 'y'};

void payload(std::span<const std::uint8_t> bytes)
{
    std::size_t offset = 0;
    std::uint64_t plain = 0;
    std::size_t chunks = 0;
    try {
        agefmt::decipherPayload(
            kFileKey,
            [&](std::uint8_t* buffer, std::size_t capacity) {
                const std::size_t count = std::min(capacity, bytes.size() - offset);
                if (count != 0) {
                    std::memcpy(buffer, bytes.data() + offset, count);
                }
                offset += count;
                return count;
            },
            [&](std::span<const std::uint8_t> chunk) {
                plain += chunk.size();
                ++chunks;
                return true;
            });
    } catch (const EAgeError& error) {
        if (error.error() != AgeError::Damaged) {
            std::abort();
        }
        return;
    }
    // Accepted: all of it read, nonce and tags accounted for.
    if (offset != bytes.size() || bytes.size() != agefmt::kNonceSize + plain + chunks * agefmt::kTagSize) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    (void)isArmoredAgeFile(input);
    std::size_t payloadStart = 0;
    try {
        const agefmt::Header header = agefmt::parseHeader(input);
        if (header.length > size || header.macCovered + 1 >= header.length || header.stanzas.empty()) {
            std::abort();
        }
        (void)agefmt::headerMacMatches(header, input, kFileKey);
        try {
            const agefmt::ScryptStanza stanza = agefmt::scryptStanzaOf(header);
            if (stanza.workFactor < 1 || stanza.workFactor > kAgeMaxWorkFactor) {
                std::abort();
            }
            // What was accepted is written back the same way.
            if (agefmt::encodeBase64(stanza.salt) != header.stanzas.front().arguments[1]) {
                std::abort();
            }
        } catch (const EAgeError&) {
        }
        payloadStart = header.length;
    } catch (const EAgeError& error) {
        if (!isAgeFile(input) && error.error() != AgeError::NotAgeFile) {
            std::abort();
        }
        if (error.error() == AgeError::NotAgeFile && isAgeFile(input)) {
            std::abort();
        }
    }
    payload(input.subspan(payloadStart));
    return 0;
}
