/*
 * Checks what prepareStore writes or leaves alone when the program starts, and how the tolerant
 * readers treat values that are missing or of the wrong type. Each test points the shared
 * RegistryStore at a file in its own temporary directory, calls prepareStore, and in most cases
 * alters the store through a Registry before calling it again or reading back. The folder and the
 * time are passed in, so a second call with other ones shows which values were rewritten.
 */
#include "settings/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace settingsstore;

class SettingsStoreTest : public testing::Test {
protected:
    void SetUp() override { RegistryStore::instance().useFile(dir.path() + "/Velmora.reg"); }
    void TearDown() override { RegistryStore::instance().useFile(RegistryStore::defaultPath()); }

    QTemporaryDir dir;
    // A fixed time without milliseconds, so the comparisons depend neither on the clock nor on how
    // finely the store keeps a time.
    const QDateTime now{QDate(2026, 12, 16), QTime(9, 8, 3)};
};

TEST_F(SettingsStoreTest, FirstRunWritesExactlyTheDefaults)
{
    const StartState state = prepareStore("/opt/velmora/", now);
    EXPECT_TRUE(state.firstRun);
    EXPECT_EQ(state.progVersionText, VELMORA_PROJECT_VERSION);

    Registry root;
    ASSERT_TRUE(root.openKey(kRootKey, false));
    EXPECT_EQ(root.valueNames(), QStringList({"ProgVersion", "InstalledOn", "UpdatedOn"}));
    EXPECT_EQ(root.readString("ProgVersion"), VELMORA_PROJECT_VERSION);
    EXPECT_EQ(root.readDateTime("InstalledOn"), now);
    EXPECT_EQ(root.readDateTime("UpdatedOn"), now);

    Registry options;
    ASSERT_TRUE(options.openKey(kOptionsKey, false));
    // The names are compared as an ordered list, so an extra, missing or moved value fails here.
    EXPECT_EQ(options.valueNames(), QStringList({"SlideDelay", "InactiveDelay", "ViewMode", "DeleteMode", "LastFolder",
                                                 "PassPhrase", "Loop", "Stretch", "Aspect", "CipherFormat"}));
    // New enciphered files are of the legacy format until the person chooses.
    EXPECT_EQ(options.readInteger("CipherFormat"), 0);
    EXPECT_EQ(options.readInteger("SlideDelay"), 3);
    EXPECT_EQ(options.readInteger("InactiveDelay"), 15);
    EXPECT_EQ(options.readInteger("ViewMode"), 1);
    EXPECT_EQ(options.readInteger("DeleteMode"), 0);
    EXPECT_EQ(options.readString("LastFolder"), "/opt/velmora/");
    EXPECT_EQ(options.readString("PassPhrase"), "");
    EXPECT_FALSE(options.readBool("Loop"));
    EXPECT_FALSE(options.readBool("Stretch"));
    EXPECT_TRUE(options.readBool("Aspect"));

    Registry position;
    ASSERT_TRUE(position.openKey(kPositionKey, false));
    const QList<std::pair<const char*, int>> expected{{"Left", 320}, {"Top", 260}, {"Width", 640},
                                                      {"Height", 460}, {"HorizSplit", 90}, {"VertSplit", 170}};
    // Here the order is left open: the count and the value under each name are what is checked.
    EXPECT_EQ(position.valueNames().size(), expected.size());
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(position.readInteger(name), value) << name;
    }
}

TEST_F(SettingsStoreTest, AnotherVersionIsStampedAndInstallDateKept)
{
    prepareStore("/opt/", now);
    {
        Registry root;
        root.openKey(kRootKey, false);
        // Makes the second prepareStore meet a version that is not its own. The call comes three
        // days later, so a rewritten date can be told from a kept one.
        root.writeString("ProgVersion", "1.02");
    }
    const QDateTime later = now.addDays(3);
    const StartState state = prepareStore("/opt/", later);
    EXPECT_FALSE(state.firstRun);
    Registry root;
    root.openKey(kRootKey, false);
    EXPECT_EQ(root.readString("ProgVersion"), VELMORA_PROJECT_VERSION);
    EXPECT_EQ(root.readDateTime("UpdatedOn"), later);
    EXPECT_EQ(root.readDateTime("InstalledOn"), now);
}

TEST_F(SettingsStoreTest, SameVersionChangesNothing)
{
    prepareStore("/opt/", now);
    const QByteArray before = [&] {
        QFile f(RegistryStore::instance().path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Both the folder and the time differ from the first call, so rewriting LastFolder or a date
    // would change the bytes of the file.
    prepareStore("/elsewhere/", now.addDays(1));
    QFile f(RegistryStore::instance().path());
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

// A store damaged by hand must never stop the program from starting.
TEST_F(SettingsStoreTest, MissingKeysComeBackWithDefaultsAndNothingElseChanges)
{
    prepareStore("/opt/", now);
    {
        Registry reg;
        // Two kinds of damage: a whole key that is gone, which prepareStore makes again with the
        // folder of the new call, and a key that is there but has a missing and a mistyped value,
        // which it leaves as it is.
        reg.deleteKey(kOptionsKey);
        reg.openKey(kPositionKey, false);
        reg.writeInteger("Left", 5);
        reg.deleteValue("Top");
        reg.writeString("Width", "wide");
    }
    prepareStore("/new/", now);
    Registry options;
    ASSERT_TRUE(options.openKey(kOptionsKey, false));
    EXPECT_EQ(options.readInteger("SlideDelay"), 3);
    EXPECT_EQ(options.readString("LastFolder"), "/new/");

    Registry position;
    ASSERT_TRUE(position.openKey(kPositionKey, false));
    EXPECT_EQ(readInt(position, "Left"), 5) << "values that are there stay";
    EXPECT_FALSE(position.valueExists("Top")) << "a missing value is not written back";
    EXPECT_EQ(readInt(position, "Top"), 260) << "but reads as its default";
    // The stored text "wide" is no number, so the reader gives the default 640; the next check
    // shows that the text itself was not replaced.
    EXPECT_EQ(readInt(position, "Width"), 640);
    EXPECT_EQ(position.readString("Width"), "wide");
}

TEST_F(SettingsStoreTest, TolerantReadsFallBackToTheFirstRunValues)
{
    prepareStore("/opt/", now);
    Registry options;
    options.openKey(kOptionsKey, false);
    options.deleteValue("Aspect");
    options.writeString("SlideDelay", "seven");
    options.writeInteger("LastFolder", 4);
    EXPECT_EQ(readInt(options, "SlideDelay"), 3);
    EXPECT_TRUE(readBool(options, "Aspect"));
    // A folder of the wrong type reads as empty text, not as the "/opt/" that the first run
    // stored.
    EXPECT_EQ(readText(options, "LastFolder"), "");
    EXPECT_EQ(readInt(options, "InactiveDelay"), 15);
}

} // namespace
