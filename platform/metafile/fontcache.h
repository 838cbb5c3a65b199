#pragma once

#include "platform/metafile/gdiobjects.h"

#include <QFont>
#include <QRawFont>
#include <QTextLayout>

#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace metafile {

// One face at one whole pixel size, with the metrics that text records ask
// for each time they are drawn.
struct SizedFont {
    QRawFont raw;
    qreal averageCharWidth = 0;
    qreal ascent = 0;
    qreal descent = 0;
    // Underline and strike-out: their distance below and above the
    // baseline, and the thickness of both lines.
    qreal underlinePosition = 0;
    qreal strikeOutPosition = 0;
    qreal lineThickness = 1;
};

// A logical font matched to a face. Matching (building the QFont, asking
// the font database, measuring) is what text costs most; it is done once per
// face and style, and once per pixel size.
class ResolvedFont {
public:
    explicit ResolvedFont(QFont font) : m_font(std::move(font)) {}

    // The matched font at 100 pixels to the em.
    const QFont& font() const { return m_font; }
    // Em height per cell height (ascent plus descent), for positive
    // logical heights, which give the cell.
    qreal emPerCell();
    // The face at the given pixel size; the reference lasts until the next
    // call.
    const SizedFont& atPixels(int pixels);
    // The matched font at a pixel size, with the decorations of a record.
    QFont decorated(int pixels, bool underline, bool strikeOut) const;
    // Text that the face lacks glyphs for, laid out in one line by the text
    // engine with font fallback. Laying out is slow and the same text comes
    // again and again, so layouts are kept; the reference lasts until the
    // next call.
    const QTextLayout& layout(const QString& text, int pixels, bool underline, bool strikeOut);

private:
    static constexpr std::size_t kMaxSizes = 32;
    static constexpr std::size_t kMaxLayouts = 256;

    QFont m_font;
    qreal m_emPerCell = 0; // 0 until measured
    std::map<int, SizedFont> m_sizes;
    std::map<std::tuple<int, bool, bool, QString>, std::unique_ptr<QTextLayout>> m_layouts;
};

// Fonts resolved from the logical fonts of metafiles, kept between records
// and between plays.
class FontCache {
public:
    // The cache of the application's main thread, kept for the whole run, or
    // null on any other thread: Qt's font objects belong to the thread that
    // made them. The player runs on one thread at a time, and only the main
    // thread reaches this cache, so it takes no lock.
    static FontCache* shared();

    // The resolved font for a logical font; logical fonts that differ only
    // in what is applied at drawing time (height, width, escapement,
    // underline, strike-out) or in a character set other than Symbol's
    // share one.
    std::shared_ptr<ResolvedFont> resolve(const GdiFont& font);
    // How many faces are kept.
    std::size_t size() const { return m_fonts.size(); }
    void clear()
    {
        m_recent.clear();
        m_fonts.clear();
    }

private:
    static constexpr std::size_t kMaxFonts = 64;
    static constexpr std::size_t kRecent = 8;

    struct Key {
        QString family;
        int hint = 0;
        int weight = 0;
        bool italic = false;
        bool operator<(const Key& other) const
        {
            return std::tie(family, hint, weight, italic)
                   < std::tie(other.family, other.hint, other.weight, other.italic);
        }
    };
    std::shared_ptr<ResolvedFont> match(const GdiFont& font);

    std::map<Key, std::shared_ptr<ResolvedFont>> m_fonts;
    // Pictures switch among a few logical fonts and create them again and
    // again: the last few are found here without building a key.
    std::vector<std::pair<GdiFont, std::shared_ptr<ResolvedFont>>> m_recent;
};

} // namespace metafile
