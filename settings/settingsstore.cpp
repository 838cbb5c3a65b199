#include "app/settingsstore.h"

namespace settingsstore {

int defaultFor(const QString& key, const QString& name)
{
    const auto find = [&](const auto& table) -> std::optional<int> {
        for (const IntDefault& d : table) {
            if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) {
                return d.value;
            }
        }
        return std::nullopt;
    };
    const bool position = RegDocument::normalise(key).compare(RegDocument::normalise(kPositionKey), Qt::CaseInsensitive) == 0;
    return (position ? find(kPositionDefaults) : find(kOptionIntDefaults)).value_or(0);
}

void writeOptionsDefaults(Registry& reg, const QString& programFolder)
{
    reg.writeInteger("SlideDelay", 3);
    reg.writeInteger("InactiveDelay", 15);
    reg.writeInteger("ViewMode", 1);
    reg.writeInteger("DeleteMode", 0);
    reg.writeString("LastFolder", programFolder);
    reg.writeString("PassPhrase", QString());
    reg.writeBool("Loop", false);
    reg.writeBool("Stretch", false);
    reg.writeBool("Aspect", true);
}

void writePositionDefaults(Registry& reg)
{
    for (const IntDefault& d : kPositionDefaults) {
        reg.writeInteger(QLatin1String(d.name), d.value);
    }
}

StartState prepareStore(const QString& programFolder, const QDateTime& now)
{
    StartState state;
    {
        Registry reg;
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
            writeOptionsDefaults(reg, programFolder);
        }
    }
    {
        Registry reg;
        if (reg.openKey(kPositionKey, false) == false && reg.openKey(kPositionKey, true)) {
            writePositionDefaults(reg);
        }
    }
    Registry reg;
    if (reg.openKey(kRootKey, false)) {
        if (readText(reg, "ProgVersion") != kProgVersion) {
            reg.writeString("ProgVersion", kProgVersion);
            reg.writeDateTime("UpdatedOn", now);
        }
        state.progVersionText = kProgVersion;
    }
    return state;
}

int readInt(const Registry& reg, const QString& name)
{
    try {
        return reg.readInteger(name);
    } catch (const ERegistryException&) {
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
