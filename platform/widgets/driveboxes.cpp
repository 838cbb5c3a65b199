#include "platform/widgets/driveboxes.h"

#include "platform/paths.h"
#include "platform/widgets/directorylistbox.h"

#include <QDir>
#include <QStorageInfo>
#include <QStyle>

TDriveComboBox::TDriveComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_source(&paths::drives)
{
    refresh();
    connect(this, &QComboBox::activated, this, &TDriveComboBox::driveChosen);
}

void TDriveComboBox::setDriveSource(std::function<QStringList()> source)
{
    m_source = std::move(source);
    refresh();
}

void TDriveComboBox::showPopup()
{
    refresh();
    QComboBox::showPopup();
}

void TDriveComboBox::refresh()
{
    const QStringList roots = m_source();
    if (roots == drives()) {
        return;
    }
    const QString current = drive();
    m_updating = true;
    clear();
    const QString home = QDir::homePath();
    for (const QString& root : roots) {
        QString label;
        QIcon icon;
        if (root == QDir::rootPath()) {
            label = QStringLiteral("/");
            icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
        } else if (root == home) {
            label = QStringLiteral("~ (%1)").arg(QDir(home).dirName());
            icon = style()->standardIcon(QStyle::SP_DirHomeIcon);
        } else {
            const QStorageInfo volume(root);
            const QString name = volume.displayName();
            label = name.isEmpty() || name == root ? root : QStringLiteral("%1 [%2]").arg(root, name);
            icon = style()->standardIcon(QStyle::SP_DriveFDIcon);
        }
        addItem(icon, label, root);
    }
    const int index = findData(current);
    setCurrentIndex(index >= 0 ? index : 0);
    m_updating = false;
}

QString TDriveComboBox::drive() const
{
    return currentData().toString();
}

QStringList TDriveComboBox::drives() const
{
    QStringList roots;
    for (int i = 0; i < count(); ++i) {
        roots.append(itemData(i).toString());
    }
    return roots;
}

QString TDriveComboBox::driveOf(const QString& path) const
{
    QString best = QStringLiteral("/");
    for (const QString& root : drives()) {
        const bool inside = path == root || path.startsWith(paths::withTrailingSeparator(root));
        if (inside && root.size() > best.size()) {
            best = root;
        }
    }
    return best;
}

void TDriveComboBox::showDriveOf(const QString& path)
{
    const QString root = driveOf(path);
    m_lastFolder.insert(root, path);
    const int index = findData(root);
    if (index >= 0 && index != currentIndex()) {
        m_updating = true;
        setCurrentIndex(index);
        m_updating = false;
    }
}

void TDriveComboBox::driveChosen(int index)
{
    if (m_updating || m_dirs == nullptr) {
        return;
    }
    const QString root = itemData(index).toString();
    // The folder last shown there may have gone since: the nearest one above
    // it on the same drive keeps the drive within reach. A drive whose own
    // root is gone still raises the error.
    QString folder = paths::nearestFolder(m_lastFolder.value(root, root));
    if (driveOf(folder) != root) {
        folder = root;
    }
    // Put the box back first: if the drive cannot be entered the error
    // leaves from here and the box must still show where the lists are.
    showDriveOf(m_dirs->directory());
    m_dirs->setDirectory(folder);
}
