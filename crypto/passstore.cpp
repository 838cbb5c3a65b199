#include "crypto/passstore.h"

#include "base/wipe.h"
#include "crypto/blowunit.h"
#include "crypto/storagekey.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace passstore {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

int digitValue(char c)
{
    for (int i = 0; i < 16; ++i) {
        if (kDigits[i] == c) {
            return i;
        }
    }
    return -1;
}

// The two work areas, local to each call (so that calls cannot disturb each
// other) and wiped whichever way the call ends: they hold the pass phrase.
struct WorkAreas {
    std::array<std::uint8_t, kWorkAreaSize> plain{};
    std::array<std::uint8_t, kWorkAreaSize> enciphered{};
    WorkAreas() = default;
    WorkAreas(const WorkAreas&) = delete;
    WorkAreas& operator=(const WorkAreas&) = delete;
    ~WorkAreas()
    {
        secureWipe(plain.data(), plain.size());
        secureWipe(enciphered.data(), enciphered.size());
    }
};

// The largest run that fits an area once padded to whole blocks.
constexpr std::size_t kLongestRun = (kWorkAreaSize - 1) / 8 * 8;

} // namespace

// Configure refuses any other length; this holds a generated header that
// was edited or left behind by an older configuration to the same rule.
static_assert(sizeof generated::kStorageKey - 1 == 17, "the storage key must have 17 characters");

std::string_view storageKey()
{
    return {generated::kStorageKey, sizeof generated::kStorageKey - 1};
}

std::uint8_t HexStrToChar(std::string_view digits)
{
    const int high = digitValue(digits.size() > 0 ? digits[0] : '\0');
    const int low = digitValue(digits.size() > 1 ? digits[1] : '\0');
    return static_cast<std::uint8_t>((16 * high + low) & 0xFF);
}

std::string EncryptString(std::string_view plain, std::string_view key)
{
    if (plain.size() > kMaxPlainLength) {
        throw std::length_error("passstore: pass phrase too long to store");
    }
    WorkAreas areas;
    std::copy(plain.begin(), plain.end(), areas.plain.begin());

    TBlowFish cipher;
    cipher.setKey(key);
    cipher.setInputType(TSourceType::SourceByteArray);
    cipher.setCipherMode(TCipherMode::ECBMode);
    // The terminating zero byte is enciphered too.
    cipher.setInputArray(areas.plain);
    cipher.setInputLength(static_cast<std::uint16_t>(plain.size() + 1));
    cipher.setOutputArray(areas.enciphered);
    cipher.EncipherData(false);

    const std::size_t count = cipher.InputLength();
    std::string text;
    text.reserve(2 * (count + 1));
    for (std::size_t i = 0; i <= count; ++i) {
        // The byte after the enciphered ones is always zero: the "00" end.
        const std::uint8_t b = i < count ? areas.enciphered[i] : 0;
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::string DecryptString(std::string_view hex, std::string_view key)
{
    WorkAreas areas;
    // Two digits a byte; what would land past the deciphered run is never
    // looked at, so decoding stops there.
    const std::size_t bytes = std::min((hex.size() + 1) / 2, kLongestRun);
    for (std::size_t i = 0; i < bytes; ++i) {
        areas.enciphered[i] = HexStrToChar(hex.substr(2 * i, 2));
    }

    TBlowFish cipher;
    cipher.setKey(key);
    cipher.setInputType(TSourceType::SourceByteArray);
    cipher.setCipherMode(TCipherMode::ECBMode);
    cipher.setInputArray(areas.enciphered);
    // The text's length plus one, as the values were always read: this runs
    // over the decoded bytes and zero blocks after them. Capped so that the
    // padded run stays inside the areas; the last byte of the plain area is
    // then never written and ends the text at the latest.
    cipher.setInputLength(static_cast<std::uint16_t>(std::min(hex.size() + 1, kLongestRun)));
    cipher.setOutputArray(areas.plain);
    cipher.DecipherData(false);

    std::size_t length = 0;
    while (length < areas.plain.size() && areas.plain[length] != 0) {
        ++length;
    }
    return std::string(reinterpret_cast<const char*>(areas.plain.data()), length);
}

} // namespace passstore
