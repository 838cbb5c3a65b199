// Character codes of text records: the code pages of the fonts' character
// sets and the Symbol face's own encoding.
#include "platform/metafile/textcodes.h"

#include "platform/metafile/gdidevice.h"

namespace metafile {
namespace {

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

} // namespace

// The Symbol face's own encoding, from 0x20: its letters are Greek and its
// upper half holds mathematical signs. Codes it leaves empty draw nothing.
QChar symbolChar(unsigned char c)
{
    static const char16_t low[] = u" !∀#∃%&∋()∗+,−./0123456789:;<=>?"
                                  u"≅ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ[∴]⊥_"
                                  u"‾αβχδεφγηιϕκλμνοπθρστυϖωξψζ{|}∼ ";
    static const char16_t high[] = u"€ϒ′≤⁄∞ƒ♣♦♥♠↔←↑→↓°±″≥×∝∂•÷≠≡≈…⏐⎯↵"
                                   u"ℵℑℜ℘⊗⊕∅∩∪⊃⊇⊄⊂⊆∈∉∠∇®©™∏√⋅¬∧∨⇔⇐⇑⇒⇓"
                                   u"◊⟨®©™∑⎛⎜⎝⎡⎢⎣⎧⎨⎩⎪ ⟩∫⌠⎮⌡⎞⎟⎠⎤⎥⎦⎫⎬⎭ ";
    static_assert(sizeof low / sizeof low[0] == 97 && sizeof high / sizeof high[0] == 97);
    if (c >= 0x20 && c < 0x80) {
        return QChar(low[c - 0x20]);
    }
    if (c >= 0xA0) {
        return QChar(high[c - 0xA0]);
    }
    return QLatin1Char(' ');
}

QString decodeSymbol(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        text.append(symbolChar(static_cast<unsigned char>(byte)));
    }
    return text;
}

bool isSymbolFace(const GdiFont& font)
{
    return font.face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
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

void mapSymbolPrivateUse(QString& text)
{
    for (QChar& c : text) {
        if (c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF) {
            c = symbolChar(static_cast<unsigned char>(c.unicode() & 0xFF));
        }
    }
}

QString GdiDevice::decodeAnsi(const QByteArray& bytes)
{
    const quint8 charSet = m_state.font.charSet;
    if (charSet == 2) {
        return isSymbolFace(m_state.font) ? decodeSymbol(bytes) : QString::fromLatin1(bytes);
    }
    auto it = m_decoders.find(charSet);
    if (it == m_decoders.end()) {
        it = m_decoders.emplace(charSet, QStringDecoder(codePageOf(charSet))).first;
    }
    QStringDecoder& decoder = it->second;
    if (!decoder.isValid()) {
        return QString::fromLatin1(bytes);
    }
    decoder.resetState();
    return decoder.decode(bytes);
}

} // namespace metafile
