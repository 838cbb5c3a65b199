// Delete, rename, copy, the trash and the favourites command.
#include "viewer/viewform.h"

#include "controls/timage.h"
#include "dialogs/dialogsupport.h"
#include "dialogs/favform.h"
#include "platform/fileops.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "resources/strings.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

bool TViewForm::RecycleFile(const QString& path)
{
    return fileops::RecycleFile(path);
}

// A DeleteMode of 0 sends files to the recycle bin; with any other value DeleteFileMenuClick calls
// fileops::DeleteFile instead.
bool TViewForm::deleteToRecycleBin() const
{
    return CurrentSettings.DeleteMode == 0;
}

void TViewForm::DeleteFileMenuClick()
{
    if (m_batchRunning) {
        return;
    }
    // Any answer but Yes leaves the files alone.
    if (ShowMessage(this, LoadStr(Msg::DeleteIrrevocable), QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes) {
        return;
    }
    // Read once before the loop, so every file of this run goes the same way and the FilesRecycled
    // test below agrees with what was done.
    const bool toBin = deleteToRecycleBin();
    const QDir folder(FileListBox1->directory());
    for (int i = 0; i < FileListBox1->count(); ++i) {
        if (!FileListBox1->selected(i)) {
            continue;
        }
        const QString path = folder.filePath(FileListBox1->item(i));
        if (toBin) {
            RecycleFile(path);
        } else {
            fileops::DeleteFile(path);
        }
    }
    // The list is refreshed only after the loop, which addresses entries by index and reads their
    // selection as it goes.
    FileListBox1->update();
    if (FileListBox1->selCount() == 0) {
        Image1->clearPicture();
    }
    // FilesRecycled makes FormDestroy remind the user at the end of the run that unenciphered
    // files were recycled, so deletions in the enciphered view do not set it.
    if (!EncryptedFilesMenu->isChecked() && toBin) {
        FilesRecycled = true;
    }
}

void TViewForm::RenameFileMenuClick()
{
    if (m_batchRunning) {
        return;
    }
    // An empty selection is turned away here too, with the same message as several files.
    if (FileListBox1->selCount() != 1) {
        ShowMessage(this, LoadStr(Msg::RenameOneAtATime), QMessageBox::Warning);
        return;
    }
    QInputDialog query(this);
    query.setWindowTitle(ApplicationTitle + QStringLiteral(" - Rename File"));
    query.setLabelText(QStringLiteral("Enter new file name:-"));
    query.setTextValue(QFileInfo(FileListBox1->fileName()).fileName());
    // QInputDialog offers no length limit of its own, so its inner edit is reached directly. The
    // old name starts selected, and typing replaces it.
    if (QLineEdit* edit = query.findChild<QLineEdit*>()) {
        edit->setMaxLength(255);
        edit->selectAll();
    }
    if (ExecDialog(query) != QDialog::Accepted) {
        return;
    }
    // A new name keeps the file in its folder: one that would reach another
    // folder is refused before anything is touched. Never over a file.
    const QString newName = query.textValue();
    // An empty refusal means the name passed the check.
    const QString refusal = NameRefusal(fileops::CheckName(newName), newName);
    if (!refusal.isEmpty()) {
        ShowMessage(this, refusal, QMessageBox::Warning);
        return;
    }
    // Zero means success, and only then is the list refreshed.
    const int error = fileops::RenameInFolder(FileListBox1->fileName(), newName);
    if (error == 0) {
        FileListBox1->update();
    } else {
        ShowMessage(this, LoadStr(Msg::RenameFailed), QMessageBox::Information);
    }
}

void TViewForm::CopyButtonClick()
{
    if (Memo1()->isVisible()) {
        Memo1()->copy();
    }
}

void TViewForm::FavouritesButtonClick()
{
    if (m_batchRunning) {
        return;
    }
    chooseFavourite(false, this);
}

// With forOutputFolder set only m_chosenFolder changes and the browser stays where it is;
// otherwise both move to the chosen folder.
void TViewForm::chooseFavourite(bool forOutputFolder, QWidget* owner)
{
    TFavForm dialog(m_messages, owner);
    dialog.loadFromStore();
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.entries().isEmpty()) {
        return;
    }
    const QString folder = dialog.chosenFolder();
    if (!forOutputFolder) {
        // A folder that is gone raises the input/output error here, before
        // the chosen folder changes; the application's handler reports it.
        DirectoryListBox1->setDirectory(folder);
    }
    m_chosenFolder = folder;
}
