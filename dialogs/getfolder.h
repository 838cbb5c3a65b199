#pragma once

#include "dialogs/dialogsupport.h"

#include <QDialog>

class QFrame;
class QPushButton;
class TDirectoryListBox;
class TDriveComboBox;

// The folder picker: a drive box and a folder list; its answer is the
// folder list's current folder. Moving through folders here never moves the
// process's current directory, which the main window's bare file names
// resolve against.
class TGetFolderDialog : public QDialog {
    Q_OBJECT

public:
    explicit TGetFolderDialog(QWidget* parent = nullptr);
    ~TGetFolderDialog() override;

    QFrame* Bevel1 = nullptr;
    TDriveComboBox* DriveComboBox1 = nullptr;
    TDirectoryListBox* DirectoryListBox2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // The folder chosen: the folder list's current folder.
    QString folder() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();

    QPixmap m_background;
};
