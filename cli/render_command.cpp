// vlm render: what the view pane shows for a file, as a PNG, through the
// same pane as the program's window.
#include "cli/commands.h"

#include "base/einouterror.h"
#include "cli/commandline.h"
#include "cli/enciphered_input.h"
#include "cli/ioerror.h"
#include "viewer/showfile.h"
#include "viewer/viewpane.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// The pane's size: big enough for its frame and scroll bars, small enough
// for memory.
constexpr int kSmallestSide = 40;
constexpr int kLargestSide = 16384;

std::optional<QSize> parseSize(const std::string& text)
{
    const QString s = QString::fromLocal8Bit(text);
    const QStringList parts = s.split(u'x', Qt::KeepEmptyParts, Qt::CaseInsensitive);
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool okW = false;
    bool okH = false;
    const int w = parts[0].toInt(&okW);
    const int h = parts[1].toInt(&okH);
    if (!okW || !okH || w < kSmallestSide || h < kSmallestSide || w > kLargestSide || h > kLargestSide) {
        return std::nullopt;
    }
    return QSize(w, h);
}

bool g_verbose = false;
// Where the command's own reports go: standard error, also when the
// libraries' output to it is silenced.
FILE* g_report = stderr;

// The libraries' notes and warnings (a runtime folder not set, a damaged
// picture inside a metafile that is skipped) are no business of a script
// unless it asks with --verbose; what the command itself reports, and
// critical errors, always reach standard error.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const bool note = type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg;
    if (note && !g_verbose) {
        return;
    }
    std::fprintf(g_report, "vlm render: %s\n", message.toLocal8Bit().constData());
}

// Some libraries write to standard error themselves (libpng's default error
// handler does): their descriptor goes to /dev/null, and the command's own
// reports keep a copy of the real one.
void silenceLibraries()
{
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || null < 0) {
        if (saved >= 0) {
            ::close(saved);
        }
        if (null >= 0) {
            ::close(null);
        }
        return;
    }
    FILE* report = ::fdopen(saved, "w");
    if (report == nullptr || ::dup2(null, STDERR_FILENO) < 0) {
        if (report != nullptr) {
            std::fclose(report);
        } else {
            ::close(saved);
        }
        ::close(null);
        return;
    }
    ::close(null);
    std::setvbuf(report, nullptr, _IOLBF, 0);
    g_report = report;
}

} // namespace

int runRenderHere(int argc, char** argv)
{
    const QString size = QStringLiteral("size");
    const QString fit = QStringLiteral("fit");
    const QString keepAspect = QStringLiteral("keep-aspect");
    const QString passFile = QStringLiteral("pass-file");
    const QString verbose = QStringLiteral("verbose");
    CommandLine line("vlm render", QStringLiteral("[OPTION]... FILE OUT.png"), vlmQText(VlmText::RenderDescription),
                     {
                         {size, vlmQText(VlmText::SizeOption), QStringLiteral("WxH")},
                         {fit, vlmQText(VlmText::FitOption)},
                         {keepAspect, vlmQText(VlmText::KeepAspectOption)},
                         {passFile, vlmQText(VlmText::ViewPassFileOption), QStringLiteral("FILE")},
                         {verbose, vlmQText(VlmText::RenderVerboseOption)},
                     });
    line.addArgument(QStringLiteral("FILE"), vlmQText(VlmText::RenderFileArgument), QStringLiteral("FILE"));
    line.addArgument(QStringLiteral("OUT.png"), vlmQText(VlmText::PngArgument), QStringLiteral("OUT.png"));
    if (const std::optional<int> status = line.parse(argc, argv)) {
        return *status;
    }
    QSize paneSize(640, 460);
    if (line.isSet(size)) {
        const std::optional<QSize> parsed = parseSize(line.value(size));
        if (!parsed) {
            return line.usageError(QString::asprintf(vlmText(VlmText::BadSize), kSmallestSide, kLargestSide));
        }
        paneSize = *parsed;
    }
    g_verbose = line.isSet(verbose);
    const std::vector<std::string> files = line.arguments();
    if (files.size() != 2) {
        return line.usageError(vlmQText(VlmText::RenderNeedsTwoFiles));
    }
    const QString path = QFile::decodeName(QByteArray::fromStdString(files[0]));
    const QString out = QFile::decodeName(QByteArray::fromStdString(files[1]));

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!g_verbose) {
        silenceLibraries();
    }
    qInstallMessageHandler(quietMessages);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    const QByteArray name = QFile::encodeName(path);
    const auto failed = [&name](const QString& error) {
        std::fprintf(g_report, "vlm render: %s: %s\n", name.constData(),
                     enciphered_input::oneLine(error).toLocal8Bit().constData());
        return 1;
    };
    if (!QFileInfo(path).isFile()) {
        return failed(vlmQText(VlmText::NoSuchFile));
    }
    TViewPane pane;
    pane.resize(paneSize);
    pane.show();
    QApplication::processEvents();

    viewing::ShowOptions options;
    options.stretch = line.isSet(fit);
    options.aspect = line.isSet(keepAspect);
    options.decipher =
        enciphered_input::decipherWithPassPhrase(line.value(passFile), "vlm render", pane.decoder().memoryLimit());
    try {
        const viewing::Shown shown = viewing::showFile(pane, path, options);
        if (!shown.error.isEmpty()) {
            return failed(shown.error);
        }
        if (shown.nothingToShow()) {
            return failed(vlmQText(VlmText::NotShownKind));
        }
    } catch (const enciphered_input::NoKey& e) {
        return e.status;
    } catch (const EInOutError& e) {
        return failed(QString::fromLocal8Bit(ioerror::describe(e, QFile::encodeName(path).toStdString())));
    }
    QApplication::processEvents();
    if (!pane.grab().save(out, "PNG")) {
        std::fprintf(g_report, "vlm render: %s: %s\n", QFile::encodeName(out).constData(),
                     vlmText(VlmText::CannotWritePng));
        return 1;
    }
    return 0;
}
