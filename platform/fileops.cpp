// GIO's headers come first: Qt's keyword macros would break them.
#include <gio/gio.h>

#include "platform/fileops.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

bool RecycleFile(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QByteArray local = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat info{};
    if (::lstat(local.constData(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    GFile* file = g_file_new_for_path(local.constData());
    GError* error = nullptr;
    const bool done = g_file_trash(file, nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    g_object_unref(file);
    return done;
}

int RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return errno;
    }
    // File systems without the no-replace rename: a hard link fails on an
    // existing name just as well, then the old name goes.
    if (::link(source.constData(), target.constData()) != 0) {
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
            return errno;
        }
        // Nor hard links (FAT): check, then rename.
        struct stat info{};
        if (::lstat(target.constData(), &info) == 0) {
            return EEXIST;
        }
        return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
    }
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

bool DeleteFile(const QString& path)
{
    return !path.isEmpty() && ::unlink(QFile::encodeName(path).constData()) == 0;
}

} // namespace fileops
