#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

// One version of a file on disk: which file it is (device and inode), its
// size, and its modification and change times to the nanosecond. A file
// rewritten where it lies changes its size or a time (the change time even
// when the modification time is set back by hand); one put in its place by a
// rename is another inode. Equal stamps are the same version.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool regular = false;   // a plain file, not a folder or a device

    static FileStamp fromStat(const struct stat& info);
    // Of the file a path names, links followed; none when it cannot be
    // examined (missing, no permission).
    static std::optional<FileStamp> of(const std::string& path);
    // Of an open file.
    static std::optional<FileStamp> ofOpen(int fd);

    bool operator==(const FileStamp&) const = default;
};
