/*
 * Drives the viewer's main window and checks what browsing does to it: the folder and kind the
 * list holds, the selection, the file shown and the commands enabled. A test lays out files with
 * makeFiles(), calls start() to get the form, then acts on it through a folder change, drop, menu,
 * key or click and reads the widgets back. The files are made before their folder is opened, as
 * that is when the list is read. Some tests put a marker in the status bar: showing a file
 * rewrites that text, so a marker that survives means nothing was shown. The process's current
 * directory is shared state and follows the browsed folder.
 */
#include "viewerfixture.h"

#include "base/einouterror.h"
#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "platform/widgets/application.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/driveboxes.h"
#include "platform/widgets/filelistbox.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Adds to the common fixture a way to fill folders and to click list rows; the form, the folder
// paths and the recorded messages come from ViewerTest.
class BrowserTest : public ViewerTest {
protected:
    // Fills the folder by extension: .jpg and .bmp names get a real 40 by 30 picture the viewer
    // can decode, and the rest get "text of <name>", which lets a test tell from the shown text
    // which file was opened.
    void makeFiles(const QString& sub, const QStringList& names)
    {
        // Makes missing parent folders too, so "photos/deep" may be given; with an empty name list
        // the call leaves just an empty folder.
        QDir().mkpath(folder(sub));
        for (const QString& name : names) {
            const QString path = folder(sub) + "/" + name;
            if (name.endsWith(".jpg") || name.endsWith(".bmp")) {
                QImage image(40, 30, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                // A failed ASSERT in a helper returns from the helper alone: the failure is
                // recorded, but the calling test still runs on.
                ASSERT_TRUE(image.save(path));
            } else {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // The file is closed when f goes out of scope at the end of this turn, so its
                // bytes are on disk before the test goes on.
                f.write("text of " + name.toUtf8());
            }
        }
    }

    // Clicks an entry of the file list as the user does.
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        TFileListBox* list = form->FileListBox1;
        // visualRect() is in viewport coordinates, which is why the click below goes to the
        // viewport and not to the list itself.
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
    }

    QString shownStatus() const { return form->StatusBar->Text(); }
};

TEST_F(BrowserTest, OpeningAFolderSelectsAndShowsItsFirstEntry)
{
    makeFiles("photos", {"b.jpg", "a.jpg", "C.bmp", "notes.txt", ".hidden.jpg"});
    start();
    form->DirectoryListBox1->setDirectory(folder("photos"));
    // The order ignores case: a plain byte order would put "C.bmp" ahead of "a.jpg". The text file
    // and the dot file are left out.
    EXPECT_EQ(form->FileListBox1->items(), QStringList({"a.jpg", "b.jpg", "C.bmp"}));
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
    EXPECT_TRUE(form->FileListBox1->selected(0));
    EXPECT_EQ(form->FilesLabel->text(), "1 files selected of 3");
    EXPECT_EQ(shownStatus(), "File: a.jpg");
    // cleanPath() brings the expected path to the normal form that currentPath() reports, so that
    // the two compare as strings.
    EXPECT_EQ(QDir::currentPath(), QDir::cleanPath(folder("photos"))) << "the list's folder is the current directory";
    EXPECT_TRUE(form->EncryptButton->isEnabled());
    EXPECT_FALSE(form->DecryptButton->isEnabled());
    EXPECT_TRUE(form->Timer2.isActive());
    EXPECT_TRUE(form->PrintButton->isEnabled());
}

TEST_F(BrowserTest, AFolderWithoutFilesOfTheKindClearsTheView)
{
    makeFiles("photos", {"a.jpg"});
    makeFiles("empty", {"notes.txt"});
    start();
    form->DirectoryListBox1->setDirectory(folder("photos"));
    // Without a picture on screen first, the check below that the view was emptied would prove
    // nothing.
    ASSERT_TRUE(form->Image1->hasPicture());
    form->DirectoryListBox1->setDirectory(folder("empty"));
    EXPECT_EQ(form->FilesLabel->text(), "0 files selected of 0");
    EXPECT_FALSE(form->Image1->hasPicture());
    EXPECT_FALSE(form->EncryptButton->isEnabled());
    EXPECT_FALSE(form->DecryptButton->isEnabled());
    EXPECT_FALSE(form->Timer2.isActive());
    EXPECT_FALSE(form->PrintButton->isEnabled());
}

TEST_F(BrowserTest, ClicksFollowTheCurrentEntryRule)
{
    makeFiles("photos", {"a.jpg", "b.jpg", "c.jpg"});
    start();
    form->DirectoryListBox1->setDirectory(folder("photos"));
    // The list has to be laid out before click() can aim at the middle of a row.
    form->show();
    click(1);
    EXPECT_EQ(shownStatus(), "File: b.jpg");
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
    // One selected entry is not enough for a slide show; the button comes on below, at two.
    EXPECT_FALSE(form->SlideShowButton->isEnabled());

    // A second entry: two selected, nothing new shown, a slide show possible.
    form->StatusBar->setText("unchanged");
    click(2, Qt::ControlModifier);
    EXPECT_EQ(form->FileListBox1->selCount(), 2);
    EXPECT_EQ(shownStatus(), "unchanged");
    EXPECT_TRUE(form->SlideShowButton->isEnabled());
    EXPECT_EQ(form->FilesLabel->text(), "2 files selected of 3");

    // Ctrl-clicking the focused entry leaves the focus there but changes the
    // selection: the window hears of it and shows the entry at the focus.
    click(2, Qt::ControlModifier);
    // Before this click b and c were selected; it takes c out, so b alone stays selected while the
    // focus, and so the file shown, is c.
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
    EXPECT_EQ(form->FilesLabel->text(), "1 files selected of 3");
    EXPECT_EQ(shownStatus(), "File: c.jpg");

    // The focus moves to an entry that ends unselected while one other stays
    // selected: the entry at the focus is shown, not the selected one.
    click(2, Qt::ControlModifier);   // c selected again: b and c, focus on c
    ASSERT_EQ(form->FileListBox1->selCount(), 2);
    // The marker shows that the text read after the next click was written by that click.
    form->StatusBar->setText("unchanged");
    click(1, Qt::ControlModifier);   // b deselected, the focus moves to it
    EXPECT_EQ(form->FileListBox1->itemIndex(), 1);
    EXPECT_FALSE(form->FileListBox1->selected(1));
    EXPECT_TRUE(form->FileListBox1->selected(2));
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
    EXPECT_EQ(shownStatus(), "File: b.jpg");
    EXPECT_EQ(form->FilesLabel->text(), "1 files selected of 3");
}

// The counterpart of the click test for the keyboard: the selection does not change at all here,
// so the display has to be prompted by the move of the focus alone.
TEST_F(BrowserTest, FocusMovingToAnUnselectedEntryShowsThatEntry)
{
    makeFiles("photos", {"a.jpg", "b.jpg", "c.jpg"});
    start();
    form->DirectoryListBox1->setDirectory(folder("photos"));
    form->show();
    click(1);                         // b alone, focus on b
    form->StatusBar->setText("unchanged");
    // Ctrl+Down moves the focus to c without selecting it: one entry (b)
    // stays selected, and c, at the focus, is the one shown.
    form->FileListBox1->setFocus();
    QTest::keyClick(form->FileListBox1, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(form->FileListBox1->itemIndex(), 2);
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
    EXPECT_EQ(shownStatus(), "File: c.jpg");
}

TEST_F(BrowserTest, SelectAllAndClearAll)
{
    makeFiles("photos", {"a.jpg", "b.jpg"});
    makeFiles("empty", {});
    start();
    form->DirectoryListBox1->setDirectory(folder("photos"));
    // A value other than zero, so that the reset to 0 by UnSelAllButtonClick() can be seen.
    form->SlideIndex = 4;
    form->SelAllButtonClick();
    EXPECT_EQ(form->FilesLabel->text(), "2 files selected of 2");
    EXPECT_TRUE(form->SlideShowButton->isEnabled());
    // Selecting makes a show possible but starts none, so there is nothing to stop yet.
    EXPECT_FALSE(form->StopButton->isEnabled());
    form->UnSelAllButtonClick();
    EXPECT_EQ(form->FilesLabel->text(), "0 files selected of 2");
    EXPECT_FALSE(form->SlideShowButton->isEnabled());
    EXPECT_EQ(form->SlideIndex, 0);
    EXPECT_TRUE(form->Image1->hasPicture()) << "clearing the selection leaves the view";

    form->DirectoryListBox1->setDirectory(folder("empty"));
    form->SelAllButtonClick();
    EXPECT_TRUE(form->SlideShowButton->isEnabled()) << "even with nothing to show";
    EXPECT_EQ(form->FilesLabel->text(), "0 files selected of 0");
}

TEST_F(BrowserTest, DoubleClickShowsTheSelectedCurrentEntryOnly)
{
    makeFiles("photos", {"a.jpg", "b.jpg"});
    start();
    form->DirectoryListBox1->setDirectory(folder("photos"));
    form->FileListBox1DblClick();
    EXPECT_EQ(shownStatus(), "File: a.jpg");
    // Entry 0 stays the current one but is no longer selected. The double click then works with an
    // empty path, which writes "File: " and leaves the picture alone.
    form->UnSelAllButtonClick();
    form->FileListBox1DblClick();
    EXPECT_EQ(shownStatus(), "File: ") << "an unselected current entry gives an empty path";
    EXPECT_TRUE(form->Image1->hasPicture());
}

TEST_F(BrowserTest, DroppedFilesOpenTheFirstInItsKind)
{
    makeFiles("photos", {"a.jpg"});
    makeFiles("docs", {"first.txt", "second.txt", "z.jpg"});
    start();
    form->DirectoryListBox1->setDirectory(folder("photos"));
    // The first path decides both kind and folder: second.txt switches to text files and to
    // "docs", where the list holds first.txt and second.txt, so row 1 is selected. The other two
    // paths change nothing.
    form->dropFiles({folder("docs") + "/second.txt", folder("docs") + "/z.jpg", folder("photos") + "/a.jpg"});
    EXPECT_TRUE(form->TTypeButton->isChecked());
    EXPECT_TRUE(form->TextFilesMenu->isChecked());
    EXPECT_FALSE(form->ImageFilesMenu->isChecked());
    EXPECT_EQ(form->FileListBox1->directory(), QDir::cleanPath(folder("docs")));
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
    EXPECT_TRUE(form->FileListBox1->selected(1));
    EXPECT_FALSE(form->Memo1()->isHidden());
    EXPECT_EQ(form->Memo1()->toPlainText(), "text of second.txt");
    // A dropped file is remembered by its full path, whereas one shown from the list is remembered
    // by its bare name, as the kind switch test checks.
    EXPECT_EQ(form->ShownFile, folder("docs") + "/second.txt");
}

TEST_F(BrowserTest, ADroppedFileOfNoKnownKindKeepsTheKindAndShowsNothingNew)
{
    makeFiles("photos", {"a.jpg"});
    makeFiles("other", {"b.jpg", "data.bin"});
    start();
    form->DirectoryListBox1->setDirectory(folder("photos"));
    // The folder changes first, which shows its first picture, b.jpg; then the selection is
    // emptied and the status names data.bin. So the status and the picture on screen speak of
    // different files here.
    form->dropFiles({folder("other") + "/data.bin"});
    EXPECT_TRUE(form->ITypeButton->isChecked());
    EXPECT_EQ(form->FileListBox1->directory(), QDir::cleanPath(folder("other")));
    EXPECT_EQ(form->FileListBox1->selCount(), 0);
    EXPECT_EQ(shownStatus(), "File: data.bin");
    EXPECT_TRUE(form->Image1->hasPicture()) << "the folder's first entry stays shown";
}

TEST_F(BrowserTest, KindSwitchesSetMenusButtonsAndCommands)
{
    makeFiles("mixed", {"a.jpg", "b.txt", "c.rtf"});
    start();
    form->DirectoryListBox1->setDirectory(folder("mixed"));
    form->RTFFilesMenuClick();
    EXPECT_TRUE(form->RTypeButton->isChecked());
    EXPECT_EQ(form->FileListBox1->items(), QStringList({"c.rtf"}));
    form->ImageFilesMenuClick();
    // Counts the checked items over the four kinds, to show that choosing one unchecks the one
    // before it.
    int checked = 0;
    for (QAction* a : {form->EncryptedFilesMenu, form->ImageFilesMenu, form->TextFilesMenu, form->RTFFilesMenu}) {
        checked += a->isChecked() ? 1 : 0;
    }
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(form->ImageFilesMenu->isChecked());

    // The same kind again: no re-read; entry 0 joins the selection and shows.
    form->FileListBox1->clearSelection();
    // The view and the selection are both emptied, so what is found after the next menu click can
    // only come from that click.
    form->ClearImageButtonClick();
    form->StatusBar->setText("unchanged");
    ASSERT_FALSE(form->Image1->hasPicture());
    // The spy is made after the earlier switches, so it counts just the signals of the repeated
    // choice.
    QSignalSpy reread(form->FileListBox1, &TFileListBox::changed);
    form->ImageFilesMenuClick();
    EXPECT_EQ(reread.count(), 0);
    EXPECT_TRUE(form->FileListBox1->selected(0));
    EXPECT_EQ(shownStatus(), "File: a.jpg");
    EXPECT_TRUE(form->Image1->hasPicture());
    // The bare name is enough to open the file, since the list's folder is the current directory.
    EXPECT_EQ(form->ShownFile, "a.jpg");

    // A kind whose mask matches nothing: empty list, both commands off.
    form->EncryptedFilesMenuClick();
    EXPECT_EQ(form->FileListBox1->count(), 0);
    EXPECT_FALSE(form->EncryptButton->isEnabled());
    EXPECT_FALSE(form->DecryptButton->isEnabled());
    EXPECT_FALSE(form->Image1->hasPicture());
}

TEST_F(BrowserTest, EncryptModeFollowsTheListAndTheKind)
{
    // "s.jpg.kqf" does not end in ".jpg", so makeFiles() writes it as text and the picture list
    // leaves it out. Each kind then has one entry, and the enabled command depends on the kind
    // alone.
    makeFiles("mixed", {"a.jpg", "s.jpg.kqf"});
    start();
    form->DirectoryListBox1->setDirectory(folder("mixed"));
    EXPECT_TRUE(form->EncryptButton->isEnabled() && form->EncryptMenu->isEnabled());
    EXPECT_FALSE(form->DecryptButton->isEnabled() || form->DecryptMenu->isEnabled());
    form->EncryptedFilesMenuClick();
    EXPECT_FALSE(form->EncryptButton->isEnabled() || form->EncryptMenu->isEnabled());
    EXPECT_TRUE(form->DecryptButton->isEnabled() && form->DecryptMenu->isEnabled());
}

TEST_F(BrowserTest, CommandLineOpensAFileInItsKind)
{
    makeFiles("docs", {"a.txt", "b.txt"});
    start({folder("docs") + "/b.txt"});
    EXPECT_TRUE(form->TTypeButton->isChecked());
    EXPECT_EQ(form->Memo1()->toPlainText(), "text of b.txt");
    EXPECT_TRUE(form->FileListBox1->selected(1));
    // The first run is ended before start() makes the form for the second.
    finish();
    // "/P" is not the print switch: the list's first entry is shown.
    start({folder("docs") + "/b.txt", "/P"});
    EXPECT_EQ(form->exitCode(), 0);
}

TEST_F(BrowserTest, ARelativeCommandLinePathIsTheStartFoldersFile)
{
    // The stored last folder holds a file of the same name: the program
    // must still open the one in the folder it was started in.
    makeFiles("here", {"notes.txt"});
    makeFiles("last", {"notes.txt", "other.txt"});
    settingsstore::prepareStore("/opt/", QDateTime::currentDateTime());
    {
        // The inner block destroys reg before start() runs, so the test no longer holds the key
        // when the program reads the stored options.
        Registry reg;
        reg.openKey(settingsstore::kOptionsKey, false);
        reg.writeString("LastFolder", folder("last"));
        reg.writeString("PassPhrase", "a remembered phrase");
    }
    QDir::setCurrent(folder("here"));
    start({"notes.txt"});
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].text.toStdString());
    EXPECT_EQ(form->FileListBox1->directory(), folder("here"));
    EXPECT_EQ(form->Memo1()->toPlainText(), "text of notes.txt");
    EXPECT_EQ(form->ShownFile, folder("here") + "/notes.txt");
    finish();

    // The browser moves the current directory as it goes, so the start folder is set again for the
    // second run.
    QDir::setCurrent(folder("here"));
    start({"missing.txt"});
    ASSERT_EQ(messages.size(), 1u);
    // The message must give the full path, which shows that the relative name was joined to the
    // start folder even though no such file exists.
    EXPECT_TRUE(messages[0].text.contains(folder("here") + "/missing.txt")) << messages[0].text.toStdString();
}

// The browsed folder is removed: the browser falls back to the nearest
// folder above it, in the kind chosen, and every drive stays within reach.
TEST_F(BrowserTest, AFolderRemovedWhileBrowsedFallsBackToTheNearestFolderAbove)
{
    makeFiles("photos", {"p.jpg", "p.txt"});
    makeFiles("photos/deep", {"a.jpg", "a.txt"});
    makeFiles("photos/other", {"o.jpg"});
    start();
    const QString drive = QDir::cleanPath(home.path());
    // A fixed list of two drives, the root and the test's home, keeps the test independent of what
    // is mounted on the machine.
    form->DriveComboBox1->setDriveSource([drive] { return QStringList{QDir::rootPath(), drive}; });
    const auto choose = [this](const QString& root) {
        const int index = form->DriveComboBox1->findData(root);
        // This leaves the lambda only; the test itself goes on after a failure.
        ASSERT_GE(index, 0) << root.toStdString();
        form->DriveComboBox1->setCurrentIndex(index);
        // QComboBox emits activated() for a choice made by the person, not for setCurrentIndex(),
        // so the test emits it itself.
        emit form->DriveComboBox1->activated(index);
    };
    // What escapes a command reaches the application's handler.
    const auto command = [](const std::function<void()>& run) {
        // The handlers are called directly here, so without this catch an exception from one would
        // end the test instead of reaching the application's handler.
        try {
            run();
        } catch (...) {
            TApplication::instance()->handleException(std::current_exception());
        }
    };

    form->DirectoryListBox1->setDirectory(folder("photos/deep"));
    ASSERT_TRUE(QDir(folder("photos/deep")).removeRecursively());
    command([this] { form->TextFilesMenuClick(); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "That Drive is not available.");
    // "photos/deep" is gone and "photos" still exists, so one step up is enough; both boxes and
    // the current directory must agree on it.
    EXPECT_EQ(form->FileListBox1->directory(), folder("photos"));
    EXPECT_EQ(form->DirectoryListBox1->directory(), folder("photos"));
    EXPECT_EQ(QDir::currentPath(), folder("photos"));
    EXPECT_TRUE(form->TextFilesMenu->isChecked());
    EXPECT_EQ(form->FileListBox1->items(), QStringList({"p.txt"})) << "in the kind chosen";
    EXPECT_EQ(form->DriveComboBox1->drive(), drive);

    // Each drive-box entry leads somewhere, every time.
    messages.clear();
    // Going round twice checks that the first round leaves both entries usable. Coming back to the
    // home drive returns to "photos", the folder last browsed there, and not to the drive's top.
    for (int turn = 0; turn < 2; ++turn) {
        command([&] { choose(QDir::rootPath()); });
        EXPECT_EQ(form->FileListBox1->directory(), QDir::rootPath());
        command([&] { choose(drive); });
        EXPECT_EQ(form->FileListBox1->directory(), folder("photos"));
    }

    // The last folder of the home entry goes while another drive is browsed.
    form->ImageFilesMenuClick();
    // Makes "photos/other" the folder remembered for the home entry, which is then removed while
    // the root is browsed.
    form->DirectoryListBox1->setDirectory(folder("photos/other"));
    command([&] { choose(QDir::rootPath()); });
    ASSERT_TRUE(QDir(folder("photos/other")).removeRecursively());
    command([&] { choose(drive); });
    EXPECT_EQ(form->FileListBox1->directory(), folder("photos"));
    EXPECT_EQ(form->FileListBox1->items(), QStringList({"p.jpg"}));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
}

// Called straight from the test, with no handler between, both boxes must let the exception out to
// their caller.
TEST_F(BrowserTest, AFolderThatCannotBeEnteredRaisesTheInputOutputError)
{
    start();
    EXPECT_THROW(form->DirectoryListBox1->setDirectory(folder("missing")), EInOutError);
    EXPECT_THROW(form->FileListBox1->setDirectory(folder("missing")), EInOutError);
}

} // namespace
