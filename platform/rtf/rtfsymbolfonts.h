#pragma once

#include <QChar>
#include <QStringView>

namespace rtf {

// Pseudo code pages for pictographic fonts: their bytes are glyph numbers of
// the font, one byte each, whatever charset the font declares.
inline constexpr int kSymbolCodePage = 42;    // the Symbol font (and \fcharset2)
inline constexpr int kWingdingsCodePage = 43; // Wingdings
inline constexpr int kPictographCodePage = 44; // other dingbat fonts

bool isPictographic(int codePage);

// The pseudo code page of a font known by its name to be pictographic
// (Symbol, Wingdings, Webdings, Zapf Dingbats, ...); 0 for any other font.
int pictographicCodePage(QStringView fontName);

// The character for one byte of a pictographic font: the Unicode character
// of the common bullets and signs, else the private-use code U+F000 + byte
// that the font itself maps the glyph to.
char16_t pictographGlyph(int codePage, unsigned char byte);

// True for the private-use codes (U+F000 to U+F0FF) that pictographic fonts
// map their glyphs to: only such a font draws them.
inline bool isFontOwnCode(QChar c)
{
    return c.unicode() >= 0xF000 && c.unicode() <= 0xF0FF;
}

} // namespace rtf
