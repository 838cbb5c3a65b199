#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The machine's physical memory, from /proc/meminfo (MemTotal and
// MemAvailable), in bytes.
namespace memstatus {

struct MemoryStatus {
    std::uint64_t totalPhys = 0;
    std::uint64_t availPhys = 0;
};

// Reads the given file in the format of /proc/meminfo. Nothing when it cannot
// be read or lacks either figure.
std::optional<MemoryStatus> read(const QString& path = QStringLiteral("/proc/meminfo"));

// Parses the text of such a file; lines it does not know are skipped, and
// a figure too large for 64 bits is refused.
std::optional<MemoryStatus> parse(const QByteArray& text);

} // namespace memstatus
