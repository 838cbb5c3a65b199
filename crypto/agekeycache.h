#pragma once

#include "crypto/secretmemory.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

// Keys derived from pass phrases for age files, kept so that a file opened
// again (a slide show going round, a file just written) costs no second
// derivation: each takes about a second and 256 MiB at the usual work
// factor. A key is found by the pass phrase, the file's salt and its work
// factor; the pass phrase itself is not kept, only a keyed hash of it under
// a random key of this cache. Everything lives in secret memory and is
// wiped by clear() and by the destructor. Safe to use from several threads:
// a derivation runs outside the lock, and a thread that asks for a key
// another thread is deriving waits for that one instead of deriving again.
class AgeKeyCache {
public:
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::size_t kKeySize = 32;
    // The most keys kept; the oldest goes first.
    static constexpr std::size_t kMaxEntries = 64;

    AgeKeyCache();
    ~AgeKeyCache();
    AgeKeyCache(const AgeKeyCache&) = delete;
    AgeKeyCache& operator=(const AgeKeyCache&) = delete;

    // scrypt(N = 2^workFactor, r = 8, p = 1) of the pass phrase with salt
    // "age-encryption.org/v1/scrypt" || salt, into key: from the cache, or
    // derived and kept. The work factor must be 1..22 (std::invalid_argument
    // otherwise); std::bad_alloc when the derivation's memory cannot be had.
    void wrappingKey(std::span<const std::uint8_t> passPhrase, std::span<const std::uint8_t, kSaltSize> salt,
                     int workFactor, std::span<std::uint8_t, kKeySize> key);

    // Keeps a key derived elsewhere (the writer's).
    void insert(std::span<const std::uint8_t> passPhrase, std::span<const std::uint8_t, kSaltSize> salt, int workFactor,
                std::span<const std::uint8_t, kKeySize> key);

    // Wipes and forgets every key, and the keys of derivations still
    // running when it is called.
    void clear();

    // How many derivations this cache has run (for tests).
    std::uint64_t derivations() const;
    std::size_t size() const;

private:
    struct Entry {
        std::array<std::uint8_t, 32> identity; // keyed hash of pass phrase, salt and work factor
        std::array<std::uint8_t, kKeySize> key;
    };
    using Identity = std::array<std::uint8_t, 32>;

    Identity identityOf(std::span<const std::uint8_t> passPhrase, std::span<const std::uint8_t, kSaltSize> salt,
                        int workFactor) const;
    bool findLocked(const Identity& identity, std::span<std::uint8_t, kKeySize> key) const;
    void insertLocked(const Identity& identity, std::span<const std::uint8_t, kKeySize> key);

    mutable std::mutex m_mutex;
    std::condition_variable m_derived;
    SecretBuffer m_hashKey;
    std::vector<Entry, SecretAllocator<Entry>> m_entries;
    std::vector<Identity, SecretAllocator<Identity>> m_inFlight;
    std::uint64_t m_derivations = 0;
    std::uint64_t m_clears = 0;   // a derivation that began before a clear keeps nothing
};

// The derivation itself, uncached: scrypt as above. Raises as wrappingKey.
void deriveAgeWrappingKey(std::span<const std::uint8_t> passPhrase, std::span<const std::uint8_t, AgeKeyCache::kSaltSize> salt,
                          int workFactor, std::span<std::uint8_t, AgeKeyCache::kKeySize> key);
