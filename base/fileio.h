#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Reading and writing files whole, so that what was written is on disk: the
// loops that read and write a whole buffer, and the syncs of a file and of the folder that
// names it. Plain C++, so that the cipher can use it as well as the settings
// store. Every failure raises EInOutError with the system's error number and
// the path given.
namespace fileio {

// The write call, replaceable by tests to play a device's answers.
using WriteFn = ssize_t (*)(int fd, const void* data, std::size_t size);

// Writes all of data: a write that stores less is retried for the rest, one
// interrupted by a signal is retried, and one that stores nothing is a full
// disk (ENOSPC) rather than a reason to try again for ever.
void writeAll(int fd, const void* data, std::size_t size, const std::string& path, WriteFn write = nullptr);

// Reads until size bytes are in or the file ends, retrying reads that a
// signal interrupted; returns how many bytes were read.
std::size_t readFully(int fd, void* data, std::size_t size, const std::string& path);

// Flushes the file's content to the device.
void syncFile(int fd, const std::string& path);

// Has the device start writing size bytes from offset without waiting for
// them, so that the syncFile that ends a long write waits only for its last
// part. A hint: where the file system cannot, syncFile does it all.
void startWriteback(int fd, std::uint64_t offset, std::uint64_t size) noexcept;

// Flushes the folder that holds path, so that a name just given to a file
// (by rename or link) survives a crash.
void syncFolderOf(const std::string& path);

} // namespace fileio
