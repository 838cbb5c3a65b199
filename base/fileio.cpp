/*
 * Wraps POSIX calls on descriptors in loops that finish partial transfers and turn failures,
 * except a write-back hint's, into EInOutError. The caller opens and closes the file itself; only
 * the folder's descriptor is owned here. To replace a file durably, write it, sync it, rename it,
 * then sync its folder.
 */
#include "base/fileio.h"

#include "base/einouterror.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fileio {

std::size_t readFully(int fd, void* data, std::size_t size, const std::string& path)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EInOutError(errno, path);
        }
        // End of file is no error: a result below size tells the caller the file was short.
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void writeAll(int fd, const void* data, std::size_t size, const std::string& path, WriteFn write)
{
    if (write == nullptr) {
        write = ::write;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EInOutError(errno, path);
        }
        // Without this a zero result would leave size unchanged and loop for ever.
        if (n == 0) {
            throw EInOutError(ENOSPC, path);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void syncFile(int fd, const std::string& path)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            throw EInOutError(errno, path);
        }
    }
}

void startWriteback(int fd, std::uint64_t offset, std::uint64_t size) noexcept
{
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

void syncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", and "/d/a.txt" gives "/d".
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    int fd = -1;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw EInOutError(errno, folder);
    }
    int rc = 0;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // Saved before close, which may overwrite errno; it means something only when rc is not 0.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the name is then as safe as
    // they make it.
    if (rc != 0 && error != EINVAL && error != EROFS) {
        throw EInOutError(error, folder);
    }
}

} // namespace fileio
