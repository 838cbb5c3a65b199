#include "crypto/blowfish_core.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace blowfish {

namespace {

// Blocks in electronic codebook are independent, so several are carried
// through the rounds side by side: their table look-ups overlap instead of
// waiting for one another. Eight keeps all halves in registers on x86-64.
constexpr int kLanes = 8;

template <int N>
inline void encipherLanes(const Tables& t, const std::uint8_t* in, std::uint8_t* out)
{
    std::uint32_t l[N];
    std::uint32_t r[N];
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        l[i] = load32be(in + 8 * i) ^ t.P[0];
        r[i] = load32be(in + 8 * i + 4);
    }
#pragma GCC unroll 8
    for (int k = 1; k <= 15; k += 2) {
        const std::uint32_t p1 = t.P[k];
        const std::uint32_t p2 = t.P[k + 1];
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i) {
            r[i] ^= roundF(t, l[i]) ^ p1;
        }
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i) {
            l[i] ^= roundF(t, r[i]) ^ p2;
        }
    }
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        store32be(out + 8 * i, r[i] ^ t.P[17]);
        store32be(out + 8 * i + 4, l[i]);
    }
}

template <int N>
inline void decipherLanes(const Tables& t, const std::uint8_t* in, std::uint8_t* out)
{
    std::uint32_t l[N];
    std::uint32_t r[N];
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        l[i] = load32be(in + 8 * i) ^ t.P[17];
        r[i] = load32be(in + 8 * i + 4);
    }
#pragma GCC unroll 8
    for (int k = 16; k >= 2; k -= 2) {
        const std::uint32_t p1 = t.P[k];
        const std::uint32_t p2 = t.P[k - 1];
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i) {
            r[i] ^= roundF(t, l[i]) ^ p1;
        }
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i) {
            l[i] ^= roundF(t, r[i]) ^ p2;
        }
    }
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        store32be(out + 8 * i, r[i] ^ t.P[0]);
        store32be(out + 8 * i + 4, l[i]);
    }
}

} // namespace

void encipherBlocks(const Tables& t, const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    for (; count >= kLanes; count -= kLanes, in += 8 * kLanes, out += 8 * kLanes) {
        encipherLanes<kLanes>(t, in, out);
    }
    for (; count >= 2; count -= 2, in += 16, out += 16) {
        encipherLanes<2>(t, in, out);
    }
    if (count == 1) {
        encipherBlock(t, in, out);
    }
}

void decipherBlocks(const Tables& t, const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    for (; count >= kLanes; count -= kLanes, in += 8 * kLanes, out += 8 * kLanes) {
        decipherLanes<kLanes>(t, in, out);
    }
    for (; count >= 2; count -= 2, in += 16, out += 16) {
        decipherLanes<2>(t, in, out);
    }
    if (count == 1) {
        decipherBlock(t, in, out);
    }
}

namespace {

// Mixes the key bytes, used cyclically, into the P-array.
void mixKey(Tables& t, const std::uint8_t* key, std::size_t length)
{
    std::size_t i = 0;
    for (std::uint32_t& p : t.P) {
        std::uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            word = (word << 8) | key[i];
            i = i + 1 == length ? 0 : i + 1;
        }
        p ^= word;
    }
}

// The 521 encipherments of the schedule each wait for the previous one, so
// their speed is the length of the chain through one round.
template <typename Encipher>
inline void fillTables(Tables& t, Encipher encipher)
{
    std::uint32_t l = 0;
    std::uint32_t r = 0;
    for (int j = 0; j < 18; j += 2) {
        encipher(t, l, r);
        t.P[j] = l;
        t.P[j + 1] = r;
    }
    for (auto& box : t.S) {
        for (int k = 0; k < 256; k += 2) {
            encipher(t, l, r);
            box[k] = l;
            box[k + 1] = r;
        }
    }
}

#if defined(__x86_64__)
#define VELMORA_BMI __attribute__((target("bmi")))

// With BMI1 the middle bytes of a word are one instruction away instead of
// two, which shortens the chain of every round by a cycle.
VELMORA_BMI inline std::uint32_t roundBmi(const Tables& t, std::uint32_t x)
{
    return ((t.S[0][x >> 24] + t.S[1][_bextr_u32(x, 16, 8)]) ^ t.S[2][_bextr_u32(x, 8, 8)]) + t.S[3][x & 0xFF];
}

VELMORA_BMI inline void encipherHalvesBmi(const Tables& t, std::uint32_t& left, std::uint32_t& right)
{
    std::uint32_t l = left ^ t.P[0];
    std::uint32_t r = right;
    for (int i = 1; i <= 15; i += 2) {
        r ^= t.P[i];
        settle(r);
        r ^= roundBmi(t, l);
        l ^= t.P[i + 1];
        settle(l);
        l ^= roundBmi(t, r);
    }
    left = r ^ t.P[17];
    right = l;
}

// Flattened so that the shared loop and the rounds are compiled for BMI1.
__attribute__((target("bmi"), flatten)) void fillTablesBmi(Tables& t)
{
    fillTables(t, encipherHalvesBmi);
}
#endif

} // namespace

void expandKey(Tables& t, const std::uint8_t* key, std::size_t length)
{
#if defined(__x86_64__)
    static const bool hasBmi = __builtin_cpu_supports("bmi");
    if (hasBmi) {
        mixKey(t, key, length);
        fillTablesBmi(t);
        return;
    }
#endif
    expandKeyPortable(t, key, length);
}

void expandKeyPortable(Tables& t, const std::uint8_t* key, std::size_t length)
{
    mixKey(t, key, length);
    fillTables(t, encipherHalves);
}

} // namespace blowfish
