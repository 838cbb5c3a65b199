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

// Runs gio; its exit status, or -1 when it did not run. Listing and
// restoring go through the desktop's file system service, which a session
// bus starts on demand. Each call gets a bus of its own, so the service sees
// this process's private data folder, not that of a desktop session.
int gio(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("dbus-run-session"), QStringList{QStringLiteral("--"), QStringLiteral("gio")} + arguments);
    if (!process.waitForFinished(60000)) {
        return -1;
    }
    if (output != nullptr) {
        *output = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool onPath(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

TEST(RecycleFile, TheFileGoesToTheTrashAndComesBack)
{
    QTemporaryDir folder(QDir::tempPath() + "/recycle-XXXXXX");
    const QString name = QStringLiteral("a 'quoted' -name\nwith Ünïcode.txt");
    const QString path = folder.path() + "/" + name;
    writeText(path, "kept safe");
    const QString plainPath = folder.path() + "/holiday 'notes'.txt";
    writeText(plainPath, "also kept");
    ASSERT_TRUE(qEnvironmentVariableIsSet("XDG_DATA_HOME"));

    ASSERT_TRUE(fileops::RecycleFile(path));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(fileops::RecycleFile(plainPath));

    // Where every file manager looks: the file, and its origin beside it.
    const QStringList trashed = QDir(trashFolder() + "/files").entryList({name}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(trashed.size(), 1);
    const QString info = readText(trashFolder() + "/info/" + trashed[0] + ".trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    EXPECT_EQ(readText(trashFolder() + "/files/" + trashed[0]), "kept safe");
    const QString encoded = info.section(QStringLiteral("Path="), 1).section(u'\n', 0, 0);
    EXPECT_EQ(QUrl::fromPercentEncoding(encoded.toUtf8()), path);

    // The desktop's own tools see both in the trash.
    if (!onPath(QStringLiteral("gio")) || !onPath(QStringLiteral("dbus-run-session"))) {
        GTEST_SKIP() << "gio (libglib2.0-bin) or dbus-run-session (dbus-daemon) missing: the trash is not listed";
    }
    QByteArray listed;
    ASSERT_EQ(gio({"trash", "--list"}, &listed), 0) << "gio trash --list needs gvfs";
    // A line each: the trash's address of the file, a tab, where it came
    // from (the newline and the letters beyond ASCII escaped).
    QStringList lines = QString::fromUtf8(listed).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    ASSERT_EQ(lines.size(), 2) << listed.toStdString();
    const QUrl uri(lines[0].section(u'\t', 0, 0));
    EXPECT_EQ(uri.scheme(), "trash");
    EXPECT_EQ(uri.path(), "/" + trashed[0]);
    EXPECT_TRUE(lines[0].section(u'\t', 1).startsWith(folder.path() + "/a 'quoted' -name")) << lines[0].toStdString();
    EXPECT_EQ(lines[1].section(u'\t', 1), plainPath);

    // gio brings a file back where it came from. It restores to the escaped
    // form of a name with a newline or letters beyond ASCII, so that one
    // goes back by its record, as a file manager does.
    EXPECT_EQ(gio({"trash", "--restore", lines[1].section(u'\t', 0, 0)}), 0);
    EXPECT_EQ(readText(plainPath), "also kept");
    ASSERT_TRUE(QFile::rename(trashFolder() + "/files/" + trashed[0], path));
    QFile::remove(trashFolder() + "/info/" + trashed[0] + ".trashinfo");
    EXPECT_EQ(readText(path), "kept safe");
    EXPECT_TRUE(QDir(trashFolder() + "/files").isEmpty(QDir::Files | QDir::Hidden));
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

// A new name stays in its folder: whatever would reach another folder, or
// name the folder itself, is refused and nothing moves.
TEST(RenameInFolder, ANameThatLeavesTheFolderIsRefused)
{
    using fileops::NameFault;
    struct Case {
        QString name;
        NameFault fault;
    };
    const Case cases[] = {
        {"b.jpg", NameFault::None},
        {"-x y.jpg", NameFault::None},
        {"..b.jpg", NameFault::None},
        {"b..", NameFault::None},
        {"...", NameFault::None},
        {" ", NameFault::None},
        {"", NameFault::Empty},
        {".", NameFault::DotName},
        {"..", NameFault::DotName},
        {"../escaped.jpg", NameFault::Separator},
        {"../Vault/x.webp", NameFault::Separator},
        {"sub/x.jpg", NameFault::Separator},
        {"/tmp/x.jpg", NameFault::Separator},
        {"x.jpg/", NameFault::Separator},
        {QStringLiteral("x.jpg") + QChar(0) + QStringLiteral("/../y"), NameFault::Separator},
    };
    QTemporaryDir top;
    const QString folder = top.path() + "/in";
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    ASSERT_TRUE(QDir().mkpath(top.path() + "/Vault"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(fileops::CheckName(c.name), c.fault);
        const QString from = folder + "/a.jpg";
        writeText(from, "picture");
        const int result = fileops::RenameInFolder(from, c.name);
        if (c.fault == NameFault::None) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(readText(folder + "/" + c.name), "picture");
            EXPECT_FALSE(QFile::exists(from));
            QFile::remove(folder + "/" + c.name);
        } else {
            EXPECT_EQ(result, EINVAL);
            EXPECT_EQ(readText(from), "picture");
            EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"a.jpg"}));
            EXPECT_TRUE(QDir(folder + "/sub").isEmpty());
            EXPECT_TRUE(QDir(top.path() + "/Vault").isEmpty());
            EXPECT_EQ(QDir(top.path()).entryList(QDir::Files), QStringList());
        }
    }
    EXPECT_EQ(fileops::RenameInFolder(QString(), "b.jpg"), ENOENT);
}
