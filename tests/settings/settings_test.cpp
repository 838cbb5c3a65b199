/*
 * Checks how a Settings value is loaded from the settings store and saved back, with each test
 * working on a registry file in its own temporary directory. The fixture has prepareStore write a
 * first-run store, a test edits or saves values through a Registry, and loaded() reads the Options
 * and Position keys into a fresh Settings to compare. RegistryStore is one shared instance, so it
 * must point at the temporary file before a key is opened and go back to its default path
 * afterwards.
 */
#include "settings/settings.h"
#include "settings/settingsstore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using namespace settingsstore;

class SettingsValueTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegistryStore::instance().useFile(dir.path() + "/Velmora.reg");
        prepareStore("/pictures/", QDateTime::currentDateTime());
    }
    // Runs before dir is destroyed, so the shared store no longer names a file in the directory
    // when that is removed.
    void TearDown() override { RegistryStore::instance().useFile(RegistryStore::defaultPath()); }

    // Uses EXPECT because ASSERT can only return from a void function.
    static Settings loaded()
    {
        Settings s;
        Registry options;
        EXPECT_TRUE(options.openKey(kOptionsKey, false));
        s.loadOptions(options);
        Registry position;
        EXPECT_TRUE(position.openKey(kPositionKey, false));
        s.loadPosition(position);
        return s;
    }

    QTemporaryDir dir;
};

TEST_F(SettingsValueTest, AFirstRunStoreLoadsAsTheFirstRunValue)
{
    EXPECT_EQ(loaded(), Settings::firstRun("/pictures/"));
}

TEST_F(SettingsValueTest, SavedValuesLoadBackAndOptionsKeepTheirOrder)
{
    // Each value set here differs from its first-run one, for example Left is -20 instead of 320
    // and Aspect false instead of true, so a value that is not saved or not loaded shows up in the
    // comparison.
    Settings changed = Settings::firstRun("/home/a/Photos");
    changed.SlideDelay = 9;
    changed.InactiveDelay = 2;
    changed.ViewMode = TViewMode::Text;
    changed.DeleteMode = 1;
    changed.Loop = true;
    changed.Stretch = true;
    changed.Aspect = false;
    changed.CipherFormat = 1;
    changed.Left = -20;
    changed.Top = 5;
    changed.Width = 1024;
    changed.Height = 700;
    changed.HorizSplit = 200;
    changed.VertSplit = 300;
    {
        Registry reg;
        // The first-run store lists its values in another order and holds PassPhrase too, so the
        // key is deleted to let saveOptions alone decide the names and their order.
        reg.deleteKey(kOptionsKey);
        reg.openKey(kOptionsKey, true);
        changed.saveOptions(reg);
        reg.openKey(kPositionKey, false);
        changed.savePosition(reg);
    }
    EXPECT_EQ(loaded(), changed);
    // The settings dialog's six values first, then the main window's.
    Registry options;
    options.openKey(kOptionsKey, false);
    EXPECT_EQ(options.valueNames(), QStringList({"SlideDelay", "InactiveDelay", "DeleteMode", "Loop", "Stretch",
                                                 "Aspect", "LastFolder", "ViewMode", "CipherFormat"}));
}

struct LoadCase {
    const char* name;
    std::function<void(Registry&)> store;   // on the open Options key
    std::function<bool(const Settings&)> holds;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in LoadCase's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsLoad : public SettingsValueTest, public testing::WithParamInterface<LoadCase> {};

// Values changed by hand: missing or mistyped ones read as their first-run
// values, the delays and the delete mode stay within their ranges, and the
// rest reads as stored.
TEST_P(SettingsLoad, ReadsWhatTheDialogAndWindowCanUse)
{
    {
        Registry reg;
        reg.openKey(kOptionsKey, false);
        GetParam().store(reg);
    }
    const Settings s = loaded();
    EXPECT_TRUE(GetParam().holds(s));
}

// Numbers out of range go to the nearest limit: a delay of 500 loads as 30, one of -4 as 1, a
// delete mode of 7 as 1. Text is not converted, so "7" as InactiveDelay loads as 15. A ViewMode of
// 4 has the right type but names no kind and loads as no value, while the text "3" falls back to
// Images. The case names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoad,
    testing::Values(
        LoadCase{"MissingDelay", [](Registry& r) { r.deleteValue("SlideDelay"); },
                 [](const Settings& s) { return s.SlideDelay == 3; }},
        LoadCase{"TextDelay", [](Registry& r) { r.writeString("InactiveDelay", "7"); },
                 [](const Settings& s) { return s.InactiveDelay == 15; }},
        LoadCase{"DelayTooLong", [](Registry& r) { r.writeInteger("SlideDelay", 500); },
                 [](const Settings& s) { return s.SlideDelay == 30; }},
        LoadCase{"DelayNegative", [](Registry& r) { r.writeInteger("InactiveDelay", -4); },
                 [](const Settings& s) { return s.InactiveDelay == 1; }},
        LoadCase{"DeleteModeOutOfRange", [](Registry& r) { r.writeInteger("DeleteMode", 7); },
                 [](const Settings& s) { return s.DeleteMode == 1; }},
        LoadCase{"AnyNonZeroIsTrue", [](Registry& r) { r.writeInteger("Loop", 42); },
                 [](const Settings& s) { return s.Loop; }},
        LoadCase{"MissingAspectIsTrue", [](Registry& r) { r.deleteValue("Aspect"); },
                 [](const Settings& s) { return s.Aspect; }},
        LoadCase{"ViewModeNamingNoKind", [](Registry& r) { r.writeInteger("ViewMode", 4); },
                 [](const Settings& s) { return !s.ViewMode.has_value(); }},
        LoadCase{"ViewModeOfAnotherTypeIsImages", [](Registry& r) { r.writeString("ViewMode", "3"); },
                 [](const Settings& s) { return s.ViewMode == TViewMode::Images; }},
        LoadCase{"FolderOfAnotherTypeIsEmpty", [](Registry& r) { r.writeInteger("LastFolder", 4); },
                 [](const Settings& s) { return s.LastFolder.isEmpty(); }},
        LoadCase{"PassPhraseIsNotASetting", [](Registry& r) { r.writeString("PassPhrase", "00ff"); },
                 [](const Settings& s) { return s == Settings::firstRun("/pictures/"); }}),
    [](const testing::TestParamInfo<LoadCase>& c) { return std::string(c.param.name); });

// The view mode is a number only in the store: 1, 2 and 3 are the images,
// enciphered and text kinds both ways; rich text and a number that names no
// kind leave the stored number as it was.
TEST_F(SettingsValueTest, ViewModeMapsToTheStoredNumbersAndBack)
{
    struct Case {
        int stored;
        std::optional<TViewMode> loaded;
        std::optional<TViewMode> saved;
        int storedAfter;
    };
    // The first three rows save the mode they loaded and the next three another one. In the
    // remaining rows the number stays, except in the last, where choosing Images replaces the 4
    // with 1.
    const Case cases[] = {
        {1, TViewMode::Images, TViewMode::Images, 1},
        {2, TViewMode::Enciphered, TViewMode::Enciphered, 2},
        {3, TViewMode::Text, TViewMode::Text, 3},
        {1, TViewMode::Images, TViewMode::Text, 3},
        {3, TViewMode::Text, TViewMode::Enciphered, 2},
        {2, TViewMode::Enciphered, TViewMode::Images, 1},
        {2, TViewMode::Enciphered, TViewMode::RichText, 2},
        {0, std::nullopt, std::nullopt, 0},
        {4, std::nullopt, std::nullopt, 4},
        {-1, std::nullopt, TViewMode::RichText, -1},
        {4, std::nullopt, TViewMode::Images, 1},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.stored) + " -> " + std::to_string(c.storedAfter);
        {
            Registry options;
            ASSERT_TRUE(options.openKey(kOptionsKey, false));
            options.writeInteger("ViewMode", c.stored);
        }
        Settings s = loaded();
        EXPECT_EQ(s.ViewMode, c.loaded) << label;
        s.ViewMode = c.saved;
        // The key is opened as it is, not deleted first: a mode without a number of its own must
        // find the old number still there.
        Registry options;
        ASSERT_TRUE(options.openKey(kOptionsKey, false));
        s.saveOptions(options);
        EXPECT_EQ(options.readInteger("ViewMode"), c.storedAfter) << label;
    }
}

} // namespace
