/*
 * Checks the main window from the outside: what it builds, what it reads from the settings store,
 * and what it writes back when it is destroyed. Tests of the bare layout construct the window
 * alone, while tests of behaviour go through start(), which also runs the start-up. Persistence
 * tests work in rounds on one store file: start(), change something, finish(), then read the
 * values through Registry or start() again. Stored values that have to be there at start-up are
 * put in place before start(), and the results are read after finish(), because destroying the
 * windows is what saves them.
 */
#include "viewerfixture.h"

#include "base/einouterror.h"
#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "controls/updown.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <QUrl>

namespace {

// One expected button. The rows of one toolbar must stand in the order in which the buttons
// appear, because the test builds its expected name list from them.
struct ButtonRow {
    const char* toolbar;
    const char* name;
    const char* tooltip;
    const char* status;
    bool enabled;
};

// The toolbars in their order, with every button's hint and initial state.
const ButtonRow kButtons[] = {
    {"MainToolbar", "SlideShowButton", "Slide Show", "Start a slide show", false},
    {"MainToolbar", "StopButton", "Stop", "Stop the slide show", false},
    {"MainToolbar", "SelAllButton", "SelAll", "Select ALL the files", true},
    {"MainToolbar", "UnSelAllButton", "ClearAll", "Clear all file selections", true},
    {"MainToolbar", "DeleteButton", "Delete", "Delete the select file(s)", true},
    {"MainToolbar", "ITypeButton", "Image", "Show all Image files in the current folder", true},
    // No pass phrase is held at start (the start-up dialog is cancelled).
    {"MainToolbar", "ETypeButton", "Encrypted", "Show all Encrypetd files in the current folder", false},
    {"MainToolbar", "TTypeButton", "Text", "Show all Text files in the current folder", true},
    {"MainToolbar", "RTypeButton", "RTF", "Show all Rich Text files in current folder", true},
    {"EncryptToolbar", "EncryptButton", "Encrypt", "Encrypt the currently selected files", false},
    {"EncryptToolbar", "DecryptButton", "Decrypt", "Decrypt the currently selected files", false},
    {"EncryptToolbar", "PasswordButton", "PassPhrase", "Enter the programs Pass Phrase", true},
    {"SettingsToolbar", "SettingsButton", "Settings", "Alter the programs settings", true},
    {"SettingsToolbar", "FavouritesButton", "Favourites", "Callup the Favourites dialog", true},
    {"SettingsToolbar", "PrintButton", "Print", "Print the currently displayed file", false},
    {"SettingsToolbar", "ClearImageButton", "Clear", "Clear Image from the screen", true},
    {"SettingsToolbar", "CopyButton", "Copy", "Copy text or image to the clipboard", true},
    {"SettingsToolbar", "HelpButton", "About", "Display the programs about box", true},
    {"SettingsToolbar", "WebButton", "Web", "Visit our Web site", true},
    {"SettingsToolbar", "ExitButton", "Exit", "Quit the program", true},
};

// Only the window is constructed here, without start(), so the states compared are those the
// constructor leaves behind.
TEST_F(ViewerTest, ToolbarsHoldEveryButtonInOrderWithItsHintAndState)
{
    form = std::make_unique<TViewForm>(sink);
    // Window titles by object name. The lookup uses at(), which throws for an unknown name, so a
    // new toolbar in kButtons needs an entry here too.
    const std::map<QString, QString> captions{
        {"MainToolbar", "Viewing Toolbar"}, {"EncryptToolbar", "Encrypt Toolbar"}, {"SettingsToolbar", "Main Toolbar"}};
    // Collects the expected names for each toolbar while the rows are checked one by one; the
    // order is compared afterwards, when each list is complete.
    std::map<QString, QStringList> order;
    for (const ButtonRow& row : kButtons) {
        auto* bar = form->findChild<QToolBar*>(row.toolbar);
        // Has to be an ASSERT: the pointer is used on the next line, and an EXPECT would carry on
        // with null.
        ASSERT_NE(bar, nullptr) << row.toolbar;
        EXPECT_EQ(bar->windowTitle(), captions.at(row.toolbar));
        auto* action = form->findChild<QAction*>(row.name);
        ASSERT_NE(action, nullptr) << row.name;
        EXPECT_TRUE(bar->actions().contains(action)) << row.name;
        EXPECT_EQ(action->toolTip(), row.tooltip) << row.name;
        EXPECT_EQ(action->statusTip(), row.status) << row.name;
        EXPECT_EQ(action->isEnabled(), row.enabled) << row.name;
        EXPECT_FALSE(action->icon().isNull()) << row.name;
        order[row.toolbar].append(row.name);
    }
    for (const auto& [barName, names] : order) {
        QStringList actual;
        for (QAction* a : form->findChild<QToolBar*>(barName)->actions()) {
            // Actions without an object name, separators for instance, are left out, so they can
            // be added or moved without touching the table.
            if (!a->objectName().isEmpty()) {
                actual.append(a->objectName());
            }
        }
        EXPECT_EQ(actual, names) << barName.toStdString();
    }
    // The four kind buttons are one group: exactly one is down.
    EXPECT_TRUE(form->ITypeButton->isChecked());
    // setChecked() changes the state without emitting triggered(), so this tests the exclusive
    // group itself and not a click handler.
    form->TTypeButton->setChecked(true);
    EXPECT_FALSE(form->ITypeButton->isChecked());
    EXPECT_EQ(form->KindGroup->checkedAction(), form->TTypeButton);
}

TEST_F(ViewerTest, ContextMenuHoldsEveryItemInOrder)
{
    form = std::make_unique<TViewForm>(sink);
    QStringList captions;
    for (QAction* a : form->PopupMenu1->actions()) {
        // Separators become "-" so that the grouping of the menu is compared along with the
        // captions. The captions keep their "&", which pins the shortcut letters too.
        captions.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(captions, QStringList({"&Encrypted Files", "&Image Files", "&Text Files", "&Rich Text Files", "-",
                                     "E&ncrypt file(s)", "De&crypt file(s)", "&Delete file(s)", "&Rename File", "-",
                                     "&Clear View", "&Print current file", "Cop&y to Clipboard", "-", "Se&ttings",
                                     "&SlideShow", "-", "E&xit", "-", "About Velmora"}));
    EXPECT_TRUE(form->ImageFilesMenu->isChecked());
    EXPECT_EQ(form->EncryptedFilesMenu->statusTip(), "Show enctypted files");
    EXPECT_EQ(form->N1->statusTip(), "ExitMenu");
}

TEST_F(ViewerTest, BrowserAndViewPaneAreComposedWithTheirLimits)
{
    form = std::make_unique<TViewForm>(sink);
    EXPECT_EQ(form->minimumSize(), QSize(640, 460));
    EXPECT_EQ(form->Panel1->minimumWidth(), 161);
    EXPECT_EQ(form->Panel2->minimumWidth(), 161);
    EXPECT_EQ(form->DirectoryListBox1->minimumHeight(), 70);
    EXPECT_EQ(form->FilesLabel->text(), "0 files selected");
    // pixelSize() gives -1 for a font sized in points, so this also requires the size to be set in
    // pixels.
    EXPECT_EQ(form->FilesLabel->font().pixelSize(), 11);
    EXPECT_EQ(form->DirectoryListBox1->toolTip(), "Folder");
    EXPECT_EQ(form->DirectoryListBox1->statusTip(), "Select the required Folder");
    EXPECT_EQ(form->FileListBox1->toolTip(), "Files");
    EXPECT_EQ(form->FileListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form->Panel3->statusTip(), "Shows the number of files selected");
    EXPECT_EQ(form->VScrollBar->toolTip(), "Scroll the image vertically");
    EXPECT_EQ(form->VScrollBar->statusTip(), "Scroll the image vertically");
    EXPECT_EQ(form->HScrollBar->statusTip(), "Scroll the image horizontally");
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_FALSE(form->Timer2.isActive());
    // isHidden() is used because the window itself has not been shown: isVisible() would be false
    // for every child, whether it was hidden on purpose or not.
    EXPECT_TRUE(form->Image1->isHidden());
    EXPECT_TRUE(form->Memo1()->isHidden());
    EXPECT_TRUE(form->RichEdit1()->isHidden());
    EXPECT_EQ(form->StatusBar->panelCount(), 4);
}

TEST_F(ViewerTest, FirstRunOpensWithTheDefaultPlacement)
{
    start();
    // Each test has its own temporary folder, so no store file exists yet and the values below are
    // the defaults.
    EXPECT_EQ(form->pos(), QPoint(320, 260));
    EXPECT_EQ(form->size(), QSize(640, 460));
    EXPECT_EQ(form->Panel1->width(), 170);
    EXPECT_EQ(form->DirectoryListBox1->height(), 90);
    EXPECT_EQ(form->windowTitle(), "Velmora");
    EXPECT_EQ(form->progVersionText(), VELMORA_PROJECT_VERSION);
    EXPECT_TRUE(form->ITypeButton->isChecked());
    EXPECT_EQ(form->CurrentSettings, Settings::firstRun(paths::firstRunFolder()));
    EXPECT_EQ(form->Timer1.interval(), 3000);
    // Intervals are in milliseconds: 3000 is three seconds, and 15 * 60000 = 900000 is fifteen
    // minutes.
    EXPECT_EQ(form->Timer2.interval(), 15 * 60000);
    // Only message boxes are recorded here. A dialog goes to sink.onDialog, so the cancelled pass
    // phrase question does not count.
    EXPECT_TRUE(messages.empty());
}

TEST_F(ViewerTest, EndOfRunSavesOptionsPositionAndToolbars)
{
    start();
    form->DirectoryListBox1->setDirectory(folder());
    form->move(100, 120);
    // Larger than the minimum of 640 by 460, so the stored size cannot be mistaken for the limit
    // or the default.
    form->resize(800, 600);
    // Without a pass phrase, closing the settings returns to pictures: the
    // kind is chosen after.
    // The next start asks for a pass phrase, which is cancelled.
    sink.onDialog = [](QDialog& dialog) {
        // The same handler answers every dialog, so the cast picks out the settings dialog and
        // leaves others, such as the pass phrase question, simply cancelled.
        if (auto* settingsDialog = qobject_cast<TSettingsForm*>(&dialog)) {
            // The handler returns 0, which is QDialog::Rejected, yet the 7 set here is expected in
            // SlideDelay further down.
            settingsDialog->UpDown1->setPosition(7);
        }
        return 0;
    };
    form->SettingsButtonClick();
    form->TextFilesMenuClick();
    finish();

    Registry reg;
    ASSERT_TRUE(reg.openKey(settingsstore::kPositionKey, false));
    EXPECT_EQ(reg.readInteger("Left"), 100);
    EXPECT_EQ(reg.readInteger("Top"), 120);
    EXPECT_EQ(reg.readInteger("Width"), 800);
    EXPECT_EQ(reg.readInteger("Height"), 600);
    ASSERT_TRUE(reg.openKey(settingsstore::kOptionsKey, false));
    // 3 stands for text files, chosen by TextFilesMenuClick() above; the second run must then come
    // up with TTypeButton checked.
    EXPECT_EQ(reg.readInteger("ViewMode"), 3);
    EXPECT_EQ(reg.readInteger("SlideDelay"), 7);
    EXPECT_EQ(reg.readString("LastFolder"), QDir::cleanPath(folder()));
    for (const char* bar : {"MainToolbar", "EncryptToolbar", "SettingsToolbar"}) {
        ASSERT_TRUE(reg.openKey(settingsstore::kRootKey + "\\" + bar, false)) << bar;
        for (const char* value : {"Visible", "DockedTo", "DockRow", "DockPos", "FloatLeft", "FloatTop", "FloatRight",
                                  "FloatBottom", "FloatRightX"}) {
            EXPECT_TRUE(reg.valueExists(value)) << bar << " " << value;
        }
        EXPECT_EQ(reg.readString("DockedTo"), "TopDock");
        // Visible is kept as the string "1" or "0", not as an integer, so it has to be read with
        // readString().
        EXPECT_EQ(reg.readString("Visible"), "1");
    }

    // The next run comes back where this one ended.
    start();
    // start() leaves the store file as it is and only replaces the windows, so these values can
    // only have come from the first run.
    EXPECT_EQ(form->pos(), QPoint(100, 120));
    EXPECT_EQ(form->size(), QSize(800, 600));
    EXPECT_TRUE(form->TTypeButton->isChecked());
    EXPECT_EQ(form->FileListBox1->directory(), QDir::cleanPath(folder()));
}

TEST_F(ViewerTest, ToolbarPlacementComesBackFromTheNamedValues)
{
    // A complete run first, so that the store holds the toolbar keys which are edited below.
    start();
    finish();
    {
        Registry reg;
        reg.openKey(settingsstore::kRootKey, false);
        // With the combined layout gone, the named values of each toolbar are all that is left to
        // restore from.
        reg.deleteValue("ToolbarLayout");
        reg.openKey(settingsstore::kRootKey + "\\EncryptToolbar", false);
        reg.writeString("DockedTo", "LeftDock");
        reg.openKey(settingsstore::kRootKey + "\\SettingsToolbar", false);
        reg.writeString("Visible", "0");
    }
    start();
    EXPECT_EQ(form->toolBarArea(form->EncryptToolbar), Qt::LeftToolBarArea);
    // MainToolbar was not edited and must stay at the top: one toolbar's values must not move
    // another.
    EXPECT_EQ(form->toolBarArea(form->MainToolbar), Qt::TopToolBarArea);
    EXPECT_TRUE(form->SettingsToolbar->isHidden());
}

TEST_F(ViewerTest, RichTextKindAndMinimisedWindowKeepTheirStoredValues)
{
    start();
    // The first run stores 50, 60 from a normal window, which gives the second run something to
    // preserve.
    form->move(50, 60);
    finish();
    start();
    form->RTFFilesMenuClick();
    form->move(400, 300);
    // The move to 400, 300 just before must not reach the store: a window that is minimised at the
    // end keeps the old position, while the view mode is still saved.
    form->showMinimized();
    finish();
    Registry reg;
    reg.openKey(settingsstore::kOptionsKey, false);
    EXPECT_EQ(reg.readInteger("ViewMode"), 1);
    reg.openKey(settingsstore::kPositionKey, false);
    EXPECT_EQ(reg.readInteger("Left"), 50);
    EXPECT_EQ(reg.readInteger("Top"), 60);
}

TEST_F(ViewerTest, StoredViewModesOutsideTheRangeChangeNothing)
{
    // 0 and 4 lie just outside the range and must leave the image kind checked. 2 is the valid
    // counterpart, which shows that the stored value is really read.
    for (int stored : {0, 4, 2}) {
        // Prepares the store afresh in each round, so that the values can be edited before the
        // window opens and the round before leaves nothing behind.
        settingsstore::prepareStore("/opt/", QDateTime::currentDateTime());
        {
            Registry reg;
            reg.openKey(settingsstore::kOptionsKey, false);
            reg.writeInteger("ViewMode", stored);
        }
        start();
        // Mode 2 needs a pass phrase; without one its commands are disabled
        // but the stored mode is still applied.
        EXPECT_EQ(form->ETypeButton->isChecked(), stored == 2) << stored;
        EXPECT_EQ(form->ITypeButton->isChecked(), stored != 2) << stored;
        finish();
    }
}

TEST_F(ViewerTest, AStoreMissingItsKeysOrValuesStillStarts)
{
    settingsstore::prepareStore("/opt/", QDateTime::currentDateTime());
    {
        // Three kinds of gap at once: a whole key missing, one value missing, and one value
        // holding text where a number is expected. Each must fall back to its default without a
        // message.
        Registry reg;
        reg.deleteKey(settingsstore::kOptionsKey);
        reg.openKey(settingsstore::kPositionKey, false);
        reg.deleteValue("Width");
        reg.writeString("Height", "tall");
    }
    start();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->size(), QSize(640, 460));
    EXPECT_TRUE(form->ITypeButton->isChecked());
}

TEST_F(ViewerTest, DamagedStoreIsReportedAndLeftForRepair)
{
    // SetUp() creates only the "files" folder, and QFile does not create folders, so "config" must
    // exist before the file can be written.
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    const QByteArray damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora]\n\"ProgVersion\"=\"1.10\n";
    {
        QFile f(storePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    start();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.indexOf(storePath), -1);
    EXPECT_NE(messages[0].text.indexOf("line 4"), -1);
    EXPECT_EQ(form->size(), QSize(640, 460));
    // Gives the window a new position that it would normally save, so that the byte comparison
    // below proves nothing was written over the damaged file.
    form->move(10, 10);
    finish();
    QFile f(storePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), damaged);
    RegistryStore::instance().useFile(storePath);
}

TEST_F(ViewerTest, WindowStoredOffScreenIsBroughtBack)
{
    settingsstore::prepareStore("/opt/", QDateTime::currentDateTime());
    {
        Registry reg;
        reg.openKey(settingsstore::kPositionKey, false);
        reg.writeInteger("Left", 90000);
        reg.writeInteger("Top", -70000);
    }
    start();
    const QRect screen = form->screen()->availableGeometry();
    // Any overlap with the screen is enough; the exact place to which the window is brought back
    // is left open.
    EXPECT_TRUE(screen.intersects(form->geometry()));
}

TEST_F(ViewerTest, InputOutputErrorsRecoverOthersTerminate)
{
    start();
    const QString browsed = form->FileListBox1->directory();
    // If browsing already stood at the root, the check below could not tell a kept folder from a
    // fall back to the root.
    ASSERT_NE(browsed, QDir::rootPath());
    form->AppException(std::make_exception_ptr(EInOutError(ENODEV, "/media/card")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "That Drive is not available.");
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(form->FileListBox1->directory(), browsed) << "a folder that is still there is kept";

    form->AppException(std::make_exception_ptr(std::runtime_error("boom")));
    // AppException() returns to the test even though its text announces the end of the program,
    // which is why a further error can be passed in below.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Sorry, but an eror has occured.\r\rError details are:- \rClass name: std::runtime_error\r"
                                "Message: boom\r\rThe program will now terminate.");

    // An error's own text is shown as it is, even when it looks like a place holder.
    form->AppException(std::make_exception_ptr(std::runtime_error("50%1 %2 done")));
    ASSERT_EQ(messages.size(), 3u);
    // With chained QString::arg() calls, a "%1" or "%2" inside an inserted text would be replaced
    // by a later argument. Comparing the whole text catches that.
    EXPECT_EQ(messages[2].text, "Sorry, but an eror has occured.\r\rError details are:- \rClass name: std::runtime_error\r"
                                "Message: 50%1 %2 done\r\rThe program will now terminate.");
}

TEST_F(ViewerTest, StoredFolderThatIsGoneFallsBackToTheRoot)
{
    settingsstore::prepareStore("/opt/", QDateTime::currentDateTime());
    {
        Registry reg;
        reg.openKey(settingsstore::kOptionsKey, false);
        // This subfolder is not created anywhere, so the stored path is well formed but leads
        // nowhere.
        reg.writeString("LastFolder", folder("gone"));
    }
    start();
    ASSERT_FALSE(messages.empty());
    // Only the first message is compared; the test does not depend on whether others follow.
    EXPECT_EQ(messages[0].text, "The stored Folder is no longer available.");
    EXPECT_EQ(form->FileListBox1->directory(), QDir::rootPath());
}

TEST_F(ViewerTest, EndOfSessionLeavesARunOnceEntryAndSaves)
{
    start();
    form->move(30, 40);
    // Called directly to stand in for the end of the session. The window lives on, so finish() can
    // still check that the position is saved afterwards.
    form->HookProc();
    QFile entry(autostart::runOncePath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Name=Velmora"));
    finish();
    Registry reg;
    reg.openKey(settingsstore::kPositionKey, false);
    EXPECT_EQ(reg.readInteger("Left"), 30);
    // TearDown() does not clear this entry, so the test removes it itself.
    autostart::removeRunOnce();
}

// Records the addresses the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    explicit UrlRecorder(const QString& scheme) : m_scheme(scheme)
    {
        // Qt calls the handler by slot name, so "open" must match the slot below, and the class
        // needs Q_OBJECT and the moc include at the end.
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    // The handler is registered for the whole process, so it must be withdrawn before the recorder
    // is gone.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    // A copy would withdraw the handler in its own destructor while the first recorder still
    // relied on it.
    UrlRecorder(const UrlRecorder&) = delete;
    UrlRecorder& operator=(const UrlRecorder&) = delete;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

TEST_F(ViewerTest, HelpOpensTheGuideBesideTheProgram)
{
    start();
    const UrlRecorder desktop(QStringLiteral("file"));
    form->HelpButtonClick();
    ASSERT_EQ(desktop.opened.size(), 1);
    // The file name is appended directly, so programFolder() has to end with a separator.
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(paths::programFolder() + "vlm.html"));
    // F1 anywhere in the window opens the same guide.
    QTest::keyClick(form->FileListBox1, Qt::Key_F1);
    // The key was sent to the file list, not to the window, so a second address shows that a child
    // widget does not swallow F1.
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened[1], desktop.opened[0]);
}

TEST_F(ViewerTest, HintsReachTheStatusBar)
{
    start();
    QStatusTipEvent tip("Alter the programs settings");
    // The same kind of event Qt sends when the mouse rests on an action. sendEvent() delivers it
    // at once and does not take ownership, so a local object will do and the result can be checked
    // on the next line.
    QCoreApplication::sendEvent(form.get(), &tip);
    EXPECT_EQ(form->StatusBar->Text(), "Alter the programs settings");
}

} // namespace

#include "viewform_test.moc"
