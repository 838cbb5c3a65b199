// How the reader acts on control words inside the font table and inside a
// picture; the other control words are in rtfcontrolwords.cpp.
#include "platform/rtf/rtfinterpreter.h"

#include <algorithm>

namespace rtf {

void Interpreter::fontTableKeyword(Kw kw, const Token& token)
{
    if (kw == Kw::F) {
        // The name collected so far belongs to the previous entry, so it must be finished before
        // m_fontEntry moves on.
        finishFontName();
        m_fontEntry = token.param;
        // Indexing creates the entry, so a font with no further properties is still known.
        m_fonts[m_fontEntry];
        return;
    }
    // Other words leave here, before the lookup below can create an entry for them.
    if (kw != Kw::FCharset && kw != Kw::Cpg && kw != Kw::FRoman && kw != Kw::FSwiss
        && kw != Kw::FModern && kw != Kw::FScript && kw != Kw::FDecor) {
        return;
    }
    FontInfo& font = m_fonts[m_fontEntry];
    switch (kw) {
    case Kw::FCharset:
        // The charset only fills an empty code page, while \cpg overwrites it, so \cpg wins in
        // either order: \fcharset204 with \cpg1252 gives 1252.
        if (font.codePage == 0) {
            font.codePage = codePageForCharset(token.param);
        }
        return;
    case Kw::Cpg:
        if (token.param > 0) {
            font.codePage = token.param;
        }
        return;
    case Kw::FRoman:
        font.hint = QFont::Serif;
        return;
    case Kw::FSwiss:
        font.hint = QFont::SansSerif;
        return;
    case Kw::FModern:
        font.hint = QFont::TypeWriter;
        return;
    case Kw::FScript:
        font.hint = QFont::Cursive;
        return;
    case Kw::FDecor:
        font.hint = QFont::Fantasy;
        return;
    default:
        return;
    }
}

void Interpreter::pictureKeyword(Kw kw, const Token& token)
{
    // Negative sizes and scales become 0 and huge ones stop at 16777216, which keeps later
    // arithmetic on them within bounds. The words for the picture type ignore this value.
    const int value = std::clamp(token.param, 0, 1 << 24);
    switch (kw) {
    case Kw::PngBlip:
        m_picture.type = PictureInfo::Type::Png;
        return;
    case Kw::JpegBlip:
        m_picture.type = PictureInfo::Type::Jpeg;
        return;
    case Kw::EmfBlip:
        m_picture.type = PictureInfo::Type::Emf;
        return;
    case Kw::WMetafile:
        m_picture.type = PictureInfo::Type::Wmf;
        return;
    case Kw::PicW:
        m_picture.width = value;
        return;
    case Kw::PicH:
        m_picture.height = value;
        return;
    case Kw::PicWGoal:
        m_picture.goalWidth = value;
        return;
    case Kw::PicHGoal:
        m_picture.goalHeight = value;
        return;
    case Kw::PicScaleX:
        m_picture.scaleX = value;
        return;
    case Kw::PicScaleY:
        m_picture.scaleY = value;
        return;
    default:
        return;
    }
}

} // namespace rtf
