#pragma once

#include "platform/rtf/rtfsymbolfonts.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <unordered_map>

namespace rtf {

// Windows code page of a font's \fcharset (the Mac charsets 77-89 give the
// Windows numbers of the Mac code pages), or 0 when the charset names none
// (the default charset, unknown values): the document's code page applies.
int codePageForCharset(int charset);

// Decodes bytes of Windows and Mac code pages through glibc's iconv (Qt's
// ICU for the few Mac pages glibc lacks). Single-byte code pages and the
// pictographic fonts' pseudo code pages become a 256-entry table on first
// use; double-byte ones keep an iconv descriptor. Unknown code pages fall
// back to Windows-1252. Bytes that do not decode become U+FFFD; decoding
// never reads past its input.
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
