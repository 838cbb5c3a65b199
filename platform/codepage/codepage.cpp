#include "platform/codepage/codepage.h"

#include <array>

namespace codepage {

namespace {

// Characters of the codes 0x80 to 0x9F; the rest of the code page is
// Latin-1. The five codes Windows leaves unassigned stand for the control
// characters of the same number. A table of our own rather than the
// toolkit's converter: that one opens ICU's converter data at first use
// (a millisecond at start-up, when the remembered pass phrase is read) and
// keeps the pass phrase in buffers of its own.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isLatin1Part(char16_t unit)
{
    return unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF);
}

} // namespace

std::optional<QByteArray> toWindows1252(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (isLatin1Part(unit)) {
            bytes[i] = static_cast<char>(unit);
            continue;
        }
        std::size_t code = 0;
        while (code < kHigh.size() && kHigh[code] != unit) {
            ++code;
        }
        if (code == kHigh.size()) {
            return std::nullopt;
        }
        bytes[i] = static_cast<char>(0x80 + code);
    }
    return bytes;
}

QString fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        out[i] = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte);
    }
    return text;
}

} // namespace codepage
