/*
 * Brings the registry keys into a usable state at start and reads single values with a fallback.
 * prepareStore() runs three separate checks, on the root, Options and Position keys, so one
 * missing key is refilled without touching the others. The defaults come from Settings, and the
 * fault texts from the message table.
 */
#include "settings/settingsstore.h"

#include "resources/strings.h"

#include "settings/settings.h"

namespace settingsstore {

int defaultFor(const QString& key, const QString& name)
{
    // Both paths are normalised before comparing, so spelling differences do not matter. Any key
    // other than Position counts as Options.
    const bool position = RegDocument::normalise(key).compare(RegDocument::normalise(kPositionKey), Qt::CaseInsensitive) == 0;
    return Settings::firstRunNumber(position, name);
}

StartState prepareStore(const QString& firstFolder, const QDateTime& now)
{
    StartState state;
    {
        Registry reg;
        // Opening without creating is the first-run test, so it has to come before the call that
        // creates the key.
        if (!reg.openKey(kRootKey, false)) {
            state.firstRun = true;
            reg.openKey(kRootKey, true);
            reg.writeString("ProgVersion", kProgVersion);
            reg.writeDateTime("InstalledOn", now);
            reg.writeDateTime("UpdatedOn", now);
        }
    }
    {
        Registry reg;
        if (reg.openKey(kOptionsKey, false) == false && reg.openKey(kOptionsKey, true)) {
            Settings::firstRun(firstFolder).writeFirstRunOptions(reg);
        }
    }
    {
        Registry reg;
        if (reg.openKey(kPositionKey, false) == false && reg.openKey(kPositionKey, true)) {
            Settings::firstRun(firstFolder).savePosition(reg);
        }
    }
    Registry reg;
    if (reg.openKey(kRootKey, false)) {
        // On a first run the version was written just above and matches here. A different one is
        // replaced along with UpdatedOn, while InstalledOn keeps its date.
        if (readText(reg, "ProgVersion") != kProgVersion) {
            reg.writeString("ProgVersion", kProgVersion);
            reg.writeDateTime("UpdatedOn", now);
        }
        state.progVersionText = kProgVersion;
    }
    return state;
}

QString faultMessage(const RegistryFault& fault)
{
    switch (fault.kind) {
    case RegistryFault::Kind::Damaged:
        return LoadStr(Msg::SettingsDamaged).arg(fault.path).arg(fault.line).arg(fault.reason);
    case RegistryFault::Kind::Unreadable:
        return LoadStr(Msg::SettingsUnreadable).arg(fault.path, fault.reason);
    case RegistryFault::Kind::Unwritable:
        break;
    }
    return LoadStr(Msg::SettingsUnwritable).arg(fault.path, fault.reason);
}

int readInt(const Registry& reg, const QString& name)
{
    try {
        return reg.readInteger(name);
    } catch (const ERegistryException&) {
        // The open key's own path selects the table entries, so the same name can have a default
        // in one key only.
        return defaultFor(reg.currentPath(), name);
    }
}

QString readText(const Registry& reg, const QString& name)
{
    try {
        return reg.readString(name);
    } catch (const ERegistryException&) {
        return {};
    }
}

bool readBool(const Registry& reg, const QString& name)
{
    return readInt(reg, name) != 0;
}

} // namespace settingsstore
