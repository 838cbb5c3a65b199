#include "platform/rtf/rtfsymbolfonts.h"

#include <QString>

namespace rtf {

namespace {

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

// The Wingdings glyphs that lists and check lists use.
char16_t wingdingsGlyph(unsigned char byte)
{
    switch (byte) {
    case 0x46:
        return u'\u261E'; // pointing hand
    case 0x4A:
        return u'\u263A';
    case 0x4C:
        return u'\u2639';
    case 0x6C:
        return u'\u25CF'; // round bullet
    case 0x6E:
        return u'\u25A0';
    case 0x6F:
        return u'\u25A1';
    case 0x71:
        return u'\u2751';
    case 0x75:
        return u'\u25C6';
    case 0x76:
        return u'\u2756';
    case 0xA7:
        return u'\u25AA'; // small square bullet
    case 0xA8:
        return u'\u25FB';
    case 0xD8:
        return u'\u27A2'; // arrowhead bullet
    case 0xE8:
        return u'\u2794';
    case 0xF0:
        return u'\u21E8';
    case 0xFB:
        return u'\u2717';
    case 0xFC:
        return u'\u2713'; // check mark
    case 0xFD:
        return u'\u2612';
    case 0xFE:
        return u'\u2611';
    default:
        break;
    }
    return byte < 0x20 ? u'\uFFFD' : static_cast<char16_t>(0xF000 + byte);
}

} // namespace

bool isPictographic(int codePage)
{
    return codePage == kSymbolCodePage || codePage == kWingdingsCodePage || codePage == kPictographCodePage;
}

int pictographicCodePage(QStringView fontName)
{
    const QString name = fontName.trimmed().toString().toLower();
    if (name == u"symbol") {
        return kSymbolCodePage;
    }
    if (name == u"wingdings") {
        return kWingdingsCodePage;
    }
    if (name.startsWith(u"wingdings") || name == u"webdings" || name.contains(u"dingbats")
        || name == u"marlett" || name == u"mt extra" || name.startsWith(u"monotype sorts")) {
        return kPictographCodePage;
    }
    return 0;
}

char16_t pictographGlyph(int codePage, unsigned char byte)
{
    if (codePage == kSymbolCodePage) {
        return symbolGlyph(byte);
    }
    if (codePage == kWingdingsCodePage) {
        return wingdingsGlyph(byte);
    }
    return byte < 0x20 ? u'\uFFFD' : static_cast<char16_t>(0xF000 + byte);
}

} // namespace rtf
