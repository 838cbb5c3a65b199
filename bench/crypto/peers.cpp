// The low-level Blowfish calls are deprecated in OpenSSL 3 but are exactly
// the plain block cipher to compare with.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "peers.h"

#include <openssl/blowfish.h>

#include <botan/block_cipher.h>
#include <gcrypt.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Puts the Blowfish of OpenSSL, libgcrypt and Botan behind PeerBlowfish, and adds a file loop that
// calls OpenSSL directly. Each wrapper owns its library's key state, which setKey fills and
// encipher then uses, so setKey has to come first. The classes are local to this source; callers
// get them from the make functions as owning pointers.
class OpenSslBlowfish final : public PeerBlowfish {
public:
    void setKey(const std::uint8_t* key, std::size_t length) override
    {
        BF_set_key(&m_key, static_cast<int>(length), key);
    }
    void encipher(std::uint8_t* data, std::size_t length) override
    {
        // BF_ecb_encrypt handles exactly one 8-byte block, so length must be a multiple of 8. With
        // 12, the second call would reach bytes 8 to 15, past the end.
        for (std::size_t i = 0; i < length; i += 8) {
            BF_ecb_encrypt(data + i, data + i, &m_key, BF_ENCRYPT);
        }
    }

private:
    BF_KEY m_key{};
};

class GcryptBlowfish final : public PeerBlowfish {
public:
    GcryptBlowfish()
    {
        // libgcrypt requires this call before its others, as it initialises the library; the
        // control call then declares the set-up finished.
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        // Zero means success. Throwing here skips the destructor, which is right because no handle
        // was opened.
        if (gcry_cipher_open(&m_handle, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0) != 0) {
            throw std::runtime_error("libgcrypt: no Blowfish");
        }
    }
    ~GcryptBlowfish() override { gcry_cipher_close(m_handle); }
    void setKey(const std::uint8_t* key, std::size_t length) override { gcry_cipher_setkey(m_handle, key, length); }
    void encipher(std::uint8_t* data, std::size_t length) override
    {
        // A null input with length 0 tells libgcrypt to encipher the output buffer in place.
        gcry_cipher_encrypt(m_handle, data, length, nullptr, 0);
    }

private:
    gcry_cipher_hd_t m_handle = nullptr;
};

class BotanBlowfish final : public PeerBlowfish {
public:
    // Throws if Botan was built without Blowfish, so m_cipher is not null once construction
    // succeeds.
    BotanBlowfish()
        : m_cipher(Botan::BlockCipher::create_or_throw("Blowfish"))
    {
    }
    void setKey(const std::uint8_t* key, std::size_t length) override { m_cipher->set_key(key, length); }
    void encipher(std::uint8_t* data, std::size_t length) override { m_cipher->encrypt_n(data, data, length / 8); }

private:
    std::unique_ptr<Botan::BlockCipher> m_cipher;
};

} // namespace

std::unique_ptr<PeerBlowfish> makeOpenSsl()
{
    return std::make_unique<OpenSslBlowfish>();
}

std::unique_ptr<PeerBlowfish> makeGcrypt()
{
    return std::make_unique<GcryptBlowfish>();
}

std::unique_ptr<PeerBlowfish> makeBotan()
{
    return std::make_unique<BotanBlowfish>();
}

void opensslFileLoop(const std::string& key, const std::string& in, const std::string& out)
{
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    const int input = ::open(in.c_str(), O_RDONLY);
    // Truncated on opening, because the benchmark writes the same path in each iteration.
    const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0) {
        throw std::runtime_error("cannot open the benchmark files");
    }
    unsigned char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(input, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        // Rounds up to whole blocks: 4096 stays 4096, 13 becomes 16. The buffer is itself a
        // multiple of 8 long, so the result always fits.
        const std::size_t padded = (static_cast<std::size_t>(n) + 7) / 8 * 8;
        // After a short read, the bytes past n still hold ciphertext from the previous chunk, so
        // they are cleared before being enciphered as padding.
        std::memset(buffer + n, 0, padded - static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < padded; i += 8) {
            BF_ecb_encrypt(buffer + i, buffer + i, &schedule, BF_ENCRYPT);
        }
        // A partial write counts as a failure and is not resumed.
        if (::write(output, buffer, padded) != static_cast<ssize_t>(padded)) {
            throw std::runtime_error("short write");
        }
    }
    ::close(input);
    ::close(output);
}
