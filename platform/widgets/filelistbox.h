#pragma once

#include <QListView>
#include <QStringList>

#include <functional>
#include <string>

struct dirent;

class QStringListModel;

// The file list: the bare names of the regular files of one folder that match
// the mask, without regard to letter case, hidden files (names beginning with
// a dot) left out. Its folder is always the process's current directory.
// changed() is raised after every re-read (nothing selected then) and after
// every mouse or key event of the user's that changes the selection or moves
// the focus to another entry; never by the program's own selection changes.
class TFileListBox : public QListView {
    Q_OBJECT

public:
    explicit TFileListBox(QWidget* parent = nullptr);

    // The folder shown, without a trailing separator except at the root.
    QString directory() const { return m_directory; }
    // Moves to folder and re-reads it; the folder becomes the current
    // directory. Throws EInOutError when the folder cannot be entered.
    void setDirectory(const QString& folder);

    // Patterns joined by semicolons, e.g. "*.jpg;*.bmp". Re-reads only when
    // the mask changes; the new mask is kept even when the re-read fails.
    QString mask() const { return m_mask; }
    void setMask(const QString& mask);

    // Re-reads the folder (after a delete or rename).
    void update();

    int count() const { return int(m_names.size()); }
    QString item(int index) const { return m_names.value(index); }
    const QStringList& items() const { return m_names; }
    int indexOf(const QString& name) const;

    bool selected(int index) const;
    void setSelected(int index, bool on);
    int selCount() const;
    // The entry at the focus position, -1 when there is none.
    int itemIndex() const;
    void setItemIndex(int index);
    void clearSelection();
    void selectAll() override;

    // The folder joined with the current entry when that entry is selected,
    // otherwise empty.
    QString fileName() const;

    // Points the list at a path: a folder is entered; a file's folder is
    // entered and the file selected; a pattern becomes the mask.
    void applyFilePath(const QString& path);

    // True when name matches one of the mask's patterns.
    static bool matchesMask(const QString& name, const QStringList& patterns);
    static QStringList splitMask(const QString& mask);

    // The matching names of a folder, sorted. Throws EInOutError when the
    // folder cannot be opened or its listing fails part way.
    static QStringList readFolder(const QString& folder, const QStringList& patterns);
    // The matching names of the entries next() gives (readdir on the folder
    // open as folderFd) until it gives none. Throws EInOutError when next()
    // fails rather than ends.
    using NextEntry = std::function<const dirent*()>;
    static QStringList collectNames(const NextEntry& next, int folderFd, const QStringList& patterns,
                                    const std::string& nameForErrors);

signals:
    void changed();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows a folder's names, nothing selected, and raises changed().
    void showNames(QStringList names);
    template <typename Handler> void userEvent(Handler&& handler);

    QStringListModel* m_model;
    QStringList m_names;
    QString m_directory;
    QString m_mask = QStringLiteral("*.*");
    int m_programmatic = 0;   // >0 while the program itself moves the focus
    int m_userEvent = 0;      // >0 while a mouse or key event is handled
    bool m_pendingChange = false;
};
