#include "platform/metafile/fontcache.h"

#include "platform/metafile/textcodes.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QThread>

#include <algorithm>

namespace metafile {
namespace {

Q_GLOBAL_STATIC(FontCache, mainThreadFonts)

// Set while the cache holds fonts of the running application, which clears
// it as it ends: fonts must not outlive the font database that made them.
QCoreApplication* g_clearedWith = nullptr;

void clearMainThreadFonts()
{
    g_clearedWith = nullptr;
    if (!mainThreadFonts.isDestroyed()) {
        mainThreadFonts->clear();
    }
}

QString familyOf(const GdiFont& f)
{
    if (f.face.isEmpty()) {
        return QStringLiteral("Sans Serif");
    }
    // Symbol faces' codes are turned into Unicode when they are drawn; a
    // face that stands in for one under its name may have no Unicode map, so
    // a face that has one draws them.
    if (f.charSet == 2) {
        switch (symbolFaceOf(f)) {
        case SymbolFace::None:
            break;
        case SymbolFace::Symbol:
            return QStringLiteral("Serif");
        default:
            return QStringLiteral("Sans Serif");
        }
    }
    return f.face;
}

QFont::StyleHint hintOf(const GdiFont& f)
{
    switch (f.pitchAndFamily & 0xF0) {
    case 0x10:
        return QFont::Serif;
    case 0x30:
        return QFont::TypeWriter;
    case 0x40:
        return QFont::Cursive;
    case 0x50:
        return QFont::Decorative;
    default:
        return (f.pitchAndFamily & 3) == 1 ? QFont::TypeWriter : QFont::SansSerif;
    }
}

} // namespace

qreal ResolvedFont::emPerCell()
{
    if (m_emPerCell == 0) {
        const QFontMetricsF metrics(m_font);
        const qreal cell = metrics.ascent() + metrics.descent();
        m_emPerCell = cell > 0 ? m_font.pixelSize() / cell : 1.0;
    }
    return m_emPerCell;
}

const SizedFont& ResolvedFont::atPixels(int pixels)
{
    auto it = m_sizes.find(pixels);
    if (it != m_sizes.end()) {
        return it->second;
    }
    if (m_sizes.size() >= kMaxSizes) {
        m_sizes.clear();
    }
    // Whole pixel sizes let Qt's own glyph cache serve every record and
    // every play at that size.
    QFont font = m_font;
    font.setPixelSize(pixels);
    SizedFont sized;
    sized.raw = QRawFont::fromFont(font);
    if (sized.raw.isValid()) {
        sized.averageCharWidth = sized.raw.averageCharWidth();
        sized.ascent = sized.raw.ascent();
        sized.descent = sized.raw.descent();
        const QFontMetricsF metrics(font);
        sized.underlinePosition = metrics.underlinePos();
        sized.strikeOutPosition = metrics.strikeOutPos();
        sized.lineThickness = std::max<qreal>(metrics.lineWidth(), 1.0);
    }
    return m_sizes.emplace(pixels, std::move(sized)).first->second;
}

QFont ResolvedFont::decorated(int pixels, bool underline, bool strikeOut) const
{
    QFont font = m_font;
    font.setPixelSize(pixels);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    return font;
}

const QTextLayout& ResolvedFont::layout(const QString& text, int pixels, bool underline, bool strikeOut)
{
    auto key = std::make_tuple(pixels, underline, strikeOut, text);
    auto it = m_layouts.find(key);
    if (it != m_layouts.end()) {
        return *it->second;
    }
    if (m_layouts.size() >= kMaxLayouts) {
        m_layouts.clear();
    }
    auto layout = std::make_unique<QTextLayout>(text, decorated(pixels, underline, strikeOut));
    // Kept shaped, or drawing would shape the text again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return *m_layouts.emplace(std::move(key), std::move(layout)).first->second;
}

FontCache* FontCache::shared()
{
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        return nullptr;
    }
    if (g_clearedWith != app) {
        // A post routine runs once, as the application is destroyed; each
        // application gets its own.
        qAddPostRoutine(clearMainThreadFonts);
        g_clearedWith = app;
    }
    return mainThreadFonts();
}

std::shared_ptr<ResolvedFont> FontCache::resolve(const GdiFont& f)
{
    for (const auto& [known, resolved] : m_recent) {
        if (sameLogicalFont(known, f)) {
            return resolved;
        }
    }
    std::shared_ptr<ResolvedFont> resolved = match(f);
    if (m_recent.size() >= kRecent) {
        m_recent.erase(m_recent.begin());
    }
    m_recent.emplace_back(f, resolved);
    return resolved;
}

std::shared_ptr<ResolvedFont> FontCache::match(const GdiFont& f)
{
    Key key{familyOf(f), hintOf(f), std::clamp(f.weight <= 0 ? 400 : f.weight, 1, 1000), f.italic};
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) {
        return it->second;
    }
    QFont font(key.family);
    font.setStyleHint(QFont::StyleHint(key.hint));
    font.setWeight(QFont::Weight(key.weight));
    font.setItalic(key.italic);
    font.setPixelSize(100);
    if (m_fonts.size() >= kMaxFonts) {
        // Players hold the fonts they use, so dropping them all is safe.
        clear();
    }
    auto resolved = std::make_shared<ResolvedFont>(std::move(font));
    m_fonts.emplace(std::move(key), resolved);
    return resolved;
}

} // namespace metafile
