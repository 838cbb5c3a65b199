#pragma once

#include <QListWidget>

class TFileListBox;
class TDriveComboBox;

// The folder list: the chain of folders from the drive's root down to the
// current folder, then the current folder's sub-folders (hidden ones left
// out). Opening an entry (double-click or Enter) moves there, moves the
// linked file list, then raises changed().
class TDirectoryListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    void setFileList(TFileListBox* files) { m_files = files; }
    void setDriveBox(TDriveComboBox* drives) { m_drives = drives; }

    QString directory() const { return m_directory; }
    // Moves to folder: re-reads this list, moves the file list (which makes
    // the folder the current directory), updates the drive box and raises
    // changed(). Throws EInOutError when the folder cannot be entered.
    void setDirectory(const QString& folder);

    // The root of the drive that holds the current folder.
    QString driveRoot() const { return m_root; }

    // The path an entry stands for. A sub-folder that is a folder already on
    // the path (a link to a parent) stands for that folder.
    QString pathOf(int row) const;

    // The path of the highlighted entry; the current folder when none is.
    QString highlighted() const;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();

    TFileListBox* m_files = nullptr;
    TDriveComboBox* m_drives = nullptr;
    QString m_directory;
    QString m_root = QStringLiteral("/");
};
