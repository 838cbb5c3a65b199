#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace batch {

// Whether the first bytes of a deciphered file look like the kind its name
// promises. The enciphered format carries no check, so a wrong pass phrase
// shows only here: pictures and rich text start with fixed bytes, which
// random bytes match once in millions. Plain text has no signature.
enum class SignatureCheck {
    NoSignature,   // the name's kind starts with nothing fixed
    Matches,
    Differs,
};

// How many leading bytes the check may look at.
inline constexpr std::size_t kSignatureBytes = 64;

SignatureCheck CheckSignature(const std::string& name, std::span<const std::uint8_t> head);

// Reads the first bytes of the file at path; a file that cannot be read
// differs.
SignatureCheck CheckFileSignature(const std::string& path);

} // namespace batch
