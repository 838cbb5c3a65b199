#pragma once

#include "cryptotest.h"

#include "crypto/agefile.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Helpers of the age tests.
namespace agetest {

using cryptotest::Bytes;

// The bytes of the size fixtures (and of make_fixtures.py's pattern()).
inline Bytes patternBytes(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = std::uint8_t((i * 31 + 7) & 0xFF);
    }
    return bytes;
}

inline std::span<const std::uint8_t> phrase(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes plainOf(const DecipheredFile& file)
{
    return Bytes(file.bytes.data(), file.bytes.data() + file.length);
}

// The error a run raised, or none.
template <typename Run>
std::optional<AgeError> errorOf(Run&& run)
{
    try {
        run();
    } catch (const EAgeError& error) {
        return error.error();
    }
    return std::nullopt;
}

} // namespace agetest
