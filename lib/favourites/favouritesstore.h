#pragma once

#include <QString>
#include <QStringList>

// The favourite folders in the settings store (Folder1 ... Folder21 under
// the Favourites key) and the list of candidate output folders built from
// them. No window: the favourites dialog and the output-folder dialog use it.
namespace favourites {

inline constexpr int kSlots = 21;
// The dialog grows the list to this many entries at most.
inline constexpr int kLimit = 20;

// Two texts name the same folder when they are equal, letter case included.
bool SameFolder(const QString& a, const QString& b);

// The non-empty folders in slot order, as stored (duplicates kept). A missing
// key or a store that cannot be read gives none.
QStringList ReadSlots();

// The favourites list: the non-empty folders with later duplicates dropped.
QStringList LoadFavourites();

// Writes all 21 folders, the list's entries first and empty texts after,
// creating the key when missing. False when the store cannot be written;
// the caller says nothing then.
bool SaveFavourites(const QStringList& list);

// Selects folder in items, or inserts it at the top;
// returns its index.
int SelectOrInsert(QStringList& items, const QString& folder);

} // namespace favourites
