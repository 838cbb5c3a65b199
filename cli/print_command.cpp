// vlm print: a file printed into a PDF on an A4 page at 600 dots per inch,
// through the program's own printing code.
#include "cli/commands.h"

#include "platform/picture/pictureformat.h"
#include "platform/rtf/rtfreader.h"
#include "viewer/filekind.h"
#include "viewer/print/printjob.h"
#include "viewer/viewpane.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextDocument>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: vlm print [--pass-file FILE] FILE OUT.pdf\n"
    "Prints FILE as Velmora's print command does, into OUT.pdf (A4, 600 dots\n"
    "per inch): text in Courier New 10 points with the file's path and the\n"
    "date below it, rich text through its page layout, a picture on one page.\n\n"
    "  --pass-file F   the pass phrase for an enciphered file, on F's first line\n"
    "  --help          show this help and end\n";

int usageError(const std::string& message)
{
    std::fprintf(stderr, "vlm print: %s\nTry \"vlm print --help\".\n", message.c_str());
    return 2;
}

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QStringLiteral("QStandardPaths"))) {
        return;
    }
    std::fprintf(stderr, "vlm print: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int runPrintHere(int argc, char** argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--pass-file") == 0) {
            if (i + 1 >= argc) {
                return usageError("--pass-file needs a value");
            }
            ++i;   // only enciphered files use it
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError(std::string("unknown option ") + arg);
        } else {
            files.append(QString::fromLocal8Bit(arg));
        }
    }
    if (files.size() != 2) {
        return usageError("give one file to print and one PDF to write");
    }
    const QString path = QFileInfo(files[0]).absoluteFilePath();
    const QString out = files[1];

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietMessages);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    const QByteArray name = QFile::encodeName(files[0]);
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "vlm print: %s: no such file\n", name.constData());
        return 1;
    }
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));

    try {
        // Text and rich text are read as the view pane reads them.
        TViewPane pane;
        switch (fileKindOf(path)) {
        case fkText: {
            const QString error = pane.showText(path);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "vlm print: %s: %s\n", name.constData(), error.toLocal8Bit().constData());
                return 1;
            }
            printjob::printText(printer, pane.Memo1->toPlainText().split(u'\n'), path, QDate::currentDate());
            break;
        }
        case fkRichText: {
            const QString error = pane.showRichText(path);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "vlm print: %s: %s\n", name.constData(), error.toLocal8Bit().constData());
                return 1;
            }
            printjob::printRichText(printer, *pane.RichEdit1->document(), path);
            break;
        }
        case fkImage:
            if (!printjob::printPictureFile(printer, path, path)) {
                std::fprintf(stderr, "vlm print: %s: Error: Unknown picture format\n", name.constData());
                return 1;
            }
            break;
        case fkEncrypted:
            std::fprintf(stderr, "vlm print: %s: enciphered files cannot be printed yet\n", name.constData());
            return 1;
        case fkNone:
            std::fprintf(stderr, "vlm print: %s: not a kind of file the viewer prints\n", name.constData());
            return 1;
        }
    } catch (const printjob::EPrintError& e) {
        std::fprintf(stderr, "vlm print: %s\n", e.what());
        return 1;
    }
    return 0;
}
