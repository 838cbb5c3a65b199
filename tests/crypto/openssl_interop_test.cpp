// The engine against a second, independent Blowfish: OpenSSL's libcrypto.

// The low-level Blowfish calls are deprecated in OpenSSL 3 but are exactly
// the plain block cipher this test needs.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "cryptotest.h"

#include <openssl/blowfish.h>

#include <gtest/gtest.h>

using namespace cryptotest;

namespace {

// Computes reference results with OpenSSL and compares them byte for byte with the component's.
// The codebook test goes through many random keys and lengths in both directions, including each
// side deciphering what the other enciphered. The second test does the same for enciphering in
// chaining and feedback mode under a shared random vector. Fixed seeds make every round
// repeatable.
BF_KEY opensslKey(const std::string& key)
{
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    return schedule;
}

// Works on its own copy of the data. It first completes the last block with zeros, 13 bytes
// becoming 16, because the OpenSSL call takes exactly one block of 8 at a time and does no
// padding.
Bytes opensslEcb(const std::string& key, Bytes data, int direction)
{
    const BF_KEY schedule = opensslKey(key);
    data.resize((data.size() + 7) / 8 * 8, 0);
    for (std::size_t i = 0; i < data.size(); i += 8) {
        BF_ecb_encrypt(data.data() + i, data.data() + i, &schedule, direction);
    }
    return data;
}

} // namespace

TEST(OpenSslInterop, CodebookIsByteIdenticalBothWays)
{
    std::mt19937 generator(2024);
    // Both ends are included, so keys have 8 to 65 bytes, and the data may be empty or fill a
    // whole chunk.
    std::uniform_int_distribution<std::size_t> keyLength(8, 65);
    std::uniform_int_distribution<std::size_t> dataLength(0, 4096);
    for (int round = 0; round < 300; ++round) {
        const std::string key = randomKey(keyLength(generator), generator);
        const Bytes plain = randomBytes(dataLength(generator), generator);
        SCOPED_TRACE("key " + toHex(Bytes(key.begin(), key.end())) + " length " + std::to_string(plain.size()));
        Bytes padded = plain;
        padded.resize((plain.size() + 7) / 8 * 8, 0);

        TBlowFish cipher;
        cipher.setKey(key);
        const Bytes ours = runBytes(cipher, true, plain);
        ASSERT_EQ(ours, opensslEcb(key, plain, BF_ENCRYPT));
        ASSERT_EQ(opensslEcb(key, ours, BF_DECRYPT), padded);
        ASSERT_EQ(runBytes(cipher, false, opensslEcb(key, plain, BF_ENCRYPT)), padded);
    }
}

TEST(OpenSslInterop, ChainingAndFeedbackMatchOpenSsl)
{
    std::mt19937 generator(77);
    for (const std::size_t length : {1u, 8u, 13u, 64u, 1001u, 4096u}) {
        // Keeps the key between 8 and 65 bytes: for 1001 the remainder is 15, which gives a key of
        // 23.
        const std::string key = randomKey(8 + length % 58, generator);
        const Bytes plain = randomBytes(length, generator);
        const Bytes iv = randomBytes(8, generator);
        SCOPED_TRACE("length " + std::to_string(length));
        const BF_KEY schedule = opensslKey(key);

        Bytes padded = plain;
        padded.resize((length + 7) / 8 * 8, 0);
        Bytes expectedCbc(padded.size());
        // OpenSSL writes the chaining state back into the vector it is given, so each call gets a
        // fresh copy of iv.
        Bytes ivec = iv;
        BF_cbc_encrypt(padded.data(), expectedCbc.data(), static_cast<long>(padded.size()), &schedule, ivec.data(), BF_ENCRYPT);

        Bytes expectedCfb(length);
        ivec = iv;
        // The position within the current key stream block; 0 begins a new stream.
        int used = 0;
        BF_cfb64_encrypt(plain.data(), expectedCfb.data(), static_cast<long>(length), &schedule, ivec.data(), &used, BF_ENCRYPT);

        TBlowFish cipher;
        cipher.setKey(key);
        // Set once for both modes: each run starts from this vector again and not from where the
        // one before it ended.
        cipher.setIVector(keyText(iv));
        cipher.setCipherMode(TCipherMode::CBCMode);
        EXPECT_EQ(runBytes(cipher, true, plain), expectedCbc);
        cipher.setCipherMode(TCipherMode::CFBMode);
        EXPECT_EQ(runBytes(cipher, true, plain), expectedCfb);
    }
}
