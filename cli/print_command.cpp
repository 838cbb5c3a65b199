// vlm print: a file printed into a PDF on an A4 page at 600 dots per inch,
// through the program's own printing code.
#include "cli/commands.h"

#include "cli/enciphered_input.h"
#include "cli/ioerror.h"
#include "crypto/blowunit.h"
#include "platform/einouterror.h"
#include "platform/picture/pictureformat.h"
#include "viewer/encipheredview.h"
#include "viewer/filekind.h"
#include "viewer/print/printjob.h"
#include "viewer/viewpane.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTextDocument>

#include <sys/stat.h>

#include <cerrno>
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
    "                  (asked at the terminal, unseen, when not given)\n"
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

QStringList memoLines(const TViewPane& pane)
{
    return pane.Memo1->toPlainText().split(u'\n');
}

// An enciphered file, deciphered into memory and printed by the kind of its
// inner name; the job and the trailer name the enciphered file. Returns an
// error text, or an empty one.
QString printEnciphered(QPrinter& printer, TViewPane& pane, TCrypto& cipher, const QString& path)
{
    const QString inner = enciphered::temporaryName(path, QString());
    switch (fileKindOf(inner)) {
    case fkText:
    case fkRichText: {
        const QString error = enciphered_input::showEnciphered(pane, cipher, path, false, false);
        if (!error.isEmpty()) {
            return error;
        }
        if (fileKindOf(inner) == fkText) {
            printjob::printText(printer, memoLines(pane), path, QDate::currentDate());
        } else {
            printjob::printRichText(printer, *pane.RichEdit1->document(), path);
        }
        return {};
    }
    case fkImage: {
        // The picture is decoded afresh from the deciphered bytes at full
        // quality, as a picture file is.
        enciphered::Deciphered plain;
        try {
            plain = enciphered::decipher(cipher, path, QString(), pane.decoder().memoryLimit());
        } catch (const EInOutError& e) {
            return QString::fromLocal8Bit(ioerror::describe(e, QFile::encodeName(path).toStdString()));
        }
        const bool printed = !plain.noKey
                             && printjob::printPictureData(printer, plain.bytes(), pictureFormatForPath(plain.name), path);
        plain.file.bytes.release();
        return printed ? QString() : enciphered_input::pictureNotDeciphered();
    }
    case fkNone:
    case fkEncrypted:
        break;
    }
    return QStringLiteral("not a kind of file the viewer prints");
}

} // namespace

int runPrintHere(int argc, char** argv)
{
    QStringList files;
    std::string passFile;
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
            passFile = argv[++i];   // only enciphered files use it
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
    PdfOutput output(out);
    if (!output.open()) {
        std::fprintf(stderr, "vlm print: %s: cannot write the PDF\n", QFile::encodeName(out).constData());
        return 1;
    }
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output.path());
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));

    const auto failed = [&name](const QString& error) {
        std::fprintf(stderr, "vlm print: %s: %s\n", name.constData(), error.toLocal8Bit().constData());
        return 1;
    };
    try {
        // Text and rich text are read as the view pane reads them.
        TViewPane pane;
        switch (fileKindOf(path)) {
        case fkText: {
            const QString error = pane.showText(path);
            if (!error.isEmpty()) {
                return failed(error);
            }
            printjob::printText(printer, memoLines(pane), path, QDate::currentDate());
            break;
        }
        case fkRichText: {
            const QString error = pane.showRichText(path);
            if (!error.isEmpty()) {
                return failed(error);
            }
            printjob::printRichText(printer, *pane.RichEdit1->document(), path);
            break;
        }
        case fkImage:
            if (!printjob::printPictureFile(printer, path, path)) {
                return failed(QStringLiteral("Error: Unknown picture format"));
            }
            break;
        case fkEncrypted: {
            TBlowFish cipher;
            const int status = enciphered_input::setKey(cipher, passFile, "vlm print");
            if (status != 0) {
                return status;
            }
            const QString error = printEnciphered(printer, pane, cipher, path);
            if (!error.isEmpty()) {
                return failed(error);
            }
            break;
        }
        case fkNone:
            return failed(QStringLiteral("not a kind of file the viewer prints"));
        }
    } catch (const printjob::EPrintError& e) {
        std::fprintf(stderr, "vlm print: %s\n", e.what());
        return 1;
    }
    if (!output.commit()) {
        std::fprintf(stderr, "vlm print: %s: cannot write the PDF: %s\n", QFile::encodeName(out).constData(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
