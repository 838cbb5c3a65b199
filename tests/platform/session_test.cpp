#include "platform/autostart.h"
#include "platform/paths.h"
#include "platform/sessionbus.h"
#include "platform/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>

namespace {

TEST(SingleInstance, OnlyTheFirstHolderOfANameRuns)
{
    QTemporaryDir run;
    qputenv("XDG_RUNTIME_DIR", run.path().toLocal8Bit());
    {
        const SingleInstance first(QStringLiteral("DEZI Ridiz Ozozoz program"));
        ASSERT_TRUE(first.isFirst());
        EXPECT_TRUE(first.lockPath().startsWith(run.path()));
        EXPECT_FALSE(first.lockPath().contains(u' ')) << "the name is made safe for a file name";
        const SingleInstance second(QStringLiteral("DEZI Ridiz Ozozoz program"));
        EXPECT_FALSE(second.isFirst());
        const SingleInstance other(QStringLiteral("another program"));
        EXPECT_TRUE(other.isFirst());
    }
    const SingleInstance again(QStringLiteral("DEZI Ridiz Ozozoz program"));
    EXPECT_TRUE(again.isFirst()) << "the lock goes with the instance";
}

// Without a runtime folder the lock lives in a folder of the user's own, so
// that a lock left in the shared temporary folder under the same name (as
// another user's run leaves it) stops nobody.
TEST(SingleInstance, WithoutARuntimeFolderTheLockIsTheUsersOwn)
{
    QTemporaryDir place;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QByteArray tmp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", (place.path() + "/cache").toLocal8Bit());
    QDir().mkpath(place.path() + "/tmp");
    qputenv("TMPDIR", (place.path() + "/tmp").toLocal8Bit());
    {
        const QString name = QStringLiteral("DEZI Ridiz Ozozoz program");
        QFile shared(place.path() + "/tmp/DEZI_Ridiz_Ozozoz_program.lock");
        ASSERT_TRUE(shared.open(QIODevice::ReadWrite));
        ASSERT_EQ(::flock(shared.handle(), LOCK_EX | LOCK_NB), 0);

        const SingleInstance first(name);
        EXPECT_TRUE(first.isFirst());
        EXPECT_TRUE(first.lockPath().startsWith(place.path() + "/cache/")) << first.lockPath().toStdString();
        const SingleInstance second(name);
        EXPECT_FALSE(second.isFirst());
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("XDG_CACHE_HOME", cache);
    qputenv("TMPDIR", tmp);
    if (cache.isEmpty()) {
        qunsetenv("XDG_CACHE_HOME");
    }
    if (tmp.isEmpty()) {
        qunsetenv("TMPDIR");
    }
}

// A first run browses the user's pictures folder, or the home folder when
// there is none; never the program's own folder.
TEST(FirstRunFolder, IsThePicturesFolderWhenItExistsElseHome)
{
    QTemporaryDir place;
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(config);
    QFile dirs(config + "/user-dirs.dirs");
    const auto pictures = [&dirs](const QString& folder) {
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write(("XDG_PICTURES_DIR=\"" + folder + "\"\n").toUtf8());
        dirs.close();
    };
    QDir().mkpath(place.path() + "/My Pictures");
    pictures(place.path() + "/My Pictures");
    EXPECT_EQ(paths::firstRunFolder(), place.path() + "/My Pictures/");
    pictures(place.path() + "/Gone");
    EXPECT_EQ(paths::firstRunFolder(), QDir::homePath() + "/");
    dirs.remove();
}

// The user guide is found beside a program run from its build folder, and
// in the data folder of an installed tree, wherever that tree was put.
TEST(DataFile, BesideTheProgramElseInTheInstalledTree)
{
    QTemporaryDir prefix;
    const QString bin = prefix.path() + "/bin/";
    const QString installed = prefix.path() + "/share/velmora/vlm.html";
    QDir().mkpath(bin);
    const auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // Found nowhere: beside the program, where a build puts it.
    EXPECT_EQ(paths::dataFile(bin, "vlm.html"), bin + "vlm.html");
    touch(installed);
    EXPECT_EQ(paths::dataFile(bin, "vlm.html"), installed);
    touch(bin + "vlm.html");
    EXPECT_EQ(paths::dataFile(bin, "vlm.html"), bin + "vlm.html");
}

TEST(Autostart, RunOnceEntryNamesTheProgramAndGoesAway)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    ASSERT_TRUE(autostart::writeRunOnce("Velmora", "/opt/My Apps/velmora\"$HOME"));
    QFile entry(autostart::runOncePath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nName=Velmora\n"));
    // Quoted for the Exec key: the path's own quote and dollar are escaped,
    // so the entry starts exactly this program.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My Apps/velmora\\\\\"\\\\$HOME\"\n")) << text.toStdString();
    entry.close();
    autostart::removeRunOnce();
    EXPECT_FALSE(QFile::exists(autostart::runOncePath()));
}

// Without a bus address libdbus forks the program to run dbus-launch; where
// that is not installed, only the per-user bus is left to try.
TEST(SessionBus, AnAddressIsGivenOnlyWhereTheLookupWouldForkInVain)
{
    const struct {
        QByteArray given, runtime;
        bool launcher;
        QByteArray expected;
    } cases[] = {
        {"", "/run/user/1000", false, "unix:path=/run/user/1000/bus"},
        // A folder's odd bytes are escaped as bus addresses want them.
        {"", "/tmp/my run;dir=x,é", false, "unix:path=/tmp/my%20run%3bdir%3dx%2c%c3%a9/bus"},
        {"unix:path=/run/user/1000/bus", "/run/user/1000", false, ""},
        {"", "/run/user/1000", true, ""},
        {"", "", false, ""},
        {"", "relative/run", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sessionbus::addressInsteadOfAutolaunch(c.given, c.runtime, c.launcher), c.expected)
            << c.runtime.toStdString() << " given '" << c.given.toStdString() << "' launcher " << c.launcher;
    }
}

TEST(SessionBus, TheLauncherCountsOnlyWhereItCanRun)
{
    QTemporaryDir a;
    QTemporaryDir b;
    const QByteArrayList folders{a.path().toLocal8Bit(), "", b.path().toLocal8Bit()};
    EXPECT_FALSE(sessionbus::launcherInstalled(folders));
    QFile launcher(b.path() + "/dbus-launch");
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.close();
    EXPECT_FALSE(sessionbus::launcherInstalled(folders)) << "not executable";
    launcher.setPermissions(launcher.permissions() | QFileDevice::ExeOwner);
    EXPECT_TRUE(sessionbus::launcherInstalled(folders));
}

} // namespace
