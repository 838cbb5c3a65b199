/*
 * Moves the Settings value to and from the registry through one table, kFields, that ties each
 * stored name to a pointer to a Settings member. The type of that pointer decides how read() and
 * write() convert the value, so loading, saving and the first-run defaults work from the same
 * entries. Options and Position live under separate keys, and the caller passes in a Registry
 * already opened on the right one. Defaults come from a default-constructed Settings, which keeps
 * the initialisers in the header their single source.
 */
#include "settings/settings.h"

#include "platform/registry/registry.h"

#include <algorithm>
#include <variant>

namespace {

enum class Key { Options, Position };

// The remembered pass phrase is stored among the Options but belongs to the
// pass phrase's own code; this value only writes it empty on a first run.
struct PassPhraseSlot {};

using ViewModeMember = std::optional<TViewMode> Settings::*;
using Member = std::variant<int Settings::*, bool Settings::*, QString Settings::*, ViewModeMember, PassPhraseSlot>;

// The view mode's stored numbers; rich text has none.
std::optional<int> storedNumber(std::optional<TViewMode> mode)
{
    // No mode and rich text both come back without a number, which makes write() skip the value.
    if (!mode) {
        return std::nullopt;
    }
    switch (*mode) {
    case TViewMode::Images:
        return 1;
    case TViewMode::Enciphered:
        return 2;
    case TViewMode::Text:
        return 3;
    case TViewMode::RichText:
        break;
    }
    return std::nullopt;
}

// The inverse of storedNumber(): 2 gives Enciphered, while a number such as 7 gives none instead
// of a guessed kind.
std::optional<TViewMode> viewModeOf(int stored)
{
    switch (stored) {
    case 1:
        return TViewMode::Images;
    case 2:
        return TViewMode::Enciphered;
    case 3:
        return TViewMode::Text;
    default:
        return std::nullopt;
    }
}

// One stored value. Entries that leave out min and max get 0 and 0, which switches the range check
// off.
struct Field {
    Key key;
    const char* name;
    Member member;
    int min = 0;   // a loaded number is kept within min..max when min < max
    int max = 0;
};

// Every stored setting, in the order a first run writes them.
const Field kFields[] = {
    {Key::Options, "SlideDelay", &Settings::SlideDelay, 1, 30},
    {Key::Options, "InactiveDelay", &Settings::InactiveDelay, 1, 15},
    {Key::Options, "ViewMode", &Settings::ViewMode},
    {Key::Options, "DeleteMode", &Settings::DeleteMode, 0, 1},
    {Key::Options, "LastFolder", &Settings::LastFolder},
    {Key::Options, "PassPhrase", PassPhraseSlot{}},
    {Key::Options, "Loop", &Settings::Loop},
    {Key::Options, "Stretch", &Settings::Stretch},
    {Key::Options, "Aspect", &Settings::Aspect},
    {Key::Options, "CipherFormat", &Settings::CipherFormat, 0, 1},
    {Key::Position, "Left", &Settings::Left},
    {Key::Position, "Top", &Settings::Top},
    {Key::Position, "Width", &Settings::Width},
    {Key::Position, "Height", &Settings::Height},
    {Key::Position, "HorizSplit", &Settings::HorizSplit},
    {Key::Position, "VertSplit", &Settings::VertSplit},
};

// The end of a run saves the settings dialog's values first, then the main
// window's.
const char* const kEndOfRunOptions[] = {"SlideDelay", "InactiveDelay", "DeleteMode", "Loop",
                                        "Stretch",    "Aspect",        "LastFolder", "ViewMode",
                                        "CipherFormat"};

// The result of the search is dereferenced unchecked, so name must be in kFields; every entry of
// kEndOfRunOptions is.
const Field& field(const char* name)
{
    return *std::find_if(std::begin(kFields), std::end(kFields),
                         [name](const Field& f) { return qstrcmp(f.name, name) == 0; });
}

void read(Settings& s, const Registry& reg, const Field& f)
{
    const QString name = QLatin1String(f.name);
    const Settings firstRun;
    // Text is dealt with first and returns, since everything after this point works on a number.
    if (const auto* text = std::get_if<QString Settings::*>(&f.member)) {
        try {
            s.*(*text) = reg.readString(name);
        } catch (const ERegistryException&) {
            s.*(*text) = QString();   // stored with another type: read as missing
        }
        return;
    }
    int number = 0;
    try {
        // Numbers, switches and the view mode are all read as integers, so one fallback to the
        // first-run value serves the three.
        number = reg.readInteger(name);
    } catch (const ERegistryException&) {
        if (const auto* i = std::get_if<int Settings::*>(&f.member)) {
            number = firstRun.*(*i);
        } else if (const auto* b = std::get_if<bool Settings::*>(&f.member)) {
            number = firstRun.*(*b) ? 1 : 0;
        } else if (const auto* mode = std::get_if<ViewModeMember>(&f.member)) {
            number = storedNumber(firstRun.*(*mode)).value_or(0);
        }
    }
    if (f.min < f.max) {
        // The range applies to stored numbers: a SlideDelay of 45 loads as 30 and one of 0 as 1.
        // Position entries have no range and load as stored.
        number = std::clamp(number, f.min, f.max);
    }
    if (const auto* i = std::get_if<int Settings::*>(&f.member)) {
        s.*(*i) = number;
    } else if (const auto* b = std::get_if<bool Settings::*>(&f.member)) {
        s.*(*b) = number != 0;
    } else if (const auto* mode = std::get_if<ViewModeMember>(&f.member)) {
        s.*(*mode) = viewModeOf(number);
    }
}

void write(const Settings& s, Registry& reg, const Field& f)
{
    const QString name = QLatin1String(f.name);
    if (const auto* i = std::get_if<int Settings::*>(&f.member)) {
        reg.writeInteger(name, s.*(*i));
    } else if (const auto* b = std::get_if<bool Settings::*>(&f.member)) {
        reg.writeBool(name, s.*(*b));
    } else if (const auto* text = std::get_if<QString Settings::*>(&f.member)) {
        reg.writeString(name, s.*(*text));
    } else if (const auto* mode = std::get_if<ViewModeMember>(&f.member)) {
        // Without a number nothing is written, so the number from an earlier run survives a
        // session that ended in rich text.
        if (const std::optional<int> number = storedNumber(s.*(*mode))) {
            reg.writeInteger(name, *number);
        }
    } else {
        // Only the pass phrase slot gets here, and only on a first run: kEndOfRunOptions does not
        // name it, so saveOptions() cannot blank a remembered pass phrase.
        reg.writeString(name, QString());
    }
}

void loadKey(Settings& s, const Registry& reg, Key key)
{
    for (const Field& f : kFields) {
        if (f.key == key && !std::holds_alternative<PassPhraseSlot>(f.member)) {
            read(s, reg, f);
        }
    }
}

} // namespace

Settings Settings::firstRun(const QString& startFolder)
{
    Settings s;
    // LastFolder is the one default that depends on the caller; the other members keep their
    // initialisers.
    s.LastFolder = startFolder;
    return s;
}

void Settings::loadOptions(const Registry& options)
{
    loadKey(*this, options, Key::Options);
}

void Settings::loadPosition(const Registry& position)
{
    loadKey(*this, position, Key::Position);
}

void Settings::saveOptions(Registry& options) const
{
    // Goes by the list of names and not by kFields, because the two orders differ.
    for (const char* name : kEndOfRunOptions) {
        write(*this, options, field(name));
    }
}

void Settings::savePosition(Registry& position) const
{
    for (const Field& f : kFields) {
        if (f.key == Key::Position) {
            write(*this, position, f);
        }
    }
}

void Settings::writeFirstRunOptions(Registry& options) const
{
    for (const Field& f : kFields) {
        if (f.key == Key::Options) {
            write(*this, options, f);
        }
    }
}

int Settings::firstRunNumber(bool positionKey, const QString& name)
{
    const Settings firstRun;
    for (const Field& f : kFields) {
        // The name must match under the right key, ignoring case: "width" gives 640 for Position
        // and 0 for Options.
        if ((f.key == Key::Position) != positionKey || name.compare(QLatin1String(f.name), Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (const auto* i = std::get_if<int Settings::*>(&f.member)) {
            return firstRun.*(*i);
        }
        if (const auto* b = std::get_if<bool Settings::*>(&f.member)) {
            return firstRun.*(*b) ? 1 : 0;
        }
        // A text entry matches none of the three types, so LastFolder runs on to the 0 at the end.
        if (const auto* mode = std::get_if<ViewModeMember>(&f.member)) {
            return storedNumber(firstRun.*(*mode)).value_or(0);
        }
    }
    return 0;
}
