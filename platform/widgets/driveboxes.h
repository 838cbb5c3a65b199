#pragma once

#include <QComboBox>
#include <QHash>

#include <functional>

class TDirectoryListBox;

// The drive box: the places a user browses (the root, the home folder and
// mounted volumes). Choosing one moves the linked folder list to the folder
// last shown on that drive.
class TDriveComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    void setDirList(TDirectoryListBox* dirs) { m_dirs = dirs; }

    // Re-reads the list of drives. The box does it each time it opens, so
    // a volume mounted while the program runs is there to choose.
    void refresh();

    // Where the drives come from (the mounted volumes unless replaced).
    void setDriveSource(std::function<QStringList()> source);

    QString drive() const;
    QStringList drives() const;
    // The drive holding path: the longest drive root that contains it.
    QString driveOf(const QString& path) const;
    // Shows the drive of path without moving anything.
    void showDriveOf(const QString& path);

    void showPopup() override;

private:
    void driveChosen(int index);

    std::function<QStringList()> m_source;

    TDirectoryListBox* m_dirs = nullptr;
    QHash<QString, QString> m_lastFolder;   // per drive root
    bool m_updating = false;
};
