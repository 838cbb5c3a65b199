// The browser's controls on their own: the file list's mask matcher and the
// drive box.
#include "base/einouterror.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/driveboxes.h"
#include "platform/widgets/filelistbox.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(FileMask, MatchesAsThePlatformsMasksDo)
{
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"a.jpg", "*.jpg", true},
        {"A.JPG", "*.jpg", true},                    // letter case does not count
        {"\u00C4rger.TXT", "\u00E4*.txt", true},     // beyond ASCII too
        {"a.jpg.kqf", "*.jpg", false},               // the whole name must match
        {"a.jpgx", "*.jpg", false},
        {"photo.jpeg", "*.jpg;*.jpeg", true},        // any of the patterns
        {"x.ico", " *.bmp ; *.ico ", true},          // spaces around patterns
        {"README", "*.*", true},                     // every file, also without a dot
        {"README", "*.", false},
        {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},
        {".txt", "?.txt", false},
        {"abxc", "a*b?c", true},
        {"ac", "a*b*c", false},
        {"aXbYbZc", "a*b*c", true},                  // a star backs up after a false start
        {"a", "a**", true},
        {"notes.txt", "", false},                    // an empty mask matches nothing
        {"notes.txt", ";;", false},
        {"notes.txt", "notes.txt", true},
        {"notes.txt", "note.txt", false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(TFileListBox::matchesMask(name, TFileListBox::splitMask(QString::fromUtf8(c.mask))), c.matches)
            << c.name << " against \"" << c.mask << "\"";
    }
}

class DriveBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        dirs.setFileList(&files);
        dirs.setDriveBox(&box);
        box.setDirList(&dirs);
    }

    void choose(const QString& root)
    {
        const int index = box.findData(root);
        ASSERT_GE(index, 0) << root.toStdString();
        box.setCurrentIndex(index);
        emit box.activated(index);
    }

    QTemporaryDir tmp;
    TFileListBox files;
    TDirectoryListBox dirs;
    TDriveComboBox box;
};

TEST_F(DriveBoxTest, TheRootAndTheHomeFolderComeFirst)
{
    const QStringList roots = box.drives();
    ASSERT_GE(roots.size(), 2);
    EXPECT_EQ(roots[0], QDir::rootPath());
    EXPECT_EQ(roots[1], QDir::homePath());
    EXPECT_EQ(box.itemText(0), "/");
}

TEST_F(DriveBoxTest, APathBelongsToTheLongestDriveThatHoldsIt)
{
    const QString home = QDir::homePath();
    struct Case {
        QString path;
        QString drive;
    };
    const Case cases[] = {
        {"/", "/"},
        {"/usr/share", "/"},
        {home, home},
        {home + "/pictures/2026", home},
        {home + "-other/file", "/"},   // a name that only starts like the home folder
        {home + "other", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.driveOf(c.path), c.drive) << c.path.toStdString();
    }
}

TEST_F(DriveBoxTest, ChoosingADriveReturnsToItsLastFolder)
{
    const QString home = QDir::homePath();
    ASSERT_FALSE(tmp.path().startsWith(home + "/")) << "the test needs a folder outside the home folder";
    const QString deep = tmp.path() + "/deep";
    ASSERT_TRUE(QDir().mkpath(deep));
    dirs.setDirectory(deep);
    EXPECT_EQ(box.drive(), "/");

    choose(home);
    EXPECT_EQ(dirs.directory(), QDir::cleanPath(home));
    EXPECT_EQ(box.drive(), home);

    choose("/");
    EXPECT_EQ(dirs.directory(), deep) << "the folder last shown on that drive";
    EXPECT_EQ(files.directory(), deep);

    // The last folder of a drive has gone: the drive leads to the nearest
    // folder above it, every time.
    choose(home);
    ASSERT_TRUE(QDir(deep).removeRecursively());
    for (int turn = 0; turn < 2; ++turn) {
        choose("/");
        EXPECT_EQ(dirs.directory(), QDir::cleanPath(tmp.path()));
        EXPECT_EQ(files.directory(), QDir::cleanPath(tmp.path()));
        EXPECT_EQ(box.drive(), "/");
        choose(home);
        EXPECT_EQ(box.drive(), home);
    }
}

// A drive whose own root has gone (a volume taken away) cannot be entered:
// the error leaves, and the box still names the drive where the lists are.
TEST_F(DriveBoxTest, ADriveThatHasGoneRaisesTheErrorAndStaysWhereItWas)
{
    const QString volume = QDir::cleanPath(tmp.path() + "/volume");
    ASSERT_TRUE(QDir().mkpath(volume + "/photos"));
    box.setDriveSource([volume] { return QStringList{QDir::rootPath(), volume}; });
    dirs.setDirectory(volume + "/photos");
    EXPECT_EQ(box.drive(), volume);
    dirs.setDirectory(tmp.path());
    ASSERT_TRUE(QDir(volume).removeRecursively());
    EXPECT_THROW(choose(volume), EInOutError);
    EXPECT_EQ(box.drive(), "/");
    EXPECT_EQ(dirs.directory(), QDir::cleanPath(tmp.path()));
}

} // namespace
