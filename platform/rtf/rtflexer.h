#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace rtf {

// One piece of RTF source. Views point into the lexer's input and stay valid
// as long as that input does.
struct Token {
    enum class Kind : std::uint8_t {
        End,
        GroupStart,
        GroupEnd,
        ControlWord,   // name, optional parameter
        ControlSymbol, // one non-letter character after the backslash
        Text,          // a run of literal bytes (never empty, no CR or LF)
        HexByte,       // \'hh
        Binary,        // the bytes of \binN, already clamped to the input
    };

    Token() = default;
    explicit Token(Kind k) : kind(k) {}

    Kind kind = Kind::End;
    QByteArrayView text; // control word name, text run or binary bytes
    std::int32_t param = 0;
    bool hasParam = false;
    char symbol = 0;      // ControlSymbol only
    std::uint8_t byte = 0; // HexByte only
};

// Splits RTF source into tokens in one forward pass. Every length it reports
// lies within the input, parameters are clamped to 32 bits, and a cut-off
// input simply ends: nothing is read past the end.
class Lexer {
public:
    explicit Lexer(QByteArrayView data) : m_data(data) {}

    Token next();

    qsizetype position() const { return m_pos; }

private:
    Token controlWord();
    Token afterBackslash();
    Token textRun();

    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

} // namespace rtf
