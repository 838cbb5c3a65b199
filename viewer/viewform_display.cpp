// Showing one file in the view pane, picture placement and scrolling, and
// clearing the view.
#include "viewer/viewform.h"

#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "platform/widgets/filelistbox.h"
#include "resources/constants.h"
#include "resources/strings.h"
#include "platform/codepage/codepage.h"
#include "platform/paths.h"
#include "platform/picture/pictureformat.h"
#include "platform/secrettext.h"
#include "viewer/encipheredview.h"
#include "viewer/slideprefetch.h"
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
    // An enciphered file is deciphered into memory and shown by the kind of
    // its inner name; its plaintext is wiped when this returns.
    const bool enciphered = FileKind(path) == fkEncrypted;
    const bool stretch = CurrentSettings.Stretch;
    const bool aspect = CurrentSettings.Aspect;
    enciphered::Deciphered plain;
    // A slide show may have deciphered and decoded this picture already.
    std::optional<SlidePrefetcher::Picture> ahead;
    if (enciphered) {
        plain.name = enciphered::temporaryName(path, paths::tempFolder());
        plain.kind = FileKind(plain.name);
        if (plain.kind == fkImage) {
            ahead = Panel2->takeDecodedAhead(path, stretch, aspect);
        }
        if (!ahead) {
            plain = DecryptFile(path);
        }
    }
    ShownFile = enciphered ? plain.name : path;
    const TFileKind kind = FileKind(ShownFile);
    switch (kind) {
    case fkText:
    case fkRichText: {
        QString error;
        if (enciphered && kind == fkText) {
            Panel2->showTextBytes(plain.textBytes(), plain.file.cut);
        } else if (enciphered) {
            Panel2->showRichTextBytes(plain.textBytes());
        } else {
            error = kind == fkText ? Panel2->showText(path) : Panel2->showRichText(path);
        }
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
        // The controls are swapped under the freeze; the picture then draws
        // while it decodes.
        const auto swapped = [&freeze] { freeze.release(); };
        TViewPane::PictureResult result;
        if (ahead) {
            result = Panel2->showDecoded(*ahead, stretch, aspect, swapped);
            ahead.reset();
            if (!result.loaded) {
                // Decoded for a pane of another size: deciphered now instead.
                plain = DecryptFile(path);
            }
        }
        if (!result.loaded && !enciphered) {
            // Decoded once the event loop is reached, unless another file
            // is shown first.
            result = Panel2->requestPicture(path, stretch, aspect, swapped);
        } else if (!result.loaded && !plain.noKey) {
            result = Panel2->showPictureBytes(plain.bytes(), pictureFormatForPath(plain.name), stretch, aspect, swapped);
        }
        freeze.release();
        plain.file.bytes.release();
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
    plain.file.bytes.release();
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
    BlowFish1.setInputType(TSourceType::SourceByteArray);
    BlowFish1.setCipherMode(TCipherMode::ECBMode);
    SecretString key;
    if (std::optional<QByteArray> bytes = codepage::toWindows1252(m_passPhrase)) {
        key.assign(bytes->constData(), std::size_t(bytes->size()));
        wipeBytes(*bytes);
    }
    BlowFish1.setKey(key);
    // Neither the component nor this function keeps a copy of the key once
    // the file is deciphered, whichever way the run ends.
    struct KeyDropped {
        TBlowFish& cipher;
        SecretString& key;
        ~KeyDropped()
        {
            cipher.setKey({});
            secureWipe(key);
        }
    } dropped{BlowFish1, key};
    const CipherFactory helpers = [&key] {
        auto helper = std::make_unique<TBlowFish>();
        helper->setKey(key);
        return helper;
    };
    return enciphered::decipher(BlowFish1, path, paths::tempFolder(), Panel2->decoder().memoryLimit(), helpers);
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
