/*
 * Keeps a list of folders in numbered slots of the settings store. LoadFavourites builds on
 * ReadSlots, which skips empty slots, so gaps close: folders in slots 1 and 3 load as the first
 * two entries and are saved back to slots 1 and 2. SaveFavourites rewrites every slot, not only
 * the changed ones.
 */
#include "lib/favourites/favouritesstore.h"

#include "settings/settingsstore.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <exception>

namespace favourites {

namespace {

QString slotName(int n)
{
    return QStringLiteral("Folder%1").arg(n);
}

} // namespace

bool SameFolder(const QString& a, const QString& b)
{
    // Letter case is part of a folder's name here: /data/Out and /data/out
    // are two folders.
    return a == b;
}

QStringList ReadSlots()
{
    QStringList folders;
    try {
        Registry reg;
        if (!reg.openKey(settingsstore::kFavouritesKey, false)) {
            return folders;
        }
        for (int n = 1; n <= kSlots; ++n) {
            QString folder;
            // The inner try lets the loop go on, so one bad slot does not hide the folders after
            // it.
            try {
                folder = reg.readString(slotName(n));
            } catch (const ERegistryException&) {
                // A slot of another type reads as empty.
            }
            if (!folder.isEmpty()) {
                folders.append(folder);
            }
        }
        reg.closeKey();
    } catch (const ERegistryDamaged&) {
        // The start-up has reported the damaged store already.
    }
    return folders;
}

QStringList LoadFavourites()
{
    QStringList list;
    for (const QString& folder : ReadSlots()) {
        // The first occurrence keeps its place: A, B, A loads as A, B.
        const bool known = std::any_of(list.cbegin(), list.cend(), [&](const QString& f) { return SameFolder(f, folder); });
        if (!known) {
            list.append(folder);
        }
    }
    return list;
}

bool SaveFavourites(const QStringList& list)
{
    try {
        Registry reg;
        if (!reg.openKey(settingsstore::kFavouritesKey, true)) {
            return false;
        }
        // With two entries, slots 3 to 21 receive empty texts, which clears what a longer list
        // left there. Entries past kSlots are not written.
        for (int n = 1; n <= kSlots; ++n) {
            reg.writeString(slotName(n), n <= list.size() ? list[n - 1] : QString());
        }
        reg.closeKey();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int SelectOrInsert(QStringList& items, const QString& folder)
{
    for (int i = 0; i < items.size(); ++i) {
        if (SameFolder(items[i], folder)) {
            return i;
        }
    }
    // An insertion moves the existing entries down by one, so indexes taken before the call no
    // longer fit.
    items.prepend(folder);
    return 0;
}

} // namespace favourites
