/*
 * Reduces the system's stat record to a comparable value. Lookups by path and by descriptor share
 * one conversion, so their stamps can be compared to learn whether a path still names the file
 * held open.
 */
#include "base/filestamp.h"

namespace {

std::int64_t nanoseconds(const timespec& time)
{
    // Seconds are widened before multiplying: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileStamp FileStamp::fromStat(const struct stat& info)
{
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedNs = nanoseconds(info.st_mtim);
    stamp.changedNs = nanoseconds(info.st_ctim);
    stamp.regular = S_ISREG(info.st_mode);
    return stamp;
}

std::optional<FileStamp> FileStamp::of(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return fromStat(info);
}

std::optional<FileStamp> FileStamp::ofOpen(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return fromStat(info);
}
