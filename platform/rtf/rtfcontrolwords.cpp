// How the reader acts on control words and symbols, by destination.
#include "platform/rtf/rtfinterpreter.h"

#include <algorithm>

namespace rtf {

namespace {

// An inch is 1440 twips and 96 pixels here, so a twip is 1/15 pixel: a tab stop at 720 twips lands
// at 48 pixels.
constexpr double kPixelsPerTwip = 96.0 / 1440.0;
// Indents and spacing beyond 22 inches (the widest page Word allows) are
// damage; clamping keeps the layout sane.
constexpr std::int32_t kMaxTwips = 31680;
// Cap for one paragraph's tab stops; paraKeyword drops the position of further ones.
constexpr qsizetype kMaxTabStops = 64;

// Limits a measure in both directions and keeps its sign, since indents may be negative: 40000
// becomes 31680, -40000 becomes -31680. Callers that need a value of 0 or more cut it off again
// themselves.
std::int32_t twips(const Token& token)
{
    return std::clamp(token.param, -kMaxTwips, kMaxTwips);
}

// A toggle such as \b is on without a parameter and off with 0.
bool toggle(const Token& token)
{
    return !token.hasParam || token.param != 0;
}

// The words that may follow \* without the whole group being skipped. Passing here only lets the
// word reach the normal dispatch in controlWord; the group's current destination still decides
// what it does.
bool isShownDestination(Kw kw)
{
    return kw == Kw::FldInst || kw == Kw::Ud || kw == Kw::ShpPict || kw == Kw::NestTableProps
        || kw == Kw::Pict || kw == Kw::ListText || kw == Kw::PnText || kw == Kw::FldRslt
        || kw == Kw::ListTable || kw == Kw::ListOverrideTable;
}

} // namespace

void Interpreter::controlWord(const Token& token)
{
    // Comes before the word acts, because the word may change the font, code page or destination
    // under which the earlier bytes were read.
    flushBytes();
    const Kw kw = lookupKeyword(token.text);
    GroupState& state = top();
    // controlSymbol sets this flag on \*; the next control word uses it up, whether the group is
    // then read or skipped.
    if (m_starPending) {
        m_starPending = false;
        if (!isShownDestination(kw)) {
            state.destination = Destination::Skip; // an optional group we do not know
            return;
        }
    }
    // Taken ahead of the switch so that Unicode characters also work outside body text, for
    // example in font names and field instructions.
    if (kw == Kw::U) {
        unicodeChar(token.param);
        return;
    }
    if (kw == Kw::Uc) {
        state.unicodeSkip = std::clamp(token.param, 0, 16);
        return;
    }
    switch (state.destination) {
    case Destination::Text:
        textKeyword(kw, token);
        return;
    case Destination::FontTable:
        fontTableKeyword(kw, token);
        return;
    case Destination::ColorTable:
        // The components wait in members until the table entry ends. m_colorSet records that at
        // least one was named, which tells black written out as zeros from an entry that names no
        // colour.
        if (kw == Kw::Red) {
            m_red = std::clamp(token.param, 0, 255);
            m_colorSet = true;
        } else if (kw == Kw::Green) {
            m_green = std::clamp(token.param, 0, 255);
            m_colorSet = true;
        } else if (kw == Kw::Blue) {
            m_blue = std::clamp(token.param, 0, 255);
            m_colorSet = true;
        }
        return;
    case Destination::Picture:
        pictureKeyword(kw, token);
        return;
    case Destination::TableProps:
        // Nested rows collect their edges in a list of their own, so that the outer row's
        // m_cellEdges survive a nested table.
        if (kw == Kw::Trowd) {
            m_nestedCellEdges.clear();
        } else if (kw == Kw::Cellx) {
            m_nestedCellEdges.append(std::clamp(token.param, 0, kMaxTwips));
        } else if (kw == Kw::NestRow || kw == Kw::NestCell) {
            // A row or cell end ends the row's properties: what the group
            // holds after it (some writers put the next cells there, or
            // never close the group) is text of the table.
            state.destination = Destination::Text;
            // The word that ended the properties must still do its work: for a row end,
            // textKeyword passes the edges just collected to the builder.
            textKeyword(kw, token);
        }
        return;
    case Destination::Lists:
    case Destination::LevelText:
        listKeyword(kw, token);
        return;
    case Destination::Upr:
        if (kw == Kw::Ud) {
            state.destination = state.beforeUpr;
        }
        return;
    case Destination::FieldInst:
        if (kw == Kw::Field) {
            // A field inside an instruction (nested IF and the like): its
            // result is not part of the outer instruction's target.
            m_fields.emplace_back();
            state.ownsField = true;
        } else if (kw == Kw::FldRslt || kw == Kw::FldInst) {
            state.destination = Destination::Skip;
        }
        return;
    case Destination::Skip:
        return;
    }
}

// Works in three steps: words about the document, destinations and tables return from the switch,
// then words that stand for a character are tried, and what remains goes to charKeyword and
// paraKeyword, which ignore words they do not know.
void Interpreter::textKeyword(Kw kw, const Token& token)
{
    GroupState& state = top();
    switch (kw) {
    case Kw::Ansi:
        m_ansiCodePage = 1252;
        return;
    case Kw::Mac:
        m_ansiCodePage = 10000;
        return;
    case Kw::Pc:
        m_ansiCodePage = 437;
        return;
    case Kw::Pca:
        m_ansiCodePage = 850;
        return;
    case Kw::AnsiCpg:
        // The last word that names a code page wins, so \ansi\ansicpg1251 ends at 1251. Zero or a
        // negative number keeps the earlier choice.
        if (token.param > 0) {
            m_ansiCodePage = token.param;
        }
        return;
    case Kw::Deff:
        m_defaultFont = token.param;
        return;
    case Kw::FontTable:
        state.destination = Destination::FontTable;
        // -1 means that no \f has named an entry yet.
        m_fontEntry = -1;
        return;
    case Kw::ColorTable:
        state.destination = Destination::ColorTable;
        // A later colour table replaces the earlier one, so its entries count from the start
        // again.
        m_colors.clear();
        m_colorSet = false;
        return;
    case Kw::Pict:
        // Text gathered so far has to enter the document ahead of the picture.
        flushRun();
        state.destination = Destination::Picture;
        state.ownsPicture = true;
        m_picture = PictureInfo();
        m_pictureData.clear();
        m_pictureNibble = -1;
        return;
    case Kw::Field:
        m_fields.emplace_back();
        state.ownsField = true;
        return;
    case Kw::FldInst:
        // Without an open field there is nothing the instruction could belong to.
        state.destination = m_fields.empty() ? Destination::Skip : Destination::FieldInst;
        return;
    case Kw::FldRslt: {
        if (m_fields.empty()) {
            return;
        }
        QString target = hyperlinkTarget(m_fields.back());
        if (!target.isEmpty()) {
            // The destination stays Text, so the result is read as ordinary text that carries the
            // link. An empty target leaves href alone: a field that is no link, placed inside a
            // link, keeps the outer one.
            state.chars.href = std::move(target);
        }
        return;
    }
    case Kw::Upr:
        state.beforeUpr = state.destination;
        state.destination = Destination::Upr;
        return;
    case Kw::NestTableProps:
        state.destination = Destination::TableProps;
        return;
    case Kw::ListTable:
    case Kw::ListOverrideTable:
        state.destination = Destination::Lists;
        m_readingOverrides = kw == Kw::ListOverrideTable;
        m_listLevel = -1;
        return;
    case Kw::ListText:
        // Held until the paragraph's text comes (see releaseListText).
        flushBytes();
        releaseListText();
        // If a list text is still being collected after the release, this group is nested in it;
        // the outer group then stays the owner and its runs are not cleared.
        if (!m_collectingListText) {
            m_listRuns.clear();
            m_collectingListText = true;
            state.ownsListText = true;
        }
        return;
    case Kw::SkipDest:
        state.destination = Destination::Skip;
        return;
    case Kw::Footnote:
        // The note itself is not shown; its mark in the text (\chftn) is.
        state.destination = Destination::Skip;
        return;
    case Kw::Chftn:
        // A hidden mark does not advance the count: of three marks with the second hidden, the
        // shown ones read 1 and 2.
        if (!state.chars.hidden) {
            appendText(QString::number(++m_footnoteCount));
        }
        return;
    case Kw::Trowd:
        m_cellEdges.clear();
        return;
    case Kw::Cellx:
        // Edges are right edges measured from the row's start, not widths: 2000 and 5000 describe
        // columns 2000 and 3000 twips wide.
        m_cellEdges.append(std::clamp(token.param, 0, kMaxTwips));
        return;
    case Kw::Par:
    case Kw::Sect:
        endParagraph();
        return;
    case Kw::Page:
        // Here and for the cell and row ends below, pending text must reach the builder before the
        // builder changes paragraph, cell or table.
        flushRun();
        m_builder.setTableLevel(tableLevel(), m_cellEdges);
        m_builder.pageBreak(blockFormat(state.para), charFormat(state.chars));
        return;
    case Kw::Cell:
    case Kw::NestCell:
        flushRun();
        // \cell always ends a cell of the outermost table, and the builder closes deeper tables on
        // the way. \nestcell needs at least level 2, so a table level of 0 or 1 is raised to 2,
        // while 3 stays 3. The builder uses these edges only when it opens the outermost table.
        m_builder.endCell(kw == Kw::Cell ? 1 : std::max(tableLevel(), 2), m_cellEdges,
                          blockFormat(state.para), charFormat(state.chars));
        return;
    case Kw::Row:
        flushRun();
        m_builder.endRow(1, m_cellEdges);
        return;
    case Kw::NestRow:
        flushRun();
        // The nested row's edges are applied when the row ends, since the table may have been
        // opened without them.
        m_builder.endRow(std::max(tableLevel(), 2), m_nestedCellEdges);
        return;
    default:
        break;
    }

    // Hidden text yields no characters, but the word must still reach charKeyword, or \v0 could
    // never end the hiding.
    if (!state.chars.hidden) {
        if (const char16_t special = specialCharacter(kw); special != 0) {
            const QChar character(special);
            appendText(QStringView(&character, 1));
            return;
        }
    }
    charKeyword(kw, token);
    paraKeyword(kw, token);
}

void Interpreter::charKeyword(Kw kw, const Token& token)
{
    CharState& chars = top().chars;
    switch (kw) {
    case Kw::Plain: {
        QString href = std::move(chars.href); // \plain inside a link keeps the link
        chars = CharState();
        chars.href = std::move(href);
        return;
    }
    case Kw::F:
        chars.font = token.param;
        return;
    case Kw::Fs:
        // Sizes are in half points: 22 is 11 points. Zero or less gives 24, the 12 point default.
        chars.halfPoints = token.param > 0 ? std::min(token.param, 3276) : 24;
        return;
    case Kw::B:
        chars.bold = toggle(token);
        return;
    case Kw::I:
        chars.italic = toggle(token);
        return;
    case Kw::Ul:
        chars.underline = toggle(token);
        return;
    case Kw::UlNone:
        chars.underline = false;
        return;
    case Kw::Strike:
    case Kw::StrikeD:
        chars.strike = toggle(token);
        return;
    case Kw::V:
        chars.hidden = toggle(token);
        return;
    case Kw::Super:
        chars.vertical = VerticalPosition::Super;
        return;
    case Kw::Sub:
        chars.vertical = VerticalPosition::Sub;
        return;
    case Kw::NoSuperSub:
        chars.vertical = VerticalPosition::Normal;
        return;
    case Kw::Up:
        chars.vertical = (token.hasParam && token.param == 0) ? VerticalPosition::Normal
                                                               : VerticalPosition::Super;
        return;
    case Kw::Dn:
        chars.vertical = (token.hasParam && token.param == 0) ? VerticalPosition::Normal
                                                               : VerticalPosition::Sub;
        return;
    case Kw::Cf:
        chars.foreground = token.param;
        return;
    case Kw::Cb:
    case Kw::ChCbPat:
        chars.background = token.param;
        return;
    case Kw::Highlight:
        chars.highlight = token.param;
        return;
    default:
        return;
    }
}

void Interpreter::paraKeyword(Kw kw, const Token& token)
{
    ParaState& para = top().para;
    switch (kw) {
    case Kw::Pard:
        // Also clears the tab stops, list reference and table membership, so a table paragraph has
        // to repeat \intbl after \pard.
        para = ParaState();
        return;
    case Kw::Ql:
        para.alignment = Alignment::Left;
        return;
    case Kw::Qc:
        para.alignment = Alignment::Centre;
        return;
    case Kw::Qr:
        para.alignment = Alignment::Right;
        return;
    case Kw::Qj:
        para.alignment = Alignment::Justify;
        return;
    case Kw::Li:
        para.leftIndent = twips(token);
        return;
    case Kw::Ri:
        para.rightIndent = twips(token);
        return;
    case Kw::Fi:
        para.firstIndent = twips(token);
        return;
    case Kw::Sb:
        para.spaceBefore = std::max(twips(token), 0);
        return;
    case Kw::Sa:
        para.spaceAfter = std::max(twips(token), 0);
        return;
    case Kw::Sl:
        // The sign is kept because RTF uses a negative value for an exact line height.
        para.lineSpacing = twips(token);
        return;
    case Kw::SlMult:
        para.lineMultiple = toggle(token);
        return;
    case Kw::Tqr:
        para.nextTabType = QTextOption::RightTab;
        return;
    case Kw::Tqc:
        para.nextTabType = QTextOption::CenterTab;
        return;
    case Kw::Tqdec:
        para.nextTabType = QTextOption::DelimiterTab;
        return;
    case Kw::Tx:
    case Kw::Tb:
        // The type comes before the position: \tqr\tx1440 gives a right-aligned stop at 96 pixels.
        if (para.tabs.size() < kMaxTabStops) {
            const QChar delimiter = para.nextTabType == QTextOption::DelimiterTab ? u'.' : QChar();
            para.tabs.append(QTextOption::Tab(std::max(twips(token), 0) * kPixelsPerTwip,
                                              para.nextTabType, delimiter));
        }
        // Reset even when the stop was dropped, as a type holds for one stop only.
        para.nextTabType = QTextOption::LeftTab;
        return;
    case Kw::PageBb:
        para.pageBreakBefore = toggle(token);
        return;
    case Kw::Intbl:
        para.inTable = toggle(token);
        return;
    case Kw::Itap:
        para.tableDepth = std::clamp(token.param, 0, DocumentBuilder::kMaxTableDepth);
        return;
    case Kw::Ls:
        para.listOverride = token.param;
        return;
    case Kw::Ilvl:
        para.listLevel = token.param;
        return;
    default:
        return;
    }
}

void Interpreter::controlSymbol(char symbol)
{
    flushBytes();
    if (symbol == '*') {
        m_starPending = true;
        return;
    }
    // A \* followed by another symbol names no destination, so the group is skipped.
    const bool wasStar = std::exchange(m_starPending, false);
    if (wasStar) {
        top().destination = Destination::Skip;
        return;
    }
    switch (symbol) {
    case '\\':
    case '{':
    case '}': {
        const char c = symbol;
        // Goes through as a plain byte in any destination, so escaped backslashes also reach field
        // instructions, such as file paths.
        textBytes(QByteArrayView(&c, 1));
        return;
    }
    case '\n':
        if (top().destination == Destination::Text) {
            endParagraph();
        }
        return;
    case '\t':
        if (top().destination == Destination::Text && !top().chars.hidden) {
            appendText(u"\t");
        }
        return;
    default:
        break;
    }
    if (top().destination != Destination::Text || top().chars.hidden) {
        return;
    }
    QChar special;
    if (symbol == '~') {
        special = QChar::Nbsp;
    } else if (symbol == '-') {
        special = QChar::SoftHyphen;
    } else if (symbol == '_') {
        special = u'\u2011';
    }
    // Symbols not handled above leave this null and add nothing.
    if (!special.isNull()) {
        appendText(QStringView(&special, 1));
    }
}

} // namespace rtf
