#pragma once

#include "platform/registry/registry.h"
#include "resources/constants.h"

#include <QDateTime>
#include <QString>

// The layout of the program's registry keys, their first-run values, and the
// reads that fall back to those values when a stored number is missing or
// of the wrong type.
namespace settingsstore {

inline const QString kRootKey = QStringLiteral("\\Software\\Tarnquill\\Velmora");
inline const QString kOptionsKey = kRootKey + QStringLiteral("\\Options");
inline const QString kPositionKey = kRootKey + QStringLiteral("\\Position");
inline const QString kFavouritesKey = kRootKey + QStringLiteral("\\Favourites");
inline const QString kProgVersion = QString::fromLatin1(kProgramVersion);

// The first-run value of a number in Options or Position.
int defaultFor(const QString& key, const QString& name);

// What happened at start.
struct StartState {
    bool firstRun = false;
    QString progVersionText;   // kProgVersion once the root key has been read
};

// The first-run test and version stamp: writes every default (LastFolder
// being firstFolder) when the root key is missing; replaces a different
// stored version; and recreates a missing Options or Position key with its
// defaults, so that a store damaged by hand never stops the program from
// starting.
StartState prepareStore(const QString& firstFolder, const QDateTime& now);

// What the user is told when the settings file cannot be used: the file,
// what is wrong with it, and that the run goes on with the settings in memory.
QString faultMessage(const RegistryFault& fault);

// A number from an open Options or Position key; a missing or mistyped value
// reads as its first-run default.
int readInt(const Registry& reg, const QString& name);
bool readBool(const Registry& reg, const QString& name);
// A text value; one stored with another type reads as empty, like a missing one.
QString readText(const Registry& reg, const QString& name);

} // namespace settingsstore
