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
    : m_document(document), m_cursor(&document)
{
    m_cursor.movePosition(QTextCursor::End);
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

void DocumentBuilder::setTableLevel(int level)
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
        openTable();
    }
}

void DocumentBuilder::openTable()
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
    QTextTable* table = m_cursor.insertTable(1, 1, format);
    TableLevel level;
    level.table = table;
    m_tables.push_back(level);
    m_cursor = table->cellAt(0, 0).firstCursorPosition();
}

void DocumentBuilder::closeTable()
{
    const TableLevel level = m_tables.back();
    m_tables.pop_back();
    m_breakPending = false;
    // The block right after the table's end holds what follows it.
    m_cursor.setPosition(level.table->lastPosition() + 1);
}

void DocumentBuilder::enterCell()
{
    TableLevel& level = m_tables.back();
    if (level.rowClosed) {
        level.table->appendRows(1);
        ++level.row;
        level.column = 0;
        level.rowClosed = false;
        level.inCell = false;
    }
    if (level.inCell) {
        return;
    }
    if (level.column >= level.table->columns()) {
        level.table->appendColumns(level.column - level.table->columns() + 1);
    }
    m_breakPending = false;
    m_cursor = level.table->cellAt(level.row, level.column).firstCursorPosition();
    level.inCell = true;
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

void DocumentBuilder::endCell(int level, const QTextBlockFormat& format,
                              const QTextCharFormat& charFormat)
{
    setTableLevel(std::max(level, 1));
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
    if (rightEdges.size() == current.table->columns() && rightEdges != current.widths) {
        current.widths = rightEdges;
        QList<QTextLength> widths;
        int left = 0;
        for (const int edge : rightEdges) {
            const int width = std::max(edge - left, 0);
            widths.append(QTextLength(QTextLength::FixedLength, width * kPixelsPerTwip));
            left = std::max(left, edge);
        }
        QTextTableFormat format = current.table->format();
        format.setColumnWidthConstraints(widths);
        current.table->setFormat(format);
    }
}

void DocumentBuilder::finish(const QTextBlockFormat& format, const QTextCharFormat& charFormat)
{
    if (!m_breakPending) {
        applyBlockFormat(format, charFormat);
    }
    m_breakPending = false;
}

} // namespace rtf
