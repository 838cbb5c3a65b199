#include "platform/widgets/filelistbox.h"

#include "base/einouterror.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringListModel>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Case-insensitive wildcard match of * and ?, as the platform's masks work.
bool wildcard(QStringView name, QStringView pattern)
{
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype star = -1;
    qsizetype mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

class Guard {
public:
    explicit Guard(int& counter) : m_counter(counter) { ++m_counter; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { --m_counter; }

private:
    int& m_counter;
};

} // namespace

TFileListBox::TFileListBox(QWidget* parent)
    : QListView(parent)
    , m_model(new QStringListModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
    // Any change of the selection during a mouse or key event is the user's,
    // whether or not the focus moves: a click on the empty part clearing the
    // selection, the list's own Ctrl+A, Ctrl+Space, a click that keeps only
    // the entry under the mouse.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_userEvent > 0) {
            m_pendingChange = true;
        }
    });
}

QStringList TFileListBox::splitMask(const QString& mask)
{
    QStringList patterns;
    for (const QString& p : mask.split(u';', Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (!t.isEmpty()) {
            // "*.*" means every file, also those without a dot.
            patterns.append(t == QStringLiteral("*.*") ? QStringLiteral("*") : t);
        }
    }
    return patterns;
}

bool TFileListBox::matchesMask(const QString& name, const QStringList& patterns)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const QString& p) { return wildcard(name, p); });
}

QStringList TFileListBox::readFolder(const QString& folder, const QStringList& patterns)
{
    const QByteArray local = QFile::encodeName(folder);
    DIR* dir = ::opendir(local.constData());
    if (dir == nullptr) {
        throw EInOutError(errno, local.toStdString());
    }
    try {
        QStringList names = collectNames([dir] { return ::readdir(dir); }, ::dirfd(dir), patterns, local.toStdString());
        ::closedir(dir);
        return names;
    } catch (...) {
        ::closedir(dir);
        throw;
    }
}

QStringList TFileListBox::collectNames(const NextEntry& next, int folderFd, const QStringList& patterns,
                                       const std::string& nameForErrors)
{
    QStringList names;
    for (;;) {
        // readdir says "end" and "failed" alike with a null: only errno,
        // cleared before each call, tells them apart.
        errno = 0;
        const dirent* entry = next();
        if (entry == nullptr) {
            if (errno != 0) {
                // A short list would pass for the whole folder.
                throw EInOutError(errno, nameForErrors);
            }
            break;
        }
        if (entry->d_name[0] == '.') {
            continue;   // hidden, and the . and .. entries
        }
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(folderFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular) {
            continue;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (matchesMask(name, patterns)) {
            names.append(name);
        }
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

void TFileListBox::setDirectory(const QString& folder)
{
    QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QByteArray local = QFile::encodeName(clean);
    // The folder is read before it is entered: a folder that can be entered
    // but not listed must leave the list, its folder and the current
    // directory as they were, not the new folder with the old names.
    QStringList names = readFolder(clean, splitMask(m_mask));
    if (::chdir(local.constData()) != 0) {
        throw EInOutError(errno, local.toStdString());
    }
    m_directory = clean;
    showNames(std::move(names));
}

void TFileListBox::setMask(const QString& mask)
{
    if (mask == m_mask) {
        return;
    }
    // The mask is the kind chosen: it stays when the folder cannot be read
    // (it has gone), so that the list shows that kind wherever the error's
    // handler moves it.
    m_mask = mask;
    if (!m_directory.isEmpty()) {
        showNames(readFolder(m_directory, splitMask(m_mask)));
    }
}

void TFileListBox::update()
{
    showNames(readFolder(m_directory, splitMask(m_mask)));
}

void TFileListBox::showNames(QStringList names)
{
    {
        Guard guard(m_programmatic);
        m_names = std::move(names);
        m_model->setStringList(m_names);
        QListView::clearSelection();
        if (!m_names.isEmpty()) {
            selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
        }
        scrollToTop();
    }
    emit changed();
}

int TFileListBox::indexOf(const QString& name) const
{
    return int(m_names.indexOf(name));
}

bool TFileListBox::selected(int index) const
{
    return index >= 0 && index < count() && selectionModel()->isSelected(m_model->index(index));
}

void TFileListBox::setSelected(int index, bool on)
{
    if (index < 0 || index >= count()) {
        return;
    }
    Guard guard(m_programmatic);
    selectionModel()->select(m_model->index(index), on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TFileListBox::selCount() const
{
    return int(selectionModel()->selectedRows().size());
}

int TFileListBox::itemIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TFileListBox::setItemIndex(int index)
{
    Guard guard(m_programmatic);
    selectionModel()->setCurrentIndex(index >= 0 && index < count() ? m_model->index(index) : QModelIndex(),
                                      QItemSelectionModel::NoUpdate);
}

void TFileListBox::clearSelection()
{
    Guard guard(m_programmatic);
    QListView::clearSelection();
}

void TFileListBox::selectAll()
{
    Guard guard(m_programmatic);
    QListView::selectAll();
}

QString TFileListBox::fileName() const
{
    const int index = itemIndex();
    if (!selected(index)) {
        return {};
    }
    return QDir(m_directory).filePath(m_names.at(index));
}

void TFileListBox::applyFilePath(const QString& path)
{
    const QFileInfo info(path);
    if (path.endsWith(u'/') || info.isDir()) {
        setDirectory(path);
        return;
    }
    const QString name = info.fileName();
    const QString folder = info.absolutePath();
    if (name.contains(u'*') || name.contains(u'?')) {
        const QString previous = m_mask;
        m_mask = name;
        try {
            setDirectory(folder);
        } catch (...) {
            m_mask = previous;
            throw;
        }
        return;
    }
    if (QDir::cleanPath(folder) != m_directory) {
        setDirectory(folder);
    }
    const int index = indexOf(name);
    if (index >= 0) {
        setItemIndex(index);
        setSelected(index, true);
    }
}

void TFileListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    if (m_programmatic > 0 || current == previous || !current.isValid()) {
        return;
    }
    if (m_userEvent > 0) {
        m_pendingChange = true;   // raised once the event has updated the selection
    } else {
        emit changed();
    }
}

// The view moves the focus before it updates the selection; the change event
// must see the new selection, so it is raised once, after the whole event.
template <typename Handler> void TFileListBox::userEvent(Handler&& handler)
{
    {
        Guard guard(m_userEvent);
        handler();
    }
    if (m_userEvent == 0 && m_pendingChange) {
        m_pendingChange = false;
        emit changed();
    }
}

void TFileListBox::mousePressEvent(QMouseEvent* event)
{
    userEvent([&] { QListView::mousePressEvent(event); });
}

void TFileListBox::mouseMoveEvent(QMouseEvent* event)
{
    userEvent([&] { QListView::mouseMoveEvent(event); });
}

void TFileListBox::mouseReleaseEvent(QMouseEvent* event)
{
    userEvent([&] { QListView::mouseReleaseEvent(event); });
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    userEvent([&] { QListView::mouseDoubleClickEvent(event); });
}

void TFileListBox::keyPressEvent(QKeyEvent* event)
{
    userEvent([&] { QListView::keyPressEvent(event); });
}
