#pragma once

#include <QDateTime>
#include <QStatusBar>
#include <QTimer>

#include <array>
#include <functional>

class QLabel;

// The program's status bar: a message panel on the left and a clock of three
// panels (date, English day name, time) on the right. Every part of the
// program writes its progress and results through Text.
class TATStatusbar : public QStatusBar {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(bool DisplayDate READ DisplayDate WRITE setDisplayDate)
    Q_PROPERTY(bool DisplayDay READ DisplayDay WRITE setDisplayDay)
    Q_PROPERTY(bool DisplayTime READ DisplayTime WRITE setDisplayTime)
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)

public:
    static constexpr int kClockWidth = 260;   // the three clock panels together, as drawn
    static constexpr int kPanelCount = 4;

    explicit TATStatusbar(QWidget* parent = nullptr);
    ~TATStatusbar() override;

    QString Text() const { return m_text; }
    void setText(const QString& text);

    bool DisplayDate() const { return m_displayDate; }
    void setDisplayDate(bool on);
    bool DisplayDay() const { return m_displayDay; }
    void setDisplayDay(bool on);
    bool DisplayTime() const { return m_displayTime; }
    void setDisplayTime(bool on);

    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);

    // Called at the end of every tick; unassigned in this program.
    std::function<void()> OnTick;
    // Where the clock panels read the time; the system clock when unset.
    std::function<QDateTime()> Clock;

    // The panels: 0 message, then date, day name and time.
    QLabel* panel(int index) const { return m_panels.at(size_t(index)); }
    int panelCount() const { return kPanelCount; }
    // The message panel's width: the owning form's outer width less the
    // clock's, or 0 when the form is no wider than the clock. The clock is
    // wider than drawn only when its font needs it.
    int clockWidth() const { return m_clockWidth; }
    int messageWidth() const { return m_messageWidth; }

    // The English day name of a Qt day of the week (Monday 1 .. Sunday 7).
    static QString englishDayName(int qtDayOfWeek);

    void UpdateClock();

protected:
    virtual void Tick();
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RestartTimer();
    void applyMessageWidth();
    void fitClockPanels();
    void watchForm();

    QWidget* m_watchedForm = nullptr;
    int m_clockWidth = kClockWidth;

    std::array<QLabel*, kPanelCount> m_panels{};
    QTimer m_timer;
    QString m_text;
    bool m_displayDate = true;
    bool m_displayDay = true;
    bool m_displayTime = true;
    int m_interval = 1000;
    int m_messageWidth = 0;
};
