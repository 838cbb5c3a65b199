#pragma once

#include <QList>
#include <QString>
#include <QTextOption>

#include <cstdint>

namespace rtf {

// Where the text of a group goes.
enum class Destination : std::uint8_t {
    Text,       // the document
    Skip,       // nowhere: headers, footnotes, style sheet, unknown \* groups
    FontTable,
    ColorTable,
    FieldInst,  // a field's instruction, kept to find hyperlink targets
    Picture,    // hexadecimal or \bin picture data
    TableProps, // a nested table's row definition: only \trowd, \cellx and the row or cell end count
    Upr,        // the ANSI half of \upr: skipped, its \*\ud half is read
    Lists,      // the list table and the list override table
    LevelText,  // a list level's \leveltext
};

enum class VerticalPosition : std::uint8_t { Normal, Super, Sub };
enum class Alignment : std::uint8_t { Left, Centre, Right, Justify };

struct CharState {
    std::int32_t font = -1; // -1: the document's default font
    std::int32_t halfPoints = 24;
    std::int32_t foreground = -1; // colour table index; -1 or 0: automatic
    std::int32_t background = -1;
    std::int32_t highlight = -1;
    VerticalPosition vertical = VerticalPosition::Normal;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    // Characters of a pictographic font that stand for Unicode characters
    // (Symbol's bullet as U+2022): drawn by a face with a Unicode map, as a
    // symbol-encoded face has no glyph for them and Qt takes no other face
    // in its place. Set on runs only, never on a group's state.
    bool standIn = false;
    QString href; // set inside a hyperlink field's result

    bool operator==(const CharState&) const = default;
};

struct ParaState {
    Alignment alignment = Alignment::Left;
    std::int32_t leftIndent = 0; // twips
    std::int32_t rightIndent = 0;
    std::int32_t firstIndent = 0;
    std::int32_t spaceBefore = 0;
    std::int32_t spaceAfter = 0;
    std::int32_t lineSpacing = 0; // \sl: 0 single, > 0 at least, < 0 exactly
    bool lineMultiple = false;    // \slmult1: \sl is in 240ths of a line
    bool pageBreakBefore = false;
    bool inTable = false;
    std::int32_t tableDepth = 0; // \itap
    std::int32_t listOverride = 0; // \ls: 0 in no list
    std::int32_t listLevel = 0;    // \ilvl
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
    QList<QTextOption::Tab> tabs; // implicitly shared: cheap to copy per group
};

struct GroupState {
    CharState chars;
    ParaState para;
    Destination destination = Destination::Text;
    Destination beforeUpr = Destination::Text;
    std::int32_t unicodeSkip = 1; // \uc
    bool ownsField = false;   // the group that holds \field
    bool ownsPicture = false; // the group that holds \pict
    bool ownsListText = false; // the group that holds \listtext
};

} // namespace rtf
