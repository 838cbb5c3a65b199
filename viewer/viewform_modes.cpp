// View modes and the enabling of commands.
#include "viewer/viewform.h"

#include "controls/timage.h"
#include "lib/view/agekeysahead.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "resources/constants.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Two patterns parted by a semicolon, so files with either extension are listed together as
// encrypted.
const QString kEncryptedMask =
    QStringLiteral("*") + QLatin1String(kEncipheredExtension) + QStringLiteral(";*") + QLatin1String(kAgeExtension);
const QString kTextMask = QStringLiteral("*.txt");
const QString kRichTextMask = QStringLiteral("*.rtf");

} // namespace

TFileKind TViewForm::FileKind(const QString& path) const
{
    return fileKindOf(path);
}

// The shared body of the four menu handlers below. Just one of the four menu items ends up
// checked, and the steps after that rely on it.
static void applyKind(TViewForm& form, const QString& mask, QAction* menu, QAction* button)
{
    // The kind is set before the list is read: a folder that has gone raises
    // the error from the read, and the list then shows this kind wherever the
    // error's handler moves it.
    for (QAction* item : {form.EncryptedFilesMenu, form.ImageFilesMenu, form.TextFilesMenu, form.RTFFilesMenu}) {
        item->setChecked(item == menu);
    }
    button->setChecked(true);
    form.FileListBox1->setMask(mask);   // re-reads only when the mask changes
    // Must follow both the check marks and the mask, because it reads the encrypted item's check
    // and the number of entries in the list.
    form.EncryptMode();
    form.ResetAll(true);
}

void TViewForm::ImageFilesMenuClick()
{
    applyKind(*this, ImageMask, ImageFilesMenu, ITypeButton);
}

void TViewForm::EncryptedFilesMenuClick()
{
    applyKind(*this, kEncryptedMask, EncryptedFilesMenu, ETypeButton);
}

void TViewForm::TextFilesMenuClick()
{
    applyKind(*this, kTextMask, TextFilesMenu, TTypeButton);
}

void TViewForm::RTFFilesMenuClick()
{
    applyKind(*this, kRichTextMask, RTFFilesMenu, RTypeButton);
}

// Brings the list to the given file and shows it. The kind goes first because its handler sets the
// mask that decides which names the list holds; the folder, the selection and the display follow.
void TViewForm::SetMode(const QString& path)
{
    switch (FileKind(path)) {
    case fkText:
        TTypeButton->setChecked(true);
        TextFilesMenuClick();
        break;
    case fkRichText:
        RTypeButton->setChecked(true);
        RTFFilesMenuClick();
        break;
    case fkImage:
        ITypeButton->setChecked(true);
        ImageFilesMenuClick();
        break;
    case fkEncrypted:
        ETypeButton->setChecked(true);
        EncryptedFilesMenuClick();
        break;
    // The mask stays as it was, so the file may be missing from the list; it is still handed to
    // ShowFile below.
    case fkNone:
        break;
    }
    const QFileInfo info(path);
    const QString folder = QDir::cleanPath(info.absolutePath());
    if (folder != DirectoryListBox1->directory()) {
        DirectoryListBox1->setDirectory(folder);
    }
    // The kind's handler has already selected and shown the first entry through ResetAll(true).
    // That selection is dropped here, so that only the requested file ends up selected.
    UnSelAllButtonClick();
    const int index = FileListBox1->indexOf(info.fileName());
    if (index >= 0) {
        FileListBox1->setItemIndex(index);
        FileListBox1->setSelected(index, true);
    }
    ShowSelCount();
    ShowFile(path);
}

// An empty list turns all four commands off. Otherwise one pair is on: with three text files
// listed, Encrypt is enabled and Decrypt is not.
void TViewForm::EncryptMode()
{
    const bool hasEntries = FileListBox1->count() > 0;
    const bool encryptedView = EncryptedFilesMenu->isChecked();
    const bool encrypt = hasEntries && !encryptedView;
    const bool decrypt = hasEntries && encryptedView;
    EncryptButton->setEnabled(encrypt);
    EncryptMenu->setEnabled(encrypt);
    DecryptButton->setEnabled(decrypt);
    DecryptMenu->setEnabled(decrypt);
}

void TViewForm::ResetAll(bool reselect)
{
    Panel2->clearAll();
    // No show: no slide's key is wanted ahead.
    if (m_keysAhead) {
        m_keysAhead->clear();
    }
    Timer1.stop();
    Timer2.stop();
    EnableSlideShow(false);
    PrintButton->setEnabled(false);
    // EnableSlideShow(false) has just turned Stop on, as it sets Stop to the opposite of its
    // argument. This line has to come after it to leave Stop off.
    StopButton->setEnabled(false);
    if (reselect && FileListBox1->count() > 0) {
        FileListBox1->setSelected(0, true);
        ShowSelCount();
        ShowFile(FileListBox1->item(0));
    }
}

void TViewForm::EnableSlideShow(bool value)
{
    SlideShowButton->setEnabled(value);
    SlideShowMenu->setEnabled(value);
    StopButton->setEnabled(!value);
}

// True while a show runs: Stop is on and the listed commands are off. False turns them all on
// whatever the list holds, so callers wanting a narrower state set it afterwards, as
// leaveShowCommands does. The flag kept here is how that method knows there is something to give
// back.
void TViewForm::SlideShowButtons(bool value)
{
    m_showCommands = value;
    StopButton->setEnabled(value);
    for (QAction* action : {SlideShowButton, SlideShowMenu, FavouritesButton, SettingsButton, SettingsMenu, EncryptButton,
                            EncryptMenu, PasswordButton, PrintButton, CopyButton, SelAllButton, UnSelAllButton,
                            DeleteButton, ITypeButton, ImageFilesMenu, ETypeButton, EncryptedFilesMenu, TTypeButton,
                            TextFilesMenu, RTypeButton, RTFFilesMenu, DeleteFileMenu, RenameFileMenu, PrintMenu,
                            CopytoClipboardMenu}) {
        action->setEnabled(!value);
    }
}
