#include "platform/autostart.h"
#include "platform/singleinstance.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace
