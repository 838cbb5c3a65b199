// The age format's primitives: HKDF-SHA-256, HMAC-SHA-256 and
// ChaCha20-Poly1305 from OpenSSL, random bytes from the kernel.

#include "crypto/ageformat.h"

#include "base/wipe.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cerrno>
#include <limits>
#include <new>
#include <stdexcept>

#include <sys/random.h>

namespace agefmt {

namespace {

// Callers free what they hold from OpenSSL before coming here, since the exception skips the rest
// of their code.
[[noreturn]] void failed(const char* what)
{
    throw std::runtime_error(std::string("OpenSSL: ") + what);
}

// OpenSSL's cipher calls take lengths as int. A size above INT_MAX would wrap to a negative or
// shortened length in a plain cast, so it raises instead.
int intSize(std::size_t size)
{
    if (size > std::size_t(std::numeric_limits<int>::max())) {
        throw std::length_error("chunk too large");
    }
    return static_cast<int>(size);
}

} // namespace

// Fills `out` with a key that depends on all three inputs. Different `info` texts keep the keys
// drawn from one file key apart: "header" for the MAC, "payload" for the chunks. On failure `out`
// is wiped before the exception, so no half-made key stays behind.
void hkdfSha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt, std::string_view info,
                std::span<std::uint8_t, kKeySize> out)
{
    EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (kdf == nullptr) {
        failed("no HKDF");
    }
    EVP_KDF_CTX* const context = EVP_KDF_CTX_new(kdf);
    // The context holds its own reference to the algorithm, so from here on only the context needs
    // freeing.
    EVP_KDF_free(kdf);
    if (context == nullptr) {
        throw std::bad_alloc();
    }
    char digest[] = "SHA256";
    // OpenSSL takes the buffers as non-const but only reads them.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm.data()), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
        OSSL_PARAM_construct_end(),
        OSSL_PARAM_construct_end(),
    };
    // No salt is HKDF's salt of zero bytes; OpenSSL refuses an empty one.
    if (!salt.empty()) {
        // This replaces the first of the two end markers; the fifth slot then ends the list.
        // Without a salt the list already ends at the fourth.
        params[3] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()),
                                                      salt.size());
    }
    const int done = EVP_KDF_derive(context, out.data(), out.size(), params);
    EVP_KDF_CTX_free(context);
    if (done != 1) {
        secureWipe(out.data(), out.size());
        failed("HKDF");
    }
}

// `covered` must run from the file's first byte through the "---" of the last line, without the
// space after it. formatHeader takes the MAC at exactly that point, and reader and writer must
// agree to the byte.
std::array<std::uint8_t, kMacSize> headerMac(std::span<const std::uint8_t, kFileKeySize> fileKey,
                                             std::span<const std::uint8_t> covered)
{
    SecretBuffer key(kKeySize);
    hkdfSha256(fileKey, {}, "header", std::span<std::uint8_t, kKeySize>(key.data(), kKeySize));
    std::array<std::uint8_t, kMacSize> mac{};
    std::size_t length = 0;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (hmac == nullptr) {
        failed("no HMAC");
    }
    EVP_MAC_CTX* const context = EVP_MAC_CTX_new(hmac);
    EVP_MAC_free(hmac);
    if (context == nullptr) {
        throw std::bad_alloc();
    }
    // The chain stops at the first step that fails, and the context is freed before the result is
    // looked at, so both outcomes release it.
    const bool done = EVP_MAC_init(context, key.data(), kKeySize, params) == 1
                      && EVP_MAC_update(context, covered.data(), covered.size()) == 1
                      && EVP_MAC_final(context, mac.data(), &length, mac.size()) == 1 && length == mac.size();
    EVP_MAC_CTX_free(context);
    if (!done) {
        failed("HMAC");
    }
    return mac;
}

// parseHeader sets macCovered to the start of the MAC line plus 3: a line starting at offset 100
// gives 103 covered bytes. `headerBytes` must begin where the parsed bytes began, and may run on
// past the header.
bool headerMacMatches(const Header& header, std::span<const std::uint8_t> headerBytes,
                      std::span<const std::uint8_t, kFileKeySize> fileKey)
{
    if (header.macCovered > headerBytes.size()) {
        return false;
    }
    const std::array<std::uint8_t, kMacSize> expected = headerMac(fileKey, headerBytes.first(header.macCovered));
    // Takes the same time wherever the first difference lies, so timing does not tell how much of
    // a MAC was right.
    return CRYPTO_memcmp(expected.data(), header.mac.data(), kMacSize) == 0;
}

void randomBytes(std::span<std::uint8_t> out)
{
    // The kernel's generator, as the age tool uses: OpenSSL's own would be
    // set up on the first call, which the window makes while it is built.
    std::size_t done = 0;
    // getrandom may give fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from `done` until the span is full.
    while (done < out.size()) {
        const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("no random bytes");
        }
        done += static_cast<std::size_t>(got);
    }
}

// The direction is left open (-1) because one object can do both; seal passes 1 and open passes 0
// along with the nonce.
ChaChaPoly::ChaChaPoly(std::span<const std::uint8_t, kKeySize> key)
    : m_context(EVP_CIPHER_CTX_new())
{
    if (m_context == nullptr) {
        throw std::bad_alloc();
    }
    // The key is set once; each chunk sets only its nonce.
    if (EVP_CipherInit_ex(static_cast<EVP_CIPHER_CTX*>(m_context), EVP_chacha20_poly1305(), nullptr, key.data(),
                          nullptr, -1)
        != 1) {
        // The destructor does not run for an object whose constructor throws, so the context is
        // freed here.
        EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_context));
        failed("ChaCha20-Poly1305");
    }
}

ChaChaPoly::~ChaChaPoly()
{
    // Frees and cleanses the key schedule.
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_context));
}

// `sealed` needs room for the plaintext's size plus kTagSize, as the tag goes right behind the
// ciphertext. A nonce must not come twice under one key; chunkNonce sees to that with its counter.
// Each call changes the shared context, so one object serves one thread at a time.
void ChaChaPoly::seal(std::span<const std::uint8_t, 12> nonce, std::span<const std::uint8_t> plaintext,
                      std::uint8_t* sealed)
{
    auto* const context = static_cast<EVP_CIPHER_CTX*>(m_context);
    int length = 0;
    int last = 0;
    if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, nonce.data(), 1) != 1
        // An update without data would finish the run early: none for an
        // empty chunk.
        || (!plaintext.empty()
            && EVP_CipherUpdate(context, sealed, &length, plaintext.data(), intSize(plaintext.size())) != 1)
        || EVP_CipherFinal_ex(context, sealed + length, &last) != 1
        || std::size_t(length + last) != plaintext.size()
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, int(kTagSize), sealed + plaintext.size()) != 1) {
        failed("ChaCha20-Poly1305 seal");
    }
}

// Returns false for input too short to hold a tag or one that does not check out, and raises when
// the cipher cannot be set up. With a 16-byte tag, 20 sealed bytes give 4 of plaintext.
bool ChaChaPoly::open(std::span<const std::uint8_t, 12> nonce, std::span<const std::uint8_t> sealed,
                      std::uint8_t* plaintext)
{
    if (sealed.size() < kTagSize) {
        return false;
    }
    auto* const context = static_cast<EVP_CIPHER_CTX*>(m_context);
    const std::size_t size = sealed.size() - kTagSize;
    int length = 0;
    int last = 0;
    // The expected tag has to be in place before the final call, which does the comparing.
    if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, nonce.data(), 0) != 1
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, int(kTagSize),
                               const_cast<std::uint8_t*>(sealed.data() + size))
               != 1) {
        failed("ChaCha20-Poly1305 open");
    }
    // With no ciphertext, as in an empty file's only chunk, the update is skipped and the final
    // call checks the tag alone.
    const bool good = (size == 0 || EVP_CipherUpdate(context, plaintext, &length, sealed.data(), intSize(size)) == 1)
                      && EVP_CipherFinal_ex(context, plaintext + length, &last) == 1
                      && std::size_t(length + last) == size;
    if (!good) {
        // The bytes were written before the tag was checked.
        secureWipe(plaintext, size);
    }
    return good;
}

// False means the wrapping key does not fit, as after a wrong pass phrase, or the stanza was
// altered; `fileKey` is then wiped by open.
bool unwrapFileKey(std::span<const std::uint8_t, kKeySize> wrappingKey, const ScryptStanza& stanza,
                   std::span<std::uint8_t, kFileKeySize> fileKey)
{
    // The nonce can be fixed because the wrapping key comes from the stanza's own salt; a key used
    // for a second, different file key would break that.
    static constexpr std::array<std::uint8_t, 12> kZeroNonce{};
    ChaChaPoly cipher(wrappingKey);
    return cipher.open(kZeroNonce, stanza.wrappedKey, fileKey.data());
}

} // namespace agefmt
