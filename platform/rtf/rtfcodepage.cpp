#include "platform/rtf/rtfcodepage.h"

#include <QByteArray>

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace rtf {

namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

bool isDoubleByte(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950
        || codePage == 1361;
}

QByteArray iconvName(int codePage)
{
    switch (codePage) {
    case 10000:
        return "MACINTOSH";
    case 10006:
        return "MAC-GREEK"; // may be missing; the caller falls back
    case 10007:
        return "MAC-CYRILLIC";
    case 10029:
        return "MAC-CENTRALEUROPE";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 28591:
        return "ISO-8859-1";
    default:
        return "CP" + QByteArray::number(codePage);
    }
}

// Glyphs of the Symbol font that text documents use for list bullets and
// common signs; other Symbol glyphs keep the private-use code the font maps
// them to.
char16_t symbolGlyph(unsigned char byte)
{
    switch (byte) {
    case 0xB7:
        return u'\u2022';
    case 0xA7:
        return u'\u2663';
    case 0xA8:
        return u'\u2666';
    case 0xA9:
        return u'\u2665';
    case 0xAA:
        return u'\u2660';
    case 0xB0:
        return u'\u00B0';
    case 0xB1:
        return u'\u00B1';
    case 0xB4:
        return u'\u00D7';
    case 0xB8:
        return u'\u00F7';
    case 0xAE:
        return u'\u2192';
    case 0xAC:
        return u'\u2190';
    case 0xD7:
        return u'\u22C5';
    case 0x2D:
        return u'\u2212';
    default:
        break;
    }
    if (byte < 0x20) {
        return u'\uFFFD';
    }
    if (byte < 0x7F && !(byte >= 'A' && byte <= 'Z') && !(byte >= 'a' && byte <= 'z')) {
        return byte; // digits and most punctuation are the same glyphs
    }
    return static_cast<char16_t>(0xF000 + byte);
}

} // namespace

int codePageForCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return kSymbolCodePage;
    case 77:
        return 10000;
    case 78:
        return 10001;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0;
    }
}

struct CodePageDecoder::Converter {
    bool tabled = false;
    std::array<char16_t, 256> table{};
    iconv_t cd = kNoIconv;

    ~Converter()
    {
        if (cd != kNoIconv) {
            iconv_close(cd);
        }
    }
};

CodePageDecoder::CodePageDecoder() = default;
CodePageDecoder::~CodePageDecoder() = default;

CodePageDecoder::Converter& CodePageDecoder::converter(int codePage)
{
    auto found = m_converters.find(codePage);
    if (found != m_converters.end()) {
        return *found->second;
    }
    auto conv = std::make_unique<Converter>();
    if (codePage == kSymbolCodePage) {
        conv->tabled = true;
        for (int b = 0; b < 256; ++b) {
            conv->table[b] = symbolGlyph(static_cast<unsigned char>(b));
        }
    } else {
        iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage).constData());
        if (cd == kNoIconv) {
            cd = iconv_open("UTF-16LE", "CP1252");
        }
        if (isDoubleByte(codePage) && cd != kNoIconv) {
            conv->cd = cd;
        } else {
            // One byte, one character: ask iconv once per byte value.
            conv->tabled = true;
            for (int b = 0; b < 256; ++b) {
                char in = static_cast<char>(b);
                char16_t out[2] = {u'\uFFFD', 0};
                char* inPtr = &in;
                size_t inLeft = 1;
                char* outPtr = reinterpret_cast<char*>(out);
                size_t outLeft = sizeof(out);
                if (cd != kNoIconv) {
                    iconv(cd, nullptr, nullptr, nullptr, nullptr);
                    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
                        out[0] = u'\uFFFD';
                    }
                }
                conv->table[b] = (b < 0x80 && out[0] == u'\uFFFD') ? static_cast<char16_t>(b) : out[0];
            }
            if (cd != kNoIconv) {
                iconv_close(cd);
            }
        }
    }
    Converter& ref = *conv;
    m_converters.emplace(codePage, std::move(conv));
    return ref;
}

void CodePageDecoder::decode(int codePage, QByteArrayView bytes, QString& out)
{
    if (bytes.isEmpty()) {
        return;
    }
    Converter& conv = converter(codePage);
    if (conv.tabled) {
        const qsizetype base = out.size();
        out.resize(base + bytes.size());
        QChar* dst = out.data() + base;
        for (const char b : bytes) {
            *dst++ = QChar(conv.table[static_cast<unsigned char>(b)]);
        }
        return;
    }

    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    std::array<char16_t, 512> buffer{};
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(conv.cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const qsizetype produced = static_cast<qsizetype>((sizeof(buffer) - outLeft) / 2);
        out.append(reinterpret_cast<const QChar*>(buffer.data()), produced);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // A byte that starts no character, or a lead byte cut off at
            // the end: show one replacement and go on after it.
            out.append(QChar(u'\uFFFD'));
            ++inPtr;
            --inLeft;
            iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

} // namespace rtf
