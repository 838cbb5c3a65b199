/*
 * Turns text into positioned runs and paints them. write sorts the characters, put gathers them
 * into a pending run, and flushRun stores that run before the position jumps at a tab, a line end
 * or a new page. Text still pending is absent from runs(), so the last line must be ended before
 * the runs are painted.
 */
#include "lib/print/lineprinter.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <utility>

LineLayout::LineLayout(Metrics metrics) : m_m(std::move(metrics))
{
    // The tab width is a divisor in write, and a line height of zero would never move down the
    // page.
    m_m.lineHeight = std::max(m_m.lineHeight, 1);
    m_m.tabWidth = std::max(m_m.tabWidth, 1);
}

void LineLayout::flushRun()
{
    if (!m_run.isEmpty()) {
        m_runs.push_back({m_page, m_runX, m_y, m_run});
        m_run.clear();
    }
}

void LineLayout::newPage()
{
    // Flushed before the page and position change, since the run is stored with m_page and m_y as
    // they stand.
    flushRun();
    ++m_page;
    m_x = 0;
    m_y = 0;
    m_runX = 0;
}

void LineLayout::endLine()
{
    flushRun();
    m_x = 0;
    m_runX = 0;
    // With a line height of 20 and a page height of 50, lines start at 0 and 20; 40 + 20 passes
    // 50, so the third opens a page.
    m_y += m_m.lineHeight;
    // The next line must fit above the bottom of the printable area.
    if (m_y + m_m.lineHeight > m_m.pageHeight) {
        newPage();
    }
}

void LineLayout::put(QStringView ch, int width)
{
    // A character that does not fit goes to the next line; the first one of
    // a line always stays, or a page narrower than it would never fill.
    if (m_x > 0 && m_x + width > m_m.pageWidth) {
        endLine();
    }
    if (m_run.isEmpty()) {
        m_runX = m_x;
    }
    m_run += ch;
    m_x += width;
}

void LineLayout::write(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'\r':
            break;
        case u'\n':
            endLine();
            break;
        case u'\f':
            newPage();
            break;
        case u'\t': {
            flushRun();
            // With a tab width of 80, x 79 and x 0 both go to 80, while x 80 goes to 160.
            const int next = (m_x / m_m.tabWidth + 1) * m_m.tabWidth;
            if (next > m_m.pageWidth) {
                endLine();
            } else {
                m_x = next;
            }
            break;
        }
        default: {
            qsizetype n = 1;
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                n = 2;
            }
            const QStringView ch = text.mid(i, n);
            put(ch, m_m.advance ? m_m.advance(ch) : 0);
            i += n - 1;
            break;
        }
        }
    }
}

void LineLayout::writeLine(QStringView text)
{
    write(text);
    endLine();
}

void paintRuns(QPainter& painter, QPagedPaintDevice& device, const std::vector<LineLayout::Run>& runs, int ascent)
{
    int page = 0;
    for (const LineLayout::Run& run : runs) {
        // Relies on runs being in page order. The loop may turn several pages at once, so a page
        // left blank by form feeds still comes out when a later page has text.
        while (page < run.page) {
            device.newPage();
            ++page;
        }
        // drawText takes the baseline, whereas run.y is the top of the line.
        painter.drawText(run.x, run.y + ascent, run.text);
    }
}
