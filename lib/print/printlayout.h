#pragma once

#include <QDate>
#include <QLocale>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// The arithmetic of printing, free of printers.
namespace printlayout {

// The rectangle a picture is stretched into on one page: it starts 10 device
// pixels in from the top-left corner; a wide picture takes the page's width as
// its right edge, any other the page's height as its bottom edge, the other
// edge following the picture's proportions (integer arithmetic, truncating).
// An edge that comes out beyond the page (a square picture on a portrait page)
// would lose part of the picture, so both edges then shrink together until the
// rectangle fits the page. Empty when the picture or the page has no area.
std::optional<QRect> pictureRect(QSize picture, QSize page);

// "Printed on " and the date as "dddd mmmmm dd, yyyy": the long weekday name,
// the long month name, the two-digit day and the four-digit year.
QString printedOn(const QDate& date, const QLocale& locale = QLocale());

// The print job's name, "VLM - " and the list's file path.
QString jobTitle(const QString& listPath);

} // namespace printlayout
