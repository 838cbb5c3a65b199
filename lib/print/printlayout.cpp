/*
 * Works out a picture's place on a page and the texts of a print job, without touching a printer.
 */
#include "lib/print/printlayout.h"

namespace printlayout {

std::optional<QRect> pictureRect(QSize picture, QSize page)
{
    // 64 bits keep products such as pw * h from overflowing.
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    const qint64 pw = page.width();
    const qint64 ph = page.height();
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) {
        return std::nullopt;
    }
    qint64 right = 0;
    qint64 bottom = 0;
    // The longer side fills its page side first: 400 x 300 on 1000 x 600 gives right 1000, bottom
    // 750.
    if (h < w) {
        right = pw;
        bottom = pw * h / w;
    } else {
        bottom = ph;
        right = ph * w / h;
    }
    if (right > pw) {
        bottom = bottom * pw / right;
        right = pw;
    }
    // Continuing that example, 750 passes 600, so right becomes 1000 * 600 / 750 = 800 and the
    // proportions hold.
    if (bottom > ph) {
        right = right * ph / bottom;
        bottom = ph;
    }
    // Left and top 10, right and bottom as computed; a picture too thin to
    // reach past the corner gets no area.
    const QRect rect(QPoint(10, 10), QPoint(int(right) - 1, int(bottom) - 1));
    if (rect.isEmpty()) {
        return std::nullopt;
    }
    return rect;
}

QString printedOn(const QDate& date, const QLocale& locale)
{
    return QStringLiteral("Printed on %1 %2 %3, %4")
        .arg(locale.dayName(date.dayOfWeek(), QLocale::LongFormat), locale.monthName(date.month(), QLocale::LongFormat))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString jobTitle(const QString& listPath)
{
    return QStringLiteral("VLM - ") + listPath;
}

} // namespace printlayout
