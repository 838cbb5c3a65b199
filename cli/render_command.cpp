// vlm render: what the view pane shows for a file, as a PNG, through the
// same pane as the program's window.
#include "cli/commands.h"

#include "cli/enciphered_input.h"
#include "crypto/blowunit.h"
#include "lib/view/filekind.h"
#include "resources/strings.h"
#include "viewer/viewpane.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: vlm render [--pass-file FILE] [--size WxH] [--fit] [--keep-aspect] [--verbose] FILE OUT.png\n"
    "Renders what Velmora's view pane shows for FILE in a pane of the given size\n"
    "(640x460 unless told) into OUT.png: a picture at natural size or fitted to\n"
    "the pane, a text view or a rich-text view.\n\n"
    "  --size WxH      the pane's size in pixels\n"
    "  --fit           fit pictures to the pane (the \"Full screen image\" setting)\n"
    "  --keep-aspect   keep a fitted picture's aspect ratio\n"
    "  --pass-file F   the pass phrase for an enciphered file, on F's first line\n"
    "                  (asked at the terminal, unseen, when not given)\n"
    "  --verbose       let the libraries' warnings through to standard error\n"
    "  --help          show this help and end\n";

std::optional<QSize> parseSize(const char* text)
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
    // Big enough for the pane's frame and scroll bars, small enough for memory.
    if (!okW || !okH || w < 40 || h < 40 || w > 16384 || h > 16384) {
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

int usageError(const std::string& message)
{
    std::fprintf(stderr, "vlm render: %s\nTry \"vlm render --help\".\n", message.c_str());
    return 2;
}

} // namespace

int runRenderHere(int argc, char** argv)
{
    QSize size(640, 460);
    bool fit = false;
    bool keepAspect = false;
    QStringList files;
    std::string passFile;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--fit") == 0) {
            fit = true;
        } else if (std::strcmp(arg, "--verbose") == 0) {
            g_verbose = true;
        } else if (std::strcmp(arg, "--keep-aspect") == 0) {
            keepAspect = true;
        } else if (std::strcmp(arg, "--size") == 0 || std::strcmp(arg, "--pass-file") == 0) {
            if (i + 1 >= argc) {
                return usageError(std::string(arg) + " needs a value");
            }
            if (std::strcmp(arg, "--size") == 0) {
                const auto parsed = parseSize(argv[++i]);
                if (!parsed) {
                    return usageError("the size must be WIDTHxHEIGHT, each 40 to 16384");
                }
                size = *parsed;
            } else {
                passFile = argv[++i];
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError(std::string("unknown option ") + arg);
        } else {
            files.append(QString::fromLocal8Bit(arg));
        }
    }
    if (files.size() != 2) {
        return usageError("give one file to render and one PNG to write");
    }
    const QString path = files[0];
    const QString out = files[1];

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
    if (!QFileInfo(path).isFile()) {
        std::fprintf(g_report, "vlm render: %s: no such file\n", name.constData());
        return 1;
    }
    TViewPane pane;
    pane.resize(size);
    pane.show();
    QApplication::processEvents();

    QString error;
    switch (fileKindOf(path)) {
    case fkText:
        error = pane.showText(path);
        break;
    case fkRichText:
        error = pane.showRichText(path);
        break;
    case fkImage:
        if (!pane.showPicture(path, fit, keepAspect).loaded) {
            error = LoadStr(Msg::UnknownPictureFormat);
        }
        break;
    case fkEncrypted: {
        TBlowFish cipher;
        const int status = enciphered_input::setKey(cipher, passFile, "vlm render");
        if (status != 0) {
            return status;
        }
        error = enciphered_input::showEnciphered(pane, cipher, path, fit, keepAspect);
        break;
    }
    case fkNone:
        error = QStringLiteral("not a kind of file the viewer shows");
        break;
    }
    if (!error.isEmpty()) {
        std::fprintf(g_report, "vlm render: %s: %s\n", name.constData(), error.toLocal8Bit().constData());
        return 1;
    }
    QApplication::processEvents();
    if (!pane.grab().save(out, "PNG")) {
        std::fprintf(g_report, "vlm render: %s: cannot write the PNG\n", QFile::encodeName(out).constData());
        return 1;
    }
    return 0;
}
