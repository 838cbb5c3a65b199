// Showing one file in the view pane, picture placement and scrolling, and
// clearing the view.
#include "viewer/viewform.h"

#include "base/einouterror.h"
#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "platform/codepage/codepage.h"
#include "platform/paths.h"
#include "platform/secrettext.h"
#include "platform/widgets/filelistbox.h"
#include "resources/constants.h"
#include "resources/displayname.h"
#include "resources/strings.h"
#include "viewer/showfile.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QResizeEvent>

#include <cstring>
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
    StatusBar->setText(LoadStr(Msg::StatusFile) + displayName(QFileInfo(path).fileName()));
    const bool enciphered = FileKind(path) == fkEncrypted;
    // A file cut short is still shown, its last block completed with zeros
    // as the format has it; the status bar says it is damaged.
    const bool cutShort = enciphered && enciphered::cutShort(path);
    // An empty enciphered file has nothing to decipher.
    struct NothingToDecipher {};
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
    options.decipher = [this](const QString& file) {
        // An empty file holds nothing in either format.
        if (const QFileInfo info(file); info.exists() && info.size() == 0) {
            throw NothingToDecipher{};
        }
        return DecryptFile(file);
    };
    options.pictureStarts = [this, &freeze] { freeze.emplace(this); };
    options.swapped = [&freeze] {
        if (freeze) {
            freeze->release();
        }
    };
    viewing::Shown shown;
    try {
        shown = viewing::showFile(*Panel2, path, options);
    } catch (const EInOutError& e) {
        // Gone or unreadable since it was listed: the system's reason.
        freeze.reset();
        const QString reason = QString::fromLocal8Bit(std::strerror(e.errorCode()));
        reportDisplayFailure(path, LoadStr(Msg::UnableToRead).arg(path, reason));
        return;
    } catch (const NothingToDecipher&) {
        freeze.reset();
        reportDisplayFailure(path, LoadStr(Msg::EncipheredEmpty).arg(QFileInfo(path).fileName()));
        return;
    }
    freeze.reset();
    ShownFile = shown.name;
    if (!shown.error.isEmpty()) {
        // An unreadable file or picture is reported and the view cleared;
        // the program goes on.
        QString text = !enciphered && shown.kind == fkImage ? pictureFailure(path) : shown.error;
        if (cutShort) {
            text += kJoin + LoadStr(Msg::EncipheredCutShort);
        }
        reportDisplayFailure(path, text);
        return;
    }
    if (cutShort) {
        StatusBar->setText(statusNote(path, LoadStr(Msg::EncipheredCutShort)));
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

QString TViewForm::statusNote(const QString& path, const QString& text) const
{
    QString line = text;
    line.replace(kJoin, QStringLiteral(" "));
    line.replace(u'\r', u' ');
    return LoadStr(Msg::StatusFile) + displayName(QFileInfo(path).fileName()) + QStringLiteral(" - ") + line;
}

QString TViewForm::pictureFailure(const QString& path) const
{
    // A file that cannot even be opened is no question of its format.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return LoadStr(Msg::UnableToRead).arg(path, file.errorString());
    }
    return LoadStr(Msg::UnknownPictureFormat);
}

void TViewForm::reportDisplayFailure(const QString& path, const QString& text)
{
    // The view is cleared first: nothing of the previous file stays on
    // screen under this one's name, not even while the message is open.
    ResetAll(false);
    if (m_showCommands) {
        // A box would halt the show: the status bar says it instead, and
        // the show goes on with its next slide.
        StatusBar->setText(statusNote(path, text));
        return;
    }
    ShowMessage(this, text, QMessageBox::Critical);
}

enciphered::Deciphered TViewForm::DecryptFile(const QString& path)
{
    SecretString key;
    if (std::optional<QByteArray> bytes = codepage::toWindows1252(m_passPhrase)) {
        key.assign(bytes->constData(), std::size_t(bytes->size()));
        wipeBytes(*bytes);
    }
    // No copy of the key is kept once the file is deciphered, whichever way
    // the run ends.
    struct KeyWiped {
        SecretString& key;
        ~KeyWiped() { secureWipe(key); }
    } wiped{key};
    const enciphered::ViewKeys keys{
        key, std::span(reinterpret_cast<const std::uint8_t*>(m_passPhraseUtf8.data()), m_passPhraseUtf8.size()),
        &m_ageKeys};
    return enciphered::decipherForViewing(path, keys, paths::tempFolder(), Panel2->decoder().memoryLimit(), true);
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

void TViewForm::noteActivity(QObject* watched, const QEvent* e)
{
    if (!Timer2.isActive() || !watched->isWidgetType()) {
        return;
    }
    bool active = false;
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        active = true;
        break;
    case QEvent::MouseMove:
        // Dragging a scroll bar or a text selection.
        active = static_cast<const QMouseEvent*>(e)->buttons() != Qt::NoButton;
        break;
    default:
        break;
    }
    const auto* widget = static_cast<const QWidget*>(watched);
    // Only the person reading this window: its own dialogs and menus do not
    // count, the window's widgets do.
    if (active && (widget == this || isAncestorOf(widget))) {
        Timer2.start();
    }
}
