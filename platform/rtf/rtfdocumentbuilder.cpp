#include "platform/rtf/rtfdocumentbuilder.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include <algorithm>

namespace rtf {

namespace {

constexpr double kPixelsPerTwip = 96.0 / 1440.0;

} // namespace

DocumentBuilder::DocumentBuilder(QTextDocument& document)
    : m_document(document), m_cursor(&document), m_editCursor(&document),
      m_undoWasEnabled(document.isUndoRedoEnabled())
{
    m_cursor.movePosition(QTextCursor::End);
    // One edit block for the whole read: outside one, every table makes Qt
    // rescan the document's frames, which grows with the square of the size.
    // Loading is not an edit the user could undo.
    m_document.setUndoRedoEnabled(false);
    m_editCursor.beginEditBlock();
}

DocumentBuilder::~DocumentBuilder()
{
    m_editCursor.endEditBlock();
    m_document.setUndoRedoEnabled(m_undoWasEnabled);
}

void DocumentBuilder::flushParagraphBreak()
{
    if (m_breakPending) {
        m_breakPending = false;
        m_cursor.insertBlock();
    }
}

void DocumentBuilder::applyBlockFormat(QTextBlockFormat format, const QTextCharFormat& charFormat)
{
    if (m_breakBefore) {
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_breakBefore = false;
    }
    m_cursor.setBlockFormat(format);
    m_cursor.setBlockCharFormat(charFormat);
}

void DocumentBuilder::setTableLevel(int level, const QList<int>& rowEdges)
{
    level = std::clamp(level, 0, kMaxTableDepth);
    while (static_cast<int>(m_tables.size()) > level) {
        closeTable();
    }
    // Each level stands in its current cell before a table opens inside it.
    if (!m_tables.empty()) {
        enterCell();
    }
    while (static_cast<int>(m_tables.size()) < level) {
        openTable(m_tables.empty() ? rowEdges : QList<int>());
    }
}

namespace {

QList<QTextLength> columnWidths(const QList<int>& rightEdges)
{
    QList<QTextLength> widths;
    int left = 0;
    for (const int edge : rightEdges) {
        const int width = std::max(edge - left, 0);
        widths.append(QTextLength(QTextLength::FixedLength, width * kPixelsPerTwip));
        left = std::max(left, edge);
    }
    return widths;
}

} // namespace

void DocumentBuilder::openTable(const QList<int>& rowEdges)
{
    // The table takes the place of a pending paragraph end: the text before
    // it stays in its own block.
    m_breakPending = false;
    QTextTableFormat format;
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    const int columns = std::clamp(static_cast<int>(rowEdges.size()), 1, kMaxColumns);
    if (rowEdges.size() == columns) {
        format.setColumnWidthConstraints(columnWidths(rowEdges));
    }
    QTextTable* table = m_cursor.insertTable(1, columns, format);
    TableLevel level;
    level.table = table;
    level.columns = columns;
    if (rowEdges.size() == columns) {
        level.widths = rowEdges;
    }
    m_tables.push_back(level);
    m_cursor = table->cellAt(0, 0).firstCursorPosition();
}

void DocumentBuilder::closeTable()
{
    const TableLevel level = m_tables.back();
    m_tables.pop_back();
    m_breakPending = false;
    const int used = level.row + 1;
    if (level.rows > used) {
        level.table->removeRows(used, level.rows - used);
    }
    // The block right after the table's end holds what follows it.
    m_cursor.setPosition(level.table->lastPosition() + 1);
}

void DocumentBuilder::enterCell()
{
    TableLevel& level = m_tables.back();
    if (level.rowClosed) {
        ++level.row;
        level.column = 0;
        level.rowClosed = false;
        level.inCell = false;
    }
    if (level.inCell) {
        return;
    }
    m_breakPending = false;
    level.inCell = true;
    if (level.column >= level.columns) {
        if (level.columns >= kMaxColumns) {
            level.column = level.columns - 1; // further cells share the last one
        } else {
            // A row with more cells than the table has columns: rare, so the
            // table may recount itself here.
            level.table->appendColumns(level.column - level.columns + 1);
            level.columns = level.column + 1;
            m_cursor = level.table->cellAt(level.row, level.column).firstCursorPosition();
            level.cursorRow = level.row;
            level.cursorColumn = level.column;
            return;
        }
    }
    if (level.row >= level.rows) {
        const int extra = std::max(1, std::min(level.rows, 4096));
        level.table->appendRows(extra);
        // The new rows end the table, one empty block per cell; the cursor
        // at the old end was pushed past them.
        m_cursor.setPosition(level.table->lastPosition() - extra * level.columns + 1);
        level.cursorRow = level.rows;
        level.cursorColumn = 0;
        level.rows += extra;
    }
    // The cursor ends the last block of its cell; every cell between it and
    // the target is still empty, one block each.
    const qint64 steps = qint64(level.row - level.cursorRow) * level.columns
        + (level.column - level.cursorColumn);
    for (qint64 i = 0; i < steps; ++i) {
        m_cursor.movePosition(QTextCursor::NextBlock);
    }
    level.cursorRow = level.row;
    level.cursorColumn = level.column;
}

void DocumentBuilder::appendText(const QString& text, const QTextCharFormat& format)
{
    flushParagraphBreak();
    m_cursor.insertText(text, format);
}

void DocumentBuilder::appendImage(const QImage& image, QSizeF displaySize)
{
    flushParagraphBreak();
    const QString name = QStringLiteral("rtf-image:%1").arg(++m_imageCount);
    m_document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(displaySize.width());
    format.setHeight(displaySize.height());
    m_cursor.insertImage(format);
}

void DocumentBuilder::endParagraph(const QTextBlockFormat& format, const QTextCharFormat& charFormat)
{
    flushParagraphBreak();
    applyBlockFormat(format, charFormat);
    m_breakPending = true;
}

void DocumentBuilder::pageBreak(const QTextBlockFormat& format, const QTextCharFormat& charFormat)
{
    // A break in a paragraph with text splits it; in an empty one it only
    // makes that paragraph start the new page.
    if (!m_breakPending && !m_cursor.block().text().isEmpty()) {
        endParagraph(format, charFormat);
    }
    m_breakBefore = true;
}

void DocumentBuilder::endCell(int level, const QList<int>& rowEdges, const QTextBlockFormat& format,
                              const QTextCharFormat& charFormat)
{
    setTableLevel(std::max(level, 1), rowEdges);
    flushParagraphBreak();
    applyBlockFormat(format, charFormat);
    TableLevel& current = m_tables.back();
    ++current.column;
    current.inCell = false;
}

void DocumentBuilder::endRow(int level, const QList<int>& rightEdges)
{
    level = std::clamp(level, 1, kMaxTableDepth);
    if (static_cast<int>(m_tables.size()) < level) {
        return; // a row mark with no cell before it
    }
    while (static_cast<int>(m_tables.size()) > level) {
        closeTable();
    }
    TableLevel& current = m_tables.back();
    if (current.rowClosed) {
        return;
    }
    current.rowClosed = true;
    current.inCell = false;
    m_breakPending = false;

    // Column widths follow the row definition when its cells match the table;
    // setting the same widths again would only cost a relayout.
    if (rightEdges.size() == current.columns && rightEdges != current.widths) {
        current.widths = rightEdges;
        QTextTableFormat format = current.table->format();
        format.setColumnWidthConstraints(columnWidths(rightEdges));
        current.table->setFormat(format);
    }
}

void DocumentBuilder::finish(const QTextBlockFormat& format, const QTextCharFormat& charFormat)
{
    while (!m_tables.empty()) {
        closeTable(); // a file cut inside a table
    }
    if (!m_breakPending) {
        applyBlockFormat(format, charFormat);
    }
    m_breakPending = false;
}

} // namespace rtf
