// The favourites store, the favourites dialog and the output-folder dialog.

#include "dialogs/favform.h"
#include "dialogs/getfolder.h"
#include "dialogs/selfolder.h"
#include "lib/favourites/favouritesstore.h"
#include "platform/widgets/directorylistbox.h"
#include "settings/settingsstore.h"
#include "tests/common/answeringsink.h"

#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test its own empty store file and records every message, answering it with OK. Texts
// and icons are appended together, so equal positions in the two lists belong to the same message.
class FavouritesTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegistryStore::instance().useFile(dir.path() + "/Velmora.reg");
        sink.onMessage = [this](const QString& text, QMessageBox::Icon icon) {
            messages.append(text);
            icons.append(icon);
            return QMessageBox::Ok;
        };
    }
    void TearDown() override { RegistryStore::instance().useFile(RegistryStore::defaultPath()); }

    // Writes values from Folder1 upwards and leaves higher slots as they were. Storing two folders
    // over a longer list therefore replaces slots 1 and 2 only, which a later test relies on.
    static void store(const QStringList& folders)
    {
        Registry reg;
        reg.openKey(settingsstore::kFavouritesKey, true);
        for (int n = 1; n <= folders.size(); ++n) {
            reg.writeString(QStringLiteral("Folder%1").arg(n), folders[n - 1]);
        }
    }

    // Folder1 ... Folder21 as stored; "<none>" for a missing value.
    static QStringList stored()
    {
        Registry reg;
        QStringList folders;
        // A missing key gives an empty list, which differs from a key holding 21 empty values;
        // tests use this to tell whether anything was written.
        if (!reg.openKey(settingsstore::kFavouritesKey, false)) {
            return folders;
        }
        // Reads one slot more than the 20 entries the dialog accepts, so the value after the last
        // entry is checked too.
        for (int n = 1; n <= 21; ++n) {
            const QString name = QStringLiteral("Folder%1").arg(n);
            folders.append(reg.valueExists(name) ? reg.readString(name) : QStringLiteral("<none>"));
        }
        return folders;
    }

    // A save writes every slot, with empty strings after the last folder, so expected lists are
    // filled up to 21 before comparing.
    static QStringList padded(QStringList list)
    {
        while (list.size() < 21) {
            list.append(QString());
        }
        return list;
    }

    QTemporaryDir dir;
    AnsweringSink sink;
    QStringList messages;
    QList<QMessageBox::Icon> icons;
};

TEST_F(FavouritesTest, LoadingDropsDuplicatesAndSavingClosesTheGaps)
{
    EXPECT_TRUE(favourites::LoadFavourites().isEmpty());
    EXPECT_TRUE(stored().isEmpty()) << "reading creates no key";

    // Of the five slots, ReadSlots skips only the blank one and returns four. LoadFavourites then
    // drops the second /data/Photos and leaves three, keeping the order of first appearance.
    store({"/data/Photos", "", "/data/Photos", "/DATA/photos", "/data/Work"});
    EXPECT_EQ(favourites::ReadSlots(), QStringList({"/data/Photos", "/data/Photos", "/DATA/photos", "/data/Work"}));
    EXPECT_EQ(favourites::LoadFavourites(), QStringList({"/data/Photos", "/DATA/photos", "/data/Work"}))
        << "only the same name twice is a duplicate";
    ASSERT_TRUE(favourites::SaveFavourites(favourites::LoadFavourites()));
    // Three folders followed by 18 empty strings: the old values in slots 4 and 5 must be
    // overwritten, or /data/Work would appear twice.
    EXPECT_EQ(stored(), padded({"/data/Photos", "/DATA/photos", "/data/Work"}));
}

TEST_F(FavouritesTest, OutputFolderListSelectsOrInsertsTheDefault)
{
    // Here selected is the row expected to be current, and so also the index into items of the
    // folder the dialog returns.
    struct Case {
        QStringList folders;
        QString current;
        QStringList items;
        int selected;
    };
    const std::vector<Case> cases = {
        {{}, "/home/me", {"/home/me"}, 0},
        {{"/a", "/b"}, "/home/me", {"/home/me", "/a", "/b"}, 0},
        {{"/a", "/home/me"}, "/home/me", {"/a", "/home/me"}, 1},
        {{"/a", "/Home/Me"}, "/home/me", {"/home/me", "/a", "/Home/Me"}, 0},
        {{"/a", "/a"}, "/a", {"/a", "/a"}, 0},
        {{"/a", "/a"}, "/A", {"/A", "/a", "/a"}, 0},
    };
    // An exact match is selected where it stands, as /home/me at row 1; otherwise the current
    // folder is inserted at row 0 and selected. fillList does not remove duplicates: with /a
    // twice, both stay and the first is selected.
    for (const Case& c : cases) {
        bool deleteInputs = false;
        QString chosen;
        TSelectFolder dialog(sink, deleteInputs, chosen);
        dialog.fillList(c.folders, c.current);
        QStringList items;
        for (int i = 0; i < dialog.OutFolderListBox->count(); ++i) {
            items.append(dialog.OutFolderListBox->item(i)->text());
        }
        EXPECT_EQ(items, c.items) << c.current.toStdString();
        EXPECT_EQ(dialog.OutFolderListBox->currentRow(), c.selected) << c.current.toStdString();
        EXPECT_EQ(dialog.selectedFolder(), c.items[c.selected]);
    }
}

// Folder names that differ only in letter case are different folders: one
// must never stand for the other, nor drop it from the store.
TEST_F(FavouritesTest, FoldersDifferingOnlyInCaseAreDifferentFolders)
{
    struct Case {
        QString a;
        QString b;
        bool same;
    };
    // The last pair holds accented letters written as UTF-8 bytes, so that folding case beyond
    // ASCII would show as well.
    const Case cases[] = {
        {"/data/Out", "/data/Out", true},
        {"/data/Out", "/data/out", false},
        {"/data/out", "/DATA/OUT", false},
        {QString::fromUtf8("/data/\xC3\xA9t\xC3\xA9"), QString::fromUtf8("/data/\xC3\x89T\xC3\x89"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(favourites::SameFolder(c.a, c.b), c.same) << c.a.toStdString() << " " << c.b.toStdString();
    }

    // /data/Out is browsed and /data/out is a favourite: the batch must write
    // into the browsed folder, not the favourite.
    bool deleteInputs = false;
    QString chosen;
    TSelectFolder dialog(sink, deleteInputs, chosen);
    // With no exact match the browsed folder goes in above the favourite, which gives two rows.
    dialog.fillList({"/data/out"}, "/data/Out");
    EXPECT_EQ(dialog.selectedFolder(), "/data/Out");
    EXPECT_EQ(dialog.OutFolderListBox->count(), 2);

    // A second favourite differing only in case is kept, also after a save.
    store({"/data/out", "/data/Out"});
    {
        // The form lives in its own block so that the store is read after the form has gone.
        TFavForm form(sink);
        form.loadFromStore();
        EXPECT_EQ(form.entries(), QStringList({"/data/out", "/data/Out"}));
    }
    EXPECT_EQ(stored(), padded({"/data/out", "/data/Out"}));
}

TEST_F(FavouritesTest, DeleteBoxWarnsOnceUntilTheChoiceIsCleared)
{
    // The choice lives outside the dialog, which writes to it by reference. That is how it
    // outlasts the first dialog and reaches the second.
    bool deleteInputs = false;
    QString chosen;
    {
        TSelectFolder dialog(sink, deleteInputs, chosen);
        dialog.DeleteCheckBox->setChecked(true);
        EXPECT_TRUE(deleteInputs);
        dialog.DeleteCheckBox->setChecked(false);
        EXPECT_TRUE(deleteInputs) << "clearing the box does not clear the choice";
        // No second warning, because deleteInputs is still true from the first tick: the warning
        // depends on the stored choice, not on the box.
        dialog.DeleteCheckBox->setChecked(true);
    }
    ASSERT_EQ(messages, QStringList{"Warning: This setting will DELETE all the input files!"});
    EXPECT_EQ(icons[0], QMessageBox::Information);
    {
        // Preset from the run's choice: no warning either.
        TSelectFolder dialog(sink, deleteInputs, chosen);
        // Ticks the box of a new dialog while the choice is already true, so the message count
        // must stay at one.
        dialog.DeleteCheckBox->setChecked(deleteInputs);
    }
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(FavouritesTest, FavouritesButtonSelectsTheChosenFolderOrLeavesTheList)
{
    bool deleteInputs = false;
    QString chosen = QStringLiteral("/previous");
    TSelectFolder dialog(sink, deleteInputs, chosen);
    dialog.fillList({"/a", "/b"}, "/b");
    QString answer;
    // Stands in for the favourites dialog. The button empties chosen before calling it, so a value
    // still empty afterwards means that the user cancelled, and /previous cannot be mistaken for
    // an answer.
    dialog.OpenFavourites = [&] {
        EXPECT_TRUE(chosen.isEmpty());
        if (!answer.isEmpty()) {
            chosen = answer;
        }
    };
    dialog.FavouritesButtonClick();   // cancelled
    EXPECT_EQ(dialog.OutFolderListBox->count(), 2);
    EXPECT_EQ(dialog.selectedFolder(), "/b");
    // Already in the list, so its row is selected and the count stays at two.
    answer = QStringLiteral("/a");
    dialog.FavouritesButtonClick();
    EXPECT_EQ(dialog.OutFolderListBox->count(), 2);
    EXPECT_EQ(dialog.selectedFolder(), "/a");
    // Differs from /a in case only, so it counts as a new folder and goes in at row 0, making
    // three rows.
    answer = QStringLiteral("/A");
    dialog.FavouritesButtonClick();
    EXPECT_EQ(dialog.OutFolderListBox->count(), 3);
    EXPECT_EQ(dialog.OutFolderListBox->item(0)->text(), "/A");
    EXPECT_EQ(dialog.selectedFolder(), "/A");
    answer = QStringLiteral("/new");
    dialog.FavouritesButtonClick();
    EXPECT_EQ(dialog.OutFolderListBox->item(0)->text(), "/new");
    EXPECT_EQ(dialog.selectedFolder(), "/new");
}

TEST_F(FavouritesTest, DialogWritesThroughEveryChange)
{
    // Answers for the replaced folder picker, taken from the front. With none left it returns an
    // empty string, which the form treats as cancelled.
    QStringList picks;
    {
        TFavForm form(sink);
        EXPECT_EQ(form.windowTitle(), "Velmora - Favourite Folders");
        form.loadFromStore();
        EXPECT_EQ(form.FavouritesListBox->count(), 0);
        EXPECT_TRUE(form.chosenFolder().isEmpty());
        form.PickFolder = [&] { return picks.isEmpty() ? QString() : picks.takeFirst(); };

        form.AddToButtonClick();   // picker cancelled
        EXPECT_EQ(form.FavouritesListBox->count(), 0);
        picks = {"/x/first"};
        form.AddToButtonClick();
        EXPECT_EQ(form.windowTitle(), "/x/first");
        // Read while the form is still open: the addition is stored at once, not on closing.
        EXPECT_EQ(stored(), padded({"/x/first"}));
        EXPECT_FALSE(form.FavouritesListBox->currentItem() != nullptr && form.FavouritesListBox->currentItem()->isSelected())
            << "adding does not change the selection";
        EXPECT_EQ(form.chosenFolder(), "/x/first") << "the first entry when none is selected";

        // Adds 19 folders to the one already there, which reaches the limit of 20 without a
        // message.
        for (int i = 2; i <= 20; ++i) {
            picks = {QStringLiteral("/x/%1").arg(i)};
            form.AddToButtonClick();
        }
        EXPECT_EQ(form.FavouritesListBox->count(), 20);
        EXPECT_TRUE(messages.isEmpty());
        // The twenty-first folder is refused, and the list and the store stay as they were.
        picks = {"/x/21"};
        form.AddToButtonClick();
        EXPECT_EQ(form.FavouritesListBox->count(), 20);
        EXPECT_EQ(messages, QStringList{"Favourites is full with 20entries.\r\n\nPlease DELETE an entry and try again."});
        EXPECT_EQ(icons[0], QMessageBox::Critical);
        // Positions count from zero, so 19 is slot Folder20 and 20 is slot Folder21.
        EXPECT_EQ(stored().at(19), "/x/20");
        EXPECT_EQ(stored().at(20), "");

        // Row 1 holds /x/2. Once it is deleted the row above is selected, and /x/3 moves up into
        // slot 2, so no gap is left in the store.
        form.FavouritesListBox->setCurrentRow(1);
        form.DeleteButtonClick();
        EXPECT_EQ(form.FavouritesListBox->count(), 19);
        EXPECT_EQ(form.FavouritesListBox->currentRow(), 0);
        EXPECT_EQ(stored().at(1), "/x/3");
    }
    // A duplicate added in one opening goes at the next (it replaced /x/3
    // in slot 2).
    store({"/x/first", "/x/first"});
    // Slots 3 to 19 still hold /x/4 to /x/20, which is 17 folders. With /x/first counted once, 18
    // entries remain and /x/4 moves up to row 1.
    TFavForm form(sink);
    form.loadFromStore();
    EXPECT_EQ(form.FavouritesListBox->count(), 18);
    EXPECT_EQ(form.FavouritesListBox->item(0)->text(), "/x/first");
    EXPECT_EQ(form.FavouritesListBox->item(1)->text(), "/x/4");
    EXPECT_EQ(form.chosenFolder(), "/x/first");
}

TEST_F(FavouritesTest, TheFirstCloseCreatesAnEmptyStore)
{
    {
        TFavForm form(sink);
        form.loadFromStore();
    }
    // Nothing was added, yet opening and closing the form leaves the key with all 21 values
    // present and empty.
    EXPECT_EQ(stored(), padded({}));
    {
        TFavForm form(sink);
        form.loadFromStore();
        form.PickFolder = [] { return QStringLiteral("/only"); };
        form.AddToButtonClick();
        // Deleting works on the current row, and adding does not select one, so the row is set
        // first.
        form.FavouritesListBox->setCurrentRow(0);
        form.DeleteButtonClick();
        EXPECT_EQ(form.FavouritesListBox->count(), 0);
        EXPECT_EQ(form.FavouritesListBox->currentItem(), nullptr);
    }
    EXPECT_EQ(stored(), padded({}));
}

// Browse and "Add To" run the folder picker through the sink like any other
// dialog: its answer, or its cancelling, reaches the list.
TEST_F(FavouritesTest, TheFolderPickerIsAnsweredThroughTheSink)
{
    QTemporaryDir tree;
    QDir(tree.path()).mkpath("picked");
    // Cleaned so that it can be compared as text with the path the picker returns.
    const QString picked = QDir::cleanPath(tree.path() + "/picked");
    bool accept = false;
    int pickers = 0;
    // Runs in place of showing a dialog. Anything other than the folder picker is rejected and not
    // counted, so pickers counts real picker openings only.
    sink.onDialog = [&](QDialog& dialog) {
        auto* picker = qobject_cast<TGetFolderDialog*>(&dialog);
        if (picker == nullptr) {
            return int(QDialog::Rejected);
        }
        ++pickers;
        // Set even when the answer is a rejection, so the cancelled case shows that the dialog
        // ignores a folder already highlighted in the picker.
        picker->DirectoryListBox2->setDirectory(picked);
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    };
    bool deleteInputs = false;
    QString chosen = QStringLiteral("/previous");
    TSelectFolder dialog(sink, deleteInputs, chosen);
    dialog.fillList({"/a"}, "/a");
    dialog.BrowseButtonClick();
    EXPECT_EQ(pickers, 1);
    // Unlike the favourites button, a cancelled browse leaves the earlier choice as it was.
    EXPECT_EQ(chosen, "/previous");
    EXPECT_EQ(dialog.OutFolderListBox->count(), 1);
    accept = true;
    dialog.BrowseButtonClick();
    EXPECT_EQ(chosen, picked);
    EXPECT_EQ(dialog.selectedFolder(), picked);

    // PickFolder is not replaced here, so the form opens its own picker. That makes the third
    // after two browses, and accept is still true.
    TFavForm form(sink);
    form.loadFromStore();
    form.AddToButtonClick();
    EXPECT_EQ(pickers, 3);
    EXPECT_EQ(form.entries(), QStringList{picked});
}

TEST_F(FavouritesTest, FolderPickerNeverMovesTheCurrentDirectory)
{
    QTemporaryDir tree;
    QDir(tree.path()).mkpath("a/b");
    const QString before = QDir::currentPath();
    // The picker starts in the process's current directory; moving its list afterwards must not
    // change that directory, since relative paths elsewhere depend on it.
    TGetFolderDialog picker(sink);
    EXPECT_EQ(picker.windowTitle(), "Velmora - Select a Folder");
    EXPECT_EQ(picker.folder(), QDir::cleanPath(before));
    picker.DirectoryListBox2->setDirectory(tree.path() + "/a/b");
    EXPECT_EQ(picker.folder(), QDir::cleanPath(tree.path() + "/a/b"));
    EXPECT_EQ(QDir::currentPath(), before);
}

} // namespace
