#pragma once

#include <QString>
#include <QStringList>

// Folders the program relies on, as the platform gives them.
namespace paths {

// $XDG_CONFIG_HOME, or ~/.config when unset; no trailing separator.
QString configHome();

// $XDG_RUNTIME_DIR, or the user's cache folder when unset ($XDG_CACHE_HOME,
// ~/.cache; it may not exist yet); no trailing separator.
QString runtimeFolder();

// The system's folder for temporary files, with a trailing separator.
QString tempFolder();

// The process's current directory; fallback when it cannot be read.
QString currentFolder(const QString& fallback = {});

// Folder of the running program, with a trailing separator.
QString programFolder();

// Full path of the running program.
QString programPath();

// A data file of the program (the user guide): beside the program when it
// runs from its build folder, else in the data folder of the installed
// tree; beside the program when neither has it.
QString dataFile(const QString& name);
// The same for a program in the given folder (with a trailing separator).
QString dataFile(const QString& programFolder, const QString& name);

// The places a user browses as "drives": the root, the home folder and the
// mounted volumes of real devices, in that order.
QStringList drives();

// The folder a first run browses: the user's pictures folder when it
// exists, else the home folder; with a trailing separator.
QString firstRunFolder();

// The folder itself when it can be entered and listed, else the nearest
// folder above it that can: where a browser goes when its folder has gone.
// The root at worst. A relative folder is taken against the current one.
QString nearestFolder(const QString& folder);

// Appends "/" unless the folder already ends with it.
QString withTrailingSeparator(const QString& folder);

} // namespace paths
