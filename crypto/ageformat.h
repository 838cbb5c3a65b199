#pragma once

#include "crypto/secretmemory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The pieces of the age v1 format under crypto/agefile.h: strict base64,
// the header's parse and format, the primitives (all OpenSSL's) and the
// STREAM payload. Not for the program's callers; the tests and the fuzz
// harness reach the parser and the payload here without a key derivation.
namespace agefmt {

inline constexpr std::string_view kVersionLine = "age-encryption.org/v1\n";
inline constexpr std::size_t kFileKeySize = 16;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNonceSize = 16; // the payload's, after the header
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kMacSize = 32;
inline constexpr std::size_t kChunkSize = 64 * 1024;
inline constexpr std::size_t kSealedChunkSize = kChunkSize + kTagSize;
// A pass-phrase header is under 200 bytes; headers for public keys are
// longer but still read whole, to tell them apart. Anything longer than
// this is refused.
inline constexpr std::size_t kMaxHeaderSize = 64 * 1024;
// Bytes per body line of a stanza.
inline constexpr std::size_t kLineColumns = 64;

// Standard base64 without padding, canonical (the unused low bits of the
// last character zero).
std::string encodeBase64(std::span<const std::uint8_t> bytes);
// Decodes canonical unpadded base64 only: false for padding, any character
// outside the alphabet, a length that leaves one character over, or unused
// bits that are not zero.
bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes);

struct Stanza {
    std::vector<std::string> arguments; // the type first
    std::vector<std::uint8_t> body;
};

struct Header {
    std::vector<Stanza> stanzas;
    std::array<std::uint8_t, kMacSize> mac{};
    // The bytes the MAC covers: from the start up to and including "---".
    std::size_t macCovered = 0;
    // The whole header, through the MAC line's line feed; the payload's
    // nonce follows.
    std::size_t length = 0;
};

// Parses the header at the start of bytes (which may go on into the
// payload). Raises EAgeError: NotAgeFile without the version line, Damaged
// for anything else that breaks the grammar, or a header that does not end
// within the bytes given or within kMaxHeaderSize.
Header parseHeader(std::span<const std::uint8_t> bytes);

struct ScryptStanza {
    std::array<std::uint8_t, kSaltSize> salt{};
    int workFactor = 0;
    std::array<std::uint8_t, kFileKeySize + kTagSize> wrappedKey{};
};

// The header's only stanza, which must be a valid scrypt one. Raises
// EAgeError: PublicKeyRecipients when no stanza is scrypt, Damaged for a
// scrypt stanza beside any other or a malformed one, WorkFactorTooHigh for
// a work factor over 22.
ScryptStanza scryptStanzaOf(const Header& header);

// The header of a new file: version line, the one scrypt stanza and the MAC
// under the file key.
std::string formatHeader(const ScryptStanza& stanza, std::span<const std::uint8_t, kFileKeySize> fileKey);

// HKDF-SHA-256 into 32 bytes.
void hkdfSha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt, std::string_view info,
                std::span<std::uint8_t, kKeySize> out);
// HMAC-SHA-256 of data under the key HKDF(file key, "", "header").
std::array<std::uint8_t, kMacSize> headerMac(std::span<const std::uint8_t, kFileKeySize> fileKey,
                                             std::span<const std::uint8_t> covered);
// Whether the header's MAC is the one the file key gives (constant time).
bool headerMacMatches(const Header& header, std::span<const std::uint8_t> headerBytes,
                      std::span<const std::uint8_t, kFileKeySize> fileKey);

// Random bytes from the kernel's generator; std::runtime_error when it fails.
void randomBytes(std::span<std::uint8_t> out);

// ChaCha20-Poly1305 under one key.
class ChaChaPoly {
public:
    explicit ChaChaPoly(std::span<const std::uint8_t, kKeySize> key);
    ~ChaChaPoly();
    ChaChaPoly(const ChaChaPoly&) = delete;
    ChaChaPoly& operator=(const ChaChaPoly&) = delete;

    // Writes plaintext.size() + kTagSize bytes to sealed.
    void seal(std::span<const std::uint8_t, 12> nonce, std::span<const std::uint8_t> plaintext, std::uint8_t* sealed);
    // Writes sealed.size() - kTagSize bytes to plaintext and returns true
    // when the tag checks out; otherwise wipes what it wrote and returns
    // false. Sealed must hold at least the tag.
    bool open(std::span<const std::uint8_t, 12> nonce, std::span<const std::uint8_t> sealed, std::uint8_t* plaintext);

private:
    void* m_context;
};

// The file key from the scrypt stanza's wrapped key under the wrapping key;
// false when the tag does not check out (a wrong pass phrase).
bool unwrapFileKey(std::span<const std::uint8_t, kKeySize> wrappingKey, const ScryptStanza& stanza,
                   std::span<std::uint8_t, kFileKeySize> fileKey);

// Reads until the buffer is full or the input ends; returns the count.
using ReadFully = std::function<std::size_t(std::uint8_t* buffer, std::size_t capacity)>;

// How a payload goes through: on the calling thread alone, or with a helper
// thread that seals or opens while the caller reads and writes (for runs
// from file to file). `read` and the sinks are called on the calling thread
// either way, in order.
enum class Threads { One, Two };

// The payload after the header: its nonce, then the chunks. Each chunk's
// plaintext goes to sink once its tag checked out; sink returns false to
// stop early (nothing more is passed on, though a few chunks beyond may
// have been read). Raises EAgeError(Damaged) for a short nonce, a chunk
// that does not check out, a missing final chunk, an empty final chunk
// after others, or bytes after the final chunk. `consumed` is told the
// count of payload bytes passed on so far, for progress.
void decipherPayload(std::span<const std::uint8_t, kFileKeySize> fileKey, const ReadFully& read,
                     const std::function<bool(std::span<const std::uint8_t>)>& sink,
                     const std::function<bool(std::uint64_t)>& consumed = {}, Threads threads = Threads::One);

// Writes a fresh nonce and the chunks of the plaintext that read gives.
// `consumed` is told the count of plaintext bytes read; false stops.
// Returns false when stopped.
bool encipherPayload(std::span<const std::uint8_t, kFileKeySize> fileKey, const ReadFully& read,
                     const std::function<void(std::span<const std::uint8_t>)>& sink,
                     const std::function<bool(std::uint64_t)>& consumed = {}, Threads threads = Threads::One);

} // namespace agefmt
