#pragma once

#include "crypto/blowunit.h"

#include <cstddef>

// How long a pass phrase may be. One that enciphers new files is held to a
// stricter range than the cipher's key: the pass phrase dialog and `vlm
// encrypt` ask for it; deciphering takes any key the cipher accepts.
namespace passphraserule {

inline constexpr std::size_t kMinNew = 10;
inline constexpr std::size_t kMaxNew = 56;

static_assert(TBlowFish::kMinKeyLength <= kMinNew && kMinNew <= kMaxNew && kMaxNew <= TBlowFish::kMaxKeyLength,
              "every new pass phrase is a key the cipher accepts");

} // namespace passphraserule
