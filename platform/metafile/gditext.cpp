// Fonts and text of the device context.
#include "platform/metafile/gdidevice.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <cmath>

namespace metafile {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr qreal kMaxRenderPixels = 1024;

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

// The Symbol face's own encoding, from 0x20: its letters are Greek and its
// upper half holds mathematical signs. Codes it leaves empty draw nothing.
QString decodeSymbol(const QByteArray& bytes)
{
    static const char16_t low[] = u" !∀#∃%&∋()∗+,−./0123456789:;<=>?"
                                  u"≅ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ[∴]⊥_"
                                  u"‾αβχδεφγηιϕκλμνοπθρστυϖωξψζ{|}∼ ";
    static const char16_t high[] = u"€ϒ′≤⁄∞ƒ♣♦♥♠↔←↑→↓°±″≥×∝∂•÷≠≡≈…⏐⎯↵"
                                   u"ℵℑℜ℘⊗⊕∅∩∪⊃⊇⊄⊂⊆∈∉∠∇®©™∏√⋅¬∧∨⇔⇐⇑⇒⇓"
                                   u"◊⟨®©™∑⎛⎜⎝⎡⎢⎣⎧⎨⎩⎪ ⟩∫⌠⎮⌡⎞⎟⎠⎤⎥⎦⎫⎬⎭ ";
    static_assert(sizeof low / sizeof low[0] == 97 && sizeof high / sizeof high[0] == 97);
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c < 0x80) {
            text.append(QChar(low[c - 0x20]));
        } else if (c >= 0xA0) {
            text.append(QChar(high[c - 0xA0]));
        } else {
            text.append(QLatin1Char(' '));
        }
    }
    return text;
}

bool hasRightToLeft(const QString& text)
{
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL) {
            return true;
        }
    }
    return false;
}

} // namespace

QString GdiDevice::decodeAnsi(const QByteArray& bytes)
{
    const quint8 charSet = m_state.font.charSet;
    if (charSet == 2) {
        return m_state.font.face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0
                   ? decodeSymbol(bytes)
                   : QString::fromLatin1(bytes);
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

bool GdiDevice::sameFont(const GdiFont& a, const GdiFont& b)
{
    return a.height == b.height && a.width == b.width && a.escapement == b.escapement && a.weight == b.weight
           && a.italic == b.italic && a.underline == b.underline && a.strikeOut == b.strikeOut
           && a.charSet == b.charSet && a.pitchAndFamily == b.pitchAndFamily && a.face == b.face;
}

QFont GdiDevice::makeFont(const GdiFont& f) const
{
    // Symbol text is turned into Unicode by decodeAnsi; the face that stands
    // in for Symbol here has no Unicode map, so a serif face draws it.
    const bool unicodeSymbol = f.charSet == 2 && f.face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
    QFont font(f.face.isEmpty() ? QStringLiteral("Sans Serif") : unicodeSymbol ? QStringLiteral("Serif") : f.face);
    switch (f.pitchAndFamily & 0xF0) {
    case 0x10:
        font.setStyleHint(QFont::Serif);
        break;
    case 0x30:
        font.setStyleHint(QFont::TypeWriter);
        break;
    case 0x40:
        font.setStyleHint(QFont::Cursive);
        break;
    case 0x50:
        font.setStyleHint(QFont::Decorative);
        break;
    default:
        font.setStyleHint((f.pitchAndFamily & 3) == 1 ? QFont::TypeWriter : QFont::SansSerif);
        break;
    }
    font.setWeight(QFont::Weight(std::clamp(f.weight <= 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setPixelSize(100);
    return font;
}

GdiDevice::FontKey GdiDevice::fontKey(const QFont& font, int pixels)
{
    return FontKey{font.family(), font.weight(), font.italic(), int(font.styleHint()), pixels};
}

qreal GdiDevice::emPerCell(const QFont& font)
{
    const FontKey key = fontKey(font, 0);
    auto it = m_emPerCell.find(key);
    if (it != m_emPerCell.end()) {
        return it->second;
    }
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.ascent() + metrics.descent();
    const qreal ratio = cell > 0 ? font.pixelSize() / cell : 1.0;
    m_emPerCell.emplace(key, ratio);
    return ratio;
}

QRawFont GdiDevice::rawFont(QFont font, int pixels)
{
    // Whole pixel sizes let Qt's own font cache keep the glyphs between
    // records and between plays.
    const FontKey key = fontKey(font, pixels);
    auto it = m_rawFonts.find(key);
    if (it != m_rawFonts.end()) {
        return it->second;
    }
    font.setPixelSize(pixels);
    QRawFont raw = QRawFont::fromFont(font);
    if (m_rawFonts.size() > 256) {
        m_rawFonts.clear();
    }
    m_rawFonts.emplace(key, raw);
    return raw;
}

void GdiDevice::textOut(const TextRun& run)
{
    applyPainterState();
    if (m_state.rop2 == R2Nop) {
        return;
    }
    const QTransform t = m_logicalToTarget * m_base;
    if ((run.options & EtoOpaque) && run.rect) {
        m_painter.fillRect(run.rect->normalized(), m_state.bkColor);
    }
    if (run.text.isEmpty()) {
        return;
    }
    const GdiFont& f = m_state.font;
    const qreal sx = t.map(QLineF(0, 0, 1, 0)).length();
    const qreal sy = t.map(QLineF(0, 0, 0, 1)).length();
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) {
        return;
    }
    if (!m_lastFont || !sameFont(*m_lastFont, f)) {
        m_lastFont = f;
        m_lastQFont = makeFont(f);
        m_lastEmPerCell = 0;
        m_lastPixels = 0;
    }
    const QFont& font = m_lastQFont;
    qreal em = 0;
    if (f.height < 0) {
        em = -qreal(f.height) * sy;
    } else if (f.height > 0) {
        if (m_lastEmPerCell == 0) {
            m_lastEmPerCell = emPerCell(font);
        }
        em = qreal(f.height) * m_lastEmPerCell * sy;
    } else {
        em = 13.0 * m_setup.deviceToTarget.map(QLineF(0, 0, 0, 1)).length();
    }
    if (!(em >= 0.5) || !std::isfinite(em)) {
        return;
    }
    const int renderPx = int(std::lround(std::clamp<qreal>(em, 1, kMaxRenderPixels)));
    const qreal extra = em > kMaxRenderPixels ? em / renderPx : 1.0;
    if (m_lastPixels != renderPx || !m_lastRaw.isValid()) {
        m_lastRaw = rawFont(font, renderPx);
        m_lastPixels = renderPx;
    }
    const QRawFont& raw = m_lastRaw;
    if (!raw.isValid()) {
        return;
    }

    qreal hScale = sx / sy;
    if (f.width > 0 && raw.averageCharWidth() > 0) {
        hScale = (f.width * sx) / (raw.averageCharWidth() * extra);
    }
    hScale = std::clamp<qreal>(hScale, 0.05, 20);

    // Mapping flips leave text upright; rotation comes from the world
    // transform and the escapement.
    const QTransform& w = m_state.world;
    qreal worldAngle = std::atan2(w.m12(), w.m11()) * 180.0 / kPi;
    if ((t.determinant() < 0) != (w.determinant() < 0)) {
        worldAngle = -worldAngle;
    }
    const qreal angle = worldAngle - f.escapement / 10.0;

    const bool updateCp = m_state.textAlign & TaUpdateCp;
    const QPointF reference = t.map(updateCp ? m_state.position : run.reference);
    QTransform local = QTransform::fromScale(hScale * extra, extra);
    local.rotate(angle);
    local *= QTransform::fromTranslate(reference.x(), reference.y());
    const qreal unit = hScale * extra; // target pixels per local x unit

    // Glyphs and their advances, one entry per code point. Control
    // characters have no glyph anywhere: they take their place as spaces.
    QString text = run.text;
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    QList<quint32> glyphs = raw.glyphIndexesForString(text);
    std::vector<qreal> advances;
    std::vector<qsizetype> starts;
    bool complete = glyphs.size() > 0;
    {
        qsizetype glyph = 0;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype units = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            starts.push_back(i);
            qreal advance = 0;
            if (!run.dx.empty()) {
                for (qsizetype k = i; k < i + units && k < qsizetype(run.dx.size()); ++k) {
                    advance += run.dx[std::size_t(k)] * sx / unit;
                }
            }
            advances.push_back(advance);
            if (glyph >= glyphs.size() || (glyphs[glyph] == 0 && !text[i].isSpace())) {
                complete = false;
            }
            ++glyph;
            i += units;
        }
        if (glyphs.size() != qsizetype(starts.size())) {
            complete = false;
        }
    }
    // Three ways to draw: a glyph run when the font has every glyph; single
    // characters at the stated advances when it lacks some; the text engine
    // (font fallback, bidirectional text) otherwise.
    const bool rightToLeft = hasRightToLeft(text);
    const bool asGlyphRun = complete && !rightToLeft;
    const bool perCharacter = !asGlyphRun && !run.dx.empty() && !rightToLeft;
    QFont fallbackFont;
    std::optional<QTextLayout> layout;
    if (!asGlyphRun) {
        fallbackFont = font;
        fallbackFont.setPixelSize(renderPx);
        fallbackFont.setUnderline(f.underline);
        fallbackFont.setStrikeOut(f.strikeOut);
    }
    if (asGlyphRun && run.dx.empty()) {
        const QList<QPointF> natural = raw.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < natural.size() && i < qsizetype(advances.size()); ++i) {
            advances[std::size_t(i)] = natural[i].x();
        }
    } else if (!asGlyphRun && !perCharacter) {
        layout.emplace(text, fallbackFont);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        layout->endLayout();
        if (run.dx.empty() && line.isValid() && !advances.empty()) {
            std::fill(advances.begin(), advances.end(), 0);
            advances.front() = line.horizontalAdvance();
        }
    }
    const qreal charExtra = m_state.textCharExtra * sx / unit;
    qreal width = 0;
    for (qreal& advance : advances) {
        if (run.dx.empty()) {
            advance += charExtra;
        }
        width += advance;
    }

    qreal x0 = 0;
    switch (m_state.textAlign & TaHorizontalMask) {
    case TaRight:
        x0 = -width;
        break;
    case TaCenter:
        x0 = -width / 2;
        break;
    default:
        break;
    }
    const qreal ascent = raw.ascent();
    const qreal descent = raw.descent();
    qreal baseline = 0;
    switch (m_state.textAlign & TaVerticalMask) {
    case TaBaseline:
        break;
    case TaBottom:
        baseline = -descent;
        break;
    default:
        baseline = ascent;
        break;
    }

    const bool clipped = (run.options & EtoClipped) && run.rect;
    if (clipped) {
        m_painter.save();
        m_painter.setClipRect(run.rect->normalized(), Qt::IntersectClip);
    }
    m_painter.setWorldTransform(local);
    m_transformDirty = true;
    if (m_state.bkMode == Opaque && !(run.options & EtoOpaque)) {
        m_painter.fillRect(QRectF(x0, baseline - ascent, width, ascent + descent), m_state.bkColor);
    }
    m_painter.setPen(m_state.textColor);
    if (asGlyphRun) {
        QList<QPointF> positions;
        positions.reserve(glyphs.size());
        qreal x = x0;
        for (std::size_t i = 0; i < advances.size(); ++i) {
            positions.append(QPointF(x, baseline));
            x += advances[i];
        }
        QGlyphRun glyphRun;
        glyphRun.setRawFont(raw);
        glyphRun.setGlyphIndexes(glyphs);
        glyphRun.setPositions(positions);
        glyphRun.setUnderline(f.underline);
        glyphRun.setStrikeOut(f.strikeOut);
        m_painter.drawGlyphRun(QPointF(0, 0), glyphRun);
    } else if (perCharacter) {
        m_painter.setFont(fallbackFont);
        qreal x = x0;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const qsizetype units = (i + 1 < starts.size() ? starts[i + 1] : text.size()) - starts[i];
            m_painter.drawText(QPointF(x, baseline), text.mid(starts[i], units));
            x += advances[i];
        }
    } else if (layout && layout->lineCount() > 0) {
        layout->draw(&m_painter, QPointF(x0, baseline - layout->lineAt(0).ascent()));
    }
    if (clipped) {
        m_painter.restore();
    }

    if (updateCp && t.isInvertible()) {
        qreal end = 0;
        switch (m_state.textAlign & TaHorizontalMask) {
        case TaRight:
            end = -width;
            break;
        case TaCenter:
            end = 0;
            break;
        default:
            end = width;
            break;
        }
        m_state.position = t.inverted().map(local.map(QPointF(end, 0)));
    }
}

} // namespace metafile
