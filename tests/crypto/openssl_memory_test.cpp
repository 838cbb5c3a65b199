// OpenSSL's large work buffers (scrypt's table) in secret memory, its small
// blocks in the heap. A program of its own: the memory functions can be
// replaced only before OpenSSL's first allocation.

#include "crypto/secretmemory.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>

namespace {

// Replaces OpenSSL's memory functions, then allocates, resizes and frees blocks on both sides of
// the size limit and checks where each one lies. A byte pattern written before a resize and
// checked after it shows that the contents move along. At the end a known scrypt result proves
// that OpenSSL still computes correctly with the replaced functions.
void fill(void* data, std::size_t size, std::uint8_t seed)
{
    auto* const bytes = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // Reduced to a byte, the pattern repeats only after 256 positions, so a copy shifted by a
        // few bytes would be noticed. Seed 3 gives 3, 10, 17 and so on.
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
}

bool holds(const void* data, std::size_t size, std::uint8_t seed)
{
    const auto* const bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<std::uint8_t>(seed + i * 7)) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(OpenSslWorkBuffers, LargeOnesAreSecretSmallOnesStayInTheHeapAndScryptStillAgrees)
{
    ASSERT_TRUE(secretmemory::keepOpenSslWorkBuffersSecret()) << "must come before OpenSSL allocates";

    constexpr std::size_t kSmall = 1000;
    constexpr std::size_t kLarge = 1 << 20;
    void* small = OPENSSL_malloc(kSmall);
    void* large = OPENSSL_malloc(kLarge);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(secretmemory::excludedFromDumps(small));
    EXPECT_TRUE(secretmemory::excludedFromDumps(large));
    // The last byte is checked too, so that the whole block is covered and not just its first
    // page.
    EXPECT_TRUE(secretmemory::excludedFromDumps(static_cast<char*>(large) + kLarge - 1));

    // Growing across the line and shrinking back keep what was there.
    fill(small, kSmall, 3);
    // The block moves from the heap into secret memory. Only its first 1000 bytes are checked
    // afterwards, as the rest of a grown block has no defined contents.
    small = OPENSSL_realloc(small, kLarge);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(secretmemory::excludedFromDumps(small));
    EXPECT_TRUE(holds(small, kSmall, 3));
    fill(large, kLarge, 9);
    // The way back: the first 1000 bytes have to be copied into the heap before the large block is
    // given up.
    large = OPENSSL_realloc(large, kSmall);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(secretmemory::excludedFromDumps(large));
    EXPECT_TRUE(holds(large, kSmall, 9));
    // Grows from 1000 to 2000 bytes, a resize whose old block already lies in the heap.
    large = OPENSSL_realloc(large, 2 * kSmall);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(holds(large, kSmall, 9));
    OPENSSL_free(small);
    OPENSSL_free(large);
    // Freeing a null pointer has to stay harmless with the replaced functions as well.
    OPENSSL_free(nullptr);

    // The scrypt test vector with a 16 MiB table (RFC 7914, section 12).
    constexpr std::string_view pass = "pleaseletmein";
    constexpr std::string_view salt = "SodiumChloride";
    const std::array<std::uint8_t, 64> expected = {
        0x70, 0x23, 0xbd, 0xcb, 0x3a, 0xfd, 0x73, 0x48, 0x46, 0x1c, 0x06, 0xcd, 0x81, 0xfd, 0x38, 0xeb,
        0xfd, 0xa8, 0xfb, 0xba, 0x90, 0x4f, 0x8e, 0x3e, 0xa9, 0xb5, 0x43, 0xf6, 0x54, 0x5d, 0xa1, 0xf2,
        0xd5, 0x43, 0x29, 0x55, 0x61, 0x3f, 0x0f, 0xcf, 0x62, 0xd4, 0x97, 0x05, 0x24, 0x2a, 0x9a, 0xf9,
        0xe6, 0x1e, 0x85, 0xdc, 0x0d, 0x65, 0x1e, 0x40, 0xdf, 0xcf, 0x01, 0x7b, 0x45, 0x57, 0x58, 0x87};
    std::array<std::uint8_t, 64> key{};
    // The table takes 128 * 16384 * 8 bytes, which is 16 MiB. That is below the 64 MiB allowed
    // here and far above the 1 MiB block shown to be secret.
    ASSERT_EQ(EVP_PBE_scrypt(pass.data(), pass.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                             salt.size(), 16384, 8, 1, 64u << 20, key.data(), key.size()),
              1);
    EXPECT_EQ(key, expected);
}
