// Character codes of text records: the code pages of the fonts' character
// sets and the symbol faces' own codes.
#include "platform/metafile/textcodes.h"

#include "platform/metafile/dingbattables.h"
#include "platform/metafile/gdidevice.h"

#include <utility>

namespace metafile {
namespace {

// Turns the bytes and code units of text records into Unicode text. GdiDevice::decodeAnsi looks at
// the selected font's character set: set 2 goes through symbolFaceOf to the per-face lookup, the
// others through a decoder for the code page named here. Wide text with symbol codes in the
// private use area takes the same lookup by way of mapSymbolPrivateUse. Since one symbol may need
// two UTF-16 units, the remaining helpers count characters and keep advance lists in step with the
// units.
const char* codePageOf(quint8 charSet)
{
    switch (charSet) {
    case 128:
        return "Shift_JIS";
    case 129:
        return "windows-949";
    case 130:
        return "x-johab";
    case 134:
        return "GBK";
    case 136:
        return "Big5";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 163:
        return "windows-1258";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    case 204:
        return "windows-1251";
    case 222:
        return "windows-874";
    case 238:
        return "windows-1250";
    default:
        return "windows-1252";
    }
}

// The character a symbol face draws for a code; a space where it draws
// nothing.
char32_t symbolFaceChar(SymbolFace face, unsigned char code)
{
    // With SymbolFace::None the code itself stands as the character.
    char32_t character = code;
    switch (face) {
    case SymbolFace::Symbol:
        character = symbolChar(code).unicode();
        break;
    case SymbolFace::Wingdings:
        character = dingbatChar(DingbatFace::Wingdings, code);
        break;
    case SymbolFace::Wingdings2:
        character = dingbatChar(DingbatFace::Wingdings2, code);
        break;
    case SymbolFace::Wingdings3:
        character = dingbatChar(DingbatFace::Wingdings3, code);
        break;
    case SymbolFace::Webdings:
        character = dingbatChar(DingbatFace::Webdings, code);
        break;
    case SymbolFace::None:
        break;
    }
    // Zero becomes a space so that each code still yields exactly one character.
    return character != 0 ? character : U' ';
}

void appendCharacter(QString& text, char32_t character)
{
    // QString holds UTF-16, so a character above U+FFFF takes two units: U+1F600 goes in as D83D
    // DE00.
    if (QChar::requiresSurrogates(character)) {
        const QChar pair[2] = {QChar(QChar::highSurrogate(character)), QChar(QChar::lowSurrogate(character))};
        text.append(pair, 2);
    } else {
        text.append(QChar(char16_t(character)));
    }
}

} // namespace

// The Symbol face's own encoding, from 0x20: its letters are Greek and its
// upper half holds mathematical signs. Codes it leaves empty draw nothing.
QChar symbolChar(unsigned char c)
{
    // Entry 0 is code 0x20, so 0x61 is entry 65, the alpha.
    static const char16_t low[] = u" !∀#∃%&∋()∗+,−./0123456789:;<=>?"
                                  u"≅ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ[∴]⊥_"
                                  u"‾αβχδεφγηιϕκλμνοπθρστυϖωξψζ{|}∼ ";
    static const char16_t high[] = u"€ϒ′≤⁄∞ƒ♣♦♥♠↔←↑→↓°±″≥×∝∂•÷≠≡≈…⏐⎯↵"
                                   u"ℵℑℜ℘⊗⊕∅∩∪⊃⊇⊄⊂⊆∈∉∠∇®©™∏√⋅¬∧∨⇔⇐⇑⇒⇓"
                                   u"◊⟨®©™∑⎛⎜⎝⎡⎢⎣⎧⎨⎩⎪ ⟩∫⌠⎮⌡⎞⎟⎠⎤⎥⎦⎫⎬⎭ ";
    // 96 characters and the closing zero. One lost or added character would shift the codes after
    // it.
    static_assert(sizeof low / sizeof low[0] == 97 && sizeof high / sizeof high[0] == 97);
    if (c >= 0x20 && c < 0x80) {
        return QChar(low[c - 0x20]);
    }
    if (c >= 0xA0) {
        return QChar(high[c - 0xA0]);
    }
    // Codes below 0x20 and from 0x80 to 0x9F lie outside both tables.
    return QLatin1Char(' ');
}

SymbolFace symbolFaceOf(const GdiFont& font)
{
    static const std::pair<QLatin1String, SymbolFace> faces[] = {
        {QLatin1String("Symbol"), SymbolFace::Symbol},         {QLatin1String("Wingdings"), SymbolFace::Wingdings},
        {QLatin1String("Wingdings 2"), SymbolFace::Wingdings2}, {QLatin1String("Wingdings 3"), SymbolFace::Wingdings3},
        {QLatin1String("Webdings"), SymbolFace::Webdings},
    };
    for (const auto& [name, face] : faces) {
        // The whole name has to match, in any letter case: "WINGDINGS 2" is found, "Symbol Bold"
        // is not.
        if (font.face.compare(name, Qt::CaseInsensitive) == 0) {
            return face;
        }
    }
    return SymbolFace::None;
}

bool isSymbolFace(const GdiFont& font)
{
    return symbolFaceOf(font) != SymbolFace::None;
}

bool hasSymbolPrivateUse(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF) {
            return true;
        }
    }
    return false;
}

void mapSymbolPrivateUse(SymbolFace face, const QString& text, const std::vector<qreal>& dx, QString& mappedText,
                         std::vector<qreal>& mappedDx)
{
    // The outputs are emptied before text and dx are read, so they must be different objects from
    // the inputs.
    mappedText.resize(0);
    mappedText.reserve(text.size());
    mappedDx.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0xF020 && unit <= 0xF0FF) {
            appendCharacter(mappedText, symbolFaceChar(face, static_cast<unsigned char>(unit & 0xFF)));
        } else {
            mappedText.append(QChar(unit));
        }
        if (!dx.empty()) {
            // A missing advance counts as 0, and the resize adds a zero for a second unit. With dx
            // {5, 7} and a first code that becomes a surrogate pair, mappedDx ends as {5, 0, 7}.
            mappedDx.push_back(std::size_t(i) < dx.size() ? dx[std::size_t(i)] : 0);
            mappedDx.resize(std::size_t(mappedText.size()), 0);
        }
    }
}

QString decodeSymbolFace(SymbolFace face, const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // char may be signed; the cast keeps codes from 0x80 up in 128 to 255.
        appendCharacter(text, symbolFaceChar(face, static_cast<unsigned char>(byte)));
    }
    return text;
}

qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate is left out only straight after a high one; a stray one counts as a
        // character.
        count += text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate() ? 0 : 1;
    }
    return count;
}

void spreadAdvancesOverUnits(const QString& text, std::vector<qreal>& dx)
{
    if (dx.empty() || qsizetype(dx.size()) == text.size()) {
        return;
    }
    std::vector<qreal> spread;
    spread.reserve(std::size_t(text.size()));
    std::size_t next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool secondOfPair = text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate();
        // next moves only when an advance is taken: a pair and a letter with dx {9, 4} give {9, 0,
        // 4}. Characters past the end of the list get 0.
        spread.push_back(secondOfPair || next >= dx.size() ? 0 : dx[next++]);
    }
    dx = std::move(spread);
}

QString GdiDevice::decodeAnsi(const QByteArray& bytes)
{
    const quint8 charSet = m_state.font.charSet;
    if (charSet == 2) {
        const SymbolFace face = symbolFaceOf(m_state.font);
        return face != SymbolFace::None ? decodeSymbolFace(face, bytes) : QString::fromLatin1(bytes);
    }
    auto it = m_decoders.find(charSet);
    if (it == m_decoders.end()) {
        it = m_decoders.emplace(charSet, QStringDecoder(codePageOf(charSet))).first;
    }
    QStringDecoder& decoder = it->second;
    // An encoding Qt does not know leaves an invalid decoder in the map, and its text is read as
    // Latin-1.
    if (!decoder.isValid()) {
        return QString::fromLatin1(bytes);
    }
    // The decoder is shared by all records of this character set. Without the reset, a lead byte
    // cut off at the end of one text would join the first byte of the next.
    decoder.resetState();
    return decoder.decode(bytes);
}

} // namespace metafile
