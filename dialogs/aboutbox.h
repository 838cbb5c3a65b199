#pragma once

#include <QDateTime>
#include <QDialog>
#include <QLocale>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

class MessageSink;
class QFrame;
class QLabel;
class QPushButton;
class TWLabel;

// The maker's home page, which both web buttons open (at most 79 characters).
extern const QString HomePage;

// Opens the home page in the user's web browser; false when no browser could
// be started. Tests replace the opening through OpenUrlHook.
bool OpenHomePage();
using OpenUrlFn = std::function<bool(const QUrl&)>;
extern OpenUrlFn OpenUrlHook;

// The about box: the title, the version, when the program was installed and
// updated here, and the machine's memory. Created for one showing, so its
// figures are always fresh.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    // The web button's message box goes to messages.
    explicit TAboutBox(MessageSink& messages, QWidget* owner = nullptr);
    ~TAboutBox() override;

    TWLabel* WLabel1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Version = nullptr;
    QLabel* Installed = nullptr;
    QLabel* Updated = nullptr;
    QLabel* PhysMem = nullptr;
    QLabel* FreeRes = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* WebButton = nullptr;

    void FormCreate();
    void WebButtonClick();

    // "#,###" and " kb": whole kilobytes, rounded, with the locale's thousands
    // separator (nothing before " kb" for zero, as the pattern has no digit
    // that must show).
    static QString memoryText(std::uint64_t bytes, const QLocale& locale = QLocale());
    // "ddd mmmm dd, yyyy": the short day name, the full month name, the
    // two-digit day and the four-digit year.
    static QString dateText(const QDate& date, const QLocale& locale = QLocale());

    // Where the memory figures come from (tests point it at a file of their own).
    static QString memInfoPath;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MessageSink& m_messages;
    QPixmap m_background;
};
