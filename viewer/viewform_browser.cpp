// The browser's events: folder and file lists, selection, dropped files.
#include "viewer/viewform.h"

#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "resources/strings.h"

#include <QAction>
#include <QLabel>

void TViewForm::ShowSelCount()
{
    FilesLabel->setText(LoadStr(Msg::FilesSelected).arg(FileListBox1->selCount()).arg(FileListBox1->count()));
}

void TViewForm::DirectoryListBox1Change()
{
    if (FileListBox1->count() == 0) {
        ResetAll(true);
        leaveShowCommands();
        return;
    }
    FileListBox1->setItemIndex(0);
    FileListBox1->setSelected(0, true);
    ShowSelCount();
    ShowFile(FileListBox1->item(0));
}

void TViewForm::FileListBox1Change()
{
    EncryptMode();
    EnableSlideShow(FileListBox1->selCount() > 1);
    StopButton->setEnabled(false);
    ShowSelCount();
    if (FileListBox1->selCount() == 1) {
        ShowFile(FileListBox1->item(FileListBox1->itemIndex()));
    }
}

void TViewForm::FileListBox1DblClick()
{
    ShowFile(FileListBox1->fileName());
}

// Only the first dropped file is opened, like a file named on the command
// line. Its whole path is used: cutting a long path would name another file.
void TViewForm::dropFiles(const QStringList& paths)
{
    if (paths.isEmpty()) {
        return;
    }
    SetMode(paths.first());
}

void TViewForm::SelAllButtonClick()
{
    EnableSlideShow(true);
    FileListBox1->selectAll();
    ShowSelCount();
}

void TViewForm::UnSelAllButtonClick()
{
    EnableSlideShow(false);
    StopButton->setEnabled(false);
    SlideIndex = 0;
    FileListBox1->clearSelection();
    FileListBox1->scrollToTop();
    ShowSelCount();
}
