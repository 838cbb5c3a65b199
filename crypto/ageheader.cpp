// The age header: strict unpadded base64, the text header's grammar, the
// scrypt stanza's rules, and the header written for a new file.

#include "crypto/ageformat.h"

#include "crypto/agefile.h"

#include <algorithm>

namespace agefmt {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

bool isBase64Char(std::uint8_t c)
{
    return base64Value(static_cast<char>(c)) >= 0;
}

[[noreturn]] void damaged()
{
    throw EAgeError(AgeError::Damaged);
}

// Reads the header line by line; every line must end in a line feed within
// the bytes given.
class LineReader {
public:
    explicit LineReader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes.first(std::min(bytes.size(), kMaxHeaderSize)))
    {
    }

    // The next line without its line feed; Damaged when none ends in time.
    std::string_view next()
    {
        const auto begin = m_bytes.begin() + static_cast<std::ptrdiff_t>(m_offset);
        const auto end = std::find(begin, m_bytes.end(), std::uint8_t('\n'));
        if (end == m_bytes.end()) {
            damaged();
        }
        const std::size_t length = static_cast<std::size_t>(end - begin);
        const std::string_view line(reinterpret_cast<const char*>(m_bytes.data()) + m_offset, length);
        m_lineStart = m_offset;
        m_offset += length + 1;
        return line;
    }
    std::size_t lineStart() const { return m_lineStart; }
    std::size_t offset() const { return m_offset; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
    std::size_t m_lineStart = 0;
};

// "-> " then arguments of visible ASCII, one space between them.
std::vector<std::string> argumentsOf(std::string_view line)
{
    std::string_view rest = line.substr(3);
    std::vector<std::string> arguments;
    while (true) {
        const std::size_t space = rest.find(' ');
        const std::string_view argument = rest.substr(0, space);
        if (argument.empty()) {
            damaged();
        }
        for (const char c : argument) {
            if (c < 0x21 || c > 0x7E) {
                damaged();
            }
        }
        arguments.emplace_back(argument);
        if (space == std::string_view::npos) {
            return arguments;
        }
        rest = rest.substr(space + 1);
    }
}

// Body lines of 64 columns up to the first shorter one (which may be empty).
std::vector<std::uint8_t> bodyOf(LineReader& lines)
{
    std::string text;
    while (true) {
        const std::string_view line = lines.next();
        if (line.size() > kLineColumns
            || !std::all_of(line.begin(), line.end(), [](char c) { return isBase64Char(std::uint8_t(c)); })) {
            damaged();
        }
        text += line;
        if (line.size() < kLineColumns) {
            break;
        }
    }
    std::vector<std::uint8_t> body;
    if (!decodeBase64(text, body)) {
        damaged();
    }
    return body;
}

// A canonical decimal: digits, no sign, no leading zero. Only its size
// matters above the limit, so long ones are just "too high".
bool parseWorkFactor(std::string_view text, int& value)
{
    if (text.empty() || text.front() < '1' || text.front() > '9'
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    value = text.size() > 2 ? kAgeMaxWorkFactor + 1 : std::stoi(std::string(text));
    return true;
}

} // namespace

std::string encodeBase64(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += kAlphabet[group >> 6 & 63];
        text += kAlphabet[group & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left == 1) {
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
    } else if (left == 2) {
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8;
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += kAlphabet[group >> 6 & 63];
    }
    return text;
}

bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (text.size() % 4 == 1) {
        return false;
    }
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = base64Value(c);
        if (value < 0) {
            return false;
        }
        bits = bits << 6 | std::uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(std::uint8_t(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    // Left-over bits must be zero, or two texts would mean the same bytes.
    return bits == 0;
}

Header parseHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kVersionLine.size()
        || !std::equal(kVersionLine.begin(), kVersionLine.end(), bytes.begin())) {
        throw EAgeError(AgeError::NotAgeFile);
    }
    LineReader lines(bytes);
    lines.next();
    Header header;
    while (true) {
        const std::string_view line = lines.next();
        if (line.starts_with("-> ")) {
            Stanza stanza;
            stanza.arguments = argumentsOf(line);
            stanza.body = bodyOf(lines);
            header.stanzas.push_back(std::move(stanza));
            continue;
        }
        if (!line.starts_with("--- ") || header.stanzas.empty()) {
            damaged();
        }
        const std::string_view mac = line.substr(4);
        std::vector<std::uint8_t> decoded;
        if (mac.size() != 43 || !decodeBase64(mac, decoded) || decoded.size() != kMacSize) {
            damaged();
        }
        std::copy(decoded.begin(), decoded.end(), header.mac.begin());
        header.macCovered = lines.lineStart() + 3;
        header.length = lines.offset();
        return header;
    }
}

ScryptStanza scryptStanzaOf(const Header& header)
{
    const auto isScrypt = [](const Stanza& stanza) { return stanza.arguments.front() == "scrypt"; };
    const auto scrypts = std::count_if(header.stanzas.begin(), header.stanzas.end(), isScrypt);
    if (scrypts == 0) {
        throw EAgeError(AgeError::PublicKeyRecipients);
    }
    // A pass phrase must be the file's only way in: a second stanza would
    // let whoever holds it make files that pass for the pass phrase's.
    if (header.stanzas.size() != 1) {
        damaged();
    }
    const Stanza& stanza = header.stanzas.front();
    std::vector<std::uint8_t> salt;
    ScryptStanza result;
    if (stanza.arguments.size() != 3 || !decodeBase64(stanza.arguments[1], salt) || salt.size() != kSaltSize
        || !parseWorkFactor(stanza.arguments[2], result.workFactor)) {
        damaged();
    }
    if (result.workFactor > kAgeMaxWorkFactor) {
        throw EAgeError(AgeError::WorkFactorTooHigh);
    }
    // Checked before any unwrapping, so that a body of another length never
    // reaches the cipher.
    if (stanza.body.size() != result.wrappedKey.size()) {
        damaged();
    }
    std::copy(salt.begin(), salt.end(), result.salt.begin());
    std::copy(stanza.body.begin(), stanza.body.end(), result.wrappedKey.begin());
    return result;
}

std::string formatHeader(const ScryptStanza& stanza, std::span<const std::uint8_t, kFileKeySize> fileKey)
{
    std::string header(kVersionLine);
    header += "-> scrypt " + encodeBase64(stanza.salt) + " " + std::to_string(stanza.workFactor) + "\n";
    // 32 bytes make 43 characters: one line, shorter than a full one.
    header += encodeBase64(stanza.wrappedKey) + "\n";
    header += "---";
    const auto covered = std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
    header += " " + encodeBase64(headerMac(fileKey, covered)) + "\n";
    return header;
}

} // namespace agefmt
