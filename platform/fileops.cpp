// GIO's headers come first: Qt's keyword macros would break them.
#include <gio/gio.h>

#include "platform/fileops.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// GIO, and the libraries it brings, are loaded when the first file goes to
// the trash rather than at every start of the program.
struct Gio {
    decltype(&g_file_new_for_path) newForPath = nullptr;
    decltype(&g_file_trash) trash = nullptr;
    decltype(&g_error_free) freeError = nullptr;
    decltype(&g_object_unref) unref = nullptr;

    bool loaded() const { return newForPath && trash && freeError && unref; }
};

template <typename Function>
void find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
}

const Gio& gio()
{
    static const Gio functions = [] {
        Gio found;
        // The library stays for the rest of the run.
        void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) {
            // Searched in GIO and the libraries it depends on.
            find(library, "g_file_new_for_path", found.newForPath);
            find(library, "g_file_trash", found.trash);
            find(library, "g_error_free", found.freeError);
            find(library, "g_object_unref", found.unref);
        }
        return found;
    }();
    return functions;
}

} // namespace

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
    const Gio& g = gio();
    if (!g.loaded()) {
        return false;
    }
    GFile* file = g.newForPath(local.constData());
    GError* error = nullptr;
    const bool done = g.trash(file, nullptr, &error);
    if (error != nullptr) {
        g.freeError(error);
    }
    g.unref(file);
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

NameFault CheckName(const QString& name)
{
    if (name.isEmpty()) {
        return NameFault::Empty;
    }
    if (name.contains(u'/') || name.contains(QChar(0))) {
        return NameFault::Separator;
    }
    if (name == QStringLiteral(".") || name == QStringLiteral("..")) {
        return NameFault::DotName;
    }
    return NameFault::None;
}

int RenameInFolder(const QString& path, const QString& newName)
{
    if (path.isEmpty()) {
        return ENOENT;
    }
    if (CheckName(newName) != NameFault::None) {
        return EINVAL;
    }
    return RenameNoReplace(path, QFileInfo(path).path() + u'/' + newName);
}

bool DeleteFile(const QString& path)
{
    return !path.isEmpty() && ::unlink(QFile::encodeName(path).constData()) == 0;
}

} // namespace fileops
