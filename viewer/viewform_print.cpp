// Printing what the view pane shows, on the default printer.
#include "viewer/viewform.h"

#include "lib/print/printjob.h"
#include "lib/view/encipheredview.h"
#include "platform/paths.h"
#include "platform/widgets/filelistbox.h"
#include "resources/strings.h"
#include "viewer/printshown.h"
#include "viewer/viewpane.h"

#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>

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

void TViewForm::PrintButtonClick()
{
    printOrReport();
}

bool TViewForm::printOrReport()
{
    // No printer, or a job that would not begin, is an ordinary error here:
    // many machines have no printer, and the run goes on without one.
    try {
        printWhatIsShown();
    } catch (const printjob::EPrintError& e) {
        ShowMessage(this, QString::fromUtf8(e.what()), QMessageBox::Critical);
        return false;
    }
    return true;
}

void TViewForm::printWhatIsShown()
{
    // The job is named after the list's file. An enciphered file was shown
    // from memory: the name it was shown under is that of a temporary copy
    // that was never made, and a file there is someone else's, so a picture
    // is decoded afresh from the list's file only if that is the one shown.
    const QString listPath = FileListBox1->fileName();
    QString source = ShownFile;
    if (FileKind(listPath) == fkEncrypted) {
        source = enciphered::temporaryName(listPath, paths::tempFolder()) == ShownFile ? listPath : QString();
    }
    std::unique_ptr<QPrinter> device;
    const printjob::PrinterSource printerSource = [this, &device]() -> QPrinter& {
        device = printer();
        return *device;
    };
    printjob::printShown(*Panel2, FileKind(ShownFile), listPath, source,
                         [this](const QString& path) { return DecryptFile(path); }, printerSource);
}
