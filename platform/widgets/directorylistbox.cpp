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

#include <cerrno>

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

QStringList subFolders(const QString& folder)
{
    QStringList names;
    const QByteArray local = QFile::encodeName(folder);
    DIR* dir = ::opendir(local.constData());
    if (dir == nullptr) {
        return names;
    }
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir) {
            names.append(QFile::decodeName(entry->d_name));
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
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
    for (const QString& p : chain) {
        auto* entry = new QListWidgetItem(open, p == QStringLiteral("/") || p == m_root ? p : QDir(p).dirName(), this);
        entry->setData(kPathRole, p);
        entry->setData(kLevelRole, level++);
    }
    setCurrentRow(count() - 1);
    for (const QString& name : subFolders(m_directory)) {
        auto* entry = new QListWidgetItem(closed, name, this);
        entry->setData(kPathRole, QDir(m_directory).filePath(name));
        entry->setData(kLevelRole, level);
    }
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() != nullptr) {
        setDirectory(currentItem()->data(kPathRole).toString());
        return;
    }
    QListWidget::keyPressEvent(event);
}
