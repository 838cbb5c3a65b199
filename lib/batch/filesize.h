#pragma once

#include <cstdint>
#include <string>

namespace batch {

// The size of a file in bytes, opened the way a file run opens its input, so
// that a file it can measure is a file the run can read; -1 when it cannot
// be opened or is not a regular file (error then holds the reason). 64 bits:
// files of 2 GiB and more are measured like any other.
std::int64_t FileSizeOf(const std::string& path, int* error = nullptr);

} // namespace batch
