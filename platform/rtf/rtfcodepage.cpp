#include "platform/rtf/rtfcodepage.h"

#include "platform/rtf/rtfsymbolfonts.h"

#include <QByteArray>
#include <QStringDecoder>

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace rtf {

namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

// How each code page outside the Windows ANSI and OEM ones is decoded. The
// Mac pages (Windows numbers 10000-10082, \mac, \fcharset77-89) use the
// glibc converter of the same script where there is one, else the one Qt's
// ICU carries, else the nearest glibc encoding that puts the script's letters
// at the same bytes (the few Mac-only signs of those pages are lost):
//
//   code page  script                iconv               ICU
//   10000      Mac Roman             MACINTOSH
//   10001      Mac Japanese          CP932 + Mac singles
//   10002      Mac Chinese (trad.)   BIG5 + Mac singles
//   10003      Mac Korean            EUC-KR + Mac singles
//   10004      Mac Arabic            ISO-8859-6 (letters)
//   10005      Mac Hebrew            ISO-8859-8 (letters)
//   10006      Mac Greek             -                   windows-10006
//   10007      Mac Cyrillic          MAC-CYRILLIC
//   10008      Mac Chinese (simp.)   GB2312 + Mac singles
//   10010      Mac Romanian          MACINTOSH (nearest)
//   10017      Mac Ukrainian         MAC-UK
//   10021      Mac Thai              TIS-620 (letters)
//   10029      Mac Central European  MAC-CENTRALEUROPE
//   10079      Mac Icelandic         MAC-IS
//   10081      Mac Turkish           -                   windows-10081
//   10082      Mac Croatian          MACINTOSH (nearest)
//
// "Mac singles" are the one-byte characters Apple added to the double-byte
// sets (a no-break space, the copyright and trade mark signs, an ellipsis,
// ...), taken where a character starts.
struct Single {
    unsigned char byte;
    char16_t character;
};

struct PageInfo {
    int codePage;
    const char* iconv;
    const char* icu = nullptr;      // tried when iconv lacks the encoding
    bool doubleByte = false;
    unsigned char leadFirst = 0;     // lead bytes of a double-byte page
    unsigned char leadLast = 0;
    unsigned char leadFirst2 = 0;    // a second range (Shift-JIS)
    unsigned char leadLast2 = 0;
    std::array<Single, 5> singles{}; // byte 0: unused
};

const PageInfo kPages[] = {
    {932, "CP932", nullptr, true},
    {936, "CP936", nullptr, true},
    {949, "CP949", nullptr, true},
    {950, "CP950", nullptr, true},
    {1361, "CP1361", nullptr, true},
    {20866, "KOI8-R"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {10000, "MACINTOSH"},
    {10001, "CP932", nullptr, true, 0x81, 0x9F, 0xE0, 0xFC,
     {{{0x80, u'\\'}, {0xA0, u'\u00A0'}, {0xFD, u'\u00A9'}, {0xFE, u'\u2122'}, {0xFF, u'\u2026'}}}},
    {10002, "BIG5", nullptr, true, 0xA1, 0xFC, 0, 0,
     {{{0x80, u'\\'}, {0xA0, u'\u00A0'}, {0xFD, u'\u00A9'}, {0xFE, u'\u2122'}, {0xFF, u'\u2026'}}}},
    {10003, "EUC-KR", nullptr, true, 0xA1, 0xFD, 0, 0,
     {{{0x80, u'\u00A0'}, {0x81, u'\u20A9'}, {0x82, u'\u2010'}, {0x83, u'\u00A9'}, {0xFF, u'\u2026'}}}},
    {10004, "ISO-8859-6"},
    {10005, "ISO-8859-8"},
    {10006, "MAC-GREEK", "windows-10006"},
    {10007, "MAC-CYRILLIC"},
    {10008, "GB2312", nullptr, true, 0xA1, 0xFC, 0, 0,
     {{{0x80, u'\u00FC'}, {0xA0, u'\u00A0'}, {0xFD, u'\u00A9'}, {0xFE, u'\u2122'}, {0xFF, u'\u2026'}}}},
    {10010, "MACINTOSH"},
    {10017, "MAC-UK"},
    {10021, "TIS-620"},
    {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},
    {10081, "MAC-TURKISH", "windows-10081"},
    {10082, "MACINTOSH"},
};

const PageInfo* pageInfo(int codePage)
{
    for (const PageInfo& page : kPages) {
        if (page.codePage == codePage) {
            return &page;
        }
    }
    return nullptr;
}

QByteArray iconvName(int codePage)
{
    const PageInfo* page = pageInfo(codePage);
    return page != nullptr ? QByteArray(page->iconv) : "CP" + QByteArray::number(codePage);
}

// One byte of a single-byte page through iconv; U+FFFD when it has none.
char16_t iconvByte(iconv_t cd, unsigned char byte)
{
    char in = static_cast<char>(byte);
    char16_t out[2] = {u'\uFFFD', 0};
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        return u'\uFFFD';
    }
    return out[0];
}

} // namespace

int codePageForCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return kSymbolCodePage;
    // The Mac charsets.
    case 77:
        return 10000; // Roman
    case 78:
        return 10001; // Japanese
    case 79:
        return 10003; // Korean
    case 80:
        return 10008; // simplified Chinese
    case 81:
        return 10002; // traditional Chinese
    case 82:
        return 1361;  // Korean Johab: the Windows Johab page
    case 83:
        return 10005; // Hebrew
    case 84:
        return 10004; // Arabic
    case 85:
        return 10006; // Greek
    case 86:
        return 10081; // Turkish
    case 87:
        return 10021; // Thai
    case 88:
        return 10029; // Central European
    case 89:
        return 10007; // Cyrillic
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
    const PageInfo* page = nullptr; // lead bytes and one-byte extras of a Mac page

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
    const PageInfo* page = pageInfo(codePage);
    if (isPictographic(codePage)) {
        conv->tabled = true;
        for (int b = 0; b < 256; ++b) {
            conv->table[b] = pictographGlyph(codePage, static_cast<unsigned char>(b));
        }
    } else if (iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage).constData());
               cd != kNoIconv && page != nullptr && page->doubleByte) {
        conv->cd = cd;
        conv->page = page->singles[0].byte != 0 ? page : nullptr;
    } else {
        // One byte, one character: a table of the 256 byte values.
        conv->tabled = true;
        QStringDecoder icu;
        if (cd == kNoIconv && page != nullptr && page->icu != nullptr) {
            icu = QStringDecoder(page->icu);
        }
        if (cd == kNoIconv && !icu.isValid()) {
            cd = iconv_open("UTF-16LE", "CP1252");
        }
        for (int b = 0; b < 256; ++b) {
            char16_t c = u'\uFFFD';
            if (cd != kNoIconv) {
                c = iconvByte(cd, static_cast<unsigned char>(b));
            } else if (icu.isValid()) {
                const char byte = static_cast<char>(b);
                const QString decoded = icu(QByteArrayView(&byte, 1));
                icu.resetState();
                c = decoded.size() == 1 ? decoded.front().unicode() : u'\uFFFD';
            }
            conv->table[b] = (b < 0x80 && c == u'\uFFFD') ? static_cast<char16_t>(b) : c;
        }
        if (cd != kNoIconv) {
            iconv_close(cd);
        }
    }
    Converter& ref = *conv;
    m_converters.emplace(codePage, std::move(conv));
    return ref;
}

namespace {

// Decodes bytes of a double-byte page through its descriptor: a byte that
// starts no character, or a lead byte cut off at the end, becomes U+FFFD.
void decodeDoubleByte(iconv_t cd, QByteArrayView bytes, QString& out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    std::array<char16_t, 512> buffer{};
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const qsizetype produced = static_cast<qsizetype>((sizeof(buffer) - outLeft) / 2);
        out.append(reinterpret_cast<const QChar*>(buffer.data()), produced);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            out.append(QChar(u'\uFFFD'));
            ++inPtr;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

bool isLead(const PageInfo& page, unsigned char b)
{
    return (b >= page.leadFirst && b <= page.leadLast) || (b >= page.leadFirst2 && b <= page.leadLast2);
}

} // namespace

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

    if (conv.page == nullptr) {
        decodeDoubleByte(conv.cd, bytes, out);
        return;
    }
    // A Mac page's one-byte extras are taken where a character starts; the
    // stretches between them go through iconv.
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (isLead(*conv.page, b)) {
            ++i; // its trail byte, whatever it is
            continue;
        }
        for (const Single& single : conv.page->singles) {
            if (single.byte == b && b != 0) {
                decodeDoubleByte(conv.cd, bytes.sliced(start, i - start), out);
                out.append(QChar(single.character));
                start = i + 1;
                break;
            }
        }
    }
    if (start < bytes.size()) {
        decodeDoubleByte(conv.cd, bytes.sliced(start), out);
    }
}

} // namespace rtf
