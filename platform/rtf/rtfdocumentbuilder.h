#pragma once

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include <vector>

class QTextDocument;
class QTextTable;

namespace rtf {

// Writes what the reader finds into a QTextDocument: runs of text, paragraph
// ends, table cells and rows, pictures. A paragraph end only takes effect
// when more content follows, so the last paragraph mark of a file does not
// leave an empty paragraph behind.
class DocumentBuilder {
public:
    explicit DocumentBuilder(QTextDocument& document);

    // Nested tables deeper than this are flattened into the deepest one.
    static constexpr int kMaxTableDepth = 8;

    // Makes the cursor stand in a cell at this nesting depth (0: outside any
    // table), opening or closing tables and rows as needed.
    void setTableLevel(int level);

    void appendText(const QString& text, const QTextCharFormat& format);
    void appendImage(const QImage& image, QSizeF displaySize);
    void endParagraph(const QTextBlockFormat& format, const QTextCharFormat& charFormat);
    void pageBreak(const QTextBlockFormat& format, const QTextCharFormat& charFormat);
    void endCell(int level, const QTextBlockFormat& format, const QTextCharFormat& charFormat);
    // rightEdges: the row's \cellx positions in twips, used as column widths.
    void endRow(int level, const QList<int>& rightEdges);
    void finish(const QTextBlockFormat& format, const QTextCharFormat& charFormat);

private:
    struct TableLevel {
        QTextTable* table = nullptr;
        int row = 0;
        int column = 0;
        bool rowClosed = false;
        bool inCell = true;
        QList<int> widths;
    };

    void flushParagraphBreak();
    void applyBlockFormat(QTextBlockFormat format, const QTextCharFormat& charFormat);
    void enterCell();
    void openTable();
    void closeTable();

    QTextDocument& m_document;
    QTextCursor m_cursor;
    std::vector<TableLevel> m_tables;
    bool m_breakPending = false;
    bool m_breakBefore = false; // the current block starts a new page
    int m_imageCount = 0;
};

} // namespace rtf
