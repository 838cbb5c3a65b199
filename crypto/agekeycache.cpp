#include "crypto/agekeycache.h"

#include "base/wipe.h"
#include "crypto/agefile.h"
#include "crypto/ageformat.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::string_view kSaltLabel = "age-encryption.org/v1/scrypt";
constexpr std::uint64_t kBlockSize = 8; // scrypt's r
constexpr std::uint64_t kParallel = 1;  // scrypt's p

} // namespace

void deriveAgeWrappingKey(std::span<const std::uint8_t> passPhrase,
                          std::span<const std::uint8_t, AgeKeyCache::kSaltSize> salt, int workFactor,
                          std::span<std::uint8_t, AgeKeyCache::kKeySize> key)
{
    if (workFactor < 1 || workFactor > kAgeMaxWorkFactor) {
        throw std::invalid_argument("age work factor out of range");
    }
    std::array<std::uint8_t, kSaltLabel.size() + AgeKeyCache::kSaltSize> fullSalt{};
    std::copy(kSaltLabel.begin(), kSaltLabel.end(), fullSalt.begin());
    std::copy(salt.begin(), salt.end(), fullSalt.begin() + kSaltLabel.size());
    const std::uint64_t n = std::uint64_t(1) << workFactor;
    // OpenSSL refuses by default what needs more than 32 MiB; 2^22 needs
    // 4 GiB (128 * r * N), plus its smaller buffers.
    const std::uint64_t maxMemory = 128 * kBlockSize * (n + 2) + 128 * kBlockSize * kParallel + (std::uint64_t(1) << 20);
    // A null pass phrase would be taken for an empty one anyway; say so.
    static const char kEmpty = 0;
    const char* const pass = passPhrase.empty() ? &kEmpty : reinterpret_cast<const char*>(passPhrase.data());
    if (EVP_PBE_scrypt(pass, passPhrase.size(), fullSalt.data(), fullSalt.size(), n, kBlockSize, kParallel, maxMemory,
                       key.data(), key.size())
        != 1) {
        secureWipe(key.data(), key.size());
        // The parameters are valid: what fails is the memory.
        throw std::bad_alloc();
    }
}

AgeKeyCache::AgeKeyCache()
    : m_hashKey(32)
{
    // Room for every entry from the start: the entries never move, so no
    // copy of a key is left behind in memory given back.
    m_entries.reserve(kMaxEntries);
    agefmt::randomBytes(std::span<std::uint8_t>(m_hashKey.data(), 32));
}

AgeKeyCache::~AgeKeyCache()
{
    clear();
}

AgeKeyCache::Identity AgeKeyCache::identityOf(std::span<const std::uint8_t> passPhrase,
                                              std::span<const std::uint8_t, kSaltSize> salt, int workFactor) const
{
    // HKDF as a keyed hash: the pass phrase as key material, this cache's
    // random key as salt, the file's salt and work factor as the label.
    std::string label(reinterpret_cast<const char*>(salt.data()), salt.size());
    label += std::to_string(workFactor);
    Identity identity{};
    agefmt::hkdfSha256(passPhrase, std::span<const std::uint8_t>(m_hashKey.data(), 32), label, identity);
    return identity;
}

bool AgeKeyCache::findLocked(const Identity& identity, std::span<std::uint8_t, kKeySize> key) const
{
    for (const Entry& entry : m_entries) {
        if (CRYPTO_memcmp(entry.identity.data(), identity.data(), identity.size()) == 0) {
            std::copy(entry.key.begin(), entry.key.end(), key.begin());
            return true;
        }
    }
    return false;
}

void AgeKeyCache::insertLocked(const Identity& identity, std::span<const std::uint8_t, kKeySize> key)
{
    std::array<std::uint8_t, kKeySize> ignored{};
    if (findLocked(identity, ignored)) {
        secureWipe(ignored.data(), ignored.size());
        return;
    }
    if (m_entries.size() >= kMaxEntries) {
        m_entries.erase(m_entries.begin());
        // The slot the last entry moved out of.
        secureWipe(m_entries.data() + m_entries.size(), sizeof(Entry));
    }
    Entry entry;
    entry.identity = identity;
    std::copy(key.begin(), key.end(), entry.key.begin());
    m_entries.push_back(entry);
    secureWipe(&entry, sizeof entry);
}

void AgeKeyCache::wrappingKey(std::span<const std::uint8_t> passPhrase, std::span<const std::uint8_t, kSaltSize> salt,
                              int workFactor, std::span<std::uint8_t, kKeySize> key)
{
    if (workFactor < 1 || workFactor > kAgeMaxWorkFactor) {
        throw std::invalid_argument("age work factor out of range");
    }
    const Identity identity = identityOf(passPhrase, salt, workFactor);
    std::uint64_t clears = 0;
    {
        std::unique_lock lock(m_mutex);
        // Another thread deriving the same key: its result, not a second run.
        m_derived.wait(lock, [&] { return std::find(m_inFlight.begin(), m_inFlight.end(), identity) == m_inFlight.end(); });
        if (findLocked(identity, key)) {
            return;
        }
        m_inFlight.push_back(identity);
        ++m_derivations;
        clears = m_clears;
    }
    const auto done = [&] {
        const std::lock_guard lock(m_mutex);
        m_inFlight.erase(std::find(m_inFlight.begin(), m_inFlight.end(), identity));
        m_derived.notify_all();
    };
    try {
        deriveAgeWrappingKey(passPhrase, salt, workFactor, key);
    } catch (...) {
        done();
        throw;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (clears == m_clears) {
            insertLocked(identity, key);
        }
    }
    done();
}

void AgeKeyCache::insert(std::span<const std::uint8_t> passPhrase, std::span<const std::uint8_t, kSaltSize> salt,
                         int workFactor, std::span<const std::uint8_t, kKeySize> key)
{
    const Identity identity = identityOf(passPhrase, salt, workFactor);
    const std::lock_guard lock(m_mutex);
    insertLocked(identity, key);
}

void AgeKeyCache::clear()
{
    const std::lock_guard lock(m_mutex);
    if (m_entries.capacity() != 0) {
        secureWipe(m_entries.data(), m_entries.capacity() * sizeof(Entry));
    }
    m_entries.clear();
    ++m_clears;
}

std::uint64_t AgeKeyCache::derivations() const
{
    const std::lock_guard lock(m_mutex);
    return m_derivations;
}

std::size_t AgeKeyCache::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}
