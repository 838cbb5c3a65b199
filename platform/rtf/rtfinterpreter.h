#pragma once

#include "platform/rtf/rtfcodepage.h"
#include "platform/rtf/rtfdocumentbuilder.h"
#include "platform/rtf/rtfkeywords.h"
#include "platform/rtf/rtflexer.h"
#include "platform/rtf/rtfpicture.h"
#include "platform/rtf/rtfstate.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <vector>

class QTextDocument;

namespace rtf {

struct FontInfo {
    QString name;
    int codePage = 0; // 0: the document's code page
    QFont::StyleHint hint = QFont::AnyStyle;
};

// One level of a list: its bullet when its \leveltext is one \uN character.
struct ListLevelDef {
    bool defined = false;  // has a \leveltext
    char16_t bullet = 0;   // 0: no bullet (a number, or a byte character)
    int font = -1;         // the level's \f
};

// The bullet a list level gives its paragraphs, and the font it is in.
struct ListBullet {
    char16_t character = 0; // 0: none, the list text is shown as written
    int font = -1;
};

// A list of the list table (by \listid) or an override (by \ls) with the
// levels it overrides (\lfolevel).
struct ListDef {
    int id = 0;
    int listId = 0; // an override's list
    int levelCount = 0;
    std::array<ListLevelDef, 9> levels;
};

// The target of a HYPERLINK field instruction ("#name" for a \\l bookmark),
// or an empty text for any other field.
QString hyperlinkTarget(const QString& instruction);

// Walks the tokens of one RTF document and feeds a DocumentBuilder. Groups
// live on an explicit stack, so nesting costs memory, never call depth.
class Interpreter {
public:
    Interpreter(QByteArrayView data, QTextDocument& document);

    // Returns false when the input ended before its groups were closed.
    bool run();

    // Groups nested deeper than this share the state of the deepest one.
    static constexpr int kMaxDepth = 4096;

private:
    GroupState& top() { return m_stack.back(); }
    int tableLevel() const;

    void openGroup();
    void closeGroup();
    void controlWord(const Token& token);
    void controlSymbol(char symbol);
    void textBytes(QByteArrayView bytes);
    void unicodeChar(std::int32_t value);

    void textKeyword(Kw kw, const Token& token);
    void charKeyword(Kw kw, const Token& token);
    void paraKeyword(Kw kw, const Token& token);
    void fontTableKeyword(Kw kw, const Token& token);
    void pictureKeyword(Kw kw, const Token& token);
    void listKeyword(Kw kw, const Token& token);
    void levelTextBytes(QByteArrayView bytes);
    void levelTextChar(char16_t value);
    ListLevelDef* currentListLevel();
    ListBullet listBullet(const ParaState& para) const;

    void appendPictureHex(QByteArrayView bytes);
    void emitPicture();
    void finishFontName();
    int fontNameCodePage(int fontCodePage) const;

    void appendText(QStringView text);
    void appendStyled(QStringView text, const CharState& state);
    void appendRun(QStringView text, const CharState& state);
    void releaseListText();
    void flushBytes();
    void flushRun();
    void endParagraph();
    int codePageOf(std::int32_t font) const;
    int currentCodePage() const;
    QTextCharFormat charFormat(const CharState& state) const;
    QTextBlockFormat blockFormat(const ParaState& state) const;

    Lexer m_lexer;
    DocumentBuilder m_builder;
    CodePageDecoder m_decoder;
    std::vector<GroupState> m_stack;
    int m_overflowDepth = 0; // groups opened past kMaxDepth
    int m_skipDepth = 0;     // groups opened inside a skipped group
    bool m_starPending = false;
    int m_unicodeSkipLeft = 0;
    int m_footnoteCount = 0;

    int m_ansiCodePage = 1252;
    int m_defaultFont = -1;
    QHash<int, FontInfo> m_fonts;
    int m_fontEntry = -1;
    QByteArray m_fontNameBytes;
    QString m_fontName;
    QList<QColor> m_colors;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colorSet = false;

    QByteArray m_pendingBytes;
    int m_pendingCodePage = 0;
    QString m_run;
    CharState m_runState;

    std::vector<QString> m_fields; // instructions of the open fields
    PictureInfo m_picture;
    QByteArray m_pictureData;
    int m_pictureNibble = -1;

    // The list table and the overrides; the level being read.
    std::vector<ListDef> m_lists;
    std::vector<ListDef> m_overrides;
    QHash<int, size_t> m_listIndex;     // \listid -> m_lists
    QHash<int, size_t> m_overrideIndex; // \ls -> m_overrides
    bool m_readingOverrides = false;
    int m_listLevel = -1;       // index of the level being read, -1: none
    int m_levelTextLength = -1; // the \leveltext's leading length byte
    int m_levelTextChars = 0;

    // A paragraph's \listtext is held until the paragraph's own text
    // arrives: only then are its list and level (\ls, \ilvl) known, and
    // with them the bullet its level defines.
    bool m_collectingListText = false;
    bool m_listTextPending = false;
    std::vector<std::pair<QString, CharState>> m_listRuns;

    QList<int> m_cellEdges;       // \cellx of the current row definition
    QList<int> m_nestedCellEdges; // the same inside \nesttableprops
};

} // namespace rtf
