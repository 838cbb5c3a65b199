#include "settings/settings.h"
#include "settings/settingsstore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace settingsstore;

class SettingsValueTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegistryStore::instance().useFile(dir.path() + "/Velmora.reg");
        prepareStore("/pictures/", QDateTime::currentDateTime());
    }
    void TearDown() override { RegistryStore::instance().useFile(RegistryStore::defaultPath()); }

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
    Settings changed = Settings::firstRun("/home/a/Photos");
    changed.SlideDelay = 9;
    changed.InactiveDelay = 2;
    changed.ViewMode = 3;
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
        LoadCase{"ViewModeAsStored", [](Registry& r) { r.writeInteger("ViewMode", 4); },
                 [](const Settings& s) { return s.ViewMode == 4; }},
        LoadCase{"FolderOfAnotherTypeIsEmpty", [](Registry& r) { r.writeInteger("LastFolder", 4); },
                 [](const Settings& s) { return s.LastFolder.isEmpty(); }},
        LoadCase{"PassPhraseIsNotASetting", [](Registry& r) { r.writeString("PassPhrase", "00ff"); },
                 [](const Settings& s) { return s == Settings::firstRun("/pictures/"); }}),
    [](const testing::TestParamInfo<LoadCase>& c) { return std::string(c.param.name); });

} // namespace
