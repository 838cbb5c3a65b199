// Turning the reader's state into Qt's text formats.
#include "platform/rtf/rtfinterpreter.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

namespace rtf {

namespace {

// 1440 twips make an inch, taken here as 96 pixels, so 15 twips are one pixel and an indent of 720
// becomes 48.
constexpr double kPixelsPerTwip = 96.0 / 1440.0;

} // namespace

// Sets a property only where the state asks for something other than plain text, so whatever stays
// unset falls back to the document's defaults. The point size is the exception: it is written
// every time.
QTextCharFormat Interpreter::charFormat(const CharState& state) const
{
    QTextCharFormat format;
    // A negative number means no font was chosen, and the document's default font is looked up
    // instead. A number missing from the table leaves the iterator at the end and the family
    // unset.
    auto font = m_fonts.constFind(state.font >= 0 ? state.font : m_defaultFont);
    if (state.standIn) {
        // The document's own face draws what a pictographic font's glyphs
        // stand for; where that face is pictographic too, Qt's default does.
        font = m_fonts.constFind(m_defaultFont);
        if (font != m_fonts.constEnd() && isPictographic(font->codePage)) {
            font = m_fonts.constEnd();
        }
    }
    if (font != m_fonts.constEnd() && !font->name.isEmpty()) {
        format.setFontFamilies({font->name});
        if (font->hint != QFont::AnyStyle) {
            format.setFontStyleHint(font->hint);
        }
    }
    // Dividing by 2.0 keeps odd sizes exact: 23 half-points give 11.5, not 11.
    format.setFontPointSize(state.halfPoints / 2.0);
    if (state.bold) {
        format.setFontWeight(QFont::Bold);
    }
    if (state.italic) {
        format.setFontItalic(true);
    }
    if (state.underline) {
        format.setFontUnderline(true);
    }
    if (state.strike) {
        format.setFontStrikeOut(true);
    }
    if (state.vertical == VerticalPosition::Super) {
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    } else if (state.vertical == VerticalPosition::Sub) {
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    }
    // Index 0 and indices outside the table give an invalid QColor, which the callers below take
    // as "leave it unset".
    const auto colour = [this](std::int32_t index) {
        return (index > 0 && index < m_colors.size()) ? m_colors.at(index) : QColor();
    };
    const QColor foreground = colour(state.foreground);
    if (foreground.isValid()) {
        format.setForeground(foreground);
    }
    // The highlight wins over the background colour, which counts only when the highlight yields
    // no valid colour.
    QColor background = colour(state.highlight);
    if (!background.isValid()) {
        background = colour(state.background);
    }
    if (background.isValid()) {
        format.setBackground(background);
    }
    if (!state.href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(state.href);
    }
    return format;
}

// Lengths arrive in twips and leave in pixels; a zero is not written, so the property stays unset.
QTextBlockFormat Interpreter::blockFormat(const ParaState& state) const
{
    QTextBlockFormat format;
    switch (state.alignment) {
    case Alignment::Left:
        format.setAlignment(Qt::AlignLeft);
        break;
    case Alignment::Centre:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case Alignment::Right:
        format.setAlignment(Qt::AlignRight);
        break;
    case Alignment::Justify:
        format.setAlignment(Qt::AlignJustify);
        break;
    }
    if (state.leftIndent != 0) {
        format.setLeftMargin(state.leftIndent * kPixelsPerTwip);
    }
    if (state.rightIndent != 0) {
        format.setRightMargin(state.rightIndent * kPixelsPerTwip);
    }
    if (state.firstIndent != 0) {
        format.setTextIndent(state.firstIndent * kPixelsPerTwip);
    }
    if (state.spaceBefore != 0) {
        format.setTopMargin(state.spaceBefore * kPixelsPerTwip);
    }
    if (state.spaceAfter != 0) {
        format.setBottomMargin(state.spaceAfter * kPixelsPerTwip);
    }
    if (state.lineSpacing != 0) {
        if (state.lineMultiple) {
            // In 240ths of a line; Qt wants a percentage.
            const double percent = std::abs(state.lineSpacing) * 100.0 / 240.0;
            format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
        } else if (state.lineSpacing > 0) {
            // The sign picks the rule: 240 means at least 16 pixels, so tall content can still
            // stretch the line, while -240 means exactly 16.
            format.setLineHeight(state.lineSpacing * kPixelsPerTwip, QTextBlockFormat::MinimumHeight);
        } else {
            format.setLineHeight(-state.lineSpacing * kPixelsPerTwip, QTextBlockFormat::FixedHeight);
        }
    }
    // RTF measures tab stops from the paragraph's left edge, Qt from where
    // each line starts: shift them by the first line's indent.
    const double firstLineStart = (state.leftIndent + state.firstIndent) * kPixelsPerTwip;
    QList<QTextOption::Tab> tabs;
    // Each stop is copied because the state is const. With a left indent of 720 and a first indent
    // of -360 the line starts at 24 pixels, so a stop at 48 moves to 24. Stops at or before the
    // line's start are dropped.
    for (QTextOption::Tab tab : state.tabs) {
        tab.position -= firstLineStart;
        if (tab.position > 0) {
            tabs.append(tab);
        }
    }
    if (state.firstIndent < 0) {
        // A hanging indent is a tab stop of its own, as in every writer: the
        // text after a list's bullet and tab lines up with the lines below.
        const double hanging = -state.firstIndent * kPixelsPerTwip;
        // In the same example the hanging stop is also 24, so a first stop already there is not
        // doubled. Only the first entry is compared, which relies on the stops being in ascending
        // order.
        if (tabs.isEmpty() || tabs.first().position > hanging) {
            tabs.prepend(QTextOption::Tab(hanging, QTextOption::LeftTab));
        }
    }
    if (!tabs.isEmpty()) {
        format.setTabPositions(tabs);
    }
    if (state.pageBreakBefore) {
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    }
    return format;
}

// Splits the instruction into words first, then sorts them into target, bookmark and options.
// HYPERLINK "a b" \l "c" becomes four words and returns a b#c.
QString hyperlinkTarget(const QString& instruction)
{
    // HYPERLINK "target" [\l "bookmark"] [\o "tip"] ...; the target may be
    // unquoted, and a \l bookmark alone makes a link within the document.
    QStringList words;
    const qsizetype n = instruction.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && instruction.at(i).isSpace()) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        QString word;
        // A quoted word may hold spaces, and an empty pair of quotes still adds an empty word, so
        // an option before it keeps its own argument.
        if (instruction.at(i) == u'"') {
            ++i;
            while (i < n && instruction.at(i) != u'"') {
                word.append(instruction.at(i++));
            }
            // Steps over the closing quote. If the quote is never closed, i ends one past n, which
            // is why the loops test i < n rather than equality.
            ++i;
        } else {
            while (i < n && !instruction.at(i).isSpace()) {
                word.append(instruction.at(i++));
            }
        }
        words.append(word);
    }
    if (words.isEmpty() || words.first().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0) {
        return {};
    }
    QString target;
    QString bookmark;
    for (qsizetype w = 1; w < words.size(); ++w) {
        const QString& word = words.at(w);
        if (word.startsWith(u'\\') && word.size() == 2) {
            const QChar option = word.at(1).toLower();
            // These options take the next word with them; otherwise the tip after \o could be
            // mistaken for the target. As the very last word, such an option has no argument and
            // is ignored.
            if (w + 1 < words.size() && (option == u'l' || option == u'o' || option == u't' || option == u'm')) {
                if (option == u'l') {
                    bookmark = words.at(w + 1);
                }
                ++w;
            }
            continue;
        }
        if (target.isEmpty()) {
            target = word;
        }
    }
    // With no target given, this leaves just "#name", a link inside the document.
    if (!bookmark.isEmpty()) {
        target += u'#' + bookmark;
    }
    return target;
}

} // namespace rtf
