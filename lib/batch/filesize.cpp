/*
 * Measures a regular file through one descriptor, so the kind checked and the size returned belong
 * to the same opened file.
 */
#include "lib/batch/filesize.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {

std::int64_t FileSizeOf(const std::string& path, int* error)
{
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    int reason = 0;
    std::int64_t size = -1;
    if (fd < 0) {
        reason = errno;
    } else {
        struct stat info{};
        if (::fstat(fd, &info) != 0) {
            // Kept before close, which may overwrite errno.
            reason = errno;
        } else if (S_ISDIR(info.st_mode)) {
            reason = EISDIR;
        } else if (!S_ISREG(info.st_mode)) {
            reason = EINVAL;
        } else {
            size = static_cast<std::int64_t>(info.st_size);
        }
        ::close(fd);
    }
    // A successful run stores 0, so an empty file (size 0, error 0) differs from a failure (size
    // -1).
    if (error != nullptr) {
        *error = reason;
    }
    return size;
}

} // namespace batch
