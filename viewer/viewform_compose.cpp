// The main window's composition: toolbars, context menu, browser panel,
// view pane and status bar.
#include "viewer/viewform.h"

#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/driveboxes.h"
#include "platform/widgets/filelistbox.h"
#include "platform/widgets/programicon.h"
#include "resources/strings.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <type_traits>

namespace {

// The name is read as Latin-1, so the callers below can pass plain character literals.
QIcon icon(const char* name)
{
    return programIcon(QLatin1String(name));
}

// A hint is the tooltip and the status-bar text joined by a bar; without a
// bar the whole text serves both.
// Widgets and actions alike.
// A control's tooltip is its accessible name too.
template <typename Target>
void setHint(Target* target, const QString& hint)
{
    // The part before the first bar is the tooltip and everything after it the status text:
    // "Stop|Stop the slide show" gives "Stop" and "Stop the slide show". Further bars would stay
    // in the status text, because the second section runs to the end of the hint.
    target->setToolTip(hint.section(u'|', 0, 0));
    target->setStatusTip(hint.contains(u'|') ? hint.section(u'|', 1) : hint);
    // The choice must be made at compile time: QAction has no accessible name or description
    // setters, so an ordinary if would not build for actions.
    if constexpr (std::is_base_of_v<QWidget, Target>) {
        // Both values are read back from the target, so the tooltip and status tip have to be set
        // first.
        target->setAccessibleName(target->toolTip());
        target->setAccessibleDescription(target->statusTip());
    }
}

// The bar is a child of the window, which deletes it. Bars are added to the top area in call
// order, so the calls in composeToolbars decide how they first line up.
QToolBar* makeToolbar(QMainWindow* window, const QString& name, const QString& caption)
{
    auto* bar = new QToolBar(caption, window);
    // QMainWindow's saveState() and restoreState() tell toolbars apart by object name, so each
    // name must be unique and stay the same.
    bar->setObjectName(name);
    // The bottom edge is left out, so a bar cannot be docked next to the status bar.
    bar->setAllowedAreas(Qt::TopToolBarArea | Qt::LeftToolBarArea | Qt::RightToolBarArea);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    window->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

} // namespace

// Fills the action members that the rest of the window enables, disables and checks. Handlers such
// as FileListBox1Change use StopButton without a null test, so this has to run before any list
// signal can reach them.
void TViewForm::composeToolbars()
{
    MainToolbar = makeToolbar(this, QStringLiteral("MainToolbar"), QStringLiteral("Viewing Toolbar"));
    EncryptToolbar = makeToolbar(this, QStringLiteral("EncryptToolbar"), QStringLiteral("Encrypt Toolbar"));
    SettingsToolbar = makeToolbar(this, QStringLiteral("SettingsToolbar"), QStringLiteral("Main Toolbar"));

    // Every toolbar button goes through this helper, which takes a member function without
    // arguments. The returned action belongs to the bar; the window's members only point to it.
    const auto button = [this](QToolBar* bar, const char* name, const char* iconName, const QString& hint,
                               void (TViewForm::*handler)()) {
        // Named by its tooltip, which the toolbar's overflow menu shows.
        QAction* action = bar->addAction(icon(iconName), hint.section(u'|', 0, 0));
        action->setObjectName(QLatin1String(name));
        // This replaces the tooltip Qt would otherwise derive from the action's text and adds the
        // status text.
        setHint(action, hint);
        // The lambda drops the checked flag that triggered() carries, since the handlers take no
        // arguments. With the window as context, the connection ends when the window is destroyed.
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };

    SlideShowButton = button(MainToolbar, "SlideShowButton", "slideshow", QStringLiteral("Slide Show|Start a slide show"), &TViewForm::SlideShowButtonClick);
    StopButton = button(MainToolbar, "StopButton", "stop", QStringLiteral("Stop|Stop the slide show"), &TViewForm::StopButtonClick);
    SelAllButton = button(MainToolbar, "SelAllButton", "selall", QStringLiteral("SelAll|Select ALL the files"), &TViewForm::SelAllButtonClick);
    UnSelAllButton = button(MainToolbar, "UnSelAllButton", "unselall", QStringLiteral("ClearAll|Clear all file selections"), &TViewForm::UnSelAllButtonClick);
    DeleteButton = button(MainToolbar, "DeleteButton", "delete", QStringLiteral("Delete|Delete the select file(s)"), &TViewForm::DeleteFileMenuClick);
    // A blank widget 10 pixels wide sets the kind buttons apart from the commands without drawing
    // a separator line.
    auto* gap = new QWidget(MainToolbar);
    gap->setFixedWidth(10);
    MainToolbar->addWidget(gap);
    ITypeButton = button(MainToolbar, "ITypeButton", "image", QStringLiteral("Image|Show all Image files in the current folder"), &TViewForm::ImageFilesMenuClick);
    ETypeButton = button(MainToolbar, "ETypeButton", "encrypted", QStringLiteral("Encrypted|Show all Encrypetd files in the current folder"), &TViewForm::EncryptedFilesMenuClick);
    TTypeButton = button(MainToolbar, "TTypeButton", "text", QStringLiteral("Text|Show all Text files in the current folder"), &TViewForm::TextFilesMenuClick);
    RTypeButton = button(MainToolbar, "RTypeButton", "rtf", QStringLiteral("RTF|Show all Rich Text files in current folder"), &TViewForm::RTFFilesMenuClick);
    KindGroup = new QActionGroup(this);
    // Checking one kind unchecks the previous one, and a click on the checked button leaves it
    // checked, though its handler still runs.
    KindGroup->setExclusive(true);
    for (QAction* kind : {ITypeButton, ETypeButton, TTypeButton, RTypeButton}) {
        kind->setCheckable(true);
        KindGroup->addAction(kind);
    }
    // setChecked() emits toggled() but not triggered(), so this marks the button without running
    // ImageFilesMenuClick. Code that wants the kind to change as well calls the handler itself, as
    // SettingsButtonClick does.
    ITypeButton->setChecked(true);
    // Both start off. FileListBox1Change later passes EnableSlideShow whether more than one file
    // is selected, and BatchCommandsOff turns Stop on while a batch runs.
    SlideShowButton->setEnabled(false);
    StopButton->setEnabled(false);

    EncryptButton = button(EncryptToolbar, "EncryptButton", "encrypt", QStringLiteral("Encrypt|Encrypt the currently selected files"), &TViewForm::EncryptButtonClick);
    DecryptButton = button(EncryptToolbar, "DecryptButton", "decrypt", QStringLiteral("Decrypt|Decrypt the currently selected files"), &TViewForm::DecryptButtonClick);
    PasswordButton = button(EncryptToolbar, "PasswordButton", "passphrase", QStringLiteral("PassPhrase|Enter the programs Pass Phrase"), &TViewForm::PasswordButtonClick);
    // Both commands work on the selected files, so they start off.
    EncryptButton->setEnabled(false);
    DecryptButton->setEnabled(false);

    SettingsButton = button(SettingsToolbar, "SettingsButton", "settings", QStringLiteral("Settings|Alter the programs settings"), &TViewForm::SettingsButtonClick);
    FavouritesButton = button(SettingsToolbar, "FavouritesButton", "favourites", QStringLiteral("Favourites|Callup the Favourites dialog"), &TViewForm::FavouritesButtonClick);
    PrintButton = button(SettingsToolbar, "PrintButton", "print", QStringLiteral("Print|Print the currently displayed file"), &TViewForm::PrintButtonClick);
    ClearImageButton = button(SettingsToolbar, "ClearImageButton", "clear", QStringLiteral("Clear|Clear Image from the screen"), &TViewForm::ClearImageButtonClick);
    CopyButton = button(SettingsToolbar, "CopyButton", "copy", QStringLiteral("Copy|Copy text or image to the clipboard"), &TViewForm::CopyButtonClick);
    HelpButton = button(SettingsToolbar, "HelpButton", "about", QStringLiteral("About|Display the programs about box"), &TViewForm::HelpAbout);
    WebButton = button(SettingsToolbar, "WebButton", "web", QStringLiteral("Web|Visit our Web site"), &TViewForm::WebButtonClick);
    ExitButton = button(SettingsToolbar, "ExitButton", "exit", QStringLiteral("Exit|Quit the program"), &TViewForm::ExitButtonClick);
    PrintButton->setEnabled(false);

    // The application's style tiles the dock background behind the toolbars.
}

// Most items call the same handlers as the toolbar buttons but are separate actions, so enabled
// and checked states are not shared. Whatever disables a command has to treat both, as the list in
// BatchCommandsOff does.
void TViewForm::composeMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // An action without a tooltip of its own reports its caption, so tooltips here would just
    // repeat the items.
    PopupMenu1->setToolTipsVisible(false);
    // Here the hint is the status text as it stands; it is not split at a bar as in setHint.
    const auto item = [this](const char* name, const QString& caption, void (TViewForm::*handler)(),
                             const QString& hint = {}) {
        QAction* action = PopupMenu1->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (!hint.isEmpty()) {
            action->setStatusTip(hint);
        }
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    EncryptedFilesMenu = item("EncryptedFilesMenu", QStringLiteral("&Encrypted Files"), &TViewForm::EncryptedFilesMenuClick, QStringLiteral("Show enctypted files"));
    ImageFilesMenu = item("ImageFilesMenu", QStringLiteral("&Image Files"), &TViewForm::ImageFilesMenuClick);
    TextFilesMenu = item("TextFilesMenu", QStringLiteral("&Text Files"), &TViewForm::TextFilesMenuClick);
    RTFFilesMenu = item("RTFFilesMenu", QStringLiteral("&Rich Text Files"), &TViewForm::RTFFilesMenuClick);
    // These items belong to no action group, unlike the toolbar's kind buttons, so Qt does not
    // clear the other marks when one is chosen.
    for (QAction* kind : {EncryptedFilesMenu, ImageFilesMenu, TextFilesMenu, RTFFilesMenu}) {
        kind->setCheckable(true);
    }
    // Matches the initial check on ITypeButton; no handler runs here either.
    ImageFilesMenu->setChecked(true);
    PopupMenu1->addSeparator();
    EncryptMenu = item("EncryptMenu", QStringLiteral("E&ncrypt file(s)"), &TViewForm::EncryptButtonClick);
    DecryptMenu = item("DecryptMenu", QStringLiteral("De&crypt file(s)"), &TViewForm::DecryptButtonClick);
    DeleteFileMenu = item("DeleteFileMenu", QStringLiteral("&Delete file(s)"), &TViewForm::DeleteFileMenuClick);
    RenameFileMenu = item("RenameFileMenu", QStringLiteral("&Rename File"), &TViewForm::RenameFileMenuClick);
    PopupMenu1->addSeparator();
    ClearImage1 = item("ClearImage1", QStringLiteral("&Clear View"), &TViewForm::ClearImageButtonClick);
    PrintMenu = item("PrintMenu", QStringLiteral("&Print current file"), &TViewForm::PrintButtonClick);
    CopytoClipboardMenu = item("CopytoClipboardMenu", QStringLiteral("Cop&y to Clipboard"), &TViewForm::CopyButtonClick);
    PopupMenu1->addSeparator();
    SettingsMenu = item("SettingsMenu", QStringLiteral("Se&ttings"), &TViewForm::SettingsButtonClick);
    SlideShowMenu = item("SlideShowMenu", QStringLiteral("&SlideShow"), &TViewForm::SlideShowButtonClick);
    PopupMenu1->addSeparator();
    N1 = item("N1", QStringLiteral("E&xit"), &TViewForm::ExitButtonClick, QStringLiteral("ExitMenu"));
    // Window managers give programs no system menu: its item ends this menu.
    PopupMenu1->addSeparator();
    AboutMenu = item("AboutMenu", QStringLiteral("About Velmora"), &TViewForm::HelpAbout);
}

// Builds the left side: drive box on top, then folder list and file list in a splitter. Call it
// before composeViewPane, which puts Panel1 into the window.
void TViewForm::composeBrowser()
{
    // Panel1 has no parent yet; VertSplitter takes ownership of it in composeViewPane.
    Panel1 = new QFrame;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumWidth(161);
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    DriveComboBox1 = new TDriveComboBox(Panel1);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    setHint(DriveComboBox1, QStringLiteral("Drive|Select the required dirve"));
    column->addWidget(DriveComboBox1);

    HorizSplitter = new QSplitter(Qt::Vertical, Panel1);
    HorizSplitter->setObjectName(QStringLiteral("HorizSplitter"));
    // With the minimum heights of 70 below, neither pane can be dragged shut.
    HorizSplitter->setChildrenCollapsible(false);
    column->addWidget(HorizSplitter, 1);

    // A widget created with a splitter as parent is inserted into it at once, so creation order
    // gives the folder list index 0 and the lower pane index 1.
    DirectoryListBox1 = new TDirectoryListBox(HorizSplitter);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setMinimumHeight(70);
    setHint(DirectoryListBox1, QStringLiteral("Folder|Select the required Folder"));

    // Groups the file list and the count label so that the splitter moves them as one pane.
    auto* lower = new QWidget(HorizSplitter);
    lower->setMinimumHeight(70);
    auto* lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(0);
    FileListBox1 = new TFileListBox(lower);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    setHint(FileListBox1, QStringLiteral("Files|Select one or more Files from this list"));
    lowerColumn->addWidget(FileListBox1, 1);

    Panel3 = new QFrame(lower);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setHint(Panel3, QStringLiteral("Selected|Shows the number of files selected"));
    auto* labelRow = new QVBoxLayout(Panel3);
    labelRow->setContentsMargins(4, 2, 4, 2);
    // Placeholder text until ShowSelCount writes the real counts.
    FilesLabel = new QLabel(QStringLiteral("0 files selected"), Panel3);
    FilesLabel->setObjectName(QStringLiteral("FilesLabel"));
    QFont arial(QStringLiteral("Arial"));
    // The size is in pixels, not points, so it does not follow the screen's DPI.
    arial.setPixelSize(11);
    FilesLabel->setFont(arial);
    labelRow->addWidget(FilesLabel);
    lowerColumn->addWidget(Panel3);

    // Extra height goes to the file list's pane, while the folder list keeps its own.
    HorizSplitter->setStretchFactor(0, 0);
    HorizSplitter->setStretchFactor(1, 1);

    // The three widgets are linked by pointer, so all must exist by now. The handlers are
    // connected afterwards, so a change signalled during the linking does not reach them.
    DriveComboBox1->setDirList(DirectoryListBox1);
    DirectoryListBox1->setDriveBox(DriveComboBox1);
    DirectoryListBox1->setFileList(FileListBox1);

    connect(DirectoryListBox1, &TDirectoryListBox::changed, this, [this] { DirectoryListBox1Change(); });
    connect(FileListBox1, &TFileListBox::changed, this, [this] { FileListBox1Change(); });
    // The clicked index is dropped; the handler asks the list for its current file name.
    connect(FileListBox1, &QAbstractItemView::doubleClicked, this, [this] { FileListBox1DblClick(); });
}

// Asks the pane on each call instead of keeping a pointer, so Panel2 must be set first.
QPlainTextEdit* TViewForm::Memo1() const
{
    return Panel2->Memo1();
}

QTextEdit* TViewForm::RichEdit1() const
{
    return Panel2->RichEdit1();
}

// Needs Panel1 from composeBrowser. It builds the view pane, joins both halves in the central
// splitter and installs the status bar.
void TViewForm::composeViewPane()
{
    Panel2 = new TViewPane;
    Panel2->setMinimumWidth(161);
    // Image1 and the scroll bars are shortcuts to the pane's own members and must not be used
    // after Panel2 is gone.
    Image1 = Panel2->Image1;
    HScrollBar = Panel2->HScrollBar;
    VScrollBar = Panel2->VScrollBar;
    setHint(HScrollBar, QStringLiteral("Scroll|Scroll the image horizontally"));
    setHint(VScrollBar, QStringLiteral("Scroll the image vertically"));

    VertSplitter = new QSplitter(Qt::Horizontal, this);
    VertSplitter->setObjectName(QStringLiteral("VertSplitter"));
    VertSplitter->setChildrenCollapsible(false);
    // Adding the panels gives them their parent, and the order sets the indexes used for the
    // stretch factors: 0 for the browser, 1 for the view, which takes the extra width.
    VertSplitter->addWidget(Panel1);
    VertSplitter->addWidget(Panel2);
    VertSplitter->setStretchFactor(0, 0);
    VertSplitter->setStretchFactor(1, 1);
    setCentralWidget(VertSplitter);

    // A requested picture that opened but did not decode.
    connect(Panel2, &TViewPane::pictureFailed, this, [this] { reportDisplayFailure(ShownFile, pictureFailure(ShownFile)); });

    // The member keeps the derived type because the batch code needs its setText() and Text(),
    // which QMainWindow's statusBar() would not offer.
    StatusBar = new TATStatusbar(this);
    setStatusBar(StatusBar);
}
