// Fonts and text of the device context.
#include "platform/metafile/gdidevice.h"
#include "platform/metafile/textcodes.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <cmath>

namespace metafile {

// One text record on its way to the painter: what each phase of textOut
// works out for the phases after it.
struct GdiDevice::TextPlan {
    // Measure: the face at its pixel size and the transform of the run.
    ResolvedFont* resolved = nullptr;
    const SizedFont* sized = nullptr;
    int renderPx = 0;
    qreal extra = 1;    // scale beyond the largest pixel size rendered
    qreal sx = 0;       // target pixels per logical unit
    qreal unit = 1;     // target pixels per local x unit
    qreal angle = 0;    // degrees
    QTransform local;   // local units to target pixels
    // Glyphs: the text as drawn, its advances from the record, and whether
    // the face has a glyph for every character.
    const QString* text = nullptr;
    const std::vector<qreal>* dx = nullptr;
    bool rightToLeft = false;
    bool complete = false;
    // Advances: how the run is drawn and how wide it is.
    bool asGlyphRun = false;
    bool perCharacter = false;
    const QTextLayout* layout = nullptr;
    qreal width = 0;
    // Placement: where the run starts and whether the painter's transform
    // is left as it is.
    qreal x0 = 0;
    qreal baseline = 0;
    bool moveOnly = false;
};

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
    if (opaqueRect) {
        m_painter.fillRect(run.rect->normalized(), m_state.bkColor);
    }
    if (run.text.isEmpty()) {
        return;
    }
    TextPlan plan;
    if (!measureText(run, plan)) {
        return;
    }
    findGlyphs(run, plan);
    workOutAdvances(plan);
    placeText(run, plan);
    drawPlacedText(plan);
    if (clipped) {
        m_painter.restore();
        m_painterIdentity = false;
        m_painterHasTextPen = false;
    }
    if (m_state.textAlign & TaUpdateCp) {
        moveCurrentPosition(plan);
    }
}

// The scale and turn of the mapping, for every record until it changes.
const GdiDevice::TextMapping& GdiDevice::textMapping()
{
    if (!m_textMapping) {
        // Mapping flips leave text upright; rotation comes from the world
        // transform.
        const QTransform& t = m_logicalToPainter;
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
    return *m_textMapping;
}

// The em height in target pixels of the selected font: a negative height is
// the em, a positive one the cell, none the system font's.
qreal GdiDevice::emPixels(ResolvedFont& resolved, qreal sy) const
{
    const qint32 height = m_state.font.height;
    if (height < 0) {
        return -qreal(height) * sy;
    }
    if (height > 0) {
        return qreal(height) * resolved.emPerCell() * sy;
    }
    return 13.0 * m_setup.deviceToTarget.map(QLineF(0, 0, 0, 1)).length();
}

// The face at the pixel size the record asks for, and the transform that
// scales and turns the run; false when nothing can be drawn.
bool GdiDevice::measureText(const TextRun& run, TextPlan& plan)
{
    const GdiFont& f = m_state.font;
    const TextMapping& mapping = textMapping();
    const qreal sx = mapping.sx;
    const qreal sy = mapping.sy;
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) {
        return false;
    }
    if (!m_lastFont || !sameLogicalFont(*m_lastFont, f)) {
        m_lastFont = f;
        m_lastResolved = resolveFont(f);
        m_lastPixels = 0;
    }
    const qreal em = emPixels(*m_lastResolved, sy);
    if (!(em >= 0.5) || !std::isfinite(em)) {
        return false;
    }
    const int renderPx = int(std::lround(std::clamp<qreal>(em, 1, kMaxRenderPixels)));
    const qreal extra = em > kMaxRenderPixels ? em / renderPx : 1.0;
    if (m_lastPixels != renderPx) {
        m_lastSized = m_lastResolved->atPixels(renderPx);
        m_lastPixels = renderPx;
    }
    if (!m_lastSized.raw.isValid()) {
        return false;
    }
    qreal hScale = sx / sy;
    if (f.width > 0 && m_lastSized.averageCharWidth > 0) {
        hScale = (f.width * sx) / (m_lastSized.averageCharWidth * extra);
    }
    hScale = std::clamp<qreal>(hScale, 0.05, 20);
    const qreal angle = mapping.worldAngle - f.escapement / 10.0;
    const bool fromPosition = m_state.textAlign & TaUpdateCp;
    const QPointF reference = m_logicalToPainter.map(fromPosition ? m_state.position : run.reference);
    // Upright text gets the scale and translation QTransform would compose.
    QTransform local(hScale * extra, 0, 0, extra, reference.x(), reference.y());
    if (angle != 0) {
        local = QTransform::fromScale(hScale * extra, extra);
        local.rotate(angle);
        local *= QTransform::fromTranslate(reference.x(), reference.y());
    }
    plan.resolved = m_lastResolved.get();
    plan.sized = &m_lastSized;
    plan.renderPx = renderPx;
    plan.extra = extra;
    plan.sx = sx;
    plan.unit = hScale * extra;
    plan.angle = angle;
    plan.local = local;
    return true;
}

// The text as drawn and its advances from the record: a symbol face's codes
// become the characters they stand for, their advances going with them.
// Control characters have no glyph anywhere: they take their place as
// spaces, one UTF-16 unit for one, keeping the advances.
const QString& GdiDevice::textAsDrawn(const TextRun& run, TextPlan& plan)
{
    const SymbolFace symbolFace = symbolFaceOf(m_state.font);
    const bool symbolCodes = symbolFace != SymbolFace::None && hasSymbolPrivateUse(run.text);
    if (symbolCodes) {
        mapSymbolPrivateUse(symbolFace, run.text, run.dx, m_textCopy, m_dxCopy);
    }
    plan.dx = symbolCodes ? &m_dxCopy : &run.dx;
    const TextScan scanned = scanText(symbolCodes ? m_textCopy : run.text);
    plan.rightToLeft = scanned.rightToLeft;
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
    plan.text = symbolCodes || scanned.controls ? &m_textCopy : &run.text;
    return *plan.text;
}

// The glyphs of the text in the face and the record's advances, one entry
// per code point.
void GdiDevice::findGlyphs(const TextRun& run, TextPlan& plan)
{
    const QString& text = textAsDrawn(run, plan);
    const std::vector<qreal>& dx = *plan.dx;
    TextBuffers& b = m_textBuffers;
    b.glyphs.resize(std::size_t(text.size()));
    int glyphCount = int(text.size());
    if (!plan.sized->raw.glyphIndexesForChars(text.constData(), int(text.size()), b.glyphs.data(), &glyphCount)) {
        glyphCount = 0;
    }
    b.glyphs.resize(std::size_t(glyphCount));
    const qsizetype glyphTotal = qsizetype(b.glyphs.size());
    b.advances.clear();
    b.starts.clear();
    bool complete = glyphTotal > 0;
    qsizetype glyph = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        b.starts.push_back(i);
        qreal advance = 0;
        for (qsizetype k = i; k < i + units && k < qsizetype(dx.size()); ++k) {
            advance += dx[std::size_t(k)] * plan.sx / plan.unit;
        }
        b.advances.push_back(advance);
        if (glyph >= glyphTotal || (b.glyphs[std::size_t(glyph)] == 0 && !text[i].isSpace())) {
            complete = false;
        }
        ++glyph;
        i += units;
    }
    plan.complete = complete && glyphTotal == qsizetype(b.starts.size());
}

// How the run is drawn, and its advances where the record gives none: a
// glyph run when the face has every glyph; single characters at the stated
// advances when it lacks some; the text engine (font fallback,
// bidirectional text) otherwise.
void GdiDevice::workOutAdvances(TextPlan& plan)
{
    TextBuffers& b = m_textBuffers;
    const bool naturalAdvances = plan.dx->empty();
    plan.asGlyphRun = plan.complete && !plan.rightToLeft;
    plan.perCharacter = !plan.asGlyphRun && !naturalAdvances && !plan.rightToLeft;
    if (plan.asGlyphRun && naturalAdvances) {
        b.positions.assign(b.glyphs.size(), QPointF());
        const QRawFont& raw = plan.sized->raw;
        if (raw.advancesForGlyphIndexes(b.glyphs.data(), b.positions.data(), int(b.glyphs.size()))) {
            for (std::size_t i = 0; i < b.positions.size() && i < b.advances.size(); ++i) {
                b.advances[i] = b.positions[i].x();
            }
        }
    } else if (!plan.asGlyphRun && !plan.perCharacter) {
        plan.layout = &plan.resolved->layout(*plan.text, plan.renderPx, false, false);
        const QTextLine line = plan.layout->lineCount() > 0 ? plan.layout->lineAt(0) : QTextLine();
        if (naturalAdvances && line.isValid() && !b.advances.empty()) {
            std::fill(b.advances.begin(), b.advances.end(), 0);
            b.advances.front() = line.horizontalAdvance();
        }
    }
    const qreal charExtra = m_state.textCharExtra * plan.sx / plan.unit;
    plan.width = 0;
    for (qreal& advance : b.advances) {
        if (naturalAdvances) {
            advance += charExtra;
        }
        plan.width += advance;
    }
}

// Where the run starts by the text alignment, and whether the painter's
// transform is left as it is.
void GdiDevice::placeText(const TextRun& run, TextPlan& plan)
{
    switch (m_state.textAlign & TaHorizontalMask) {
    case TaRight:
        plan.x0 = -plan.width;
        break;
    case TaCenter:
        plan.x0 = -plan.width / 2;
        break;
    default:
        break;
    }
    const qreal ascent = plan.sized->ascent;
    const qreal descent = plan.sized->descent;
    switch (m_state.textAlign & TaVerticalMask) {
    case TaBaseline:
        break;
    case TaBottom:
        plan.baseline = -descent;
        break;
    default:
        plan.baseline = ascent;
        break;
    }
    // A run that is only moved, neither scaled nor turned, is placed by its
    // glyph positions under the identity transform, which the painter then
    // keeps from one such run to the next. Qt maps glyph positions itself
    // before it draws them, so the pixels are the same either way.
    const GdiFont& f = m_state.font;
    const bool clipped = (run.options & EtoClipped) && run.rect;
    plan.moveOnly = plan.asGlyphRun && !clipped && !f.underline && !f.strikeOut && m_deviceIdentity
                    && plan.angle == 0 && plan.unit == 1 && plan.extra == 1;
    preparePainterForText(run, plan);
}

// The painter's clip, transform and pen for the placed run, and the
// background behind it.
void GdiDevice::preparePainterForText(const TextRun& run, const TextPlan& plan)
{
    if ((run.options & EtoClipped) && run.rect) {
        m_painter.save();
        m_painter.setClipRect(run.rect->normalized(), Qt::IntersectClip);
    }
    if (!plan.moveOnly) {
        m_painter.setWorldTransform(plan.local);
        m_painterIdentity = false;
    } else if (!m_painterIdentity) {
        m_painter.setWorldTransform(QTransform());
        m_painterIdentity = true;
    }
    m_transformDirty = true;
    const QTransform& placed = plan.moveOnly ? plan.local : kIdentity;
    if (m_state.bkMode == Opaque && !(run.options & EtoOpaque)) {
        const qreal ascent = plan.sized->ascent;
        const QRectF box(plan.x0, plan.baseline - ascent, plan.width, ascent + plan.sized->descent);
        m_painter.fillRect(placed.mapRect(box), m_state.bkColor);
    }
    if (m_textPen.color() != m_state.textColor) {
        m_textPen = QPen(m_state.textColor);
        m_painterHasTextPen = false;
    }
    if (!m_painterHasTextPen) {
        m_painter.setPen(m_textPen);
        m_painterHasTextPen = true;
    }
}

// The glyphs in the way the advances phase chose, then underline and
// strike-out.
void GdiDevice::drawPlacedText(const TextPlan& plan)
{
    TextBuffers& b = m_textBuffers;
    if (plan.asGlyphRun) {
        b.positions.resize(b.glyphs.size());
        qreal x = plan.x0;
        for (std::size_t i = 0; i < b.advances.size() && i < b.positions.size(); ++i) {
            const QPointF position(x, plan.baseline);
            b.positions[i] = plan.moveOnly ? plan.local.map(position) : position;
            x += b.advances[i];
        }
        QGlyphRun& glyphRun = b.glyphRun;
        if (glyphRun.rawFont() != plan.sized->raw) {
            glyphRun.setRawFont(plan.sized->raw);
        }
        glyphRun.setRawData(b.glyphs.data(), b.positions.data(), int(b.glyphs.size()));
        m_painter.drawGlyphRun(QPointF(0, 0), glyphRun);
    } else if (plan.perCharacter) {
        const QString& text = *plan.text;
        m_painter.setFont(plan.resolved->decorated(plan.renderPx, false, false));
        qreal x = plan.x0;
        for (std::size_t i = 0; i < b.starts.size(); ++i) {
            const qsizetype units = (i + 1 < b.starts.size() ? b.starts[i + 1] : text.size()) - b.starts[i];
            m_painter.drawText(QPointF(x, plan.baseline), text.mid(b.starts[i], units));
            x += b.advances[i];
        }
    } else if (plan.layout && plan.layout->lineCount() > 0) {
        plan.layout->draw(&m_painter, QPointF(plan.x0, plan.baseline - plan.layout->lineAt(0).ascent()));
    }
    const GdiFont& f = m_state.font;
    if (!f.underline && !f.strikeOut) {
        return;
    }
    // Underline and strike-out span the text as placed, whatever its
    // alignment; Qt's own lines for a placed glyph run miss the text.
    const SizedFont& sized = *plan.sized;
    const qreal thickness = std::max(sized.lineThickness, 1.0 / plan.extra);
    if (f.underline) {
        m_painter.fillRect(
            QRectF(plan.x0, plan.baseline + sized.underlinePosition - thickness / 2, plan.width, thickness).normalized(),
            m_state.textColor);
    }
    if (f.strikeOut) {
        m_painter.fillRect(
            QRectF(plan.x0, plan.baseline - sized.strikeOutPosition - thickness / 2, plan.width, thickness).normalized(),
            m_state.textColor);
    }
}

// With TA_UPDATECP the next run starts where this one ends.
void GdiDevice::moveCurrentPosition(const TextPlan& plan)
{
    const QTransform& t = m_logicalToPainter;
    if (!t.isInvertible()) {
        return;
    }
    qreal end = 0;
    switch (m_state.textAlign & TaHorizontalMask) {
    case TaRight:
        end = -plan.width;
        break;
    case TaCenter:
        end = 0;
        break;
    default:
        end = plan.width;
        break;
    }
    m_state.position = t.inverted().map(plan.local.map(QPointF(end, 0)));
}

} // namespace metafile
