#pragma once

#include "crypto/blowfish_tables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The Blowfish block transformation on two 32-bit halves, and bulk forms for
// runs of independent 8-byte blocks. Blocks are read and written as two
// big-endian halves, the left half first.
namespace blowfish {

inline std::uint32_t load32be(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap32(v);
}

inline void store32be(std::uint8_t* p, std::uint32_t v)
{
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

inline std::uint32_t roundF(const Tables& t, std::uint32_t x)
{
    return ((t.S[0][x >> 24] + t.S[1][(x >> 16) & 0xFF]) ^ t.S[2][(x >> 8) & 0xFF]) + t.S[3][x & 0xFF];
}

// Keeps the compiler from folding the subkey into the round function's
// result, which would put one more operation on the chain between rounds.
inline void settle(std::uint32_t& value)
{
    __asm__("" : "+r"(value));
}

inline void encipherHalves(const Tables& t, std::uint32_t& left, std::uint32_t& right)
{
    std::uint32_t l = left ^ t.P[0];
    std::uint32_t r = right;
    // The subkey goes in first: it is ready early, and the table look-ups
    // are the chain that the key schedule's encipherments wait for.
    for (int i = 1; i <= 15; i += 2) {
        r ^= t.P[i];
        settle(r);
        r ^= roundF(t, l);
        l ^= t.P[i + 1];
        settle(l);
        l ^= roundF(t, r);
    }
    left = r ^ t.P[17];
    right = l;
}

inline void decipherHalves(const Tables& t, std::uint32_t& left, std::uint32_t& right)
{
    std::uint32_t l = left ^ t.P[17];
    std::uint32_t r = right;
    for (int i = 16; i >= 2; i -= 2) {
        r ^= t.P[i];
        settle(r);
        r ^= roundF(t, l);
        l ^= t.P[i - 1];
        settle(l);
        l ^= roundF(t, r);
    }
    left = r ^ t.P[0];
    right = l;
}

inline void encipherBlock(const Tables& t, const std::uint8_t* in, std::uint8_t* out)
{
    std::uint32_t l = load32be(in);
    std::uint32_t r = load32be(in + 4);
    encipherHalves(t, l, r);
    store32be(out, l);
    store32be(out + 4, r);
}

inline void decipherBlock(const Tables& t, const std::uint8_t* in, std::uint8_t* out)
{
    std::uint32_t l = load32be(in);
    std::uint32_t r = load32be(in + 4);
    decipherHalves(t, l, r);
    store32be(out, l);
    store32be(out + 4, r);
}

// Electronic codebook over count blocks; in and out may be the same buffer.
void encipherBlocks(const Tables& t, const std::uint8_t* in, std::uint8_t* out, std::size_t count);
void decipherBlocks(const Tables& t, const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// Mixes a key of 1 to 72 bytes, used cyclically, into tables that hold the
// initial values, then runs the 521 encipherments that fill P and S.
void expandKey(Tables& t, const std::uint8_t* key, std::size_t length);
// The same without the instructions only some processors have.
void expandKeyPortable(Tables& t, const std::uint8_t* key, std::size_t length);

} // namespace blowfish
