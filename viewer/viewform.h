#pragma once

#include "crypto/agekeycache.h"
#include "crypto/blowunit.h"
#include "dialogs/messagebox.h"
#include "lib/view/encipheredview.h"
#include "lib/view/filekind.h"
#include "lib/view/slideshow.h"
#include "settings/settings.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QScrollBar;
class QSplitter;
class QTextEdit;
class QToolBar;
class TATStatusbar;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TImage;
class TSettingsForm;
class TViewPane;
class SlidePrefetcher;
class AgeKeysAhead;
class EarlyDecode;

// The main window. One class; its handlers live in the viewform_*.cpp
// files, one concern each.
class TViewForm : public QMainWindow {
    Q_OBJECT

public:
    // Every message box and modal dialog of the window goes to messages,
    // which outlives it.
    explicit TViewForm(MessageSink& messages, QWidget* parent = nullptr);
    ~TViewForm() override;

    // The settings dialog lives as long as the main window and is created
    // after it, once the start-up has settled.
    void setSettingsForm(TSettingsForm* settings) { m_settings = settings; }
    TSettingsForm* settingsForm() const { return m_settings; }

    // A picture named on the command line and decoded while the window was
    // built; it is fitted to the view pane from here on.
    void setEarlyDecode(std::unique_ptr<EarlyDecode> early);

signals:
    // The deferred start-up has settled what the window shows and its first
    // frame is on its way: work that frame does not need can start.
    void startUpSettled();

public:
    // --- composition -----------------------------------------------------
    QToolBar* MainToolbar = nullptr;
    QToolBar* EncryptToolbar = nullptr;
    QToolBar* SettingsToolbar = nullptr;

    QAction* SlideShowButton = nullptr;
    QAction* StopButton = nullptr;
    QAction* SelAllButton = nullptr;
    QAction* UnSelAllButton = nullptr;
    QAction* DeleteButton = nullptr;
    QAction* ITypeButton = nullptr;
    QAction* ETypeButton = nullptr;
    QAction* TTypeButton = nullptr;
    QAction* RTypeButton = nullptr;
    QActionGroup* KindGroup = nullptr;
    QAction* EncryptButton = nullptr;
    QAction* DecryptButton = nullptr;
    QAction* PasswordButton = nullptr;
    QAction* SettingsButton = nullptr;
    QAction* FavouritesButton = nullptr;
    QAction* PrintButton = nullptr;
    QAction* ClearImageButton = nullptr;
    QAction* CopyButton = nullptr;
    QAction* HelpButton = nullptr;
    QAction* WebButton = nullptr;
    QAction* ExitButton = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QAction* EncryptedFilesMenu = nullptr;
    QAction* ImageFilesMenu = nullptr;
    QAction* TextFilesMenu = nullptr;
    QAction* RTFFilesMenu = nullptr;
    QAction* EncryptMenu = nullptr;
    QAction* DecryptMenu = nullptr;
    QAction* DeleteFileMenu = nullptr;
    QAction* RenameFileMenu = nullptr;
    QAction* ClearImage1 = nullptr;
    QAction* PrintMenu = nullptr;
    QAction* CopytoClipboardMenu = nullptr;
    QAction* SettingsMenu = nullptr;
    QAction* SlideShowMenu = nullptr;
    QAction* N1 = nullptr;
    QAction* AboutMenu = nullptr;

    QSplitter* VertSplitter = nullptr;    // browser panel | view pane
    QFrame* Panel1 = nullptr;
    QSplitter* HorizSplitter = nullptr;   // folder list / file list
    TDriveComboBox* DriveComboBox1 = nullptr;
    TDirectoryListBox* DirectoryListBox1 = nullptr;
    TFileListBox* FileListBox1 = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* FilesLabel = nullptr;
    TViewPane* Panel2 = nullptr;
    TImage* Image1 = nullptr;
    // The view pane's text views, made when first wanted.
    QPlainTextEdit* Memo1() const;
    QTextEdit* RichEdit1() const;
    QScrollBar* HScrollBar = nullptr;
    QScrollBar* VScrollBar = nullptr;
    TATStatusbar* StatusBar = nullptr;
    QTimer Timer1;   // slide show
    QTimer Timer2;   // inactivity
    TBlowFish BlowFish1;   // files: input from a file, electronic codebook
    // The keys derived for age files under the pass phrase of now; wiped
    // when the pass phrase is replaced or dropped.
    AgeKeyCache m_ageKeys;

    // --- fields ------------------------------------------------------------
    // The settings of the run: loaded at start, changed through the settings
    // dialog, saved at the end. Commands read them here at the moment of use.
    Settings CurrentSettings;
    bool FilesRecycled = false;
    bool DeleteInputs = false;
    int SlideIndex = 0;
    QString ShownFile;

    // --- lifecycle -----------------------------------------------------------
    void FormCreate();
    void WMStartup();
    void applyStoredSplits();
    void setProgramIcon();
    void FormDestroy();
    void AppException(std::exception_ptr error);
    void ShowMyHint(const QString& hint);
    void HookProc();   // end of the session
    void HelpButtonClick();
    void ExitButtonClick();
    void HelpAbout();

    // Toolbar placement under the toolbar subkeys of the root key.
    void saveToolbars();
    void restoreToolbars();

    // --- view modes and command state ----------------------------------------
    TFileKind FileKind(const QString& path) const;
    void ImageFilesMenuClick();
    void EncryptedFilesMenuClick();
    void TextFilesMenuClick();
    void RTFFilesMenuClick();
    void SetMode(const QString& path);
    void EncryptMode();
    void ResetAll(bool reselect);

    // --- browser ------------------------------------------------------------------
    void DirectoryListBox1Change();
    void FileListBox1Change();
    void FileListBox1DblClick();
    void SelAllButtonClick();
    void UnSelAllButtonClick();
    void ShowSelCount();
    void dropFiles(const QStringList& paths);

    // --- display --------------------------------------------------------------
    void ShowFile(const QString& path);
    void ResetImage();
    void SetScrollRanges();
    void HScrollBarChange();
    void VScrollBarChange();
    void FormResize();
    void ClearImageButtonClick();
    void Timer2Timer();
    // A key, click, wheel turn or drag in the window restarts a running
    // inactivity period.
    void noteActivity(QObject* watched, const QEvent* event);

    // --- slide show ------------------------------------------------------------
    void SlideShowButtonClick();
    void StopButtonClick();
    void Timer1Timer();
    void EnableSlideShow(bool value);
    void SlideShowButtons(bool value);
    // Returns whether the key was consumed.
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormMouseDown(Qt::MouseButton button);

    // --- commands of other areas -----------------------------------------------
    void EncryptButtonClick();
    void DecryptButtonClick();
    void PasswordButtonClick();
    bool IsPassPhraseSet();
    // The pass phrase held for the run; empty when none is set.
    const QString& passPhrase() const { return m_passPhrase; }
    // Replaces the pass phrase held for the run (empty drops it); the old
    // one is overwritten in memory.
    void setPassPhrase(const QString& phrase);
    // The deferred start-up's step: the remembered value deciphered under the
    // storage key becomes the pass phrase.
    void restorePassPhrase(const QString& remembered);
    // Deciphers an enciphered file into memory for the view; the name it
    // carries is that of the temporary copy the file would once have had.
    enciphered::Deciphered DecryptFile(const QString& path);
    void SettingsButtonClick();
    void FavouritesButtonClick();
    void PrintButtonClick();
    void CopyButtonClick();
    void DeleteFileMenuClick();
    void RenameFileMenuClick();
    void WebButtonClick();

    // --- batches, output folder, favourites, file commands ----------------------
    struct OutputChoice {
        bool confirmed = false;
        QString folder;   // ends in a separator
        bool deleteInputs = false;
        int format = 0;   // of new enciphered files, as the CipherFormat setting
    };
    OutputChoice ChooseOutputFolder(bool preset);
    bool RecycleFile(const QString& path);
    bool batchRunning() const { return m_batchRunning; }
    // Esc or Stop during a batch: it ends after the file in hand.
    void stopBatch();
    // Whether a slide show decodes the next picture while the current one
    // shows (the benchmark compares both ways).
    bool DecodeAhead = true;

    // Where printing goes; unset, the default printer (tests print to PDF).
    std::function<std::unique_ptr<QPrinter>()> PrinterFactory;

    // The program's parameters, without the program itself.
    QStringList CommandLine;

    // The exit code the run ends with (2 after a command-line print).
    int exitCode() const { return m_exitCode; }

    // The user guide that help opens, found at creation.
    const QString& helpFile() const { return m_helpFile; }
    // The folder last chosen in the output-folder dialog's folder picker or
    // in the favourites dialog: how a favourite reaches the output-folder
    // dialog.
    const QString& chosenFolder() const { return m_chosenFolder; }
    // The program's version once the root key has been read; the about box
    // shows it.
    const QString& progVersionText() const { return m_progVersionText; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    // The window's message boxes and modal dialogs, through its sink.
    QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return m_messages.showMessage(parent, text, icon, buttons, defaultButton);
    }
    int ExecDialog(QDialog& dialog) { return m_messages.execDialog(dialog); }
    void composeToolbars();
    void composeMenu();
    void composeBrowser();
    void composeViewPane();
    void restorePosition();
    void keepOnScreen();
    void pointBrowserAt(const QString& folder);
    void runBatch(bool encipher);
    void chooseFavourite(bool forOutputFolder, QWidget* owner);
    bool deleteToRecycleBin() const;

    bool m_batchRunning = false;
    bool m_batchStop = false;
    bool m_closeAfterBatch = false;
    slideshow::Selected selectedItems() const;
    void showSlide(int index);
    void prefetchNext();
    void deriveKeysAhead(const std::vector<int>& upcoming);
    // How many slides to come have their age keys derived ahead.
    static constexpr int kAgeKeysAhead = 3;
    // The window's look at every key before the focused control: true when
    // FormKeyDown consumed it.
    bool previewKey(QObject* watched, QEvent* event);
    void selectFirstItem();
    void endShow();
    // Gives the commands back as without a show after a reset of another area.
    void leaveShowCommands();
    // A file that could not be shown: the view cleared, then the text in an
    // error box, or in the status bar while a slide show runs.
    void reportDisplayFailure(const QString& path, const QString& text);
    // What is said when a picture file did not load.
    QString pictureFailure(const QString& path) const;
    // "File: " and the name, then text on the same line.
    QString statusNote(const QString& path, const QString& text) const;
    std::unique_ptr<QPrinter> printer();
    // Prints what is shown; false when there was no printer or the job
    // did not begin, after saying so.
    bool printOrReport();
    void printWhatIsShown();

    MessageSink& m_messages;
    TSettingsForm* m_settings = nullptr;
    QString m_helpFile;
    QString m_chosenFolder;
    QString m_progVersionText;
    QString m_startFolder;   // the command line's relative paths start here
    bool m_destroyed = false;
    bool m_startupDone = false;
    QStringList m_startupWarnings;   // settings faults met before the start-up, shown by it
    bool m_programIconSet = false;
    int m_exitCode = 0;
    std::unique_ptr<SlidePrefetcher> m_prefetch;   // the next slide, decoded ahead
    std::unique_ptr<AgeKeysAhead> m_keysAhead;     // the keys of the age slides after it
    bool m_inTick = false;        // a slide tick is in progress
    bool m_showCommands = false;  // the commands are set for a running show
    // Changed only through setPassPhrase, which keeps its characters in
    // secret memory and drops a slide deciphered ahead under the old one.
    QString m_passPhrase;
    // Where m_passPhrase keeps its characters: secret memory, left out of core
    // dumps. Overwritten in place on a change; let go with the window.
    SecretBuffer m_passPhraseMemory;
    // The pass phrase's UTF-8 bytes, which open age files; secret memory.
    SecretString m_passPhraseUtf8;
};
