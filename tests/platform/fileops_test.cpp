// The trash and the no-replace rename on the real file system. The test
// main gives the process a data folder of its own, so the trash is private.

#include "platform/fileops.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString trashFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
}

// Runs gio; its exit status, or -1 when it is not there.
int gio(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("gio"), arguments);
    if (!process.waitForFinished(20000)) {
        return -1;
    }
    if (output != nullptr) {
        *output = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(RecycleFile, TheFileGoesToTheTrashAndComesBack)
{
    QTemporaryDir folder(QDir::tempPath() + "/recycle-XXXXXX");
    const QString name = QStringLiteral("a 'quoted' -name\nwith Ünïcode.txt");
    const QString path = folder.path() + "/" + name;
    writeText(path, "kept safe");
    ASSERT_TRUE(qEnvironmentVariableIsSet("XDG_DATA_HOME"));

    ASSERT_TRUE(fileops::RecycleFile(path));
    EXPECT_FALSE(QFile::exists(path));

    // Where every file manager looks: the file, and its origin beside it.
    const QStringList trashed = QDir(trashFolder() + "/files").entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(trashed.size(), 1);
    const QString info = readText(trashFolder() + "/info/" + trashed[0] + ".trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    EXPECT_EQ(readText(trashFolder() + "/files/" + trashed[0]), "kept safe");

    QByteArray listed;
    if (gio({"trash", "--list"}, &listed) == 0) {
        EXPECT_TRUE(QString::fromUtf8(listed).contains(path)) << listed.toStdString();
        const QString uri = QString::fromUtf8(listed).section(u'\t', 0, 0);
        EXPECT_EQ(gio({"trash", "--restore", uri}), 0);
    } else {
        // Listing the trash needs the desktop's trash service (gvfs); restore
        // by the record, as it would.
        const QString encoded = info.section(QStringLiteral("Path="), 1).section(u'\n', 0, 0);
        EXPECT_EQ(QUrl::fromPercentEncoding(encoded.toUtf8()), path);
        ASSERT_TRUE(QFile::rename(trashFolder() + "/files/" + trashed[0], path));
    }
    EXPECT_EQ(readText(path), "kept safe");
}

TEST(RecycleFile, RefusesWhatIsNotAFileAndTakesRelativePaths)
{
    QTemporaryDir folder(QDir::tempPath() + "/recycle-XXXXXX");
    EXPECT_FALSE(fileops::RecycleFile(folder.path() + "/missing.txt"));
    EXPECT_FALSE(fileops::RecycleFile(folder.path()));
    EXPECT_FALSE(fileops::RecycleFile(QString()));
    EXPECT_TRUE(QDir(folder.path()).exists());

    const QString saved = QDir::currentPath();
    writeText(folder.path() + "/bare.txt", "x");
    QDir::setCurrent(folder.path());
    EXPECT_TRUE(fileops::RecycleFile(QStringLiteral("bare.txt")));
    QDir::setCurrent(saved);
    EXPECT_FALSE(QFile::exists(folder.path() + "/bare.txt"));
}

TEST(RenameNoReplace, NeverReplacesAnExistingFile)
{
    QTemporaryDir folder;
    const QString a = folder.path() + "/a.txt";
    const QString b = folder.path() + "/b.txt";
    writeText(a, "first");
    writeText(b, "second");
    EXPECT_EQ(fileops::RenameNoReplace(a, b), EEXIST);
    EXPECT_EQ(readText(a), "first");
    EXPECT_EQ(readText(b), "second");

    QDir(folder.path()).mkdir("sub");
    EXPECT_EQ(fileops::RenameNoReplace(a, folder.path() + "/sub/-c d.txt"), 0);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(readText(folder.path() + "/sub/-c d.txt"), "first");
    EXPECT_EQ(fileops::RenameNoReplace(folder.path() + "/missing", folder.path() + "/x"), ENOENT);

    EXPECT_TRUE(fileops::DeleteFile(b));
    EXPECT_FALSE(fileops::DeleteFile(b));
}
