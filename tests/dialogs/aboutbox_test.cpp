/*
 * Checks the about box against a temporary store file and a written memory listing, so the
 * expected dates and figures are known beforehand. The store location, the memory path and the URL
 * hook outlast a single test, so the fixture's tear-down puts all three back. Captions are
 * compared straight after construction, which is why a test prepares the store and the listing
 * before it builds a box. The formatting and parsing helpers are also called directly, with fixed
 * locales and texts, and messages are answered by a sink instead of a user.
 */
#include "settings/settingsstore.h"
#include "controls/wlabel.h"
#include "dialogs/aboutbox.h"
#include "platform/memstatus.h"
#include "platform/registry/registry.h"
#include "tests/common/answeringsink.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class AboutBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegistryStore::instance().useFile(dir.path() + "/Velmora.reg");
        TAboutBox::memInfoPath = dir.path() + "/meminfo";
        // MemFree and MemAvailable differ widely on purpose of the check: a box showing 10 kB
        // would have taken the wrong one.
        writeMemInfo("MemTotal:        4194304 kB\nMemFree:  10 kB\nMemAvailable:    65012 kB\n");
    }
    void TearDown() override
    {
        RegistryStore::instance().useFile(RegistryStore::defaultPath());
        TAboutBox::memInfoPath = QStringLiteral("/proc/meminfo");
        OpenUrlHook = nullptr;
    }
    // Truncating matters when a shorter listing replaces a longer one, as no old lines may remain.
    // The file closes when the function returns, so the text is on disk before a box reads it.
    void writeMemInfo(const QByteArray& text)
    {
        QFile f(TAboutBox::memInfoPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // Outlives TearDown, so the store and the memory path point elsewhere before the folder is
    // removed.
    QTemporaryDir dir;
    AnsweringSink sink;
};

TEST_F(AboutBoxTest, LayoutAndFiguresOfTheMoment)
{
    settingsstore::prepareStore("/opt/", QDateTime(QDate(1997, 11, 12), QTime(10, 0)));
    TAboutBox box(sink);
    EXPECT_EQ(box.windowTitle(), "About Velmora");
    EXPECT_EQ(box.size(), QSize(320, 354));
    EXPECT_EQ(box.WLabel1->geometry(), QRect(31, 0, 259, 55));
    EXPECT_EQ(box.WLabel1->text(), "Velmora");
    EXPECT_EQ(box.WLabel1->Style(), TWLabel::sSunken);
    EXPECT_EQ(box.Panel1->geometry(), QRect(6, 59, 307, 122));
    EXPECT_EQ(box.OkButton->geometry(), QRect(19, 322, 101, 25));
    EXPECT_TRUE(box.OkButton->isDefault());
    EXPECT_EQ(box.WebButton->text(), "Visit our Web site");
    EXPECT_EQ(box.Version->text(), "0.00");   // the window fills it in
    EXPECT_EQ(box.Version->x(), 106);
    // The literal applies just where the default locale groups digits with a comma; the next check
    // covers the figure under any locale.
    EXPECT_EQ(box.PhysMem->text(), QLocale().groupSeparator() == "," ? "4,194,304 kb" : box.PhysMem->text());
    EXPECT_EQ(box.PhysMem->text(), TAboutBox::memoryText(std::uint64_t(4194304) * 1024));
    EXPECT_EQ(box.FreeRes->text(), TAboutBox::memoryText(std::uint64_t(65012) * 1024));
    EXPECT_EQ(box.Installed->text(), TAboutBox::dateText(QDate(1997, 11, 12)));
    EXPECT_EQ(box.Updated->text(), TAboutBox::dateText(QDate(1997, 11, 12)));

    // Opened again, the figures are read again.
    writeMemInfo("MemTotal: 2048 kB\nMemAvailable: 1024 kB\n");
    TAboutBox again(sink);
    EXPECT_EQ(again.PhysMem->text(), TAboutBox::memoryText(2048 * 1024));
    EXPECT_EQ(again.FreeRes->text(), TAboutBox::memoryText(1024 * 1024));
}

TEST_F(AboutBoxTest, MissingStoreOrFiguresKeepTheDesignCaptions)
{
    // Neither expected name occurs and no store has been prepared, so all four labels must keep
    // their captions.
    writeMemInfo("nothing here\n");
    TAboutBox box(sink);
    EXPECT_EQ(box.Installed->text(), "Installed");
    EXPECT_EQ(box.Updated->text(), "Updated");
    EXPECT_EQ(box.PhysMem->text(), "Physical");
    EXPECT_EQ(box.FreeRes->text(), "Free Res");

    // A store edited by hand without the update date: the other is shown.
    settingsstore::prepareStore("/opt/", QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(settingsstore::kRootKey, false));
        reg.deleteValue("UpdatedOn");
    }
    TAboutBox edited(sink);
    EXPECT_EQ(edited.Installed->text(), TAboutBox::dateText(QDate(2026, 3, 5)));
    EXPECT_EQ(edited.Updated->text(), "Updated");
}

TEST_F(AboutBoxTest, FiguresAndDatesInTheirFormats)
{
    // A fixed locale keeps the expected texts independent of the machine's settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(TAboutBox::memoryText(std::uint64_t(65012) * 1024, english), "65,012 kb");
    EXPECT_EQ(TAboutBox::memoryText(1536, english), "2 kb");   // 1.5 rounds up
    // 1000 / 1024 is about 0.98, which rounds to 1.
    EXPECT_EQ(TAboutBox::memoryText(1000, english), "1 kb");
    // Zero produces no digit at all, only the unit with its leading space.
    EXPECT_EQ(TAboutBox::memoryText(0, english), " kb");
    EXPECT_EQ(TAboutBox::memoryText(std::uint64_t(64) << 30, english), "67,108,864 kb");   // past 32 bits
    EXPECT_EQ(TAboutBox::memoryText(std::uint64_t(65012) * 1024, QLocale(QLocale::German, QLocale::Germany)),
              "65.012 kb");
    EXPECT_EQ(TAboutBox::dateText(QDate(1997, 11, 12), english), "Wed November 12, 1997");
    EXPECT_EQ(TAboutBox::dateText(QDate(2026, 3, 5), english), "Thu March 05, 2026");
}

TEST_F(AboutBoxTest, MemInfoIsReadByItsNamesAndUnits)
{
    // Spaces and a tab both separate name and figure; 16 kB becomes 16384 bytes.
    auto status = memstatus::parse("MemTotal:  16 kB\nMemAvailable:\t8 kB\n");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->totalPhys, 16u * 1024);
    EXPECT_EQ(status->availPhys, 8u * 1024);
    // Both figures are required: one missing or unreadable makes the whole result empty.
    EXPECT_FALSE(memstatus::parse("MemTotal: 16 kB\n").has_value());
    EXPECT_FALSE(memstatus::parse("MemTotal: x kB\nMemAvailable: 8 kB\n").has_value());
    // The number itself fits in 64 bits, but multiplied by 1024 it does not, so it is refused
    // rather than wrapped.
    EXPECT_FALSE(memstatus::parse("MemTotal: 18446744073709551615 kB\nMemAvailable: 8 kB\n").has_value());
    EXPECT_FALSE(memstatus::parse("").has_value());
    EXPECT_TRUE(memstatus::read().has_value());   // this machine's own
}

TEST_F(AboutBoxTest, TheWebButtonOpensTheHomePageOrSaysItCannot)
{
    QUrl opened;
    bool works = true;
    // Captures by reference, so changing works later alters the answer for a box already open.
    // TearDown drops the hook, which would otherwise refer to locals that are gone.
    OpenUrlHook = [&](const QUrl& url) {
        opened = url;
        return works;
    };
    QStringList warnings;
    sink.onMessage = [&](const QString& text, QMessageBox::Icon icon) {
        EXPECT_EQ(icon, QMessageBox::Warning);
        warnings << text;
        return QMessageBox::Ok;
    };
    TAboutBox box(sink);
    box.WebButton->click();
    EXPECT_EQ(opened, QUrl(HomePage));
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_LE(HomePage.size(), 79);
    works = false;
    box.WebButton->click();
    EXPECT_EQ(warnings, QStringList{"Unable to run your Web browser"});
}

} // namespace
