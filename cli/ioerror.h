#pragma once

#include "base/einouterror.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace ioerror {

// What vlm says of a file operation that failed, in the words people know
// from other tools: "cannot open FILE: reason" when the file could not be
// opened or made, "FILE: reason" for a later read or write. The error names
// the file it failed on when it can; otherwise it is fallbackPath.
inline std::string describe(const EInOutError& error, const std::string& fallbackPath)
{
    const int code = error.errorCode();
    const std::string reason = std::strerror(code);
    const std::string what = error.what();
    const std::string tail = ": I/O error " + std::to_string(code) + " (" + reason + ")";
    std::string path = fallbackPath;
    if (what.size() > tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0) {
        path = what.substr(0, what.size() - tail.size());
    } else if (what != "I/O error " + std::to_string(code) + " (" + reason + ")") {
        return what;   // a text of its own, already in words
    }
    // Only opening or making a file fails this way.
    switch (code) {
    case ENOENT:
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EROFS:
        return "cannot open " + path + ": " + reason;
    default:
        return path + ": " + reason;
    }
}

} // namespace ioerror
