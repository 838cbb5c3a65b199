#include "platform/widgets/directorylistbox.h"

#include "base/einouterror.h"
#include "platform/widgets/driveboxes.h"
#include "platform/widgets/filelistbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kLevelRole = Qt::UserRole + 2;
constexpr int kIndent = 12;

// Indents each entry by its depth below the drive's root.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted = option;
        shifted.rect.adjust(index.data(kLevelRole).toInt() * kIndent, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(kLevelRole).toInt() * kIndent;
        size.setHeight(std::max(size.height(), 16));
        return size;
    }
};

// A folder as the file system knows it, whatever path leads there.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId& other) const { return device == other.device && inode == other.inode; }
};

struct SubFolder {
    QString name;
    FolderId id;
    bool known = false;   // id could be read
};

std::optional<FolderId> folderId(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return FolderId{st.st_dev, st.st_ino};
}

std::vector<SubFolder> subFolders(const QString& folder)
{
    std::vector<SubFolder> found;
    const QByteArray local = QFile::encodeName(folder);
    DIR* dir = ::opendir(local.constData());
    if (dir == nullptr) {
        return found;
    }
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        // Followed through links: a link to a folder is a folder. A plain
        // folder needs its identity too, as a mount can make it a loop.
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            continue;
        }
        struct stat st {};
        const bool read = ::fstatat(fd, entry->d_name, &st, 0) == 0;
        if (read ? S_ISDIR(st.st_mode) : entry->d_type == DT_DIR) {
            found.push_back({QFile::decodeName(entry->d_name), FolderId{st.st_dev, st.st_ino}, read});
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const SubFolder& a, const SubFolder& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return found;
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    // Folder pictures at the size of a line of text, not of a list of icons.
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(small, small));
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        setDirectory(item->data(kPathRole).toString());
    });
}

QString TDirectoryListBox::pathOf(int row) const
{
    const QListWidgetItem* it = item(row);
    return it != nullptr ? it->data(kPathRole).toString() : QString();
}

void TDirectoryListBox::setDirectory(const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QByteArray local = QFile::encodeName(clean);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0) {
        throw EInOutError(errno, local.toStdString());
    }
    if (!S_ISDIR(st.st_mode)) {
        throw EInOutError(ENOTDIR, local.toStdString());
    }
    // The file list enters the folder first: it raises the error when the
    // folder cannot be entered, and nothing here has changed by then.
    if (m_files != nullptr) {
        m_files->setDirectory(clean);
    }
    m_directory = clean;
    m_root = m_drives != nullptr ? m_drives->driveOf(clean) : QStringLiteral("/");
    if (m_drives != nullptr) {
        m_drives->showDriveOf(clean);
    }
    fill();
    emit changed();
}

void TDirectoryListBox::fill()
{
    clear();
    const QStyle* st = style();
    const QIcon open = st->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = st->standardIcon(QStyle::SP_DirClosedIcon);

    QStringList chain;
    QString path = m_directory;
    while (true) {
        chain.prepend(path);
        if (path == m_root || path == QStringLiteral("/") || !path.startsWith(m_root)) {
            break;
        }
        path = QDir::cleanPath(path + QStringLiteral("/.."));
    }
    int level = 0;
    std::vector<std::pair<FolderId, QString>> onPath;
    for (const QString& p : chain) {
        auto* entry = new QListWidgetItem(open, p == QStringLiteral("/") || p == m_root ? p : QDir(p).dirName(), this);
        entry->setData(kPathRole, p);
        entry->setData(kLevelRole, level++);
        if (const std::optional<FolderId> id = folderId(p)) {
            onPath.emplace_back(*id, p);
        }
    }
    setCurrentRow(count() - 1);
    // Asked for only when a loop is there: the first frame draws no icon
    // that is not baked.
    std::optional<QIcon> loop;
    for (const SubFolder& sub : subFolders(m_directory)) {
        // A sub-folder that is a folder already on the path (a link to a
        // parent) leads back there instead of nesting the path for ever.
        const auto same = std::find_if(onPath.cbegin(), onPath.cend(), [&](const auto& known) {
            return sub.known && known.first == sub.id;
        });
        const bool looped = same != onPath.cend();
        if (looped && !loop) {
            loop = st->standardIcon(QStyle::SP_DirLinkIcon);
        }
        auto* entry = new QListWidgetItem(looped ? *loop : closed, sub.name, this);
        entry->setData(kPathRole, looped ? same->second : QDir(m_directory).filePath(sub.name));
        entry->setData(kLevelRole, level);
        if (looped) {
            entry->setToolTip(same->second);
        }
    }
}

QString TDirectoryListBox::highlighted() const
{
    const QListWidgetItem* it = currentItem();
    return it != nullptr && it->isSelected() ? it->data(kPathRole).toString() : m_directory;
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() != nullptr) {
        setDirectory(currentItem()->data(kPathRole).toString());
        return;
    }
    QListWidget::keyPressEvent(event);
}
