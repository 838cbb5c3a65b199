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

// Why a text typed as the name of a file or folder cannot be one within a
// folder: a name with a "/" (or a NUL, which ends it early), "." or ".."
// would reach another folder, and an empty one names the folder itself.
enum class NameFault { None, Empty, Separator, DotName };
NameFault CheckName(const QString& name);

// Renames the file at path within its own folder, never replacing: 0 on
// success, EINVAL for a name that CheckName refuses (nothing is touched),
// otherwise the system's error number.
int RenameInFolder(const QString& path, const QString& newName);

// Deletes a file for good; false when it could not.
bool DeleteFile(const QString& path);

} // namespace fileops
