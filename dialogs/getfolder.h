#pragma once

#include "dialogs/dialogsupport.h"

#include <QDialog>

class MessageSink;
class QFrame;
class QPushButton;
class QToolButton;
class TDirectoryListBox;
class TDriveComboBox;

// The folder picker: a drive box and a folder list; its answer is the
// folder highlighted in the list (the folder shown when none is), as people
// expect of OK here. A button makes a new folder in the highlighted one.
// Moving through folders here never moves the process's current directory,
// which the main window's bare file names resolve against.
class TGetFolderDialog : public QDialog {
    Q_OBJECT

public:
    // The new-folder question and its refusals go to messages.
    explicit TGetFolderDialog(MessageSink& messages, QWidget* parent = nullptr);
    ~TGetFolderDialog() override;

    QFrame* Bevel1 = nullptr;
    TDriveComboBox* DriveComboBox1 = nullptr;
    TDirectoryListBox* DirectoryListBox2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QToolButton* NewFolderButton = nullptr;

    // The folder chosen: the highlighted entry's folder.
    QString folder() const;

    // Asks for a name and makes that folder in the highlighted one, which
    // then shows it highlighted; a name that is not one, or is taken, is
    // refused with a message.
    void NewFolderButtonClick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();

    MessageSink& m_messages;
    QPixmap m_background;
};
