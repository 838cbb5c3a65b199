// The program entry: one instance at a time, then the main window and the
// settings dialog, which live until the end of the run.
#include "crypto/secretmemory.h"
#include "dialogs/messagebox.h"
#include "dialogs/settingsform.h"
#include "lib/view/earlydecode.h"
#include "platform/autostart.h"
#include "platform/fontsahead.h"
#include "platform/handover.h"
#include "platform/registry/registry.h"
#include "platform/sessionbus.h"
#include "platform/singleinstance.h"
#include "platform/widgets/application.h"
#include "resources/constants.h"
#include "settings/settingsstore.h"
#include "viewer/viewform.h"
#include "viewer/viewpane.h"

#include <QBackingStore>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// A picture named alone on the command line, to be shown fitted, is decoded
// on the other core while the toolkit starts and the window is being built.
std::unique_ptr<EarlyDecode> decodeEarly(int argc, char** argv)
{
    if (argc != 2) {
        return nullptr;
    }
    // As the toolkit reads its arguments.
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!EarlyDecode::suits(path)) {
        return nullptr;
    }
    // The view pane lies inside the window: a picture fitted to the stored
    // window's size covers any place the pane will give it.
    QSize window;
    try {
        Registry reg;
        if (!reg.openKey(settingsstore::kOptionsKey, false) || !settingsstore::readBool(reg, QStringLiteral("Stretch"))) {
            return nullptr;
        }
        Registry position;
        if (position.openKey(settingsstore::kPositionKey, false)) {
            window = QSize(settingsstore::readInt(position, QStringLiteral("Width")),
                           settingsstore::readInt(position, QStringLiteral("Height")));
        }
    } catch (...) {
        // The window reports a settings file it cannot read.
        return nullptr;
    }
    if (window.isEmpty()) {
        return nullptr;
    }
    return std::make_unique<EarlyDecode>(QDir::current().absoluteFilePath(path), window);
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets and documents keep copies of what they show in the ordinary
    // heap; what they free is overwritten rather than left behind.
    secretmemory::wipeFreedHeapMemory();
    secretmemory::keepOpenSslWorkBuffersSecret();
    // A second copy ends at once, before any window exists; a file it was
    // given to show goes to the copy that runs ("Open with" while it runs).
    const SingleInstance instance(QStringLiteral("DEZI Ridiz Ozozoz program"));
    if (!instance.isFirst()) {
        if (argc == 2 && std::strcmp(argv[1], "/p") != 0) {
            const QString file = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
            handover::send(handover::socketPath(instance.lockPath()), file);
        }
        return 0;
    }
    // Before any thread starts: it sets the environment.
    sessionbus::skipFutileAutolaunch();
    std::unique_ptr<EarlyDecode> early = decodeEarly(argc, argv);
    const std::jthread fonts = loadFontConfigurationAhead(early && early->outlastsTheWindow());
    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("Velmora"));
    TApplication::setApplicationDisplayName(ApplicationTitle);
    TApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    // Ties the windows to the installed desktop entry (its icon and name).
    TApplication::setDesktopFileName(QStringLiteral("velmora"));
    TApplication::setQuitOnLastWindowClosed(false);
    // What run-once means: the entry written at the end of a session goes.
    autostart::removeRunOnce();

    int exitCode = 0;
    {
        ScreenMessages messages;
        TViewForm viewForm(messages);
        viewForm.setEarlyDecode(std::move(early));
        viewForm.CommandLine = TApplication::arguments().mid(1);
        // It edits copies of the main window's settings; the main window
        // saves them when it goes. Its controls' own font would cost the
        // first frame some 3 ms: it is built once that frame is on its way,
        // as are the view pane's text views, which the frame does not show.
        std::optional<TSettingsForm> settingsForm;
        QObject::connect(
            &viewForm, &TViewForm::startUpSettled, &viewForm,
            [&] {
                settingsForm.emplace(&viewForm);
                viewForm.setSettingsForm(&*settingsForm);
                viewForm.Panel2->buildTextViews();
            },
            Qt::SingleShotConnection);
        app.handleTerminationSignals([&viewForm] { viewForm.close(); });
        // The file of a second start is shown as a dropped one, and the
        // window comes to the front.
        HandOverServer handOver;
        if (instance.holdsLock() && handOver.listen(handover::socketPath(instance.lockPath()))) {
            QObject::connect(&handOver, &HandOverServer::fileHanded, &viewForm, [&viewForm](const QString& path) {
                viewForm.dropFiles({path});
                if (viewForm.isMinimized()) {
                    viewForm.showNormal();
                }
                viewForm.raise();
                viewForm.activateWindow();
            });
        }
        viewForm.show();
        // The window's backing store is made now rather than at the first
        // paint, so that the X server sets up its side of it (shared memory
        // and a pixmap of the window's size, all fresh pages) while the
        // deferred start-up runs.
        if (QBackingStore* store = viewForm.backingStore()) {
            store->resize(viewForm.size());
        }
        exitCode = TApplication::exec();
        if (settingsForm) {
            settingsForm->FormDestroy();
        }
        if (viewForm.exitCode() != 0) {
            exitCode = viewForm.exitCode();
        }
    }
#ifndef VELMORA_FULL_TEARDOWN
    // Everything of ours is saved, wiped and closed by now. What is left is
    // the toolkit's teardown and every library's finalizers, which a person
    // closing the window (or a session ending) should not wait for; unless
    // the clipboard holds our text, which the teardown hands to the desktop.
    if (!QGuiApplication::clipboard()->ownsClipboard()) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
#endif
    return exitCode;
}
