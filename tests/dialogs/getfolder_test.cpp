// The folder picker: OK takes the highlighted folder, and a new folder can
// be made in it.

#include "dialogs/getfolder.h"
#include "platform/widgets/directorylistbox.h"
#include "tests/common/answeringsink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QListWidgetItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Builds a small tree, a with the sub-folders b and c, for each test. The sink records messages
// and answers the name query from typed, so a test sets typed before it presses the button.
class GetFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        top = QDir::cleanPath(dir.path());
        ASSERT_TRUE(QDir().mkpath(top + "/a/b"));
        ASSERT_TRUE(QDir().mkpath(top + "/a/c"));
        sink.onMessage = [this](const QString& text, QMessageBox::Icon icon) {
            messages.append(text);
            icons.append(icon);
            return QMessageBox::Ok;
        };
        // The name query is answered with typed, or cancelled when it is null.
        sink.onDialog = [this](QDialog& dialog) {
            auto* query = qobject_cast<QInputDialog*>(&dialog);
            if (query == nullptr || typed.isNull()) {
                return int(QDialog::Rejected);
            }
            asked = query->windowTitle();
            query->setTextValue(typed);
            return int(QDialog::Accepted);
        };
    }
    // A single click on an entry, as the user highlights it.
    static void click(TGetFolderDialog& picker, const QString& name)
    {
        TDirectoryListBox* list = picker.DirectoryListBox2;
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        const QRect r = list->visualItemRect(found.last());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    QTemporaryDir dir;
    QString top;
    AnsweringSink sink;
    QStringList messages;
    QList<QMessageBox::Icon> icons;
    // A null string cancels the query, while an empty but non-null one is accepted as an empty
    // name. The two must not be mixed up when adding cases.
    QString typed;
    QString asked;
};

TEST_F(GetFolderTest, OkTakesTheHighlightedFolder)
{
    TGetFolderDialog picker(sink);
    // Shown so that the list is laid out and can take real clicks and keys.
    picker.show();
    picker.DirectoryListBox2->setDirectory(top + "/a");
    EXPECT_EQ(picker.folder(), top + "/a") << "the folder shown, highlighted when it opens";
    click(picker, "b");
    EXPECT_EQ(picker.DirectoryListBox2->directory(), top + "/a") << "a single click enters nothing";
    EXPECT_EQ(picker.folder(), top + "/a/b");
    click(picker, "c");
    EXPECT_EQ(picker.folder(), top + "/a/c");
    // Up from the sub-folders reaches the folder shown, then the one above.
    picker.DirectoryListBox2->setFocus();
    // From c the first key reaches b and the second reaches a, the folder shown. A third goes on
    // to its parent.
    QTest::keyClick(picker.DirectoryListBox2, Qt::Key_Up);
    QTest::keyClick(picker.DirectoryListBox2, Qt::Key_Up);
    EXPECT_EQ(picker.folder(), top + "/a");
    QTest::keyClick(picker.DirectoryListBox2, Qt::Key_Up);
    EXPECT_EQ(picker.folder(), top);
}

TEST_F(GetFolderTest, ANewFolderIsMadeInTheHighlightedFolder)
{
    TGetFolderDialog picker(sink);
    picker.show();
    picker.DirectoryListBox2->setDirectory(top + "/a");
    // An ordinary file, to show that a name is taken even when no folder holds it.
    QFile file(top + "/a/c/taken.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString before = QDir::currentPath();

    typed = QString();   // cancelled
    // Highlights c without entering it; the new folder is to go inside c, not beside it.
    click(picker, "c");
    picker.NewFolderButton->click();
    EXPECT_EQ(QDir(top + "/a/c").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"taken.txt"}));
    EXPECT_TRUE(messages.isEmpty());

    struct Case {
        QString name;
        QString message;
    };
    const Case refused[] = {
        {QString(""), "Please enter a name."},
        {"x/y", R"(A name cannot contain "/". Please enter a name without it.)"},
        {"../up", R"(A name cannot contain "/". Please enter a name without it.)"},
        {".", R"("." cannot be used as a name.)"},
        {"..", R"(".." cannot be used as a name.)"},
        {"taken.txt", R"("taken.txt" already exists.)"},
    };
    // Each refusal gives exactly one warning and changes nothing on disk. All three levels are
    // listed because a name such as ../up would otherwise land beside c, in a.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name.toStdString());
        messages.clear();
        icons.clear();
        typed = c.name;
        picker.NewFolderButton->click();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(icons[0], QMessageBox::Warning);
        EXPECT_EQ(QDir(top + "/a/c").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"taken.txt"}));
        EXPECT_EQ(QDir(top + "/a").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"b", "c"}));
        EXPECT_EQ(QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"a"}));
        EXPECT_EQ(picker.folder(), top + "/a/c");
    }

    messages.clear();
    typed = QStringLiteral("new one");
    picker.NewFolderButton->click();
    EXPECT_EQ(asked, "Velmora - New Folder");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(QFileInfo(top + "/a/c/new one").isDir());
    EXPECT_EQ(picker.folder(), top + "/a/c/new one") << "the new folder is the one OK takes";
    EXPECT_EQ(QDir::currentPath(), before);

    // The same name again is taken.
    picker.DirectoryListBox2->setDirectory(top + "/a/c");
    // The list was moved back to c first, since the highlight had passed to the new folder. The
    // text in typed is still "new one", so the same name is asked for again.
    picker.NewFolderButton->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], R"("new one" already exists.)");

    if (::geteuid() != 0) {
        // Root writes anywhere; an ordinary user cannot make a folder here.
        messages.clear();
        // Read and execute without write: the folder can still be listed and entered, but nothing
        // can be made in it.
        ASSERT_TRUE(QFile::setPermissions(top + "/a/b", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        picker.DirectoryListBox2->setDirectory(top + "/a/b");
        typed = QStringLiteral("denied");
        picker.NewFolderButton->click();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], R"(Unable to make the folder "denied": Permission denied)");
        // Gives the owner write permission back before the fixture removes the tree.
        QFile::setPermissions(top + "/a/b", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// A link back to a folder on the path is offered as that folder.
TEST_F(GetFolderTest, ALoopingLinkIsTakenAsTheFolderItLeadsTo)
{
    // The target is relative to the folder holding the link, a/b, so it leads to a.
    ASSERT_EQ(::symlink("..", QFile::encodeName(top + "/a/b/back").constData()), 0);
    TGetFolderDialog picker(sink);
    picker.show();
    picker.DirectoryListBox2->setDirectory(top + "/a/b");
    click(picker, "back");
    // The result is the folder itself, not a/b/back, so following the link repeatedly cannot make
    // the path grow.
    EXPECT_EQ(picker.folder(), top + "/a");
}

} // namespace
