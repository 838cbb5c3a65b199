/*
 * Runs print jobs on a printer the caller owns. Text is measured for the printer, laid out by
 * LineLayout and then painted; rich text is left to its document. The picture calls form a chain:
 * printPictureFile reads the bytes, printPictureData decodes them and printPicture draws the
 * result. A picture that cannot be used gives false before a document begins, while a failing
 * printer raises EPrintError.
 */
#include "lib/print/printjob.h"

#include "lib/print/lineprinter.h"
#include "lib/print/printlayout.h"
#include "platform/picture/picturedecoder.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <memory>

namespace printjob {

namespace {

// Begins the document; a printer that cannot begin is the platform's error.
void begin(QPainter& painter, QPrinter& printer)
{
    if (!painter.begin(&printer)) {
        // A job written to a file is named by that file in the message, any other by its printer.
        const QString where = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        throw EPrintError("Printing failed: the printer \"" + where.toStdString() + "\" cannot begin a document");
    }
}

void end(QPainter& painter)
{
    // Ended explicitly, because the painter's destructor would also finish the document but could
    // not report a failure.
    if (!painter.end()) {
        throw EPrintError("Printing failed: the document could not be finished");
    }
}

} // namespace

void printText(QPrinter& printer, const QStringList& lines, const QString& listPath, const QDate& today)
{
    printer.setDocName(printlayout::jobTitle(listPath));
    QPainter painter;
    begin(painter, printer);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(10);
    painter.setFont(font);
    // Measuring against the printer gives widths in its own pixels, the unit of printer.width();
    // screen metrics would break lines in the wrong places.
    const QFontMetrics metrics(painter.font(), &printer);
    LineLayout::Metrics m;
    m.pageWidth = printer.width();
    m.pageHeight = printer.height();
    m.lineHeight = metrics.height();
    m.tabWidth = 8 * metrics.averageCharWidth();
    // Holds metrics by reference, so the layout must not outlive it.
    m.advance = [&metrics](QStringView ch) { return metrics.horizontalAdvance(ch.toString()); };
    LineLayout layout(m);
    for (const QString& line : lines) {
        layout.writeLine(line);
    }
    // An empty text makes no run but still moves down one line.
    layout.writeLine(QString());
    layout.writeLine(QStringLiteral("File: ") + listPath);
    layout.writeLine(printlayout::printedOn(today));
    paintRuns(painter, printer, layout.runs(), metrics.ascent());
    end(painter);
}

void printRichText(QPrinter& printer, const QTextDocument& document, const QString& listPath)
{
    printer.setDocName(printlayout::jobTitle(listPath));
    // The document lays itself out over the pages; it reports no failure, so
    // a printer that cannot begin is found out first.
    if (!printer.isValid()) {
        throw EPrintError("Printing failed: the printer is not valid");
    }
    document.print(&printer);
    // print returns nothing, so the printer's state is what tells of a failure.
    if (printer.printerState() == QPrinter::Error) {
        throw EPrintError("Printing failed: the document could not be printed");
    }
}

bool printPicture(QPrinter& printer, QSize natural, const DrawPicture& draw, const QString& listPath)
{
    // Worked out before begin, so that a picture without area starts no document.
    const auto rect = printlayout::pictureRect(natural, QSize(printer.width(), printer.height()));
    if (!rect) {
        return false;
    }
    printer.setDocName(printlayout::jobTitle(listPath));
    QPainter painter;
    begin(painter, printer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter, *rect);
    end(painter);
    return true;
}

bool printPictureData(QPrinter& printer, const QByteArray& data, PictureFormat format, const QString& listPath)
{
    auto decoder = std::make_unique<PictureDecoder>();
    if (!decoder->open(data, format).ok()) {
        return false;
    }
    const QSize natural = decoder->naturalSize();
    // Needed here as well as in printPicture: a picture without area is turned away before
    // decoding, and a metafile is decoded at this size. Both calls use the same natural size and
    // printer, so the rectangles agree.
    const auto rect = printlayout::pictureRect(natural, QSize(printer.width(), printer.height()));
    if (!rect) {
        return false;
    }
    // Decoded before the document begins: a picture damaged past its header
    // prints nothing and says so, rather than a blank page. Metafiles are
    // played at the size they print; rasters keep all their pixels and are
    // scaled by the printer.
    const bool vector = format == PictureFormat::EnhancedMetafile || format == PictureFormat::Metafile;
    const DecodedPicture picture = decoder->decode(vector ? rect->size() : QSize());
    decoder->close();
    if (!picture.ok()) {
        return false;
    }
    // Capturing picture by reference holds because printPicture calls draw before it returns.
    return printPicture(
        printer, natural, [&picture](QPainter& painter, const QRect& r) { painter.drawImage(r, picture.image); },
        listPath);
}

bool printPictureFile(QPrinter& printer, const QString& path, const QString& listPath)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray data = file.readAll();
    // The format is chosen from the path, not from the bytes read.
    return printPictureData(printer, data, pictureFormatForPath(path), listPath);
}

} // namespace printjob
