// The program entry: one instance at a time, then the main window and the
// settings dialog, which live until the end of the run.
#include "crypto/secretmemory.h"
#include "dialogs/settingsform.h"
#include "platform/autostart.h"
#include "platform/singleinstance.h"
#include "platform/widgets/application.h"
#include "resources/constants.h"
#include "viewer/viewform.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Widgets and documents keep copies of what they show in the ordinary
    // heap; what they free is overwritten rather than left behind.
    secretmemory::wipeFreedHeapMemory();
    // A second copy ends at once, silently, before any window exists.
    const SingleInstance instance(QStringLiteral("DEZI Ridiz Ozozoz program"));
    if (!instance.isFirst()) {
        return 0;
    }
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
        TViewForm viewForm;
        viewForm.CommandLine = TApplication::arguments().mid(1);
        // It edits copies of the main window's settings; the main window
        // saves them when it goes.
        TSettingsForm settingsForm(&viewForm);
        viewForm.setSettingsForm(&settingsForm);
        app.handleTerminationSignals([&viewForm] { viewForm.close(); });
        viewForm.show();
        exitCode = TApplication::exec();
        settingsForm.FormDestroy();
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
