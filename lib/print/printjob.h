#pragma once

#include "platform/picture/pictureformat.h"

#include <QByteArray>
#include <QDate>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QPainter;
class QPrinter;
class QRect;
class QTextDocument;


// Printing what the view pane shows, on a printer given by the caller: the
// window passes the default printer, tests and `vlm print` a PDF file. Each
// call is one print job named "VLM - " and the list's file path.
namespace printjob {

// The printing platform failed: no printer, or a job that could not begin.
class EPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Plain text through the line printer, in Courier New 10 points: every line,
// an empty line, "File: " and the list's file path, and the date printed.
void printText(QPrinter& printer, const QStringList& lines, const QString& listPath, const QDate& today);

// Rich text through the document's own page layout.
void printRichText(QPrinter& printer, const QTextDocument& document, const QString& listPath);

// A picture of the given natural size, on one page, stretched into the
// rectangle of printlayout::pictureRect. draw paints it into a rectangle.
// Returns false, printing nothing, when the picture has no area.
using DrawPicture = std::function<void(QPainter&, const QRect&)>;
bool printPicture(QPrinter& printer, QSize natural, const DrawPicture& draw, const QString& listPath);

// A picture file or picture data decoded afresh at full quality: rasters at
// their natural size, metafiles played at the rectangle's size. Returns false
// when the picture cannot be decoded or has no area.
bool printPictureData(QPrinter& printer, const QByteArray& data, PictureFormat format, const QString& listPath);
bool printPictureFile(QPrinter& printer, const QString& path, const QString& listPath);

} // namespace printjob
