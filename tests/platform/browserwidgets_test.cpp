/*
 * Runs the folder, file and drive widgets, and the search for the nearest usable folder, against
 * real temporary folders. The widgets are linked to each other first; a move made through one of
 * them is then checked in the others and in the process's current folder. That current folder and
 * the descriptor limit belong to the whole process, so tests that depend on them set them up
 * themselves, and the limit is put back by a scope guard. Failures are provoked through system
 * limits, permissions and a substitute directory reader.
 */
#include "base/einouterror.h"
#include "platform/paths.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/driveboxes.h"
#include "platform/widgets/filelistbox.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QListWidgetItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// No descriptor can be opened while this lives: a folder can then be
// entered (chdir needs none) but not listed.
class DescriptorsExhausted {
public:
    // Lowers the soft limit to the lowest unused descriptor number. If 0 to 6 are open, the probe
    // gets 7 and the limit becomes 7, so the next open would need 7 and is refused, while
    // descriptors already open keep working.
    DescriptorsExhausted()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        // open returns the lowest free number, so every number below it is in use and no gap
        // remains under the new limit.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowestFree);
        // The hard limit is carried over unchanged; an ordinary process can therefore raise the
        // soft limit again in the destructor.
        rlimit tight = m_saved;
        tight.rlim_cur = rlim_t(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    // A copy would restore the limit a second time, at the end of its own life.
    DescriptorsExhausted(const DescriptorsExhausted&) = delete;
    DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;
    ~DescriptorsExhausted() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

// readdir ends a listing and fails it alike with a null; a failure part way
// must not pass for a short folder.
TEST(FileListBox, AListingThatFailsPartWayIsAnErrorNotAShortList)
{
    std::vector<dirent> entries(3);
    const char* names[] = {"b.jpg", ".hidden.jpg", "a.jpg"};
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].d_type = DT_REG;
        std::strcpy(entries[i].d_name, names[i]);
    }
    // Zero stands for a normal end of the folder, the other values for a read that broke off after
    // the same three entries.
    for (const int failure : {0, EIO, EOVERFLOW}) {
        size_t at = 0;
        const auto next = [&]() -> const dirent* {
            if (at < entries.size()) {
                return &entries[at++];
            }
            // errno is set for the normal end too, since it is the only thing that tells the two
            // null results apart.
            errno = failure;
            return nullptr;
        };
        try {
            const QStringList listed = TFileListBox::collectNames(next, -1, {"*.jpg"}, "folder");
            EXPECT_EQ(failure, 0) << "listed " << listed.join(' ').toStdString();
            // The names come back sorted and without the hidden file, although it matches the
            // mask.
            EXPECT_EQ(listed, QStringList({"a.jpg", "b.jpg"}));
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.errorCode(), failure);
            EXPECT_NE(failure, 0);
        }
    }
}

TEST(FileListBox, AFolderThatCannotBeListedLeavesTheBrowserWhereItWas)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("old"));
    QDir().mkpath(dir.filePath("new"));
    testsupport::writeFile(dir.filePath("old/a.jpg"), "a");
    testsupport::writeFile(dir.filePath("new/b.jpg"), "b");
    const QString oldFolder = QDir::cleanPath(dir.filePath("old"));

    TDriveComboBox drives;
    TDirectoryListBox folders;
    TFileListBox files;
    // The links are made before the first setDirectory, so that the file list follows the folder
    // list to the starting folder.
    drives.setDirList(&folders);
    folders.setDriveBox(&drives);
    folders.setFileList(&files);
    folders.setDirectory(oldFolder);
    ASSERT_EQ(files.items(), QStringList({"a.jpg"}));

    const struct {
        const char* what;
        std::function<void()> move;
    } moves[] = {
        {"the folder list", [&] { folders.setDirectory(dir.filePath("new")); }},
        {"the file list", [&] { files.setDirectory(dir.filePath("new")); }},
        {"a path", [&] { files.applyFilePath(dir.filePath("new/*.txt")); }},
    };
    // Nothing is reset between the moves: each one relies on the failed move before it having left
    // everything in the old folder.
    for (const auto& m : moves) {
        bool raised = false;
        {
            // The inner block ends the shortage before the checks below, whether or not the move
            // throws.
            const DescriptorsExhausted exhausted;
            try {
                m.move();
            } catch (const EInOutError&) {
                raised = true;
            }
        }
        EXPECT_TRUE(raised) << m.what;
        EXPECT_EQ(files.directory(), oldFolder) << m.what;
        EXPECT_EQ(files.items(), QStringList({"a.jpg"})) << m.what;
        // The third move also asks for *.txt, so a failed move must leave the mask alone as well
        // as the folder.
        EXPECT_EQ(files.mask(), "*.*") << m.what;
        EXPECT_EQ(folders.directory(), oldFolder) << m.what;
        // Entering the new folder can succeed even when listing it fails, so the process must not
        // be left there.
        EXPECT_EQ(QDir::currentPath(), oldFolder) << m.what;
    }
}

// A folder that has gone gives way to the nearest one above it that can be
// entered; one that is there stays.
TEST(NearestFolder, TheFolderItselfOrTheNearestAboveThatIsThere)
{
    QTemporaryDir dir;
    const QString top = QDir::cleanPath(dir.path());
    ASSERT_TRUE(QDir().mkpath(top + "/a/b"));
    testsupport::writeFile(top + "/a/file.txt", "x");
    struct Case {
        QString folder;
        QString nearest;
    };
    const Case cases[] = {
        {top + "/a/b", top + "/a/b"},
        {top + "/a/b/", top + "/a/b"},
        {top + "/a/gone", top + "/a"},
        {top + "/a/gone/deeper/still", top + "/a"},
        {top + "/a/file.txt", top + "/a"},
        {top + "/a/file.txt/x", top + "/a"},
        {top + "/a/b/../gone", top + "/a"},
        {"/", "/"},
        {"/no-such-folder-here/at/all", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths::nearestFolder(c.folder), c.nearest) << c.folder.toStdString();
    }
    if (::geteuid() != 0) {
        // Root enters any folder; an ordinary user cannot list this one.
        ASSERT_TRUE(QFile::setPermissions(top + "/a/b", QFileDevice::WriteOwner));
        // Without execute permission the folder exists but cannot be entered, so its parent is the
        // answer.
        EXPECT_EQ(paths::nearestFolder(top + "/a/b"), top + "/a");
        // The permissions are given back so that the temporary folder can be removed with its
        // contents.
        QFile::setPermissions(top + "/a/b", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// A link to a folder already on the path (a parent, or the folder itself)
// is shown, and leads back to that folder instead of nesting for ever.
TEST(DirectoryListBox, ALinkThatLoopsIsShownButNotDescendedInto)
{
    QTemporaryDir dir;
    const QString top = QDir::cleanPath(dir.path());
    ASSERT_TRUE(QDir().mkpath(top + "/a/b"));
    ASSERT_TRUE(QDir().mkpath(top + "/a/c"));
    // Relative targets start from the folder holding the link: ../.. from a/b is the top folder,
    // and ../c is a sibling that is not on the current path.
    ASSERT_EQ(::symlink("../..", QFile::encodeName(top + "/a/b/up").constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(top + "/a/b/self").constData()), 0);
    ASSERT_EQ(::symlink("../c", QFile::encodeName(top + "/a/b/side").constData()), 0);
    ASSERT_EQ(::symlink("/", QFile::encodeName(top + "/a/b/root").constData()), 0);

    TDirectoryListBox folders;
    folders.setDirectory(top + "/a/b");
    // Gives the row of the last entry with this exact name, or -1 if there is none.
    const auto rowOf = [&folders](const QString& name) {
        const QList<QListWidgetItem*> found = folders.findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? -1 : folders.row(found.last());
    };
    struct Case {
        const char* name;
        QString leadsTo;
    };
    const Case cases[] = {
        {"up", top},
        {"self", top + "/a/b"},
        {"root", "/"},
        {"side", top + "/a/b/side"},   // no loop: entered like any folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case moved the list elsewhere, so each one starts again from a/b.
        folders.setDirectory(top + "/a/b");
        const int row = rowOf(c.name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(folders.pathOf(row), c.leadsTo);
        // Emitting the signal takes the place of the user activating the row.
        emit folders.itemActivated(folders.item(row));
        EXPECT_EQ(folders.directory(), c.leadsTo);
    }
    // Entered once through the loop, the path does not grow on the next turn.
    folders.setDirectory(top + "/a/b/up/a/b");
    // The link must still lead to the top folder itself, not to a longer path with another up at
    // its end.
    const int again = rowOf("up");
    ASSERT_GE(again, 0);
    EXPECT_EQ(folders.pathOf(again), top);
}

TEST(DriveComboBox, AVolumeMountedLaterAppearsWhenTheBoxOpens)
{
    QTemporaryDir stick;
    QStringList mounted{QDir::rootPath(), QDir::homePath()};
    TDriveComboBox drives;
    // The source captures the list by reference, so later changes to it act like volumes being
    // mounted and unmounted.
    drives.setDriveSource([&mounted] { return mounted; });
    EXPECT_EQ(drives.drives(), mounted);

    mounted.append(stick.path());
    // Opening the box makes it read the source again; closing it at once leaves no popup behind.
    drives.showPopup();
    drives.hidePopup();
    EXPECT_EQ(drives.drives(), mounted);
    // The root folder contains this path too, so the deepest volume that holds it must win.
    EXPECT_EQ(drives.driveOf(stick.path() + "/photos"), stick.path());

    mounted.removeLast();
    drives.showPopup();
    drives.hidePopup();
    EXPECT_EQ(drives.drives(), mounted) << "an unmounted volume goes";
}

} // namespace
