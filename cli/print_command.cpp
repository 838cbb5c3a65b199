// vlm print: a file printed into a PDF on an A4 page at 600 dots per inch,
// through the program's own printing code.
#include "cli/commands.h"

#include "base/einouterror.h"
#include "cli/commandline.h"
#include "cli/enciphered_input.h"
#include "cli/ioerror.h"
#include "lib/print/printjob.h"
#include "viewer/printshown.h"
#include "viewer/showfile.h"
#include "viewer/viewpane.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QStringLiteral("QStandardPaths"))) {
        return;
    }
    std::fprintf(stderr, "vlm print: %s\n", message.toLocal8Bit().constData());
}

// The PDF is written under a temporary name beside OUT and renamed into
// place only when it is complete: a failure leaves no half-written PDF, and
// an OUT that was there before stays as it was.
class PdfOutput {
public:
    explicit PdfOutput(const QString& out)
        : m_final(QFileInfo(out).absoluteFilePath())
        , m_temp(m_final + QStringLiteral(".XXXXXX"))
    {
    }

    bool open()
    {
        if (!m_temp.open()) {
            return false;
        }
        m_temp.close();
        // The mode a new file would have had, not the temporary file's 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(QFile::encodeName(m_temp.fileName()).constData(), 0666 & ~mask);
        return true;
    }
    QString path() const { return m_temp.fileName(); }
    QString finalPath() const { return m_final; }

    // Replaces OUT with the finished PDF.
    bool commit()
    {
        if (std::rename(QFile::encodeName(m_temp.fileName()).constData(), QFile::encodeName(m_final).constData()) != 0) {
            return false;
        }
        m_temp.setAutoRemove(false);
        return true;
    }

private:
    QString m_final;
    QTemporaryFile m_temp;   // removed unless committed
};

} // namespace

int runPrintHere(int argc, char** argv)
{
    const QString passFile = QStringLiteral("pass-file");
    CommandLine line("vlm print", QStringLiteral("[OPTION]... FILE OUT.pdf"), vlmQText(VlmText::PrintDescription),
                     {
                         {passFile, vlmQText(VlmText::ViewPassFileOption), QStringLiteral("FILE")},
                     });
    line.addArgument(QStringLiteral("FILE"), vlmQText(VlmText::PrintFileArgument), QStringLiteral("FILE"));
    line.addArgument(QStringLiteral("OUT.pdf"), vlmQText(VlmText::PdfArgument), QStringLiteral("OUT.pdf"));
    if (const std::optional<int> status = line.parse(argc, argv)) {
        return *status;
    }
    const std::vector<std::string> files = line.arguments();
    if (files.size() != 2) {
        return line.usageError(vlmQText(VlmText::PrintNeedsTwoFiles));
    }
    const QString given = QFile::decodeName(QByteArray::fromStdString(files[0]));
    const QString path = QFileInfo(given).absoluteFilePath();
    const QString out = QFile::decodeName(QByteArray::fromStdString(files[1]));

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietMessages);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    const QByteArray name = QFile::encodeName(given);
    const auto failed = [&name](const QString& error) {
        std::fprintf(stderr, "vlm print: %s: %s\n", name.constData(),
                     enciphered_input::oneLine(error).toLocal8Bit().constData());
        return 1;
    };
    if (!QFileInfo(path).isFile()) {
        return failed(vlmQText(VlmText::NoSuchFile));
    }
    PdfOutput output(out);
    if (!output.open()) {
        std::fprintf(stderr, "vlm print: %s: %s\n", QFile::encodeName(out).constData(), vlmText(VlmText::CannotWritePdf));
        return 1;
    }
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output.path());
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));

    try {
        // The file is shown as the window shows it, a picture fitted to a
        // pane of the window's size, and what is shown is printed as the
        // window prints it: a fitted picture decoded afresh at full quality.
        TViewPane pane;
        pane.resize(640, 460);
        viewing::ShowOptions options;
        options.stretch = true;
        options.aspect = true;
        options.decipher =
            enciphered_input::decipherWithPassPhrase(line.value(passFile), "vlm print", pane.decoder().memoryLimit());
        const viewing::Shown shown = viewing::showFile(pane, path, options);
        if (!shown.error.isEmpty()) {
            return failed(shown.error);
        }
        if (shown.nothingToShow()) {
            return failed(vlmQText(VlmText::NotPrintedKind));
        }
        const auto device = [&printer]() -> QPrinter& { return printer; };
        if (!printjob::printShown(pane, shown.kind, path, path, options.decipher, device)) {
            return failed(vlmQText(VlmText::NotPrintedKind));
        }
    } catch (const enciphered_input::NoKey& e) {
        return e.status;
    } catch (const EInOutError& e) {
        return failed(QString::fromLocal8Bit(ioerror::describe(e, QFile::encodeName(path).toStdString())));
    } catch (const printjob::EPrintError& e) {
        std::fprintf(stderr, "vlm print: %s\n", e.what());
        return 1;
    }
    if (!output.commit()) {
        std::fprintf(stderr, "vlm print: %s: %s: %s\n", QFile::encodeName(out).constData(),
                     vlmText(VlmText::CannotWritePdf), std::strerror(errno));
        return 1;
    }
    return 0;
}
