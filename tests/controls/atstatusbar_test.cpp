/*
 * Checks a four-panel status bar: the message panel and its tooltip, and the date, day and time
 * panels with their widths. The tests replace the bar's clock with a fixed moment and call its
 * tick by hand, so none of them waits for the timer. Where month names matter, the default locale
 * is set for the length of one test.
 */
#include "controls/atstatusbar.h"

#include <QDateTime>
#include <QDate>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Makes the bar's Tick() callable from a test and lets the clock be set.
class TestBar : public TATStatusbar {
public:
    using TATStatusbar::TATStatusbar;
    void tick() { Tick(); }
    // Stops the clock at a moment of the test's choosing.
    void at(const QDateTime& moment)
    {
        // The moment is captured by value, so later ticks go on showing it after the caller's
        // object is gone.
        Clock = [moment] { return moment; };
        UpdateClock();
    }
};

// A Thursday in March, one second before midnight.
const QDateTime kLateThursday(QDate(2026, 3, 5), QTime(23, 59, 59));

// Sets the default locale for one test and puts the previous one back.
class DefaultLocale {
public:
    // m_previous is built before this body runs, and a default QLocale is a copy of the current
    // default, so it holds the old locale by the time the new one is set.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale m_previous;
};

TEST(ATStatusbar, FourPanelsWithTheClockOnTheRight)
{
    TestBar bar;
    ASSERT_EQ(bar.panelCount(), 4);
    EXPECT_EQ(bar.panel(1)->width(), 90);
    EXPECT_EQ(bar.panel(2)->width(), 90);
    EXPECT_EQ(bar.panel(3)->width(), 80);
    EXPECT_TRUE(bar.panel(2)->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(bar.panel(1)->alignment() & Qt::AlignLeft);
    EXPECT_EQ(bar.Interval(), 1000);
    EXPECT_TRUE(bar.DisplayDate() && bar.DisplayDay() && bar.DisplayTime());
    // Eight characters are a time such as 23:59:59.
    EXPECT_EQ(bar.panel(3)->text().size(), 8);
}

TEST(ATStatusbar, ClockPanelsShowOneMoment)
{
    // Fixes the month names, as the date text follows the default locale.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    struct Case {
        QDateTime moment;
        const char* date;
        const char* day;
        const char* time;
    };
    // The first two moments are one second apart across midnight, so date, day and time must all
    // change together. The others cover leading zeros and a leap day.
    const Case cases[] = {
        {kLateThursday, "05-Mar-2026", "Thursday", "23:59:59"},
        {QDateTime(QDate(2026, 3, 6), QTime(0, 0, 0)), "06-Mar-2026", "Friday", "00:00:00"},
        {QDateTime(QDate(2027, 12, 26), QTime(7, 5, 3)), "26-Dec-2027", "Sunday", "07:05:03"},
        {QDateTime(QDate(2028, 2, 29), QTime(12, 0, 0)), "29-Feb-2028", "Tuesday", "12:00:00"},
    };
    TestBar bar;
    for (const Case& c : cases) {
        bar.at(c.moment);
        EXPECT_EQ(bar.panel(1)->text(), c.date);
        EXPECT_EQ(bar.panel(2)->text(), c.day);
        EXPECT_EQ(bar.panel(3)->text(), c.time);
    }
}

TEST(ATStatusbar, MessagePanelTakesTheFormWidthLessTheClock)
{
    QWidget form;
    auto* bar = new TestBar(&form);
    form.resize(700, 300);
    form.show();
    // 260 is the drawn width of the three clock panels, 90 + 90 + 80.
    EXPECT_EQ(bar->messageWidth(), form.frameGeometry().width() - 260);
    EXPECT_EQ(bar->panel(0)->maximumWidth(), bar->messageWidth());
    // A form 250 wide is narrower than the clock's 260; the message width must stop at 0 and not
    // go negative.
    form.resize(250, 300);
    EXPECT_EQ(bar->messageWidth(), 0);
    EXPECT_EQ(bar->panel(0)->maximumWidth(), 0);
    form.resize(640, 300);
    EXPECT_EQ(bar->messageWidth(), form.frameGeometry().width() - 260);
}

// In a font too large for the drawn widths (a desktop set to larger text)
// the clock panels grow to the longest text each shows; the message panel
// gives up what they take.
TEST(ATStatusbar, ClockPanelsGrowToTheirTextsInALargerFont)
{
    QWidget form;
    auto* bar = new TestBar(&form);
    QFont larger = bar->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    bar->setFont(larger);
    form.resize(900, 300);
    form.show();
    const QFontMetrics metrics(bar->panel(1)->font());
    // The widest texts expected of panels 1 to 3, hence the index i - 1 below. Wednesday is the
    // longest of the English day names, which the bar uses in any locale.
    const QString longest[] = {QLocale().toString(QDate(2026, 12, 28), "dd-MMM-yyyy"), "Wednesday", "00:00:00"};
    int clock = 0;
    for (int i = 1; i < 4; ++i) {
        const QLabel* p = bar->panel(i);
        // contentsRect leaves out the label's frame, so this is the room the text really has.
        EXPECT_GE(p->contentsRect().width(), metrics.horizontalAdvance(longest[i - 1])) << i;
        EXPECT_GE(p->contentsRect().width(), metrics.horizontalAdvance(p->text())) << i;
        clock += p->width();
    }
    // Makes sure the larger font did force the panels to grow; otherwise the sums below would
    // prove little.
    EXPECT_GT(clock, TATStatusbar::kClockWidth);
    EXPECT_EQ(bar->clockWidth(), clock);
    EXPECT_EQ(bar->messageWidth(), form.frameGeometry().width() - clock);
    EXPECT_GE(bar->height(), metrics.height());
}

TEST(ATStatusbar, TextIsShownAtOnceAndCopiedToTheTooltipAtTheTick)
{
    TestBar bar;
    bar.setText("File: cat.jpg");
    EXPECT_EQ(bar.Text(), "File: cat.jpg");
    EXPECT_EQ(bar.panel(0)->text(), "File: cat.jpg");
    EXPECT_EQ(bar.toolTip(), "") << "the tooltip follows at the next tick";
    bar.setText("File: cat.jpg");
    EXPECT_EQ(bar.panel(0)->text(), "File: cat.jpg");
    bar.tick();
    EXPECT_EQ(bar.toolTip(), "File: cat.jpg");
    bar.setText("");
    EXPECT_EQ(bar.panel(0)->text(), "");
    bar.tick();
    EXPECT_EQ(bar.toolTip(), "");
}

TEST(ATStatusbar, DisplayFlagsEmptyAndFillPanelsAtOnce)
{
    TestBar bar;
    bar.at(kLateThursday);
    bar.setDisplayDay(false);
    EXPECT_EQ(bar.panel(2)->text(), "");
    // A tick must not fill a panel that is switched off.
    bar.tick();
    EXPECT_EQ(bar.panel(2)->text(), "");
    // The text has to come back from the setter itself, with no tick in between.
    bar.setDisplayDay(true);
    EXPECT_EQ(bar.panel(2)->text(), "Thursday");
    bar.setDisplayDate(false);
    bar.setDisplayTime(false);
    EXPECT_EQ(bar.panel(1)->text(), "");
    EXPECT_EQ(bar.panel(3)->text(), "");
}

TEST(ATStatusbar, DayNamesAreEnglishWhateverTheLocale)
{
    const QStringList expected{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Days are numbered as in QDate::dayOfWeek(), from 1 for Monday to 7 for Sunday, while the
    // list starts at 0.
    for (int day = 1; day <= 7; ++day) {
        EXPECT_EQ(TATStatusbar::englishDayName(day), expected[day - 1]);
    }
    // Under a German locale the same moment shows both rules: the day stays English and the month
    // is translated.
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    TestBar bar;
    bar.at(kLateThursday);
    EXPECT_EQ(bar.panel(2)->text(), "Thursday");
    EXPECT_EQ(bar.panel(1)->text(), QStringLiteral(u"05-M\u00E4rz-2026")) << "the date follows the locale";
}

} // namespace
