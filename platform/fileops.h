#pragma once

#include <QString>

// The file operations the main window's commands use, on Linux terms.
namespace fileops {

// Sends one file to the user's trash (the freedesktop.org Trash, through
// GIO: the home trash, or the volume's own), from where any file manager can
// restore it. A relative path is taken against the current directory. False
// when no file is there (a folder is not a file) or the trash refuses it.
bool RecycleFile(const QString& path);

// Renames or moves a file, never replacing an existing one: 0 on success,
// otherwise the system's error number (EEXIST when the target exists).
int RenameNoReplace(const QString& from, const QString& to);

// Deletes a file for good; false when it could not.
bool DeleteFile(const QString& path);

} // namespace fileops
