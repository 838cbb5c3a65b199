/*
 * Cuts RTF source into tokens in one forward pass driven by next(), which looks at a byte and
 * hands over to afterBackslash, controlWord or textRun. They share m_pos, which moves only forward
 * and ends up just past the token returned. Token text is a view of the input, so nothing is
 * copied or decoded here. Group nesting is not checked, and once the input is used up further
 * calls keep returning End.
 */
#include "platform/rtf/rtflexer.h"

#include <algorithm>
#include <limits>

namespace rtf {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

Token Lexer::next()
{
    const qsizetype size = m_data.size();
    while (m_pos < size) {
        const char c = m_data[m_pos];
        if (c == '\r' || c == '\n' || c == '\0') {
            ++m_pos; // line ends and NULs carry no meaning in RTF text
            continue;
        }
        if (c == '{') {
            ++m_pos;
            return Token{Token::Kind::GroupStart};
        }
        if (c == '}') {
            ++m_pos;
            return Token{Token::Kind::GroupEnd};
        }
        if (c == '\\') {
            ++m_pos;
            // A lone backslash as the last byte is dropped. afterBackslash reads its first byte
            // without a check, so this test has to come first.
            if (m_pos >= size) {
                break;
            }
            return afterBackslash();
        }
        return textRun();
    }
    return Token{};
}

Token Lexer::afterBackslash()
{
    const char c = m_data[m_pos];
    if (isLetter(c)) {
        return controlWord();
    }
    ++m_pos;
    if (c == '\'') {
        const qsizetype size = m_data.size();
        if (m_pos + 1 < size) {
            const int high = hexValue(m_data[m_pos]);
            const int low = hexValue(m_data[m_pos + 1]);
            if (high >= 0 && low >= 0) {
                m_pos += 2;
                Token t{Token::Kind::HexByte};
                // \'e9 gives 14 * 16 + 9 = 233, a raw byte that still needs a code page.
                t.byte = static_cast<std::uint8_t>(high * 16 + low);
                return t;
            }
        }
        // A broken escape stands for nothing; what follows is read as usual.
        return next();
    }
    Token t{Token::Kind::ControlSymbol};
    // A backslash before CR or before LF gives the same symbol; of a CR LF pair, next() then skips
    // the LF.
    t.symbol = (c == '\r') ? '\n' : c;
    return t;
}

Token Lexer::controlWord()
{
    const qsizetype size = m_data.size();
    const qsizetype start = m_pos;
    while (m_pos < size && isLetter(m_data[m_pos])) {
        ++m_pos;
    }
    Token t{Token::Kind::ControlWord};
    t.text = m_data.sliced(start, m_pos - start);

    bool negative = false;
    // A minus sign counts only before a digit: \li-360 has the parameter -360, while in \b-x the
    // sign starts the text that follows.
    if (m_pos < size && m_data[m_pos] == '-' && m_pos + 1 < size && isDigit(m_data[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < size && isDigit(m_data[m_pos])) {
        std::int64_t value = 0;
        // Digits are capped at limit + 1, 2147483648, so that the lowest 32-bit value can still be
        // reached; the final clamp brings a positive number down to 2147483647.
        constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
        while (m_pos < size && isDigit(m_data[m_pos])) {
            // Keep consuming digits of an absurd number, but clamp the value.
            value = std::min<std::int64_t>(value * 10 + (m_data[m_pos] - '0'), limit + 1);
            ++m_pos;
        }
        if (negative) {
            value = -value;
        }
        value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), limit);
        t.param = static_cast<std::int32_t>(value);
        t.hasParam = true;
    }
    if (m_pos < size && m_data[m_pos] == ' ') {
        ++m_pos; // the delimiting space belongs to the control word
    }

    if (t.text == "bin") {
        // Raw bytes follow; a length past the end means the file was cut.
        const qsizetype wanted = t.hasParam ? std::max<qsizetype>(t.param, 0) : 0;
        const qsizetype count = std::min(wanted, size - m_pos);
        Token bin{Token::Kind::Binary};
        bin.text = m_data.sliced(m_pos, count);
        // Stepping over the bytes keeps braces and backslashes in the raw data from being read as
        // RTF. With \bin10 and four bytes left, count is 4.
        m_pos += count;
        return bin;
    }
    return t;
}

Token Lexer::textRun()
{
    const qsizetype size = m_data.size();
    const qsizetype start = m_pos;
    // next() calls this on an ordinary byte, so the run holds at least one; a line end in the
    // source splits text into two tokens.
    while (m_pos < size) {
        const char c = m_data[m_pos];
        if (c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n' || c == '\0') {
            break;
        }
        ++m_pos;
    }
    Token t{Token::Kind::Text};
    t.text = m_data.sliced(start, m_pos - start);
    return t;
}

} // namespace rtf
