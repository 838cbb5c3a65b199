#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <unordered_map>

namespace rtf {

// Windows code page of a font's \fcharset, or 0 when the charset names none
// (the default charset, unknown values): the document's code page applies.
int codePageForCharset(int charset);

// Code page that stands for the Symbol charset (2): bytes are glyph numbers
// of a symbol font, not characters of any code page.
inline constexpr int kSymbolCodePage = 42;

// Decodes bytes of Windows code pages through glibc's iconv. Single-byte code
// pages become a 256-entry table on first use; double-byte ones keep an iconv
// descriptor. Unknown code pages fall back to Windows-1252. Bytes that do not
// decode become U+FFFD; decoding never reads past its input.
class CodePageDecoder {
public:
    CodePageDecoder();
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    void decode(int codePage, QByteArrayView bytes, QString& out);

private:
    struct Converter;
    Converter& converter(int codePage);

    std::unordered_map<int, std::unique_ptr<Converter>> m_converters;
};

} // namespace rtf
