// The main window's lifecycle: creation, the deferred start-up, saving state
// at the end, closing, and the application-wide error handler.
#include "viewer/viewform.h"

#include "lib/view/earlydecode.h"
#include "lib/view/fitting.h"
#include "platform/widgets/programicon.h"
#include "viewer/keyboardaccess.h"

#include "base/einouterror.h"
#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "lib/view/agekeysahead.h"
#include "lib/view/slideprefetch.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "platform/registry/registry.h"
#include "platform/secrettext.h"
#include "platform/widgets/application.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/driveboxes.h"
#include "platform/widgets/filelistbox.h"
#include "resources/strings.h"
#include "settings/settingsstore.h"
#include "viewer/viewpane.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLayout>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

const QString kHelpFileName = QStringLiteral("vlm.html");

QString demangledName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
}

} // namespace

TViewForm::TViewForm(MessageSink& messages, QWidget* parent)
    : QMainWindow(parent)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("ViewForm"));
    setWindowTitle(ApplicationTitle);
    setMinimumSize(640, 460);
    resize(640, 460);
    composeToolbars();
    composeMenu();
    composeBrowser();
    composeViewPane();
    BlowFish1.setInputType(TSourceType::SourceFile);
    BlowFish1.setCipherMode(TCipherMode::ECBMode);
    Timer1.setInterval(2000);
    Timer2.setInterval(60000);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(&Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    // PopupMenu1 is the context menu of the whole window, the text views and
    // scroll bars (which bring menus of their own) included; and the menu's
    // hints, which stop at the menu's own window, are taken from there. Keys
    // reach FormKeyDown before the focused control (F1 among them).
    qApp->installEventFilter(this);
    composeKeyboardAccess(*this);
    FormCreate();
}

TViewForm::~TViewForm()
{
    FormDestroy();
    Panel2->setPrefetcher(nullptr);
}

void TViewForm::FormCreate()
{
    // The slide show starts at the first entry; the list shows pictures.
    SlideIndex = 0;
    FileListBox1->setMask(ImageMask);
    DeleteInputs = false;
    // Hints reach the status bar through event(); errors through
    // AppException; the end of the session through HookProc.
    m_helpFile = paths::dataFile(kHelpFileName);
    if (auto* app = TApplication::instance()) {
        app->OnException = [this](std::exception_ptr error) { AppException(error); };
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { HookProc(); });
    // Nothing recycled and no pass phrase yet; the browser opens where the
    // program was started.
    FilesRecycled = false;
    setPassPhrase(QString());
    IsPassPhraseSet();
    m_chosenFolder = paths::currentFolder(QString());
    m_startFolder = m_chosenFolder;
    {
        // The browser starts in the start-up folder with nothing selected.
        const QSignalBlocker blockDirs(DirectoryListBox1);
        const QSignalBlocker blockFiles(FileListBox1);
        try {
            DirectoryListBox1->setDirectory(paths::currentFolder(QDir::homePath()));
        } catch (const EInOutError&) {
            DirectoryListBox1->setDirectory(QDir::rootPath());
        }
    }
    // The deferred start-up runs once the window is shown.
    QMetaObject::invokeMethod(this, [this] { WMStartup(); }, Qt::QueuedConnection);
    // A settings file that cannot be read or written is reported once; the
    // run goes on with the settings in memory. A box opened while the window
    // is still being made would run the deferred start-up inside its own
    // loop, before the store is ready and the command line known: such a
    // report waits for the start-up, which shows it first.
    RegistryStore::instance().setFaultHandler([this](const RegistryFault& fault) {
        const QString text = settingsstore::faultMessage(fault);
        if (!m_startupDone) {
            m_startupWarnings.append(text);
            return;
        }
        ShowMessage(this, text, QMessageBox::Warning);
    });
    {
        // The first-run values and the toolbar keys reach the file in one write.
        RegistryBatch batch;
        m_progVersionText =
            settingsstore::prepareStore(paths::firstRunFolder(), QDateTime::currentDateTime()).progVersionText;
        restorePosition();
        restoreToolbars();
        batch.commit();
    }
    setAcceptDrops(true);
    // The commands follow the (still empty) file list; the view pane lays
    // out its scroll bars itself, and the picture goes home.
    EncryptMode();
    ResetImage();
}

void TViewForm::restorePosition()
{
    Registry reg;
    if (!reg.openKey(settingsstore::kPositionKey, false)) {
        return;
    }
    CurrentSettings.loadPosition(reg);
    const Settings& place = CurrentSettings;
    move(place.Left, place.Top);
    resize(std::max(place.Width, minimumWidth()), std::max(place.Height, minimumHeight()));
    keepOnScreen();
    const int vert = place.VertSplit;
    const int horiz = place.HorizSplit;
    // The splitters take their sizes once the window has its size.
    VertSplitter->setSizes({vert, std::max(1, this->width() - vert)});
    HorizSplitter->setSizes({horiz, std::max(1, this->height() - horiz)});
    setProperty("velmoraSplits", QPoint(vert, horiz));
}

// A stored place may be off every screen or larger than the screen (one
// saved at another display scale): the window is kept within the available
// area of the screen that holds most of it.
void TViewForm::keepOnScreen()
{
    const QRect frame(pos(), size());
    const QScreen* best = QGuiApplication::primaryScreen();
    qint64 most = 0;
    bool reachable = false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect visible = screen->availableGeometry().intersected(frame);
        const qint64 area = qint64(visible.width()) * visible.height();
        reachable = reachable || (visible.width() >= 100 && visible.height() >= 50);
        if (visible.isValid() && area > most) {
            most = area;
            best = screen;
        }
    }
    if (best == nullptr) {
        return;
    }
    const QRect available = best->availableGeometry();
    // A window that fits its screen and can be reached stays where it was put.
    if (reachable && frame.width() <= available.width() && frame.height() <= available.height()) {
        return;
    }
    const QRect kept = fitting::keepWithin(frame, available, minimumSize());
    if (kept != frame) {
        resize(kept.size());
        move(kept.topLeft());
    }
}

void TViewForm::WMStartup()
{
    if (m_startupDone) {
        return;
    }
    m_startupDone = true;
    // However the start-up ends, once its first frame is on its way the
    // window gets its icon (drawing it at each of its sizes is not in that
    // frame's way) and the work that frame does not need can start.
    const auto settled = qScopeGuard([this] {
        QTimer::singleShot(0, this, [this] {
            // The toolkit sends what it drew to the display only when its
            // loop next waits, which this work would hold back: the frame
            // goes out first.
            QGuiApplication::sync();
            setProgramIcon();
            emit startUpSettled();
        });
    });
    for (const QString& warning : std::exchange(m_startupWarnings, {})) {
        ShowMessage(this, warning, QMessageBox::Warning);
    }
    applyStoredSplits();

    std::optional<TViewMode> viewMode = TViewMode::Images;
    {
        Registry reg;
        if (reg.openKey(settingsstore::kOptionsKey, false)) {
            // A remembered pass phrase is restored, or the dialog opens.
            const QString remembered = settingsstore::readText(reg, "PassPhrase");
            if (remembered.isEmpty()) {
                setProgramIcon();
                PasswordButtonClick();
            } else {
                restorePassPhrase(remembered);
                IsPassPhraseSet();
            }
            // The settings of the run and the two timers' delays.
            CurrentSettings.loadOptions(reg);
            // The window is laid out: a picture decoded early can be
            // fitted to the pane while the start-up goes on.
            if (CurrentSettings.Stretch) {
                Panel2->aimEarly(CurrentSettings.Aspect);
            }
            Timer1.setInterval(CurrentSettings.SlideDelay * 1000);
            Timer2.setInterval(CurrentSettings.InactiveDelay * 60000);
            // The browser returns to the last folder, or to the root when it is gone.
            if (!CurrentSettings.LastFolder.isEmpty()) {
                try {
                    pointBrowserAt(CurrentSettings.LastFolder);
                } catch (const EInOutError&) {
                    ShowMessage(this, LoadStr(Msg::StoredFolderGone), QMessageBox::Critical);
                    pointBrowserAt(QDir::rootPath());
                }
            }
        }
        // A missing Options key or value reads as the first-run mode.
        viewMode = CurrentSettings.ViewMode;
    }
    // Rich text is never stored; a stored number that names no kind changes
    // nothing either.
    switch (viewMode.value_or(TViewMode::RichText)) {
    case TViewMode::Images:
        ITypeButton->setChecked(true);
        ImageFilesMenuClick();
        break;
    case TViewMode::Enciphered:
        ETypeButton->setChecked(true);
        EncryptedFilesMenuClick();
        break;
    case TViewMode::Text:
        TTypeButton->setChecked(true);
        TextFilesMenuClick();
        break;
    case TViewMode::RichText:
        break;
    }
    // The title again, now that the store has been read.
    setWindowTitle(ApplicationTitle);
    // The command line: a file to show, or to print and end. The browser has since entered the last folder,
    // so a relative path is resolved against the folder the run started in.
    QStringList args = CommandLine;
    if (!args.isEmpty() && !m_startFolder.isEmpty()) {
        args[0] = QDir::cleanPath(QDir(m_startFolder).absoluteFilePath(args[0]));
    }
    if (args.size() == 2 && args[1] == QStringLiteral("/p")) {
        SetMode(args[0]);
        // A print that could not be done ends the run with a failure.
        m_exitCode = printOrReport() ? 2 : 1;
        close();
    } else if (args.size() == 1) {
        SetMode(args[0]);
    } else if (FileListBox1->count() > 0) {
        FileListBox1->setItemIndex(0);
        FileListBox1->setSelected(0, true);
        ShowSelCount();
        ShowFile(FileListBox1->item(0));
    }
    // What the start-up shows is settled: a picture decoded while the
    // window was built goes into its first frame.
    Panel2->placeEarlyRequest();
}

// Splitter sizes are exact only once the window has been laid out.
void TViewForm::applyStoredSplits()
{
    const QPoint splits = property("velmoraSplits").toPoint();
    if (!splits.isNull()) {
        VertSplitter->setSizes({splits.x(), std::max(1, VertSplitter->width() - splits.x())});
        HorizSplitter->setSizes({splits.y(), std::max(1, HorizSplitter->height() - splits.y())});
    }
}

void TViewForm::setEarlyDecode(std::unique_ptr<EarlyDecode> early)
{
    const bool aimable = early != nullptr;
    Panel2->setEarlyDecode(std::move(early));
    if (!aimable) {
        return;
    }
    // The window is laid out now, as showing it would, so that the pane's
    // size is known and the picture is fitted to it on its own thread while
    // the window is shown and the start-up runs. The start-up aims again
    // with the settings it reads; only a first aim counts, and a picture
    // fitted to another size is fitted again when it is taken.
    layout()->activate();
    applyStoredSplits();
    bool aspect = Settings().Aspect;
    Registry reg;
    if (reg.openKey(settingsstore::kOptionsKey, false)) {
        aspect = settingsstore::readBool(reg, QStringLiteral("Aspect"));
    }
    Panel2->aimEarly(aspect);
}

void TViewForm::setProgramIcon()
{
    if (!m_programIconSet) {
        m_programIconSet = true;
        setWindowIcon(programIcon(QStringLiteral("velmora")));
    }
}

void TViewForm::pointBrowserAt(const QString& folder)
{
    DirectoryListBox1->setDirectory(folder);
}

void TViewForm::FormDestroy()
{
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    Timer1.stop();
    Timer2.stop();
    // The pass phrase is overwritten, not merely let go.
    setPassPhrase(QString());
    // Each group is saved on its own: a failure loses that group only. All
    // reach the file together, in one update.
    const auto attempt = [](const auto& save) {
        try {
            save();
        } catch (const std::exception& e) {
            qWarning("Not saved: %s", e.what());
        }
    };
    RegistryBatch batch;
    // The settings of the run: the dialog's values were taken back when it
    // closed; the window adds its folder, view mode and place.
    Settings& saved = CurrentSettings;
    // The stored folder stays as written while it names the folder shown: a
    // run that changed nothing has nothing to write.
    if (QDir::cleanPath(saved.LastFolder) != QDir::cleanPath(FileListBox1->directory())) {
        saved.LastFolder = FileListBox1->directory();
    }
    if (ITypeButton->isChecked()) {
        saved.ViewMode = TViewMode::Images;
    } else if (ETypeButton->isChecked()) {
        saved.ViewMode = TViewMode::Enciphered;
    } else if (TTypeButton->isChecked()) {
        saved.ViewMode = TViewMode::Text;
    } else if (RTypeButton->isChecked()) {
        // Not stored: the stored kind stays as it was.
        saved.ViewMode = TViewMode::RichText;
    }
    saved.Left = x();
    saved.Top = y();
    saved.Width = width();
    saved.Height = height();
    saved.HorizSplit = DirectoryListBox1->height();
    saved.VertSplit = Panel1->width();
    attempt([&saved] {
        Registry reg;
        if (reg.openKey(settingsstore::kOptionsKey, false)) {
            saved.saveOptions(reg);
        }
    });
    attempt([this, &saved] {
        if (isMinimized()) {
            return;
        }
        Registry reg;
        if (reg.openKey(settingsstore::kPositionKey, true)) {
            saved.savePosition(reg);
        }
    });
    attempt([this] { saveToolbars(); });
    attempt([&batch] { batch.commit(); });
    setAcceptDrops(false);
    if (FilesRecycled) {
        ShowMessage(this, LoadStr(Msg::UnencipheredRecycled) + kJoin + LoadStr(Msg::EmptyRecycleBin), QMessageBox::Warning);
    }
    // Nothing may reach this window once it is gone.
    RegistryStore::instance().setFaultHandler(nullptr);
    if (auto* app = TApplication::instance()) {
        app->OnException = nullptr;
    }
}

void TViewForm::AppException(std::exception_ptr error)
{
    ResetAll(false);
    leaveShowCommands();
    try {
        std::rethrow_exception(error);
    } catch (const EInOutError&) {
        ShowMessage(this, LoadStr(Msg::DriveNotAvailable), QMessageBox::Critical);
        // The browser stays in its folder while it can; a folder that has
        // gone gives way to the nearest one above it, so that every drive
        // stays within reach.
        try {
            pointBrowserAt(paths::nearestFolder(FileListBox1->directory()));
        } catch (const EInOutError&) {
            // Not even that can be read: stay where the lists are.
        }
        return;
    } catch (const std::exception& e) {
        ShowMessage(this, LoadStr(Msg::ErrorDetails).arg(demangledName(typeid(e)), QString::fromUtf8(e.what())),
                    QMessageBox::Critical);
    } catch (...) {
        ShowMessage(this, LoadStr(Msg::ErrorDetails).arg(QStringLiteral("unknown"), QString()), QMessageBox::Critical);
    }
    QCoreApplication::exit(1);
}

void TViewForm::HookProc()
{
    autostart::writeRunOnce(ApplicationTitle, paths::programPath());
    close();
}

void TViewForm::closeEvent(QCloseEvent* e)
{
    if (m_batchRunning) {
        // Closing ends the batch after the file in hand, then the window.
        m_batchStop = true;
        m_closeAfterBatch = true;
        e->ignore();
        return;
    }
    e->accept();
    QCoreApplication::exit(m_exitCode);
}
