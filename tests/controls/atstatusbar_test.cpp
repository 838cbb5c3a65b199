#include "controls/atstatusbar.h"

#include <QDate>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

class TestBar : public TATStatusbar {
public:
    using TATStatusbar::TATStatusbar;
    void tick() { Tick(); }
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
    EXPECT_EQ(bar.panel(1)->text(), QLocale().toString(QDate::currentDate(), "dd-MMM-yyyy"));
    EXPECT_EQ(bar.panel(3)->text().size(), 8);
}

TEST(ATStatusbar, MessagePanelTakesTheFormWidthLessTheClock)
{
    QWidget form;
    auto* bar = new TestBar(&form);
    form.resize(700, 300);
    form.show();
    EXPECT_EQ(bar->messageWidth(), form.frameGeometry().width() - 260);
    EXPECT_EQ(bar->panel(0)->maximumWidth(), bar->messageWidth());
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
    const QString longest[] = {QLocale().toString(QDate(2026, 12, 28), "dd-MMM-yyyy"), "Wednesday", "00:00:00"};
    int clock = 0;
    for (int i = 1; i < 4; ++i) {
        const QLabel* p = bar->panel(i);
        EXPECT_GE(p->contentsRect().width(), metrics.horizontalAdvance(longest[i - 1])) << i;
        EXPECT_GE(p->contentsRect().width(), metrics.horizontalAdvance(p->text())) << i;
        clock += p->width();
    }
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
    bar.setDisplayDay(false);
    EXPECT_EQ(bar.panel(2)->text(), "");
    bar.tick();
    EXPECT_EQ(bar.panel(2)->text(), "");
    bar.setDisplayDay(true);
    EXPECT_EQ(bar.panel(2)->text(), TATStatusbar::englishDayName(QDate::currentDate().dayOfWeek()));
    bar.setDisplayDate(false);
    bar.setDisplayTime(false);
    EXPECT_EQ(bar.panel(1)->text(), "");
    EXPECT_EQ(bar.panel(3)->text(), "");
}

TEST(ATStatusbar, DayNamesAreEnglishWhateverTheLocale)
{
    const QStringList expected{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int day = 1; day <= 7; ++day) {
        EXPECT_EQ(TATStatusbar::englishDayName(day), expected[day - 1]);
    }
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TestBar bar;
    EXPECT_EQ(bar.panel(2)->text(), TATStatusbar::englishDayName(QDate::currentDate().dayOfWeek()));
    EXPECT_EQ(bar.panel(1)->text(), QLocale(QLocale::German).toString(QDate::currentDate(), "dd-MMM-yyyy"));
    QLocale::setDefault(previous);
}

} // namespace
