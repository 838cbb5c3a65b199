// Delete, rename and copy from the main window.

#include "viewerfixture.h"

#include "controls/timage.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QPlainTextEdit>

namespace {

// Drives the file commands of the real main window against real files in folder(). A test sets
// answer for the message boxes and newName for the name dialog, runs a menu handler, then compares
// the disk, the list and the recorded messages.
class FileCommandsTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // The trash is the test program's own; each test starts it empty.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash").removeRecursively();
        // Answers dialogs in place of a user. A null newName stands for Cancel, while an empty one
        // that is not null, QString(""), is accepted as typed; the empty-name case of the rename
        // test depends on that difference.
        sink.onDialog = [this](QDialog& dialog) {
            auto* query = qobject_cast<QInputDialog*>(&dialog);
            if (query == nullptr || newName.isNull()) {
                return int(QDialog::Rejected);
            }
            // Read before setTextValue() overwrites it, so proposed holds the name the program
            // itself offered.
            proposed = query->textValue();
            query->setTextValue(newName);
            return int(QDialog::Accepted);
        };
    }
    // Makes the files first and opens the window after, so that the listing finds them. Names
    // ending in .jpg get a real 20x20 JPEG that can be shown; the others, x.kqf included, get
    // three lines of plain text.
    void startWith(const QStringList& names)
    {
        for (const QString& name : names) {
            const QString path = folder(name);
            if (name.endsWith(".jpg")) {
                QImage image(20, 20, QImage::Format_RGB32);
                image.fill(Qt::red);
                ASSERT_TRUE(image.save(path, "JPG"));
            } else {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("line one\nline two\nline three\n");
            }
        }
        start();
        form->DirectoryListBox1->setDirectory(folder());
        // A child widget reports isVisible() only when its window is shown too, and the copy test
        // asserts that of Memo1().
        form->show();
    }

    // Plain files only, sorted by name: a folder such as "sub" does not appear, so comparisons can
    // be exact.
    QStringList onDisk() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    QString newName;
    QString proposed;
};

TEST_F(FileCommandsTest, DeleteAsksFirstAndFollowsTheSetting)
{
    startWith({"a.jpg", "b.jpg", "c.jpg"});
    ASSERT_TRUE(form->Image1->hasPicture());
    // The listing has already selected a.jpg, so this adds b.jpg to it: two of the three files go
    // and c.jpg stays.
    form->FileListBox1->setSelected(1, true);

    answer = QMessageBox::No;
    form->DeleteFileMenuClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "This action is irrevocable. Continue DELETE?");
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(onDisk().size(), 3);
    EXPECT_FALSE(form->FilesRecycled);

    // To the trash: gone from the folder, restorable, and remembered for the
    // warning at exit.
    answer = QMessageBox::Yes;
    form->DeleteFileMenuClick();
    EXPECT_EQ(onDisk(), QStringList{"c.jpg"});
    EXPECT_EQ(form->FileListBox1->items(), QStringList{"c.jpg"});
    EXPECT_EQ(form->FileListBox1->selCount(), 0);
    EXPECT_FALSE(form->Image1->hasPicture());
    EXPECT_TRUE(form->FilesRecycled);
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/a.jpg"));
}

TEST_F(FileCommandsTest, PermanentDeletionAndTheEncipheredViewSetNoWarning)
{
    startWith({"a.jpg", "b.jpg", "x.kqf"});
    answer = QMessageBox::Yes;
    // 1 deletes outright, so a.jpg must not turn up in the trash; 0, set further down, is the mode
    // that sets FilesRecycled in the picture view.
    form->CurrentSettings.DeleteMode = 1;
    form->DeleteFileMenuClick();
    EXPECT_EQ(onDisk(), QStringList({"b.jpg", "x.kqf"}));
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/a.jpg"));
    EXPECT_FALSE(form->FilesRecycled);

    form->CurrentSettings.DeleteMode = 0;
    form->setPassPhrase(QStringLiteral("a pass phrase"));
    form->IsPassPhraseSet();
    form->EncryptedFilesMenuClick();
    form->DeleteFileMenuClick();
    EXPECT_EQ(onDisk(), QStringList({"b.jpg"}));
    // The mode is 0 here, yet a deletion in the enciphered view leaves the flag unset.
    EXPECT_FALSE(form->FilesRecycled);

    // Nothing selected: asked all the same, and the warning is set.
    form->ImageFilesMenuClick();
    form->FileListBox1->clearSelection();
    form->DeleteFileMenuClick();
    EXPECT_EQ(onDisk(), QStringList({"b.jpg"}));
    EXPECT_TRUE(form->FilesRecycled);
}

TEST_F(FileCommandsTest, RenameNeverReplacesAFile)
{
    startWith({"a.jpg", "b.jpg"});
    form->SelAllButtonClick();
    // A free name: were the two selected files not refused, a rename to it would succeed and show
    // in the folder comparison below.
    newName = QStringLiteral("z.jpg");
    form->RenameFileMenuClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Only ONE file can be renamed at a time.");
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);

    form->UnSelAllButtonClick();
    // Selection and current entry are set separately in the list; both are put on a.jpg so that
    // they agree on the file to rename.
    form->FileListBox1->setSelected(0, true);
    form->FileListBox1->setItemIndex(0);
    newName = QStringLiteral("b.jpg");
    form->RenameFileMenuClick();
    EXPECT_EQ(proposed, "a.jpg");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text,
              "Error: Unable to rename the file It may already exist,, or be in use by another program.");
    EXPECT_EQ(messages[1].icon, QMessageBox::Information);
    EXPECT_EQ(onDisk(), QStringList({"a.jpg", "b.jpg"}));
    // The refused rename must not have emptied the source either.
    EXPECT_NE(QFile(folder("a.jpg")).size(), 0);

    // A leading dash, a space and a two-byte UTF-8 letter: the name must reach the disk exactly as
    // typed, and success adds no message to the two so far.
    newName = QString::fromUtf8("-new name\xC3\xA9.jpg");
    form->RenameFileMenuClick();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(onDisk(), QStringList({QString::fromUtf8("-new name\xC3\xA9.jpg"), "b.jpg"}));
    EXPECT_EQ(form->FileListBox1->count(), 2) << "the list is read again";

    newName = QString();   // cancelled
    // Reading the list again replaced its entries, so the selection is made anew.
    form->FileListBox1->setSelected(0, true);
    form->FileListBox1->setItemIndex(0);
    form->RenameFileMenuClick();
    EXPECT_EQ(onDisk().size(), 2);
}

// A new name that would reach another folder is refused with a message and
// nothing moves, here or anywhere else.
TEST_F(FileCommandsTest, RenameKeepsTheFileInItsFolder)
{
    // Both target folders exist, so a rename into them could really succeed; otherwise a missing
    // folder would stop it and the test would prove nothing.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Vault"));
    ASSERT_TRUE(QDir().mkpath(folder("sub")));
    startWith({"a.jpg", "b.jpg"});
    // Taken after the window has started, so whatever start-up makes in the home folder is already
    // counted.
    const QStringList before = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    struct Case {
        QString name;
        QString message;
    };
    // A name with a slash gets the slash message even when it begins with ".."; the messages for
    // "." and ".." are for those whole names.
    const Case cases[] = {
        {"../escaped.jpg", R"(A name cannot contain "/". Please enter a name without it.)"},
        {"../Vault/x.webp", R"(A name cannot contain "/". Please enter a name without it.)"},
        {"sub/a.jpg", R"(A name cannot contain "/". Please enter a name without it.)"},
        {"..", R"(".." cannot be used as a name.)"},
        {".", R"("." cannot be used as a name.)"},
        {QString(""), "Please enter a name."},
    };
    // One window serves all cases, so each must leave files and list as they were for the next to
    // start from a.jpg again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        messages.clear();
        form->UnSelAllButtonClick();
        form->FileListBox1->setItemIndex(0);
        form->FileListBox1->setSelected(0, true);
        newName = c.name;
        form->RenameFileMenuClick();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(onDisk(), QStringList({"a.jpg", "b.jpg"}));
        EXPECT_TRUE(QDir(home.path() + "/Vault").isEmpty());
        EXPECT_TRUE(QDir(folder("sub")).isEmpty());
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(form->FileListBox1->items(), QStringList({"a.jpg", "b.jpg"}));
    }
}

TEST_F(FileCommandsTest, CopyTakesTheSelectedTextOnly)
{
    startWith({"notes.txt", "a.jpg"});
    // A marker: finding it unchanged shows that a copy with nothing to take leaves the clipboard
    // alone instead of clearing it.
    QApplication::clipboard()->setText("before");
    form->CopyButtonClick();   // image view
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    form->TextFilesMenuClick();
    ASSERT_TRUE(form->Memo1()->isVisible());
    form->CopyButtonClick();   // nothing selected
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    QTextCursor cursor = form->Memo1()->textCursor();
    cursor.movePosition(QTextCursor::Start);
    // From the start, two lines down with the anchor kept ends at the start of line three: 18
    // characters, both newlines included.
    cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
    // textCursor() returned a copy, so the selection reaches the editor only here.
    form->Memo1()->setTextCursor(cursor);
    form->CopyButtonClick();
    // QTextCursor::selectedText() separates lines with U+2029, so this also checks that the
    // clipboard gets ordinary newlines.
    EXPECT_EQ(QApplication::clipboard()->text(), "line one\nline two\n");
}

} // namespace
