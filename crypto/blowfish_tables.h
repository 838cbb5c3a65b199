#pragma once

#include <cstdint>

namespace blowfish {

// The key-dependent state of the cipher: 18 round subkeys and four S-boxes.
// Kept together so that a key set-up starts with one copy of the initial
// values and a wipe clears everything at once.
struct alignas(64) Tables {
    std::uint32_t P[18];
    std::uint32_t S[4][256];
};

// The published initial values (hexadecimal digits of pi).
extern const Tables kInitialTables;

} // namespace blowfish
