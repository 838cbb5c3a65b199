/*
 * Prints what the pane shows, choosing the route by the kind of file. Text and rich text come from
 * the pane's own views. A picture held at reduced size is first decoded again from its source, and
 * if that fails, the pixels in the pane are printed instead.
 */
#include "viewer/printshown.h"

#include "base/einouterror.h"
#include "controls/timage.h"
#include "lib/print/printjob.h"
#include "platform/picture/pictureformat.h"
#include "viewer/viewpane.h"

#include <QDate>
#include <QFileInfo>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextEdit>

namespace printjob {

namespace {

// The picture at source decoded afresh at full quality; false when it
// cannot be, and the pane's pixels are printed instead.
bool printFullPicture(QPrinter& printer, const QString& source, const viewing::Decipher& decipher,
                      const QString& listPath)
{
    if (source.isEmpty()) {
        return false;
    }
    // A plain source that no longer exists gives false here, which sends the caller back to the
    // held pixels.
    if (fileKindOf(source) != fkEncrypted) {
        return QFileInfo(source).isFile() && printPictureFile(printer, source, listPath);
    }
    if (!decipher) {
        return false;
    }
    try {
        enciphered::Deciphered plain = decipher(source);
        const bool printed =
            !plain.noKey && !plain.refused() && printPictureData(printer, plain.bytes(), pictureFormatForPath(plain.name), listPath);
        // The plaintext is released only after printing, which reads from it.
        plain.file.bytes.release();
        return printed;
    } catch (const EInOutError&) {
        return false;   // gone or unreadable since: what the view holds is printed
    }
}

} // namespace

QStringList memoLines(const QString& text)
{
    QStringList lines;
    if (!text.isEmpty()) {
        lines = text.split(u'\n');
        // "a\nb\n" splits into "a", "b" and an empty string, and only that last one is dropped;
        // "a\n\n" keeps one empty line.
        if (lines.last().isEmpty()) {
            lines.removeLast();
        }
    }
    return lines;
}

bool printShown(TViewPane& pane, TFileKind kind, const QString& listPath, const QString& source,
                const viewing::Decipher& decipher, const PrinterSource& printer)
{
    switch (kind) {
    case fkText:
        printText(printer(), memoLines(pane.Memo1()->toPlainText()), listPath, QDate::currentDate());
        return true;
    case fkRichText:
        printRichText(printer(), *pane.RichEdit1()->document(), listPath);
        return true;
    case fkImage: {
        // A picture may still be waiting for its pixels, so the decoding is completed before they
        // are examined.
        pane.finishPicture();
        const TImage& image = *pane.Image1;
        const QSize natural = image.pictureSize();
        if (natural.isEmpty() || image.pixels().isNull()) {
            return false;
        }
        QPrinter& device = printer();
        // With 1000x750 pixels held of a 4000x3000 picture the source is tried first; at equal
        // sizes a fresh decode would gain nothing.
        if (image.pixels().size() != natural && printFullPicture(device, source, decipher, listPath)) {
            return true;
        }
        const QImage pixels = image.pixels();
        // The natural size is passed even when fewer pixels are held, so the drawing callback
        // scales them to the rectangle it is given.
        return printPicture(
            device, natural, [&pixels](QPainter& painter, const QRect& rect) { painter.drawImage(rect, pixels); },
            listPath);
    }
    case fkNone:
    case fkEncrypted:
        break;
    }
    return false;
}

} // namespace printjob
