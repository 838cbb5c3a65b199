#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

// The line printer: text written line by line onto pages, in the manner of a
// text stream bound to the printer. Each line starts at the left edge of the
// printable area, top to bottom, one line height apart. A line wider than the
// page breaks after the last character that fits; a line that would not fit
// above the bottom starts a new page; a tab moves to the next multiple of the
// tab width; a form feed starts a new page; a carriage return does nothing;
// a line feed ends the line.
//
// LineLayout decides where everything goes, in device pixels, measuring with
// a function it is given, so that it can be checked without a printer.
class LineLayout {
public:
    struct Metrics {
        int pageWidth = 0;    // printable area, device pixels
        int pageHeight = 0;
        int lineHeight = 1;
        int tabWidth = 1;     // eight average character widths
        // The advance of one character (a surrogate pair counts as one).
        std::function<int(QStringView)> advance;
    };
    // One piece of text drawn at (x, y) on a page; y is the top of the line.
    struct Run {
        int page = 0;
        int x = 0;
        int y = 0;
        QString text;
        bool operator==(const Run&) const = default;
    };

    explicit LineLayout(Metrics metrics);

    // Text with any of TAB, CR, LF and FF in it.
    void write(QStringView text);
    // The text, then the end of the line.
    void writeLine(QStringView text);

    const std::vector<Run>& runs() const { return m_runs; }
    // Pages begun so far; the first is begun with the document.
    int pageCount() const { return m_page + 1; }

private:
    void endLine();
    void newPage();
    void flushRun();
    void put(QStringView ch, int width);

    Metrics m_m;
    std::vector<Run> m_runs;
    int m_page = 0;
    int m_x = 0;
    int m_y = 0;
    QString m_run;
    int m_runX = 0;
};

// Paints a laid-out text on a paged device, in the given painter's font,
// starting a new device page for each page of the layout.
void paintRuns(QPainter& painter, QPagedPaintDevice& device, const std::vector<LineLayout::Run>& runs, int ascent);
