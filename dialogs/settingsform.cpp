/*
 * Edits program settings in a small dialog. setSettings stores the whole structure and loads the
 * controls, and settings returns that structure with the controls' values written over it, so the
 * caller decides when changes take effect. The button for the saved pass phrase is the exception:
 * it writes to the registry at once. The background picture is loaded at the first paint and
 * dropped by FormDestroy.
 */
#include "dialogs/settingsform.h"

#include "dialogs/dialogsupport.h"

#include "platform/widgets/programicon.h"
#include "settings/settingsstore.h"
#include "controls/captionfit.h"
#include "controls/radiogroup.h"
#include "controls/updown.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

// Arial 13 pixels high at the standard 96 dpi, given in points so that it
// follows a desktop whose text is set larger.
QFont arial13()
{
    QFont font(QStringLiteral("Arial"));
    // 13 * 72 / 96 gives 9.75 points, which is 13 pixels at 96 dpi and 19.5 at 144 dpi.
    font.setPointSizeF(13 * 72.0 / 96);
    return font;
}

} // namespace

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent)
{
    ApplyDialogLook(*this, QStringLiteral("SettingsForm"), QStringLiteral("Program Settings"));
    setFixedSize(269, 275);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(10, 12, 249, 228);
    Panel1->setAutoFillBackground(false);

    const QFont arial = arial13();
    const auto label = [&](const QString& text, int x, int y) {
        auto* l = new QLabel(text, Panel1);
        l->setFont(arial);
        l->move(x, y);
        // The size is taken from the text in the current font, so the font has to be set first.
        l->adjustSize();
        return l;
    };

    // A number edit with its arrows and caption, one row of the panel.
    const auto numberRow = [&](const char* editName, const char* arrowsName, int top, int max, const QString& caption,
                               QLineEdit*& edit, TUpDown*& arrows) {
        // edit and arrows are references to the member pointers named in the call, so these
        // assignments fill the members.
        edit = new QLineEdit(Panel1);
        edit->setObjectName(QLatin1String(editName));
        edit->setFont(arial);
        edit->setGeometry(13, top, 25, 24);
        arrows = new TUpDown(edit, 1, max, Panel1);
        arrows->setObjectName(QLatin1String(arrowsName));
        arrows->setGeometry(38, top, 12, 24);
        // The caption sits 4 pixels below the row's top to line up with the text in the edit box:
        // the row at 16 has its caption at 20.
        label(caption, 61, top + 4);
    };
    // The arrows run from 1 to 30 seconds and from 1 to 15 minutes, so neither delay can be set to
    // zero with them.
    numberRow("ShowDelayEdit", "UpDown1", 16, 30, QStringLiteral("Slide show delay, in seconds"), ShowDelayEdit, UpDown1);
    numberRow("ClearDelayEdit", "UpDown2", 50, 15, QStringLiteral("Inactive delay, in minutes"), ClearDelayEdit, UpDown2);

    LoopCheckBox = new QCheckBox(QStringLiteral("Continous slide show"), Panel1);
    LoopCheckBox->setGeometry(13, 79, 156, 17);
    StretchCheckBox = new QCheckBox(QStringLiteral("Full screen image"), Panel1);
    StretchCheckBox->setGeometry(13, 98, 135, 17);
    AspectCheckBox = new QCheckBox(QStringLiteral("Maintain aspect ratio"), Panel1);
    AspectCheckBox->setGeometry(25, 117, 160, 17);
    AspectCheckBox->setChecked(true);
    // Matches the unticked full-screen box; StretchCheckBoxClick keeps the two in step from here
    // on.
    AspectCheckBox->setEnabled(false);
    for (QCheckBox* box : {LoopCheckBox, StretchCheckBox, AspectCheckBox}) {
        box->setFont(arial);
    }

    DeleteRadioGroup = new TRadioGroup(QStringLiteral("Deleted Files Action"),
                                       {QStringLiteral("Copy deleted files to Recycle Bin"),
                                        QStringLiteral("Permantly remove delete files")},
                                       Panel1);
    DeleteRadioGroup->setFont(arial);
    DeleteRadioGroup->setGeometry(13, 136, 223, 57);
    DeleteRadioGroup->setItemIndex(0);

    ForgetButton = new QPushButton(programIcon(QStringLiteral("unsave")), QStringLiteral("&Unsave Pass Phrase"), Panel1);
    ForgetButton->setGeometry(13, 196, 223, 25);
    ForgetButton->setFont(arial);

    CloseButton = new QPushButton(programIcon(QStringLiteral("close")), QStringLiteral("&Close"), this);
    CloseButton->setGeometry(10, 245, 249, 25);
    CloseButton->setFont(arial);
    CloseButton->setDefault(true);

    // The places above were drawn for Windows' fonts: no caption is cut.
    captionfit::growToFit(this);

    connect(StretchCheckBox, &QCheckBox::toggled, this, [this] { StretchCheckBoxClick(); });
    connect(ForgetButton, &QPushButton::clicked, this, [this] { ForgetButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Done after the controls were fitted, since that may have changed the dialog's size. At
        // the original 269 by 275 the offset is 134 and 137.
        move(area.center() - rect().center());
    }
    FormCreate();
}

TSettingsForm::~TSettingsForm()
{
    FormDestroy();
}

void TSettingsForm::FormCreate()
{
    // The background is read when the dialog first paints: the dialog is
    // built before the main window's first paint, which it would delay.
}

void TSettingsForm::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The picture is loaded once and then reused. If loading fails it stays null, nothing is
    // drawn, and the next paint tries again.
    if (m_background.isNull()) {
        m_background.load(QStringLiteral(":/images/dialogbg.png"));
    }
    if (!m_background.isNull()) {
        QPainter painter(this);
        // Drawing into rect() scales the picture to the dialog, whatever size that has grown to.
        painter.drawPixmap(rect(), m_background);
    }
}

void TSettingsForm::setSettings(const Settings& settings)
{
    // Keeps the fields that have no control here, so that settings can return them unchanged.
    m_settings = settings;
    UpDown1->setPosition(settings.SlideDelay);
    UpDown2->setPosition(settings.InactiveDelay);
    // The group has two entries, 0 and 1: a stored 5 becomes 1 and a stored -1 becomes 0. The
    // value returned by settings is then the corrected one.
    DeleteRadioGroup->setItemIndex(std::clamp(settings.DeleteMode, 0, 1));
    LoopCheckBox->setChecked(settings.Loop);
    StretchCheckBox->setChecked(settings.Stretch);
    AspectCheckBox->setChecked(settings.Aspect);
    // toggled is emitted only when the tick changes, so the direct call brings the aspect box into
    // line in either case.
    StretchCheckBoxClick();
    ShowDelayEdit->update();
    ClearDelayEdit->update();
}

Settings TSettingsForm::settings() const
{
    Settings s = m_settings;
    s.SlideDelay = UpDown1->position();
    s.InactiveDelay = UpDown2->position();
    s.DeleteMode = DeleteRadioGroup->itemIndex();
    s.Loop = LoopCheckBox->isChecked();
    s.Stretch = StretchCheckBox->isChecked();
    // The aspect tick is returned even while its box is disabled, so the preference is not lost
    // when full screen is off.
    s.Aspect = AspectCheckBox->isChecked();
    return s;
}

void TSettingsForm::StretchCheckBoxClick()
{
    // Only the enabled state changes; the tick itself is left as the user set it.
    AspectCheckBox->setEnabled(StretchCheckBox->isChecked());
}

void TSettingsForm::ForgetButtonClick()
{
    Registry reg;
    // If the key does not open, nothing is written and the button stays enabled, so the user can
    // try again.
    if (reg.openKey(settingsstore::kOptionsKey, false)) {
        // The value is overwritten with an empty string and not deleted. m_settings is not touched
        // by this.
        reg.writeString("PassPhrase", QString());
        reg.closeKey();
        ForgetButton->setEnabled(false);
    }
}

void TSettingsForm::FormDestroy()
{
    // May run twice, once from outside and again from the destructor; the second time it merely
    // replaces one null picture with another. A paint after it would load the picture anew.
    m_background = QPixmap();
}
