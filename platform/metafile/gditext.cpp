// Fonts and text of the device context.
#include "platform/metafile/gdidevice.h"
#include "platform/metafile/textcodes.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <cmath>

namespace metafile {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr qreal kMaxRenderPixels = 1024;
const QTransform kIdentity;

struct TextScan {
    bool controls = false;
    bool rightToLeft = false;
};

TextScan scanText(const QString& text)
{
    TextScan scan;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            // ASCII asks no tables: its controls are these, and it has no
            // right-to-left letters.
            scan.controls = scan.controls || u < 0x20 || u == 0x7F;
            continue;
        }
        scan.controls = scan.controls || c.category() == QChar::Other_Control;
        const QChar::Direction d = c.direction();
        scan.rightToLeft = scan.rightToLeft || d == QChar::DirR || d == QChar::DirAL;
    }
    return scan;
}

} // namespace

std::shared_ptr<ResolvedFont> GdiDevice::resolveFont(const GdiFont& font)
{
    if (!m_fontCache) {
        m_fontCache = FontCache::shared();
        if (!m_fontCache) {
            m_localFonts = std::make_unique<FontCache>();
            m_fontCache = m_localFonts.get();
        }
    }
    return m_fontCache->resolve(font);
}

void GdiDevice::textOut(const TextRun& run)
{
    const bool opaqueRect = (run.options & EtoOpaque) && run.rect;
    const bool clipped = (run.options & EtoClipped) && run.rect;
    // The record's rectangle is in logical units; the glyphs need only the
    // mapping, and are drawn in a transform of their own.
    if (opaqueRect || clipped) {
        applyPainterState();
    } else {
        updateMapping();
    }
    if (m_state.rop2 == R2Nop) {
        return;
    }
    const QTransform& t = m_logicalToPainter;
    if (opaqueRect) {
        m_painter.fillRect(run.rect->normalized(), m_state.bkColor);
    }
    if (run.text.isEmpty()) {
        return;
    }
    const GdiFont& f = m_state.font;
    if (!m_textMapping) {
        // Scale and turn of the mapping, for every record until it changes.
        // Mapping flips leave text upright; rotation comes from the world
        // transform.
        TextMapping m;
        m.sx = t.map(QLineF(0, 0, 1, 0)).length();
        m.sy = t.map(QLineF(0, 0, 0, 1)).length();
        const QTransform& w = m_state.world;
        m.worldAngle = std::atan2(w.m12(), w.m11()) * 180.0 / kPi;
        if ((t.determinant() < 0) != (w.determinant() < 0)) {
            m.worldAngle = -m.worldAngle;
        }
        m_textMapping = m;
    }
    const qreal sx = m_textMapping->sx;
    const qreal sy = m_textMapping->sy;
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) {
        return;
    }
    if (!m_lastFont || !sameLogicalFont(*m_lastFont, f)) {
        m_lastFont = f;
        m_lastResolved = resolveFont(f);
        m_lastPixels = 0;
    }
    ResolvedFont& resolved = *m_lastResolved;
    qreal em = 0;
    if (f.height < 0) {
        em = -qreal(f.height) * sy;
    } else if (f.height > 0) {
        em = qreal(f.height) * resolved.emPerCell() * sy;
    } else {
        em = 13.0 * m_setup.deviceToTarget.map(QLineF(0, 0, 0, 1)).length();
    }
    if (!(em >= 0.5) || !std::isfinite(em)) {
        return;
    }
    const int renderPx = int(std::lround(std::clamp<qreal>(em, 1, kMaxRenderPixels)));
    const qreal extra = em > kMaxRenderPixels ? em / renderPx : 1.0;
    if (m_lastPixels != renderPx) {
        m_lastSized = resolved.atPixels(renderPx);
        m_lastPixels = renderPx;
    }
    const SizedFont& sized = m_lastSized;
    const QRawFont& raw = sized.raw;
    if (!raw.isValid()) {
        return;
    }

    qreal hScale = sx / sy;
    if (f.width > 0 && sized.averageCharWidth > 0) {
        hScale = (f.width * sx) / (sized.averageCharWidth * extra);
    }
    hScale = std::clamp<qreal>(hScale, 0.05, 20);

    const qreal angle = m_textMapping->worldAngle - f.escapement / 10.0;

    const bool updateCp = m_state.textAlign & TaUpdateCp;
    const QPointF reference = t.map(updateCp ? m_state.position : run.reference);
    // Upright text gets the scale and translation QTransform would compose.
    QTransform local(hScale * extra, 0, 0, extra, reference.x(), reference.y());
    if (angle != 0) {
        local = QTransform::fromScale(hScale * extra, extra);
        local.rotate(angle);
        local *= QTransform::fromTranslate(reference.x(), reference.y());
    }
    const qreal unit = hScale * extra; // target pixels per local x unit

    // Glyphs and their advances, one entry per code point. A symbol face's
    // codes become the characters they stand for, their advances going
    // with them. Control characters have no glyph anywhere: they take their
    // place as spaces, one UTF-16 unit for one, keeping the advances.
    const SymbolFace symbolFace = symbolFaceOf(f);
    const bool symbolCodes = symbolFace != SymbolFace::None && hasSymbolPrivateUse(run.text);
    if (symbolCodes) {
        mapSymbolPrivateUse(symbolFace, run.text, run.dx, m_textCopy, m_dxCopy);
    }
    const std::vector<qreal>& runDx = symbolCodes ? m_dxCopy : run.dx;
    const TextScan scanned = scanText(symbolCodes ? m_textCopy : run.text);
    if (scanned.controls) {
        if (!symbolCodes) {
            m_textCopy = run.text;
        }
        for (QChar& c : m_textCopy) {
            if (c.category() == QChar::Other_Control) {
                c = QLatin1Char(' ');
            }
        }
    }
    const QString& text = symbolCodes || scanned.controls ? m_textCopy : run.text;
    TextBuffers& b = m_textBuffers;
    b.glyphs.resize(std::size_t(text.size()));
    int glyphCount = int(text.size());
    if (!raw.glyphIndexesForChars(text.constData(), int(text.size()), b.glyphs.data(), &glyphCount)) {
        glyphCount = 0;
    }
    b.glyphs.resize(std::size_t(glyphCount));
    const qsizetype glyphTotal = qsizetype(b.glyphs.size());
    b.advances.clear();
    b.starts.clear();
    bool complete = glyphTotal > 0;
    {
        qsizetype glyph = 0;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype units = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            b.starts.push_back(i);
            qreal advance = 0;
            if (!runDx.empty()) {
                for (qsizetype k = i; k < i + units && k < qsizetype(runDx.size()); ++k) {
                    advance += runDx[std::size_t(k)] * sx / unit;
                }
            }
            b.advances.push_back(advance);
            if (glyph >= glyphTotal || (b.glyphs[std::size_t(glyph)] == 0 && !text[i].isSpace())) {
                complete = false;
            }
            ++glyph;
            i += units;
        }
        if (glyphTotal != qsizetype(b.starts.size())) {
            complete = false;
        }
    }
    // Three ways to draw: a glyph run when the font has every glyph; single
    // characters at the stated advances when it lacks some; the text engine
    // (font fallback, bidirectional text) otherwise.
    const bool rightToLeft = scanned.rightToLeft;
    const bool asGlyphRun = complete && !rightToLeft;
    const bool perCharacter = !asGlyphRun && !runDx.empty() && !rightToLeft;
    const QTextLayout* layout = nullptr;
    if (asGlyphRun && runDx.empty()) {
        b.positions.assign(b.glyphs.size(), QPointF());
        if (raw.advancesForGlyphIndexes(b.glyphs.data(), b.positions.data(), int(b.glyphs.size()))) {
            for (std::size_t i = 0; i < b.positions.size() && i < b.advances.size(); ++i) {
                b.advances[i] = b.positions[i].x();
            }
        }
    } else if (!asGlyphRun && !perCharacter) {
        layout = &resolved.layout(text, renderPx, false, false);
        const QTextLine line = layout->lineCount() > 0 ? layout->lineAt(0) : QTextLine();
        if (runDx.empty() && line.isValid() && !b.advances.empty()) {
            std::fill(b.advances.begin(), b.advances.end(), 0);
            b.advances.front() = line.horizontalAdvance();
        }
    }
    const qreal charExtra = m_state.textCharExtra * sx / unit;
    qreal width = 0;
    for (qreal& advance : b.advances) {
        if (runDx.empty()) {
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
    const qreal ascent = sized.ascent;
    const qreal descent = sized.descent;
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

    // A run that is only moved, neither scaled nor turned, is placed by its
    // glyph positions under the identity transform, which the painter then
    // keeps from one such run to the next. Qt maps glyph positions itself
    // before it draws them, so the pixels are the same either way.
    const bool decorated = f.underline || f.strikeOut;
    const bool moveOnly = asGlyphRun && !clipped && !decorated && m_deviceIdentity && angle == 0 && unit == 1
                          && extra == 1;
    if (clipped) {
        m_painter.save();
        m_painter.setClipRect(run.rect->normalized(), Qt::IntersectClip);
    }
    if (!moveOnly) {
        m_painter.setWorldTransform(local);
        m_painterIdentity = false;
    } else if (!m_painterIdentity) {
        m_painter.setWorldTransform(QTransform());
        m_painterIdentity = true;
    }
    m_transformDirty = true;
    const QTransform& placed = moveOnly ? local : kIdentity;
    if (m_state.bkMode == Opaque && !(run.options & EtoOpaque)) {
        m_painter.fillRect(placed.mapRect(QRectF(x0, baseline - ascent, width, ascent + descent)), m_state.bkColor);
    }
    if (m_textPen.color() != m_state.textColor) {
        m_textPen = QPen(m_state.textColor);
        m_painterHasTextPen = false;
    }
    if (!m_painterHasTextPen) {
        m_painter.setPen(m_textPen);
        m_painterHasTextPen = true;
    }
    if (asGlyphRun) {
        b.positions.resize(b.glyphs.size());
        qreal x = x0;
        for (std::size_t i = 0; i < b.advances.size() && i < b.positions.size(); ++i) {
            b.positions[i] = moveOnly ? local.map(QPointF(x, baseline)) : QPointF(x, baseline);
            x += b.advances[i];
        }
        QGlyphRun& glyphRun = b.glyphRun;
        if (glyphRun.rawFont() != raw) {
            glyphRun.setRawFont(raw);
        }
        glyphRun.setRawData(b.glyphs.data(), b.positions.data(), int(b.glyphs.size()));
        m_painter.drawGlyphRun(QPointF(0, 0), glyphRun);
    } else if (perCharacter) {
        m_painter.setFont(resolved.decorated(renderPx, false, false));
        qreal x = x0;
        for (std::size_t i = 0; i < b.starts.size(); ++i) {
            const qsizetype units = (i + 1 < b.starts.size() ? b.starts[i + 1] : text.size()) - b.starts[i];
            m_painter.drawText(QPointF(x, baseline), text.mid(b.starts[i], units));
            x += b.advances[i];
        }
    } else if (layout && layout->lineCount() > 0) {
        layout->draw(&m_painter, QPointF(x0, baseline - layout->lineAt(0).ascent()));
    }
    if (decorated) {
        // Underline and strike-out span the text as placed, whatever its
        // alignment; Qt's own lines for a placed glyph run miss the text.
        const qreal thickness = std::max(sized.lineThickness, 1.0 / extra);
        if (f.underline) {
            m_painter.fillRect(
                QRectF(x0, baseline + sized.underlinePosition - thickness / 2, width, thickness).normalized(),
                m_state.textColor);
        }
        if (f.strikeOut) {
            m_painter.fillRect(
                QRectF(x0, baseline - sized.strikeOutPosition - thickness / 2, width, thickness).normalized(),
                m_state.textColor);
        }
    }
    if (clipped) {
        m_painter.restore();
        m_painterIdentity = false;
        m_painterHasTextPen = false;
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
