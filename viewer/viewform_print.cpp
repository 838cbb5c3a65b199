// Printing what the view pane shows, on the default printer, and the about
// box with the web link.
#include "viewer/viewform.h"

#include "controls/timage.h"
#include "dialogs/aboutbox.h"
#include "platform/einouterror.h"
#include "platform/paths.h"
#include "platform/picture/pictureformat.h"
#include "platform/widgets/filelistbox.h"
#include "resources/strings.h"
#include "viewer/encipheredview.h"
#include "viewer/print/printjob.h"
#include "viewer/viewpane.h"

#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextEdit>

#include <memory>

std::unique_ptr<QPrinter> TViewForm::printer()
{
    if (PrinterFactory) {
        return PrinterFactory();
    }
    // No dialog: the platform's default printer, and an error without one.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        throw printjob::EPrintError(LoadStr(Msg::NoDefaultPrinter).toStdString());
    }
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

bool TViewForm::printFullPicture(QPrinter& device, const QString& listPath)
{
    // An enciphered file was shown from memory: the name it was shown under
    // is that of a temporary copy that was never made, and a file there is
    // someone else's. Its plaintext is deciphered into memory once more.
    if (FileKind(listPath) == fkEncrypted) {
        if (enciphered::temporaryName(listPath, paths::tempFolder()) != ShownFile) {
            return false;   // the list's file is not the one shown
        }
        try {
            enciphered::Deciphered plain = DecryptFile(listPath);
            const bool printed =
                !plain.noKey && printjob::printPictureData(device, plain.bytes(), pictureFormatForPath(plain.name), listPath);
            plain.file.bytes.release();
            return printed;
        } catch (const EInOutError&) {
            return false;   // gone or unreadable since: what the view holds is printed
        }
    }
    return QFileInfo(ShownFile).isFile() && printjob::printPictureFile(device, ShownFile, listPath);
}

void TViewForm::PrintButtonClick()
{
    // The kind of what was shown last; the job is named after the list's file.
    const QString listPath = FileListBox1->fileName();
    switch (FileKind(ShownFile)) {
    case fkText: {
        // The memo's lines; an emptied memo has none.
        QString text = Memo1->toPlainText();
        QStringList lines;
        if (!text.isEmpty()) {
            lines = text.split(u'\n');
            if (lines.last().isEmpty()) {
                lines.removeLast();
            }
        }
        const auto device = printer();
        printjob::printText(*device, lines, listPath, QDate::currentDate());
        break;
    }
    case fkRichText: {
        // Rich text prints through the document the view holds.
        const auto device = printer();
        printjob::printRichText(*device, *RichEdit1->document(), listPath);
        break;
    }
    case fkImage: {
        Panel2->finishPicture();
        // No picture, nothing printed.
        const QSize natural = Image1->pictureSize();
        if (natural.isEmpty() || Image1->pixels().isNull()) {
            return;
        }
        const auto device = printer();
        // A picture fitted to the pane was decoded small: all of its pixels
        // go to the page, decoded afresh.
        if (Image1->pixels().size() != natural && printFullPicture(*device, listPath)) {
            return;
        }
        const QImage pixels = Image1->pixels();
        printjob::printPicture(
            *device, natural, [&pixels](QPainter& painter, const QRect& rect) { painter.drawImage(rect, pixels); },
            listPath);
        break;
    }
    case fkNone:
    case fkEncrypted:
        // Nothing printable is shown.
        break;
    }
}

void TViewForm::HelpAbout()
{
    TAboutBox box(m_messages, this);
    box.Version->setText(m_progVersionText);
    ExecDialog(box);
}

void TViewForm::WebButtonClick()
{
    if (!OpenHomePage()) {
        ShowMessage(this, LoadStr(Msg::NoWebBrowser), QMessageBox::Warning);
    }
}
