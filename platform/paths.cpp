/*
 * Finds folders and files by asking the environment, Qt and the file system anew on each call.
 * Results follow two conventions: some folders end with a separator and others do not, and
 * dataFile joins folder and name without adding one. The program's location leads to its data
 * files, first beside it and then in the installed tree.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace paths {

QString withTrailingSeparator(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder;
    }
    return folder + QLatin1Char('/');
}

QString nearestFolder(const QString& folder)
{
    // The path is made absolute first, so that climbing ends at the root; a relative one would end
    // at "." and loop forever. If /a/b is gone, /a/b/c gives /a.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    for (;;) {
        const QByteArray local = QFile::encodeName(path);
        struct stat info{};
        if (::stat(local.constData(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(local.constData(), R_OK | X_OK) == 0) {
            return path;
        }
        // The root is returned even when it cannot be listed, which ends the loop.
        if (path == QDir::rootPath()) {
            return path;
        }
        path = QFileInfo(path).path();
    }
}

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG base directory rules ask.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
        return QDir::cleanPath(xdg);
    }
    return QDir::homePath() + QStringLiteral("/.config");
}

QString runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Unlike the cache folder below, this one must already exist to be used.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && QFileInfo(xdg).isDir()) {
        return QDir::cleanPath(xdg);
    }
    // A folder of the user's own: in the shared temporary folder one user's
    // files would stand in every other user's way.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache)) {
        return QDir::cleanPath(cache);
    }
    return QDir::homePath() + QStringLiteral("/.cache");
}

QString tempFolder()
{
    return withTrailingSeparator(QDir::tempPath());
}

QString currentFolder(const QString& fallback)
{
    char buffer[PATH_MAX];
    // This fails, for example, when the current directory has been deleted.
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        return fallback;
    }
    return QFile::decodeName(buffer);
}

QString programPath()
{
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty()) {
        return path;
    }
    // Qt gives an empty path before the application object exists; the kernel's link works even
    // then.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString programFolder()
{
    return withTrailingSeparator(QFileInfo(programPath()).absolutePath());
}

QString dataFile(const QString& name)
{
    return dataFile(programFolder(), name);
}

QString dataFile(const QString& folder, const QString& name)
{
    const QString beside = folder + name;
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    const QString installed = QDir::cleanPath(folder + QStringLiteral(VELMORA_DATA_FROM_BIN) + u'/' + name);
    // When neither file exists, the path beside the program is returned, so callers must still
    // expect a missing file.
    return QFileInfo::exists(installed) ? installed : beside;
}

QStringList drives()
{
    QStringList result{QDir::rootPath(), QDir::homePath()};
    const QStringList mountBases{QStringLiteral("/media/"), QStringLiteral("/run/media/"), QStringLiteral("/mnt/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // The bases end with a slash, so /mnt/usb counts but a volume mounted at /mnt itself does
        // not.
        const bool onDevicePlace = std::any_of(mountBases.begin(), mountBases.end(), [&](const QString& base) {
            return root.startsWith(base);
        });
        // The contains check keeps a home folder that is itself such a mount from being listed
        // twice.
        if (onDevicePlace && volume.isValid() && !result.contains(root)) {
            result.append(root);
        }
    }
    return result;
}

QString firstRunFolder()
{
    // The program's own folder (/usr/bin, a build folder) holds nothing of
    // the user's.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt may name a pictures folder that was never created.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) {
        return withTrailingSeparator(QDir::cleanPath(pictures));
    }
    return withTrailingSeparator(QDir::homePath());
}

} // namespace paths
