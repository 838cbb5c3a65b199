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

#include <vector>

class QTextDocument;

namespace rtf {

struct FontInfo {
    QString name;
    int codePage = 0; // 0: the document's code page
    QFont::StyleHint hint = QFont::AnyStyle;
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

    void appendPictureHex(QByteArrayView bytes);
    void emitPicture();
    void finishFontName();

    void appendText(QStringView text);
    void flushBytes();
    void flushRun();
    void endParagraph();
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

    QList<int> m_cellEdges;       // \cellx of the current row definition
    QList<int> m_nestedCellEdges; // the same inside \nesttableprops
};

} // namespace rtf
