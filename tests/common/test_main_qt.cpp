#include "platform/widgets/application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every Qt test program runs headless, with configuration and runtime folders
// of its own, so that no test touches the user's settings or another test's.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    home.setAutoRemove(true);
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    for (const char* sub : {"/config", "/run", "/data"}) {
        QDir().mkpath(home.path() + sub);
    }
    // Qt wants the runtime folder to be the user's alone, as the session's is.
    QFile::setPermissions(home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    testing::InitGoogleTest(&argc, argv);
    // The program's own application object, so that errors escaping an event
    // handler take the path they take in the program.
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
