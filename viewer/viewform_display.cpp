// Showing one file in the view pane, picture placement and scrolling, and
// clearing the view.
#include "viewer/viewform.h"

#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "platform/widgets/filelistbox.h"
#include "resources/constants.h"
#include "resources/strings.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QFileInfo>
#include <QResizeEvent>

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
    // The status bar names the file first, even when it cannot be shown.
    StatusBar->setText(LoadStr(Msg::StatusFile) + QFileInfo(path).fileName());
    // Enciphered files are shown once their pass phrase can decipher them.
    const bool enciphered = path.endsWith(QLatin1String(kEncipheredExtension), Qt::CaseInsensitive);
    ShownFile = path;
    // The view that suits the file's kind shows it.
    switch (FileKind(path)) {
    case fkText:
    case fkRichText: {
        const QString error = FileKind(path) == fkText ? Panel2->showText(path) : Panel2->showRichText(path);
        if (!error.isEmpty()) {
            // An unreadable file is reported and the view cleared; the
            // program goes on.
            ShowMessage(this, error, QMessageBox::Critical);
            ResetAll(false);
            return;
        }
        break;
    }
    case fkImage: {
        UpdatesFrozen freeze(this);
        const bool stretch = CurrentSettings.Stretch;
        const bool aspect = CurrentSettings.Aspect;
        // The controls are swapped under the freeze; the picture then draws
        // while it decodes.
        const TViewPane::PictureResult result =
            Panel2->showPicture(path, stretch, aspect, [&freeze] { freeze.release(); });
        freeze.release();
        if (!result.loaded) {
            ShowMessage(this,
                        enciphered ? LoadStr(Msg::PictureNotDeciphered) + kJoin + LoadStr(Msg::CheckPassPhrase)
                                   : LoadStr(Msg::UnknownPictureFormat),
                        QMessageBox::Critical);
            ResetAll(false);
            return;
        }
        break;
    }
    case fkNone:
    case fkEncrypted:
        break;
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
