/*
 * Builds a fixed-size dialog in code, fills it with figures read on the spot and opens a web page
 * from one of its buttons. The constructor places the widgets with starting texts and then calls
 * FormCreate, which overwrites those of the memory and date labels with what the memory file and
 * the settings store yield. A source that fails leaves the starting text in view. memoryText and
 * dateText are static and need no dialog.
 */
#include "dialogs/aboutbox.h"

#include "platform/widgets/programicon.h"
#include "settings/settingsstore.h"
#include "controls/wlabel.h"
#include "dialogs/messagebox.h"
#include "platform/memstatus.h"
#include "platform/registry/registry.h"
#include "resources/strings.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <cmath>

const QString HomePage = QStringLiteral("https://www.tarnquill.example/velmora/");
OpenUrlFn OpenUrlHook;
QString TAboutBox::memInfoPath = QStringLiteral("/proc/meminfo");

bool OpenHomePage()
{
    const QUrl url(HomePage);
    return OpenUrlHook ? OpenUrlHook(url) : QDesktopServices::openUrl(url);
}

namespace {

// Sizes are in pixels because the labels sit in rectangles fixed in pixels; a size in points would
// grow with the screen's resolution.
QFont arial(int pixels, bool bold, bool italic = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel* label(QWidget* parent, const QString& text, const QRect& place, const QFont& font, const QColor& color)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(place);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// The date values of the root key, if it and they are there.
void fillDates(QLabel* installed, QLabel* updated)
{
    Registry reg;
    if (!reg.openKey(settingsstore::kRootKey, false)) {
        return;
    }
    // A store edited by hand may lack a date: that label keeps its caption.
    for (const auto& [name, target] : {std::pair{"InstalledOn", installed}, std::pair{"UpdatedOn", updated}}) {
        // The try sits inside the loop so that a failure on InstalledOn does not stop UpdatedOn
        // from being read.
        try {
            const QDateTime when = reg.readDateTime(QString::fromLatin1(name));
            if (when.isValid()) {
                target->setText(TAboutBox::dateText(when.date()));
            }
        } catch (const ERegistryException&) {
        }
    }
    reg.closeKey();
}

} // namespace

TAboutBox::TAboutBox(MessageSink& messages, QWidget* owner)
    : QDialog(owner)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(320, 354);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    WLabel1 = new TWLabel(this);
    WLabel1->setObjectName(QStringLiteral("WLabel1"));
    WLabel1->setGeometry(31, 0, 259, 55);
    WLabel1->setFont(arial(48, true, true));
    QPalette red = WLabel1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    WLabel1->setPalette(red);
    WLabel1->setText(QStringLiteral("Velmora"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(6, 59, 307, 122);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(3);
    // Without this a child widget does not paint its own background, and the lime colour set below
    // would not show.
    Panel1->setAutoFillBackground(true);
    QPalette lime = Panel1->palette();
    lime.setColor(QPalette::Window, QColor(0, 255, 0));
    Panel1->setPalette(lime);

    const QColor blue(0, 0, 255);
    const QColor green(0, 128, 0);
    // A row holds the address of a member pointer, so the loop below can create the value label
    // and store it in that member. The setObjectName calls and FormCreate use these members and
    // must come after the loop.
    const struct {
        const char* caption;
        QLabel** value;
        const char* initial;
    } rows[] = {
        {"Version:", &Version, "0.00"},          {"Installed:", &Installed, "Installed"},
        {"Updated:", &Updated, "Updated"},       {"Total Memory:", &PhysMem, "Physical"},
        {"Free memory:", &FreeRes, "Free Res"},
    };
    int top = 10;
    for (const auto& row : rows) {
        label(Panel1, QString::fromLatin1(row.caption), QRect(10, top, 94, 18), arial(13, true), blue);
        *row.value = label(Panel1, QString::fromLatin1(row.initial), QRect(106, top, 195, 18), arial(13, false), green);
        // Rows start at 10, 31, 52, 73 and 94, and the last ends at 112 in a panel 122 high; a
        // sixth would be cut off.
        top += 21;
    }
    Version->setObjectName(QStringLiteral("Version"));
    Installed->setObjectName(QStringLiteral("Installed"));
    Updated->setObjectName(QStringLiteral("Updated"));
    PhysMem->setObjectName(QStringLiteral("PhysMem"));
    FreeRes->setObjectName(QStringLiteral("FreeRes"));

    const char* credits[] = {
        "Pictures, text and rich text, kept private",
        "with the Blowfish cipher under your",
        "own pass phrase.",
        "Written in C++ with Qt and libjpeg.",
        "Fonts by the Liberation project.",
        "Thank you for using Velmora.",
    };
    top = 190;
    for (const char* line : credits) {
        label(this, QString::fromLatin1(line), QRect(10, top, 300, 18), arial(13, true), Qt::black);
        top += 21;
    }

    OkButton = new QPushButton(programIcon(QStringLiteral("close")), QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setGeometry(19, 322, 101, 25);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    WebButton = new QPushButton(programIcon(QStringLiteral("web")), QStringLiteral("Visit our Web site"), this);
    WebButton->setObjectName(QStringLiteral("WebButton"));
    WebButton->setGeometry(135, 322, 166, 25);
    connect(WebButton, &QPushButton::clicked, this, [this] { WebButtonClick(); });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Taking the dialog's own centre from the screen's gives the top left corner: on a free
        // area of 1920 by 1080 at the origin, (959, 539) less (159, 176) is (800, 363). The size
        // has to be set before this.
        move(screen->availableGeometry().center() - rect().center());
    }
    FormCreate();
}

TAboutBox::~TAboutBox()
{
    m_background = QPixmap();
}

void TAboutBox::FormCreate()
{
    setWindowTitle(QStringLiteral("About Velmora"));
    if (const auto status = memstatus::read(memInfoPath)) {
        PhysMem->setText(memoryText(status->totalPhys));
        FreeRes->setText(memoryText(status->availPhys));
    }
    fillDates(Installed, Updated);
    m_background.load(QStringLiteral(":/images/dialogbg.png"));
}

void TAboutBox::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (!m_background.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_background);
    }
}

void TAboutBox::WebButtonClick()
{
    if (OpenHomePage()) {
        return;
    }
    m_messages.showMessage(this, LoadStr(Msg::NoWebBrowser), QMessageBox::Warning);
}

QString TAboutBox::memoryText(std::uint64_t bytes, const QLocale& locale)
{
    // llround takes halves away from zero: 1536 bytes give 2, while 511 bytes give 0 and so no
    // digits.
    const auto kb = static_cast<std::uint64_t>(std::llround(double(bytes) / 1024.0));
    QString digits = kb == 0 ? QString() : QString::number(kb);
    const QString separator = locale.groupSeparator();
    // Separators go in from the right, so the places still to come do not shift: 8589934592 bytes
    // are 8388608 kb, which with a comma becomes 8388,608 at 4 and 8,388,608 at 1. Stopping at 0
    // keeps 512 free of a leading separator, and the signed index lets an empty text start at -3
    // and skip the loop.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, separator);
    }
    return digits + QStringLiteral(" kb");
}

QString TAboutBox::dateText(const QDate& date, const QLocale& locale)
{
    // The two names go in together, then each later arg fills the lowest marker left, so the day
    // must come before the year. In an English locale 5 March 2024 gives Tue March 05, 2024.
    return QStringLiteral("%1 %2 %3, %4")
        .arg(locale.dayName(date.dayOfWeek(), QLocale::ShortFormat), locale.monthName(date.month(), QLocale::LongFormat))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}
