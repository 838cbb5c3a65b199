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
    ~DocumentBuilder();
    DocumentBuilder(const DocumentBuilder&) = delete;
    DocumentBuilder& operator=(const DocumentBuilder&) = delete;

    // Nested tables deeper than this are flattened into the deepest one.
    static constexpr int kMaxTableDepth = 8;
    // Cells past this many in a row share the last column (Word allows 63).
    static constexpr int kMaxColumns = 64;

    // Makes the cursor stand in a cell at this nesting depth (0: outside any
    // table), opening or closing tables and rows as needed. rowEdges, the
    // \cellx positions known for an outermost row, size a new table from the
    // start: growing a table later makes Qt rescan the whole document.
    void setTableLevel(int level, const QList<int>& rowEdges = {});

    void appendText(const QString& text, const QTextCharFormat& format);
    void appendImage(const QImage& image, QSizeF displaySize);
    void endParagraph(const QTextBlockFormat& format, const QTextCharFormat& charFormat);
    void pageBreak(const QTextBlockFormat& format, const QTextCharFormat& charFormat);
    void endCell(int level, const QList<int>& rowEdges, const QTextBlockFormat& format,
                 const QTextCharFormat& charFormat);
    // rightEdges: the row's \cellx positions in twips, used as column widths.
    void endRow(int level, const QList<int>& rightEdges);
    void finish(const QTextBlockFormat& format, const QTextCharFormat& charFormat);

private:
    // Rows are added in growing batches and the spare ones removed when the
    // table closes: Qt recounts a table's cells after every change to its
    // shape, so one row at a time would cost the square of the row count.
    // The cursor walks from cell to cell in document order for the same
    // reason, instead of asking the table for each cell.
    struct TableLevel {
        QTextTable* table = nullptr;
        int columns = 1;
        int rows = 1;    // rows in the table, spare ones included
        int row = 0;     // the row being filled
        int column = 0;  // the cell content goes to
        int cursorRow = 0;
        int cursorColumn = 0;
        bool rowClosed = false;
        bool inCell = true;
        QList<int> widths;
    };

    void flushParagraphBreak();
    void applyBlockFormat(QTextBlockFormat format, const QTextCharFormat& charFormat);
    void enterCell();
    void openTable(const QList<int>& rowEdges);
    void closeTable();

    QTextDocument& m_document;
    QTextCursor m_cursor;
    QTextCursor m_editCursor;
    bool m_undoWasEnabled = true;
    std::vector<TableLevel> m_tables;
    bool m_breakPending = false;
    bool m_breakBefore = false; // the current block starts a new page
    int m_imageCount = 0;
};

} // namespace rtf
