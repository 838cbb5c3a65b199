// The encipher and decipher commands of the window, with every question
// answered by the test.

#include "viewerfixture.h"

#include "base/einouterror.h"
#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "dialogs/favform.h"
#include "dialogs/passform.h"
#include "dialogs/selfolder.h"
#include "lib/favourites/favouritesstore.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"

#include <QComboBox>
#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <QImage>
#include <QTimer>

namespace {

// startIn gives this to the window, so a batch goes straight to the output-folder dialog without
// asking for a pass phrase.
const QString kPassPhrase = QStringLiteral("a good long pass phrase");

// The text for a file that cannot be opened is 9 bytes long, unlike the sizes of 3, 24 and 32 the
// tests expect, so a missing file fails a size check.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Names in the private trash of the test program.
QStringList trashed()
{
    // Hidden files are included so that no recycled name is overlooked, and the names are sorted
    // because QDirIterator promises no order. Without a trash folder the list is empty.
    QStringList names;
    QDirIterator it(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files", QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        names.append(QFileInfo(it.next()).fileName());
    }
    names.sort();
    return names;
}

// Runs the window's batch commands with scripted answers. A test sets the fields below, calls a
// command, and reads what the two hooks recorded: onMessage for message boxes and onDialog for
// dialogs. Both hooks run inside the command, so they see the window in the middle of its batch.
class BatchTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // The trash is the test program's own; each test starts it empty.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash").removeRecursively();
        QDir().mkpath(folder("in"));
        QDir().mkpath(folder("out"));
        sink.onMessage = [this](const QString& text, QMessageBox::Icon icon) {
            messages.push_back({text, icon});
            // A message can come while there is no window yet; then there is no state to record.
            if (form) {
                statusAtQuestion.append(form->StatusBar->Text());
                duringBatch.push_back({form->EncryptButton->isEnabled(), form->DirectoryListBox1->isEnabled(),
                                       form->StopButton->isEnabled()});
            }
            // Called after the state is recorded, so pressing Stop or closing the window here does
            // not alter what was seen. The reply is chosen afterwards, so the hook may still
            // change the answers.
            if (onQuestion) {
                onQuestion();
            }
            // Each message takes the next scripted answer, warnings included, so a test that
            // scripts answers must count them too. Once the list is used up, the fixture's single
            // answer serves for the rest.
            const auto reply = answers.isEmpty() ? answer : answers.takeFirst();
            return reply;
        };
        sink.onDialog = [this](QDialog& dialog) { return answerDialog(dialog); };
    }

    // The output-folder dialog: the chosen folder is picked from its list
    // (inserted when missing), the delete box set as asked.
    int answerDialog(QDialog& dialog)
    {
        // Counted apart from the other dialogs, because this one also comes at start-up and would
        // otherwise upset the counts in dialogsShown.
        if (qobject_cast<TPassPhraseForm*>(&dialog) != nullptr) {
            // The pass phrase dialog, at start-up or before a batch: cancelled.
            ++passDialogsShown;
            return QDialog::Rejected;
        }
        ++dialogsShown;
        if (auto* select = qobject_cast<TSelectFolder*>(&dialog)) {
            // Read before the box is set below, so it tells how the command opened the dialog and
            // not what the test chose.
            presetDelete = select->DeleteCheckBox->isChecked();
            if (!acceptOutput) {
                return QDialog::Rejected;
            }
            QListWidget* list = select->OutFolderListBox;
            // Put in at row 0, so the row to select is known without searching the list.
            list->insertItem(0, outputFolder);
            list->setCurrentRow(0);
            select->DeleteCheckBox->setChecked(tickDelete);
            // isHidden() is true for a box that was itself hidden, whereas isVisible() would also
            // be false while the dialog is not on the screen.
            formatOffered = !select->FormatComboBox->isHidden();
            presetFormat = select->FormatComboBox->currentIndex();
            if (chooseFormat >= 0) {
                select->FormatComboBox->setCurrentIndex(chooseFormat);
            }
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }

    // Replaces a file that is already there, but does not make its folder. A failed ASSERT returns
    // from this helper only, so the calling test goes on, marked as failed.
    void makeFile(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Starts in folder "in" with the given files, all selected.
    void startIn(const QStringList& names, const QByteArray& data = "some plain bytes")
    {
        // Adding the name makes the contents differ from file to file and fixes their size: "some
        // plain bytes" is 16 bytes, so a.txt holds 21.
        for (const QString& name : names) {
            makeFile(folder("in/" + name), data + name.toUtf8());
        }
        start();
        form->DirectoryListBox1->setDirectory(folder("in"));
        form->show();
        form->setPassPhrase(kPassPhrase);
        // The first name alone decides the kind of file listed, so the names passed together
        // should be of one kind. value(0) gives an empty string for an empty list. Selecting comes
        // last, since it can only take in what the list shows by then.
        if (names.value(0).endsWith(".txt")) {
            form->TextFilesMenuClick();
        }
        form->SelAllButtonClick();
    }

    // Whether three controls were enabled at the moment a message came: the encipher command, the
    // folder list and Stop.
    struct State {
        bool encrypt;
        bool folders;
        bool stop;
    };

    QString outputFolder;
    bool acceptOutput = true;
    bool tickDelete = false;
    // What the dialog showed when it opened, as are formatOffered and presetFormat. They are
    // updated only when the output-folder dialog is shown, and the last two only when it is also
    // accepted, so otherwise they keep the values of an earlier run.
    bool presetDelete = false;
    int chooseFormat = -1;   // the format picked in the dialog; -1 leaves it
    bool formatOffered = false;
    int presetFormat = -1;
    int dialogsShown = 0;
    int passDialogsShown = 0;
    QList<QMessageBox::StandardButton> answers;
    QStringList statusAtQuestion;
    std::vector<State> duringBatch;
    std::function<void()> onQuestion;
};

TEST_F(BatchTest, EightFilesShowTheirPercentagesAndEachAnswerCounts)
{
    QStringList names;
    for (int i = 1; i <= 8; ++i) {
        names.append(QStringLiteral("file%1.txt").arg(i));
    }
    startIn(names);
    outputFolder = folder("out");
    // An output that is already there makes each of the eight files ask one question, which gives
    // the test a look at the window at every file.
    for (const QString& name : names) {
        makeFile(folder("out/" + name + ".kqf"), "old");
    }
    answers = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes,
               QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No};
    form->EncryptButtonClick();

    // The percentage counts the file in hand as done and rounds halves up: the first of 8 is 12.5,
    // shown as 13%, and the third is 37.5, shown as 38%.
    EXPECT_EQ(statusAtQuestion, QStringList({"13% completed", "25% completed", "38% completed", "50% completed",
                                             "63% completed", "75% completed", "88% completed", "100% completed"}));
    for (const Message& m : messages) {
        EXPECT_EQ(m.text, "This file already exisit. Overwrite it?");
        EXPECT_EQ(m.icon, QMessageBox::Question);
    }
    EXPECT_EQ(form->StatusBar->Text(), "Completed");
    // Refused ones stay selected with their old output; the rest are done.
    for (int i = 0; i < 8; ++i) {
        const bool refused = i == 1 || i == 7;
        EXPECT_EQ(form->FileListBox1->selected(i), refused) << i;
        // A refused output is still the 3 bytes of "old". A written one comes from 16 bytes of
        // text plus 9 of name, 25 in all, filled up to whole blocks of 8, which makes 32.
        EXPECT_EQ(readAll(folder("out/" + names[i] + ".kqf")).size(), refused ? 3 : 32) << i;
    }
    // While the batch ran, the commands that would disturb it were off and
    // Stop was on; now they are back.
    for (const State& s : duringBatch) {
        EXPECT_FALSE(s.encrypt);
        EXPECT_FALSE(s.folders);
        EXPECT_TRUE(s.stop);
    }
    EXPECT_TRUE(form->EncryptButton->isEnabled());
    EXPECT_TRUE(form->DirectoryListBox1->isEnabled());
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_FALSE(form->FilesRecycled);
}

TEST_F(BatchTest, TheFormatChosenInTheDialogIsUsedAndRemembered)
{
    startIn({"a.txt"});
    outputFolder = folder("out");
    EXPECT_EQ(form->CurrentSettings.CipherFormat, 0);
    chooseFormat = 1;
    form->EncryptButtonClick();
    EXPECT_TRUE(formatOffered);
    EXPECT_EQ(presetFormat, 0) << ".kqf unless chosen";
    EXPECT_TRUE(messages.empty());
    // The first line of the age format is 21 characters and a line feed, 22 bytes.
    EXPECT_EQ(readAll(folder("out/a.txt.age")).left(22), "age-encryption.org/v1\n");
    EXPECT_FALSE(QFile::exists(folder("out/a.txt.kqf")));
    EXPECT_EQ(form->CurrentSettings.CipherFormat, 1);

    // The next encipher command starts from the remembered choice.
    chooseFormat = -1;
    // The finished batch deselected the file, so it is selected again. The old output is removed
    // so that no overwrite question comes and the file found afterwards must be from this second
    // run.
    form->SelAllButtonClick();
    QFile::remove(folder("out/a.txt.age"));
    form->EncryptButtonClick();
    EXPECT_EQ(presetFormat, 1);
    EXPECT_TRUE(QFile::exists(folder("out/a.txt.age")));

    // Deciphering has nothing to choose.
    form->DirectoryListBox1->setDirectory(folder("out"));
    form->DecryptButtonClick();
    // The run before left this true, so false shows that the dialog did open and that its format
    // box was hidden.
    EXPECT_FALSE(formatOffered);
}

TEST_F(BatchTest, DeleteChosenRecyclesEachInputAndDecipheringBringsThemBack)
{
    // The names hold a second extension, a space, a leading dash and both kinds of quote, which
    // would go wrong wherever a name was taken for an option or split at its spaces.
    startIn({"a.jpg.txt", "b c.txt", "-dash'quote\".txt"});
    outputFolder = folder("out");
    tickDelete = true;
    form->EncryptButtonClick();
    EXPECT_TRUE(form->DeleteInputs);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Warning: This setting will DELETE all the input files!");
    EXPECT_EQ(trashed(), QStringList({"-dash'quote\".txt", "a.jpg.txt", "b c.txt"}));
    EXPECT_EQ(form->FileListBox1->count(), 0) << "the list is read again";
    EXPECT_FALSE(form->FilesRecycled) << "a batch's inputs do not count";

    // Back into "in", deleting the enciphered files.
    form->DirectoryListBox1->setDirectory(folder("out"));
    form->EncryptedFilesMenuClick();
    form->SelAllButtonClick();
    ASSERT_EQ(form->FileListBox1->selCount(), 3);
    // The originals went to the trash, so writing back into "in" meets no existing file and asks
    // nothing.
    outputFolder = folder("in");
    tickDelete = true;
    messages.clear();
    form->DecryptButtonClick();
    // The box starts clear although DeleteInputs is still true from the encipher run. That
    // remembered choice is why ticking it again brings no second warning.
    EXPECT_FALSE(presetDelete) << "the decipher command opens with the box clear";
    EXPECT_TRUE(messages.empty()) << "the run's choice is already to delete";
    EXPECT_EQ(form->FileListBox1->count(), 0);
    for (const QString& name : QStringList{"a.jpg.txt", "b c.txt", "-dash'quote\".txt"}) {
        QByteArray original = "some plain bytes" + name.toUtf8();
        // Deciphered .kqf files keep the zero bytes that filled their last block. The 25 bytes for
        // a.jpg.txt get 7 and end at 32; the 32 bytes for the name with the quotes get none, which
        // the outer % 8 takes care of.
        original.append(QByteArray((8 - original.size() % 8) % 8, '\0'));
        EXPECT_EQ(readAll(folder("in/" + name)), original) << name.toStdString();
    }
}

TEST_F(BatchTest, AWrongPassPhraseKeepsThePicturesEncipheredAndSaysSo)
{
    // Both files begin with the same JPEG signature, so the difference in how they are treated
    // later comes from their names: the result for a .jpg is expected to look like a picture,
    // while a .txt has nothing to be checked against.
    QByteArray jpeg("\xFF\xD8\xFF\xE0 and more", 14);
    makeFile(folder("in/notes.txt"), jpeg);
    startIn({"photo.jpg"}, jpeg);
    outputFolder = folder("out");
    form->EncryptButtonClick();
    // The list shows one kind of file at a time, so the picture and the text are enciphered in two
    // runs.
    form->TextFilesMenuClick();
    form->SelAllButtonClick();
    form->EncryptButtonClick();
    form->DirectoryListBox1->setDirectory(folder("out"));
    form->EncryptedFilesMenuClick();
    form->SelAllButtonClick();
    form->setPassPhrase(QStringLiteral("not the right one at all"));
    outputFolder = folder("in/back");
    QDir().mkpath(outputFolder);
    // Set only now, so that the two encipher runs kept their inputs and just the decipher run
    // deletes.
    tickDelete = true;
    messages.clear();
    form->DecryptButtonClick();
    // The warning about deleting, then one message naming the suspect file.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].text.contains("photo.jpg")) << messages[1].text.toStdString();
    EXPECT_FALSE(messages[1].text.contains("notes.txt"));
    EXPECT_EQ(messages[1].icon, QMessageBox::Warning);
    // The suspect file keeps its enciphered input although deleting was chosen, and its output is
    // written all the same. The text raised no suspicion, so its input is gone.
    EXPECT_TRUE(QFile::exists(folder("out/photo.jpg.kqf")));
    EXPECT_FALSE(QFile::exists(folder("out/notes.txt.kqf")));
    EXPECT_TRUE(QFile::exists(folder("in/back/photo.jpg")));
}

TEST_F(BatchTest, NoPassPhraseOrCancelEndsSilently)
{
    startIn({"a.txt"});
    form->setPassPhrase(QString());
    outputFolder = folder("out");
    // The dialog has already been shown at start-up, so the test compares with the count so far
    // instead of with 1.
    const int passDialogsBefore = passDialogsShown;
    form->EncryptButtonClick();
    EXPECT_EQ(passDialogsShown, passDialogsBefore + 1) << "the pass phrase is asked for first";
    EXPECT_EQ(dialogsShown, 0) << "without a pass phrase the output folder is not asked";

    form->setPassPhrase(kPassPhrase);
    acceptOutput = false;
    // A text no command would write, so finding it afterwards shows that cancelling left the
    // status bar alone.
    form->StatusBar->setText("before");
    form->EncryptButtonClick();
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(form->StatusBar->Text(), "before");
    EXPECT_TRUE(QDir(folder("out")).isEmpty());
}

TEST_F(BatchTest, AnOutputFolderThatIsGoneStopsAtTheFirstFile)
{
    startIn({"a.txt", "b.txt"});
    outputFolder = folder("no longer there");
    // Ticked so that the empty trash says something: an input must not be recycled when its output
    // could not be written.
    tickDelete = true;
    EXPECT_THROW(form->EncryptButtonClick(), EInOutError);
    EXPECT_EQ(form->FileListBox1->selCount(), 2);
    EXPECT_TRUE(trashed().isEmpty());
    EXPECT_TRUE(QFile::exists(folder("in/a.txt")));
    EXPECT_TRUE(form->EncryptButton->isEnabled()) << "the commands come back after a failure";
}

TEST_F(BatchTest, StopEndsTheBatchAfterTheFileInHand)
{
    startIn({"a.txt", "b.txt", "c.txt"});
    outputFolder = folder("out");
    // Only the first file has an old output, so its question is the one moment at which the hook
    // can press Stop. The Yes that follows still lets this file be finished: its 21 bytes become
    // 24.
    makeFile(folder("out/a.txt.kqf"), "old");
    answers = {QMessageBox::Yes};
    onQuestion = [this] { form->StopButton->trigger(); };
    form->EncryptButtonClick();
    EXPECT_EQ(QDir(folder("out")).entryList(QDir::Files), QStringList{"a.txt.kqf"});
    EXPECT_EQ(readAll(folder("out/a.txt.kqf")).size(), 24);
    EXPECT_EQ(form->StatusBar->Text(), "Stopped: 1 of 3 files done");
    EXPECT_FALSE(form->FileListBox1->selected(0));
    EXPECT_TRUE(form->FileListBox1->selected(1));
}

TEST_F(BatchTest, TheEmblemShowsForMoreThanTwentyFiles)
{
    QStringList names;
    for (int i = 0; i < 21; ++i) {
        names.append(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    }
    startIn(names);
    outputFolder = folder("out");
    // Takes the last of the 21 files out of the selection, which leaves exactly 20 for the first
    // run; the second run selects all of them again.
    form->FileListBox1->setSelected(20, false);
    form->EncryptButtonClick();
    EXPECT_FALSE(form->Image1->hasPicture()) << "20 files";
    form->SelAllButtonClick();
    // A new, empty folder, as the outputs of the first run would otherwise each bring an overwrite
    // question.
    outputFolder = folder("out2");
    QDir().mkpath(outputFolder);
    form->EncryptButtonClick();
    EXPECT_TRUE(form->Image1->hasPicture()) << "21 files";
    EXPECT_EQ(QDir(folder("out2")).entryList(QDir::Files).size(), 21);
}

TEST_F(BatchTest, FavouritesFromTheOutputDialogLeaveTheBrowserAlone)
{
    QDir().mkpath(folder("fav"));
    favourites::SaveFavourites({folder("fav")});
    startIn({"a.txt"});
    QStringList offered;
    // Takes the place of answerDialog for the rest of the test. It is entered a second time while
    // the first call is still running, because FavouritesButtonClick opens the favourites dialog
    // from within the output-folder dialog. The int() casts give all the returns one type, which a
    // lambda without a declared return type needs.
    sink.onDialog = [&](QDialog& dialog) {
        if (auto* select = qobject_cast<TSelectFolder*>(&dialog)) {
            for (int i = 0; i < select->OutFolderListBox->count(); ++i) {
                offered.append(select->OutFolderListBox->item(i)->text());
            }
            select->FavouritesButtonClick();
            return int(QDialog::Accepted);
        }
        if (qobject_cast<TFavForm*>(&dialog) != nullptr) {
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    form->EncryptButtonClick();
    EXPECT_EQ(offered, QStringList({QDir::cleanPath(folder("in")), folder("fav")}));
    EXPECT_TRUE(QFile::exists(folder("fav/a.txt.kqf")));
    // The batch wrote to the favourite folder and the window remembers it as chosen, yet the
    // browser still shows the folder the inputs came from.
    EXPECT_EQ(form->DirectoryListBox1->directory(), QDir::cleanPath(folder("in")));
    EXPECT_EQ(form->chosenFolder(), folder("fav"));

    // From the main window the browser moves.
    form->FavouritesButtonClick();
    EXPECT_EQ(form->DirectoryListBox1->directory(), QDir::cleanPath(folder("fav")));
}

} // namespace

namespace {

TEST_F(BatchTest, TheWindowKeepsRunningWithinALargeFile)
{
    startIn({"small.txt"});
    // 64 MiB: many chunks of the file run, and longer than a paint interval
    // even on a fast machine.
    {
        QFile big(folder("in/big.txt"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        const QByteArray mebibyte(1 << 20, 'x');
        for (int i = 0; i < 64; ++i) {
            big.write(mebibyte);
        }
    }
    // The big file was made after startIn had filled the list, so the list is refreshed before
    // everything in it is selected.
    form->FileListBox1->update();
    form->SelAllButtonClick();
    outputFolder = folder("out");
    QStringList seen;
    QTimer ticks;
    // The timer can fire during the batch only if the batch lets events run, so the texts it
    // collects are what the status bar showed at those moments.
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] { seen.append(form->StatusBar->Text()); });
    ticks.start();
    form->EncryptButtonClick();
    ticks.stop();
    // Timers ran while the big file was in hand, and the status bar showed
    // how far into it the run was.
    const QStringList within = seen.filter(QStringLiteral("% of this file)"));
    EXPECT_GE(within.size(), 1) << seen.join(" | ").toStdString();
    // big.txt comes before small.txt, so it is the first of two files and the run stands at 50%.
    EXPECT_TRUE(within.value(0).startsWith("50% completed (")) << within.value(0).toStdString();
    EXPECT_EQ(form->StatusBar->Text(), "Completed");
}

} // namespace

namespace {

// Closing is asked for during the first file's question. That file is finished, 21 bytes becoming
// 24, and b.txt is not begun. The window is still open when the command returns and closes only
// when events are next processed.
TEST_F(BatchTest, ClosingDuringABatchWaitsForTheFileInHand)
{
    startIn({"a.txt", "b.txt"});
    outputFolder = folder("out");
    makeFile(folder("out/a.txt.kqf"), "old");
    answers = {QMessageBox::Yes};
    onQuestion = [this] { form->close(); };
    form->EncryptButtonClick();
    EXPECT_EQ(QDir(folder("out")).entryList(QDir::Files), QStringList{"a.txt.kqf"});
    EXPECT_EQ(readAll(folder("out/a.txt.kqf")).size(), 24);
    EXPECT_TRUE(form->isVisible()) << "still open while the file was in hand";
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "closed once the batch ended";
}

} // namespace

namespace {

// What the window does with input between the files of a batch: nothing
// that ends the batch early. The input comes when the batch first lets the
// window run, before its first file.
TEST_F(BatchTest, InputDuringABatchLeavesItsFilesToIt)
{
    // One kind of input: give delivers it during the batch, and written and status are the output
    // files and the status text expected once the batch has ended.
    struct Case {
        const char* input;
        std::function<void()> give;
        QStringList written;
        QString status;
    };
    const QStringList all{"a.txt.kqf", "b.txt.kqf", "c.txt.kqf"};
    const Case cases[] = {
        // A press on the window's own surface (the empty part of the
        // toolbar row on a desktop) reaches its mouse handler.
        {"a left click on the window's own surface", [this] { form->FormMouseDown(Qt::LeftButton); }, all,
         "Completed"},
        {"Enter, while Stop is on for the batch",
         [this] {
             ASSERT_TRUE(form->StopButton->isEnabled());
             QTest::keyClick(form->FileListBox1, Qt::Key_Return);
             EXPECT_FALSE(form->Timer1.isActive()) << "no slide show resumed";
         },
         all, "Completed"},
        {"a file dropped on the window",
         [this] {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(folder("elsewhere/photo.bmp"))});
             // The enter event goes first, as in a real drag, since a window accepts or refuses a
             // drag there. sendEvent returns after the event is handled, so data can be a local
             // object.
             QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
             QCoreApplication::sendEvent(form.get(), &enter);
             QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
             QCoreApplication::sendEvent(form.get(), &drop);
         },
         all, "Completed"},
        // The user may still take a file out of the batch: it is then not
        // a completed one.
        {"the last file deselected",
         [this] { form->FileListBox1->setSelected(2, false); },
         {"a.txt.kqf", "b.txt.kqf"}, "Stopped: 2 of 3 files done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Outputs left by the case before would bring overwrite questions, so each case starts
        // from empty folders and with a window of its own, which finish() ends.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder("in"));
        QDir().mkpath(folder("out"));
        QDir().mkpath(folder("elsewhere"));
        QImage(8, 8, QImage::Format_RGB32).save(folder("elsewhere/photo.bmp"), "BMP");
        startIn({"a.txt", "b.txt", "c.txt"});
        form->activateWindow();
        // Keys reach a window's shortcuts only while it is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        outputFolder = folder("out");
        // A show paused at its end: resumed, its next tick would end it and
        // clear the selection.
        form->Timer1.setInterval(0);
        form->SlideIndex = 3;
        // A timer of 0 fires as soon as events are next processed, which is within the batch, as
        // the command is called directly on the next line. The reference to c holds because cases
        // outlives the loop.
        QTimer::singleShot(0, form.get(), [&c] { c.give(); });
        form->EncryptButtonClick();
        EXPECT_EQ(QDir(folder("out")).entryList(QDir::Files), c.written);
        EXPECT_EQ(form->StatusBar->Text(), c.status);
        // The dropped picture lies in another folder and is of another kind, so this check and the
        // next show that the drop changed neither the folder nor the kind listed.
        EXPECT_EQ(form->DirectoryListBox1->directory(), QDir::cleanPath(folder("in")));
        EXPECT_TRUE(form->TTypeButton->isChecked());
        finish();
    }
}

// The selection count follows what the batch deselected, whichever way it
// ended.
TEST_F(BatchTest, TheSelectionCountFollowsEveryBatch)
{
    // What to run on three selected files, and how many must still be selected when it is over.
    struct Case {
        const char* name;
        std::function<void()> run;
        int selected;
    };
    const Case cases[] = {
        {"enciphered", [this] { form->EncryptButtonClick(); }, 0},
        {"stopped after the first",
         [this] {
             // Just a.txt has an old output and so asks a question, where Stop is pressed. It is
             // finished and deselected, which leaves 2 of the 3.
             makeFile(folder("out/a.txt.kqf"), "old");
             answers = {QMessageBox::Yes};
             onQuestion = [this] { form->StopButton->trigger(); };
             form->EncryptButtonClick();
         },
         2},
        {"deciphered",
         [this] {
             form->EncryptButtonClick();
             // Moves to the three files just enciphered, so the label again counts out of 3, and
             // sends the deciphered ones to a folder that is still empty.
             form->DirectoryListBox1->setDirectory(folder("out"));
             form->EncryptedFilesMenuClick();
             form->SelAllButtonClick();
             outputFolder = folder("back");
             form->DecryptButtonClick();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder("in"));
        QDir().mkpath(folder("out"));
        QDir().mkpath(folder("back"));
        // The cases share one fixture object, so the answers and the Stop hook of the second must
        // not carry over into the third.
        answers.clear();
        onQuestion = nullptr;
        startIn({"a.txt", "b.txt", "c.txt"});
        outputFolder = folder("out");
        c.run();
        EXPECT_EQ(form->FileListBox1->selCount(), c.selected);
        // The label is compared as well as the list's own count, because a label that is not
        // brought up to date after a batch would still show the 3 files selected at the start.
        EXPECT_EQ(form->FilesLabel->text(), QStringLiteral("%1 files selected of 3").arg(c.selected));
        finish();
    }
}

} // namespace
