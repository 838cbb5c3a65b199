#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The remembered pass phrase: the pass phrase enciphered under the storage
// key and written as hexadecimal text, the form in which the registry value
// "PassPhrase" keeps it between runs. No window is needed for any of this.
//
// Stored text for a pass phrase of n bytes: its bytes and one zero byte,
// padded with zero bytes to m = 8 * ceil((n + 1) / 8), enciphered with
// Blowfish in electronic codebook mode under the key, then those m bytes
// and one more zero byte, each as two upper-case hexadecimal digits (high
// nibble first): 2 * (m + 1) characters, always ending in "00".
namespace passstore {

// The plain and the enciphered bytes each pass through a work area of this
// size, and nothing is read or written past it whatever the stored text is.
inline constexpr std::size_t kWorkAreaSize = 1025;
// The longest pass phrase that fits the work area with its zero and padding.
inline constexpr std::size_t kMaxPlainLength = 1023;

// The key under which remembered pass phrases are stored: a build setting,
// the same in every run.
std::string_view storageKey();

// The stored text for a plain text under a key. Raises std::length_error for
// a text longer than kMaxPlainLength, ECipherKeyError for an unusable key.
std::string EncryptString(std::string_view plain, std::string_view key);

// The inverse: the plain text up to its first zero byte. Any text is
// accepted; digits other than 0-9 and A-F count as -1 (so a value altered by
// hand yields a wrong pass phrase, not an error), an odd last digit is paired
// with a missing one, and digits beyond the work area are ignored. Raises
// ECipherKeyError for an unusable key.
std::string DecryptString(std::string_view hex, std::string_view key);

// (16 * d(c1) + d(c2)) mod 256 for the first two characters, where d is the
// position in "0123456789ABCDEF" and -1 for any other or a missing character.
std::uint8_t HexStrToChar(std::string_view digits);

} // namespace passstore
