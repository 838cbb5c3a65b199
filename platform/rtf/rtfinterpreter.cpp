/*
 * Pulls tokens from the lexer until the document's outer group closes and routes each by the
 * destination in the top entry of the group stack: body text, font names, colours, field
 * instructions, picture digits or list level text. Opening a group copies the top entry and
 * closing one drops it, which restores the earlier formatting. Body bytes wait until their code
 * page is settled, then pass through a run of styled text to the builder. Fonts and colours are
 * looked up by number, so their tables have to be read before the text that uses them. Pending
 * bytes are flushed before the state they belong to changes.
 */
#include "platform/rtf/rtfinterpreter.h"

#include <algorithm>

namespace rtf {

Interpreter::Interpreter(QByteArrayView data, QTextDocument& document)
    : m_lexer(data), m_builder(document)
{
    // The bottom entry stands for what lies outside every group.
    m_stack.emplace_back();
}

// An explicit depth wins over the inTable flag, which by itself can only mean the outermost table.
int Interpreter::tableLevel() const
{
    const ParaState& para = m_stack.back().para;
    if (para.tableDepth > 0) {
        return para.tableDepth;
    }
    return para.inTable ? 1 : 0;
}

bool Interpreter::run()
{
    // Without this flag a stray closing brace ahead of the first group would look like the end of
    // the document, since the stack holds one entry then too.
    bool started = false;
    for (Token token = m_lexer.next(); token.kind != Token::Kind::End; token = m_lexer.next()) {
        if (token.kind == Token::Kind::GroupStart) {
            // A group boundary ends the fallback early; a count carried over would swallow real
            // text beyond the brace.
            m_unicodeSkipLeft = 0;
            openGroup();
            started = true;
            continue;
        }
        if (token.kind == Token::Kind::GroupEnd) {
            m_unicodeSkipLeft = 0;
            closeGroup();
            if (started && m_stack.size() == 1 && m_overflowDepth == 0 && m_skipDepth == 0) {
                break; // the document group is closed: anything after it is not ours
            }
            continue;
        }
        if (top().destination == Destination::Skip) {
            continue;
        }
        if (m_unicodeSkipLeft > 0) {
            // Fallback characters after \uN: a byte, an escape or a control
            // word each count as one.
            if (token.kind == Token::Kind::Text) {
                // The fallback may be only the front of a longer token: with one character left to
                // skip, "?abc" goes on as "abc". With three left, "ab" is dropped whole and one
                // remains.
                const qsizetype n = std::min<qsizetype>(m_unicodeSkipLeft, token.text.size());
                m_unicodeSkipLeft -= static_cast<int>(n);
                token.text = token.text.sliced(n);
                if (token.text.isEmpty()) {
                    continue;
                }
            } else {
                --m_unicodeSkipLeft;
                continue;
            }
        }
        switch (token.kind) {
        case Token::Kind::ControlWord:
            controlWord(token);
            break;
        case Token::Kind::ControlSymbol:
            controlSymbol(token.symbol);
            break;
        case Token::Kind::Text:
            textBytes(token.text);
            break;
        // An escaped byte takes the same path as plain text, so the two halves of a double-byte
        // character can meet in the pending bytes.
        case Token::Kind::HexByte: {
            const char byte = static_cast<char>(token.byte);
            textBytes(QByteArrayView(&byte, 1));
            break;
        }
        case Token::Kind::Binary:
            if (top().destination == Destination::Picture) {
                m_pictureData.append(token.text);
                // Raw data follows whole bytes, so a lone hex digit left from before is forgotten
                // rather than paired with a later one.
                m_pictureNibble = -1;
            }
            break;
        default:
            break;
        }
    }
    // Has to be worked out before the loop below, which brings the stack down to one entry in
    // either case.
    const bool closed = started && m_stack.size() == 1 && m_overflowDepth == 0 && m_skipDepth == 0;
    // A cut-off file still shows what it had: close what is open.
    while (m_stack.size() > 1) {
        // With both counters at zero, each closeGroup call pops a real entry and finishes the
        // picture, field or font name it holds.
        m_skipDepth = 0;
        m_overflowDepth = 0;
        closeGroup();
    }
    flushBytes();
    flushRun();
    m_builder.finish(blockFormat(top().para), charFormat(top().chars));
    return closed;
}

void Interpreter::openGroup()
{
    // The waiting bytes belong to the text before the brace, so they go out while that state is
    // still on top.
    flushBytes();
    m_starPending = false;
    if (top().destination == Destination::Skip) {
        ++m_skipDepth; // nothing inside a skipped group can change state
        return;
    }
    // The bottom entry counts as well, so 4095 nested groups get an entry of their own. Deeper
    // ones are only counted, and changes made in them stay in force after they close.
    if (m_stack.size() >= static_cast<size_t>(kMaxDepth)) {
        ++m_overflowDepth;
        return;
    }
    GroupState copy = top();
    // Only the group that started a field, picture or list text may finish it. If the copies kept
    // these flags, the first inner brace to close would end it too soon.
    copy.ownsField = false;
    copy.ownsPicture = false;
    copy.ownsListText = false;
    m_stack.push_back(std::move(copy));
}

void Interpreter::closeGroup()
{
    flushBytes();
    m_starPending = false;
    // Counters unwind in reverse order of nesting: once a group is being skipped, new groups raise
    // only m_skipDepth, so those are the innermost.
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return;
    }
    if (m_overflowDepth > 0) {
        --m_overflowDepth;
        return;
    }
    if (m_stack.size() <= 1) {
        return; // a closing brace too many
    }
    // Stores a name that was not ended by a semicolon. After one that was, this changes nothing,
    // as a name already set is kept.
    if (top().destination == Destination::FontTable) {
        finishFontName();
    }
    // The flags are read before the pop destroys them, but acted on after it, so emitPicture sees
    // the state of the surrounding group.
    const bool picture = top().ownsPicture;
    const bool field = top().ownsField;
    if (top().ownsListText) {
        m_collectingListText = false;
        // Empty list text leaves nothing to hold back for the paragraph.
        m_listTextPending = !m_listRuns.empty();
    }
    m_stack.pop_back();
    if (picture) {
        emitPicture();
    }
    if (field && !m_fields.empty()) {
        m_fields.pop_back();
    }
}

void Interpreter::textBytes(QByteArrayView bytes)
{
    switch (top().destination) {
    case Destination::Text: {
        if (top().chars.hidden) {
            return;
        }
        const int codePage = currentCodePage();
        // Bytes collected under one code page must be decoded with it before bytes of another join
        // them.
        if (!m_pendingBytes.isEmpty() && codePage != m_pendingCodePage) {
            flushBytes();
        }
        m_pendingCodePage = codePage;
        m_pendingBytes.append(bytes);
        return;
    }
    case Destination::FontTable:
        for (const char c : bytes) {
            if (c == ';') {
                finishFontName();
            } else {
                m_fontNameBytes.append(c);
            }
        }
        return;
    case Destination::ColorTable:
        for (const char c : bytes) {
            if (c == ';') {
                // An entry without components is stored as an invalid colour instead of being left
                // out, so later indices still match. In a table starting with a lone semicolon,
                // the first real colour is number 1.
                m_colors.append(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorSet = false;
            }
        }
        return;
    case Destination::FieldInst:
        if (!m_fields.empty()) {
            m_fields.back().append(QString::fromLatin1(bytes));
        }
        return;
    case Destination::Picture:
        appendPictureHex(bytes);
        return;
    case Destination::LevelText:
        levelTextBytes(bytes);
        return;
    default:
        return;
    }
}

void Interpreter::unicodeChar(std::int32_t value)
{
    // Set before anything else, so the fallback is skipped even when the character itself is
    // hidden or has no place to go.
    m_unicodeSkipLeft = top().unicodeSkip;
    if (value < 0) {
        value += 65536; // writers give code units above 32767 as negative numbers
    }
    // Anything still outside one UTF-16 code unit becomes the replacement character; -70000, for
    // instance, is still negative after the addition.
    if (value < 0 || value > 0xFFFF) {
        value = 0xFFFD;
    }
    const QChar ch(static_cast<char16_t>(value));
    switch (top().destination) {
    case Destination::Text:
        if (!top().chars.hidden) {
            flushBytes();
            // Writers give a pictographic font's glyph as the private-use
            // code the font maps it to; it becomes the character it stands
            // for, as the font's bytes do.
            const int codePage = currentCodePage();
            // For example, -3913 turns into 0xF0B7 above, and taking off 0xF000 leaves glyph byte
            // 0xB7.
            const bool glyphCode = value >= 0xF020 && value <= 0xF0FF;
            const QChar shown = isPictographic(codePage) && glyphCode
                                    ? QChar(pictographGlyph(codePage, static_cast<unsigned char>(value - 0xF000)))
                                    : ch;
            appendText(QStringView(&shown, 1));
        }
        return;
    case Destination::FontTable:
        // The bytes read so far go into the name first, so the character lands behind them.
        m_decoder.decode(fontNameCodePage(m_fonts.value(m_fontEntry).codePage), m_fontNameBytes, m_fontName);
        m_fontNameBytes.clear();
        m_fontName.append(ch);
        return;
    case Destination::FieldInst:
        if (!m_fields.empty()) {
            m_fields.back().append(ch);
        }
        return;
    case Destination::LevelText:
        levelTextChar(ch.unicode());
        return;
    default:
        return;
    }
}

// A font's name is in its own code page, except a symbol font's, whose
// glyph table is no code page for letters.
int Interpreter::fontNameCodePage(int fontCodePage) const
{
    return fontCodePage != 0 && !isPictographic(fontCodePage) ? fontCodePage : m_ansiCodePage;
}

void Interpreter::finishFontName()
{
    if (m_fontEntry < 0 && m_fontNameBytes.isEmpty() && m_fontName.isEmpty()) {
        return;
    }
    // Creates the entry if the number is new. The name is decoded before the code page below can
    // be replaced by a pictographic one.
    FontInfo& font = m_fonts[m_fontEntry];
    m_decoder.decode(fontNameCodePage(font.codePage), m_fontNameBytes, m_fontName);
    if (font.name.isEmpty()) {
        font.name = m_fontName.trimmed();
    }
    // A symbol or dingbat font's bytes are its glyphs, one byte each, even
    // when the font is tagged with a double-byte charset.
    if (const int pictographic = pictographicCodePage(font.name); pictographic != 0) {
        font.codePage = pictographic;
    }
    m_fontNameBytes.clear();
    m_fontName.clear();
}

// A font that is unknown, or known without a code page, falls back to the document's.
int Interpreter::codePageOf(std::int32_t font) const
{
    const auto found = m_fonts.constFind(font >= 0 ? font : m_defaultFont);
    if (found != m_fonts.constEnd() && found->codePage != 0) {
        return found->codePage;
    }
    return m_ansiCodePage;
}

int Interpreter::currentCodePage() const
{
    return codePageOf(m_stack.back().chars.font);
}

void Interpreter::appendPictureHex(QByteArrayView bytes)
{
    for (const char c : bytes) {
        int value = -1;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            value = c - 'A' + 10;
        }
        if (value < 0) {
            continue; // spaces and anything else between the digits
        }
        // The first digit of a pair waits in a member, so a pair may be split between tokens: 4,
        // then F, gives 4 * 16 + 15 = 79.
        if (m_pictureNibble < 0) {
            m_pictureNibble = value;
        } else {
            m_pictureData.append(static_cast<char>(m_pictureNibble * 16 + value));
            m_pictureNibble = -1;
        }
    }
}

void Interpreter::emitPicture()
{
    // Both are emptied before any early return, so a picture that is not shown leaves nothing
    // behind for the next one.
    const QByteArray data = std::exchange(m_pictureData, QByteArray());
    const PictureInfo info = std::exchange(m_picture, PictureInfo());
    m_pictureNibble = -1;
    if (top().destination != Destination::Text || top().chars.hidden) {
        return;
    }
    const std::optional<Picture> picture = decodePicture(info, data);
    if (!picture) {
        return;
    }
    // Text written ahead of the picture has to reach the builder first, and the cursor must stand
    // in the right cell before the image is inserted.
    flushBytes();
    flushRun();
    m_builder.setTableLevel(tableLevel(), m_cellEdges);
    m_builder.appendImage(picture->image, picture->displaySize);
}

} // namespace rtf
