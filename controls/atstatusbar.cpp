#include "controls/atstatusbar.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QLabel>
#include <QLocale>

#include <algorithm>

namespace {

constexpr int kDateWidth = 90;
constexpr int kDayWidth = 90;
constexpr int kTimeWidth = 80;

QLabel* makePanel(QWidget* parent, int width, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(2, 0, 2, 0);
    if (width >= 0) {
        label->setFixedWidth(width);
    }
    return label;
}

} // namespace

TATStatusbar::TATStatusbar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    QFont barFont(QStringLiteral("Aerial"));
    barFont.setPointSize(9);
    setFont(barFont);
    setFixedHeight(22);
    setSizeGripEnabled(true);

    m_panels[0] = makePanel(this, -1, Qt::AlignLeft);
    m_panels[1] = makePanel(this, kDateWidth, Qt::AlignLeft);
    m_panels[2] = makePanel(this, kDayWidth, Qt::AlignHCenter);
    m_panels[3] = makePanel(this, kTimeWidth, Qt::AlignLeft);
    addWidget(m_panels[0], 1);
    for (int i = 1; i < kPanelCount; ++i) {
        addPermanentWidget(m_panels[size_t(i)]);
    }
    fitClockPanels();
    applyMessageWidth();
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    RestartTimer();
    UpdateClock();
}

TATStatusbar::~TATStatusbar()
{
    m_timer.stop();
}

void TATStatusbar::setText(const QString& text)
{
    m_text = text;
    m_panels[0]->setText(text);
}

void TATStatusbar::setDisplayDate(bool on)
{
    m_displayDate = on;
    update();
    UpdateClock();
}

void TATStatusbar::setDisplayDay(bool on)
{
    m_displayDay = on;
    update();
    UpdateClock();
}

void TATStatusbar::setDisplayTime(bool on)
{
    m_displayTime = on;
    update();
    UpdateClock();
}

void TATStatusbar::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    RestartTimer();
}

void TATStatusbar::RestartTimer()
{
    m_timer.stop();
    if (m_interval > 0) {
        m_timer.start(m_interval);
    }
}

QString TATStatusbar::englishDayName(int qtDayOfWeek)
{
    // Sunday first, as the day-of-week convention the table was made for.
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const int sundayFirst = qtDayOfWeek % 7;   // Qt: Monday 1 .. Sunday 7
    return QString::fromLatin1(names[sundayFirst]);
}

void TATStatusbar::UpdateClock()
{
    // One reading of the clock, so that date, day and time agree at midnight.
    const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
    const int count = panelCount();
    panel(count - 3)->setText(m_displayDate ? QLocale().toString(now.date(), QStringLiteral("dd-MMM-yyyy")) : QString());
    panel(count - 1)->setText(m_displayTime ? now.time().toString(QStringLiteral("HH:mm:ss")) : QString());
    panel(count - 2)->setText(m_displayDay ? englishDayName(now.date().dayOfWeek()) : QString());
    QCoreApplication::processEvents();
}

void TATStatusbar::Tick()
{
    // An exception leaves through the event loop to the application's error
    // handler; the timer stays set.
    UpdateClock();
    setToolTip(m_panels[0]->text());
    if (OnTick) {
        OnTick();
    }
}

// The clock panels keep their drawn widths unless the font in use needs
// more for the longest text each can show (a desktop set to larger text).
void TATStatusbar::fitClockPanels()
{
    const QFontMetrics metrics(m_panels[1]->font());
    const QLocale locale;
    int date = 0;
    for (int month = 1; month <= 12; ++month) {
        date = std::max(date, metrics.horizontalAdvance(locale.toString(QDate(2000, month, 28), QStringLiteral("dd-MMM-yyyy"))));
    }
    int day = 0;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        day = std::max(day, metrics.horizontalAdvance(englishDayName(weekday)));
    }
    int time = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QString d(2, QChar::fromLatin1(digit));
        time = std::max(time, metrics.horizontalAdvance(d + u':' + d + u':' + d));
    }
    const QMargins margins = m_panels[1]->contentsMargins();
    const int chrome = 2 * m_panels[1]->frameWidth() + margins.left() + margins.right() + 2;
    const int widths[] = {std::max(kDateWidth, date + chrome), std::max(kDayWidth, day + chrome),
                          std::max(kTimeWidth, time + chrome)};
    m_clockWidth = 0;
    for (int i = 1; i < kPanelCount; ++i) {
        m_panels[size_t(i)]->setFixedWidth(widths[i - 1]);
        m_clockWidth += widths[i - 1];
    }
    setFixedHeight(std::max(22, metrics.height() + 6));
}

void TATStatusbar::changeEvent(QEvent* event)
{
    QStatusBar::changeEvent(event);
    // The constructor sets the font before the panels exist.
    if (event->type() == QEvent::FontChange && m_panels[kPanelCount - 1] != nullptr) {
        fitClockPanels();
        applyMessageWidth();
    }
}

void TATStatusbar::applyMessageWidth()
{
    const QWidget* form = window();
    const int outer = form != nullptr ? form->frameGeometry().width() : width();
    m_messageWidth = outer > m_clockWidth ? outer - m_clockWidth : 0;
    // A ceiling, not a fixed width, so that the panel never holds the form
    // wider than the user makes it.
    m_panels[0]->setMinimumWidth(0);
    m_panels[0]->setMaximumWidth(m_messageWidth);
}

void TATStatusbar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    applyMessageWidth();
}

// The message panel follows the owning form's width, which can settle after
// the bar's own size.
void TATStatusbar::watchForm()
{
    QWidget* form = window();
    if (form != m_watchedForm && form != this) {
        if (m_watchedForm != nullptr) {
            m_watchedForm->removeEventFilter(this);
        }
        m_watchedForm = form;
        m_watchedForm->installEventFilter(this);
    }
}

void TATStatusbar::showEvent(QShowEvent* event)
{
    QStatusBar::showEvent(event);
    watchForm();
    applyMessageWidth();
}

bool TATStatusbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedForm && event->type() == QEvent::Resize) {
        applyMessageWidth();
    }
    return QStatusBar::eventFilter(watched, event);
}
