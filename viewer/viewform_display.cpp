// Showing one file in the view pane, picture placement and scrolling, and
// clearing the view.
#include "viewer/viewform.h"

#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "lib/view/encipheredview.h"
#include "lib/view/slideprefetch.h"
#include "platform/codepage/codepage.h"
#include "platform/paths.h"
#include "platform/secrettext.h"
#include "platform/widgets/filelistbox.h"
#include "resources/strings.h"
#include "viewer/showfile.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QFileInfo>
#include <QResizeEvent>

#include <optional>

namespace {

// Releases the drawing freeze on every way out.
class UpdatesFrozen {
public:
    explicit UpdatesFrozen(QWidget* window) : m_window(window) { m_window->setUpdatesEnabled(false); }
    UpdatesFrozen(const UpdatesFrozen&) = delete;
    UpdatesFrozen& operator=(const UpdatesFrozen&) = delete;
    ~UpdatesFrozen() { release(); }
    void release()
    {
        if (m_frozen) {
            m_frozen = false;
            m_window->setUpdatesEnabled(true);
        }
    }

private:
    QWidget* m_window;
    bool m_frozen = true;
};

} // namespace

void TViewForm::ShowFile(const QString& path)
{
    // The status bar names the file as the user knows it.
    StatusBar->setText(LoadStr(Msg::StatusFile) + QFileInfo(path).fileName());
    // A picture's controls are swapped under a drawing freeze; the picture
    // then draws while it decodes.
    std::optional<UpdatesFrozen> freeze;
    viewing::ShowOptions options;
    options.stretch = CurrentSettings.Stretch;
    options.aspect = CurrentSettings.Aspect;
    // Decoded once the event loop is reached, unless another file is shown
    // first.
    options.deferPictures = true;
    options.tempFolder = paths::tempFolder();
    options.decipher = [this](const QString& file) { return DecryptFile(file); };
    options.pictureStarts = [this, &freeze] { freeze.emplace(this); };
    options.swapped = [&freeze] {
        if (freeze) {
            freeze->release();
        }
    };
    const viewing::Shown shown = viewing::showFile(*Panel2, path, options);
    freeze.reset();
    ShownFile = shown.name;
    if (!shown.error.isEmpty()) {
        // An unreadable file or picture is reported and the view cleared;
        // the program goes on.
        ShowMessage(this, shown.error, QMessageBox::Critical);
        ResetAll(false);
        return;
    }
    // Unless a slide show runs, the view clears after the inactive delay.
    if (!Timer1.isActive() && !Timer2.isActive()) {
        Timer2.start();
    }
    // What is shown can be printed, except during a slide show.
    if (!StopButton->isEnabled()) {
        PrintButton->setEnabled(true);
    }
}

enciphered::Deciphered TViewForm::DecryptFile(const QString& path)
{
    SecretString key;
    if (std::optional<QByteArray> bytes = codepage::toWindows1252(PassPhrase)) {
        key.assign(bytes->constData(), std::size_t(bytes->size()));
        wipeBytes(*bytes);
    }
    // No copy of the key is kept once the file is deciphered, whichever way
    // the run ends.
    struct KeyWiped {
        SecretString& key;
        ~KeyWiped() { secureWipe(key); }
    } wiped{key};
    return enciphered::decipherForViewing(path, key, paths::tempFolder(), Panel2->decoder().memoryLimit(), true);
}

void TViewForm::ResetImage()
{
    Panel2->ResetImage();
}

void TViewForm::SetScrollRanges()
{
    Panel2->SetScrollRanges();
}

void TViewForm::HScrollBarChange()
{
    Panel2->HScrollBarChange();
}

void TViewForm::VScrollBarChange()
{
    Panel2->VScrollBarChange();
}

void TViewForm::FormResize()
{
    if (Image1->hasPicture()) {
        ShowFile(FileListBox1->fileName());
    }
}

void TViewForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // The window's size limits are queried before every move or resize:
    // the picture goes home and its scroll ranges follow it.
    ResetImage();
    if (m_startupDone) {
        FormResize();
    }
}

void TViewForm::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    ResetImage();
}

void TViewForm::ClearImageButtonClick()
{
    SlideShowButtons(false);
    ResetAll(false);
    UnSelAllButtonClick();
}

void TViewForm::Timer2Timer()
{
    ResetAll(false);
    leaveShowCommands();
}
