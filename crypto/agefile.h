#pragma once

#include "crypto/memorydecipher.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class AgeKeyCache;

// The age v1 file format under a pass phrase (the "scrypt" recipient), as
// the age tool reads and writes it: a text header that wraps a random file
// key under a key derived from the pass phrase, then the payload in 64 KiB
// chunks, each authenticated. Plain C++, no Qt. Pass phrases are bytes (the
// caller's UTF-8); any length is read, none is refused here.

enum class AgeError : std::uint8_t {
    NotAgeFile,           // does not begin with the age v1 version line
    Armored,              // the text ("-----BEGIN AGE ENCRYPTED FILE-----") form
    PublicKeyRecipients,  // made for public keys, not for a pass phrase
    WrongPassPhrase,      // the pass phrase does not unwrap the file key
    WorkFactorTooHigh,    // the file asks for more than 2^22 rounds of the key derivation
    Damaged,              // the header or the payload is damaged or was changed
};

// A short English description of each case, for the command line.
const char* describe(AgeError error);

// Raised by every reading run that refuses the file. I/O failures are
// EInOutError instead, as for the rest of the cipher library.
class EAgeError : public std::runtime_error {
public:
    explicit EAgeError(AgeError error)
        : std::runtime_error(describe(error))
        , m_error(error)
    {
    }
    AgeError error() const noexcept { return m_error; }

private:
    AgeError m_error;
};

// The first bytes of every age v1 file: "age-encryption.org/v1" and a line feed.
inline constexpr std::size_t kAgeMagicLength = 22;

// Whether a file that begins with these bytes (kAgeMagicLength or more of
// them) is an age v1 file.
bool isAgeFile(std::span<const std::uint8_t> firstBytes);
// Whether it is an armored age file, which is refused (AgeError::Armored).
// Leading white space is allowed, as the tool allows it.
bool isArmoredAgeFile(std::span<const std::uint8_t> firstBytes);

// The work factor (the base-two logarithm of scrypt's N) the writer uses
// unless told otherwise, and the highest one a file may ask for.
inline constexpr int kAgeDefaultWorkFactor = 18;
inline constexpr int kAgeMaxWorkFactor = 22;

// Told how many input bytes of a file run are done; returning false stops
// the run, which then raises ECipherCancelled and leaves no output.
using AgeProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Enciphers files under one pass phrase. Each file gets its own random file
// key, its own random salt (so its own key derivation, about a second at the
// default work factor) and its own random payload nonce: a salt shared by
// several files would wrap their file keys under one key with the one fixed
// nonce the format prescribes. Given a cache, the keys it derives are kept
// there, so that the files it wrote open without deriving again.
class AgeWriter {
public:
    // Raises std::invalid_argument for a work factor outside 1..22.
    AgeWriter(std::span<const std::uint8_t> passPhrase, int workFactor = kAgeDefaultWorkFactor,
              AgeKeyCache* cache = nullptr);
    ~AgeWriter();
    AgeWriter(const AgeWriter&) = delete;
    AgeWriter& operator=(const AgeWriter&) = delete;

    // Streams the input into an age file at output, 64 KiB at a time. The
    // output is written under a temporary name and named only when whole
    // (see StagedOutputFile); replaceExisting false refuses an existing one
    // (EInOutError with EEXIST).
    void encipherFile(const std::string& input, const std::string& output, bool replaceExisting = true,
                      const AgeProgress& progress = {});

    // The whole age file of a plaintext held in memory.
    std::vector<std::uint8_t> encipher(std::span<const std::uint8_t> plaintext);

private:
    SecretBuffer m_passPhrase;
    std::size_t m_passPhraseLength;
    int m_workFactor;
    AgeKeyCache* m_cache;
};

// Deciphers the age file at input into output, streaming: nothing is named
// unless the header's MAC, every chunk and the final chunk checked out. The
// output gets mode 0600 (less the umask) unless it replaces a file.
// Raises EAgeError, EInOutError, or ECipherCancelled from the progress.
void decipherAgeFile(const std::string& input, const std::string& output, std::span<const std::uint8_t> passPhrase,
                     AgeKeyCache& cache, bool replaceExisting = true, const AgeProgress& progress = {});

// Deciphers the age file at path into secret memory, for showing it. The
// length is exactly the plaintext's (no padding). Of a plaintext longer than
// limit only the first limit bytes are kept and `cut` is set; what is kept
// comes from chunks that each checked out, but the file's end was not read.
// Raises EAgeError or EInOutError.
DecipheredFile decipherAgeFileToMemory(const std::string& path, std::span<const std::uint8_t> passPhrase,
                                       AgeKeyCache& cache, std::uint64_t limit);

// Derives the key of the age file at path into the cache, if it is not
// there, reading only the header, so that opening the file later derives
// nothing. Raises as decipherAgeFileToMemory for a file it cannot open.
void deriveAgeFileKey(const std::string& path, std::span<const std::uint8_t> passPhrase, AgeKeyCache& cache);

// The same for an age file held in memory.
DecipheredFile decipherAge(std::span<const std::uint8_t> file, std::span<const std::uint8_t> passPhrase,
                           AgeKeyCache& cache, std::uint64_t limit);
