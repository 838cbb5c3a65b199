/*
 * Asks for a pass phrase twice and lets the dialog close with OK only when both entries agree and
 * can be used as a key. The constructor places every control at fixed coordinates, then FormCreate
 * folds the window to its collapsed height. OK runs through accept to FormCloseQuery, which
 * reports problems through the message sink. The current window height doubles as the state of the
 * hints area, so no separate flag exists. The destructor overwrites what was typed, so callers
 * must read the boxes before the dialog goes.
 */
#include "dialogs/passform.h"

#include "dialogs/dialogsupport.h"

#include "base/wipe.h"
#include "dialogs/messagebox.h"
#include "platform/codepage/codepage.h"
#include "platform/rtf/rtfreader.h"
#include "resources/strings.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>

#include <optional>

namespace {

constexpr int kClientWidth = 419;

QFont arial(int pixels, bool bold = false, bool italic = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& place, const QColor& colour,
              const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setFont(font);
    // The colour goes into a copy of the label's own palette, so its other colour roles stay as
    // they were.
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    l->setAutoFillBackground(false);   // transparent over the picture
    return l;
}

QLineEdit* passwordEdit(QWidget* parent, const char* name, const QRect& place)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(place);
    edit->setMaxLength(TPassPhraseForm::kMaxLength);
    edit->setEchoMode(QLineEdit::Password);
    edit->setFont(arial(13));
    edit->setToolTip(LoadStr(Msg::PassPhraseLimits).arg(TPassPhraseForm::kMinLength).arg(TPassPhraseForm::kMaxLength));
    return edit;
}

// The box takes no more than the longest pass phrase and drops the rest of
// what is typed without a sound: its count of characters, at its right end,
// shows what was kept, and turns red at the limit.
QLabel* characterCount(QLineEdit* edit, const char* name)
{
    constexpr int kWidth = 44;
    auto* count = new QLabel(edit);
    count->setObjectName(QLatin1String(name));
    // The label is a child of the edit box, so its place is relative to that box, whose geometry
    // must already be set. For a box 258 wide it starts at 258 - 44 - 4 = 210.
    count->setGeometry(edit->width() - kWidth - 4, 0, kWidth, edit->height());
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setFont(arial(11));
    // Clicks on the count fall through to the edit box and place the cursor there.
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The right margin of 48 covers the label and its gap of 4, so that long input scrolls beside
    // the count and not beneath it.
    edit->setTextMargins(0, 0, kWidth + 4, 0);
    const auto show = [count](qsizetype length) {
        const bool full = length >= TPassPhraseForm::kMaxLength;
        count->setText(LoadStr(Msg::PassPhraseCount).arg(length).arg(TPassPhraseForm::kMaxLength));
        QPalette palette = count->palette();
        palette.setColor(QPalette::WindowText, full ? QColor(Qt::red) : QColor(Qt::darkGray));
        count->setPalette(palette);
    };
    // Only the length is read: no copy of the typed text is made.
    QObject::connect(edit, &QLineEdit::textChanged, count, [show](const QString& text) { show(text.size()); });
    // An empty box emits no textChanged at the start, so the first count is set by hand.
    show(0);
    return count;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap picture, int left)
{
    auto* b = new QPushButton(parent->style()->standardIcon(picture), text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(left, 136, 119, 25);
    return b;
}

// What was typed is overwritten before the edit box goes; the text the box
// hands out shares its characters with the box's own. A text set from
// read-only storage (a literal) was never typed and is left alone.
void wipeEdit(QLineEdit* edit)
{
    QString text = edit->text();
    if (!text.isEmpty() && text.data_ptr().isMutable()) {
        // The const_cast on constData is deliberate: the non-const data() would detach first, and
        // the wipe would hit a fresh copy while the box's characters stayed in memory. The size is
        // in bytes, two for each QChar, so 10 characters make 20 bytes.
        secureWipe(const_cast<QChar*>(text.constData()), std::size_t(text.size()) * sizeof(QChar));
    }
    edit->clear();
}

} // namespace

TPassPhraseForm::TPassPhraseForm(MessageSink& messages, QWidget* parent)
    : QDialog(parent)
    , m_messages(messages)
{
    ApplyDialogLook(*this, QStringLiteral("PassPhraseForm"), QStringLiteral("Pass Phrase Settings"));
    // The constants include the frame, the client area does not: 400 - 27 gives 373 here.
    setFixedSize(kClientWidth, kExpandedHeight - kFrameHeight);

    // The picture is created before its siblings because Qt stacks later children above earlier
    // ones; created last, it would cover the controls.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);

    const QColor blue(Qt::blue);
    const QColor red(Qt::red);
    Label1 = label(this, "Label1", QStringLiteral("Enter Pass Phrase"), {22, 16, 114, 16}, blue, arial(13, true));
    PassEdit = passwordEdit(this, "PassEdit", {152, 12, 258, 24});
    Label2 = label(this, "Label2", QStringLiteral("Confirm Pass Phrase"), {5, 48, 131, 16}, blue, arial(13, true));
    PassCheckEdit = passwordEdit(this, "PassCheckEdit", {152, 44, 258, 24});
    // The counts are made after both edit boxes, whose width and height they read.
    PassCount = characterCount(PassEdit, "PassCount");
    PassCheckCount = characterCount(PassCheckEdit, "PassCheckCount");
    Label4 = label(this, "Label4", QStringLiteral("Warning: The loss of your PasssPhrase will render files inaccessable."),
                   {12, 74, 396, 15}, red, arial(12, true));
    Label5 = label(this, "Label5", QStringLiteral("DO NOT FORGET YOUR PASSPHRASE"), {59, 94, 301, 18}, red,
                   arial(16, true, true));
    SaveCheckBox = new QCheckBox(this);
    SaveCheckBox->setObjectName(QStringLiteral("SaveCheckBox"));
    SaveCheckBox->setGeometry(67, 115, 17, 17);
    Label3 = label(this, "Label3", QStringLiteral("Remember Pass Phrase between sessions"), {87, 116, 266, 16}, blue,
                   arial(13, true));

    BitBtn1 = button(this, "BitBtn1", QStringLiteral("OK"), QStyle::SP_DialogOkButton, 19);
    BitBtn1->setDefault(true);
    BitBtn2 = button(this, "BitBtn2", QStringLiteral("Cancel"), QStyle::SP_DialogCancelButton, 150);
    HintButton = button(this, "HintButton", QStringLiteral("&Hints >>"), QStyle::SP_DialogHelpButton, 281);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(8, 170, 402, 198);
    RichEdit1->setReadOnly(true);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Each call places its second widget right after the first, so the chain must be kept in
    // sequence. Tab goes from the second box to OK before it reaches the check box.
    setTabOrder(PassEdit, PassCheckEdit);
    setTabOrder(PassCheckEdit, BitBtn1);
    setTabOrder(BitBtn1, SaveCheckBox);
    setTabOrder(SaveCheckBox, BitBtn2);
    setTabOrder(BitBtn2, HintButton);
    setTabOrder(HintButton, RichEdit1);

    // Key presses of both boxes pass through eventFilter first. Without it, Enter in either box
    // would reach the dialog and press the default button, OK.
    PassEdit->installEventFilter(this);
    PassCheckEdit->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TPassPhraseForm::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(HintButton, &QPushButton::clicked, this, [this] { HintButtonClick(); });
    connect(SaveCheckBox, &QCheckBox::toggled, this, [this] { SaveCheckBoxClick(); });

    // FormCreate sizes Image1 and gives it its picture, so it runs after the controls exist.
    FormCreate();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half the expanded height is used although the dialog opens collapsed: the window grows
        // downwards when the hints open, and is centred then. With an available area of 1920 by
        // 1040 at the origin, the corner lands at 959 - 209 = 750 and 519 - 200 = 319.
        move(area.center() - QPoint(width() / 2, kExpandedHeight / 2));
    }
    PassEdit->setFocus();
}

TPassPhraseForm::~TPassPhraseForm()
{
    // The wipe belongs in this destructor's body: the edit boxes are children, deleted later by
    // the base class, and are still alive here.
    wipeEdit(PassEdit);
    wipeEdit(PassCheckEdit);
}

void TPassPhraseForm::FormCreate()
{
    // Replaces the expanded size set in the constructor; the client area becomes 195 - 27 = 168
    // high.
    setWindowHeight(kCollapsedHeight);
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/dialogbg.png")));
}

int TPassPhraseForm::windowHeight() const
{
    // The inverse of setWindowHeight, so a client height of 168 gives exactly kCollapsedHeight,
    // which HintButtonClick compares against.
    return height() + kFrameHeight;
}

void TPassPhraseForm::setWindowHeight(int height)
{
    setFixedSize(kClientWidth, height - kFrameHeight);
    // Qt holds back the resize event of a hidden widget until it is shown, so the picture is
    // fitted here as well as in resizeEvent.
    Image1->setGeometry(rect());
}

void TPassPhraseForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Image1->setGeometry(rect());
}

bool TPassPhraseForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // The cast is valid only because the event type has been checked. The main Enter key and
        // the one on the number pad have different codes, hence both tests.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves on; it neither presses OK nor beeps.
            if (watched == PassEdit) {
                // With the tab reason a line edit selects its whole content, so typing replaces an
                // earlier entry. Returning true ends the handling of the key here.
                PassCheckEdit->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (watched == PassCheckEdit) {
                BitBtn1->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPassPhraseForm::accept()
{
    // On a refusal the base accept is not called, so the dialog stays open with its input intact.
    if (FormCloseQuery()) {
        QDialog::accept();
    }
}

bool TPassPhraseForm::FormCloseQuery()
{
    bool canClose = true;
    // A const QString shares the box's characters and never detaches, so this makes no further
    // copy of the phrase.
    const QString phrase = PassEdit->text();
    if (phrase != PassCheckEdit->text()) {
        m_messages.showMessage(this, LoadStr(Msg::PassPhrasesDiffer), QMessageBox::Warning);
        PassEdit->setFocus();
        canClose = false;
    }
    // The length is tested even after a mismatch, so two differing entries with a first one that
    // is too short bring up two messages in turn.
    if (phrase.size() < kMinLength) {
        m_messages.showMessage(this, LoadStr(Msg::PassPhraseTooShort), QMessageBox::Warning);
        PassEdit->setFocus();
        canClose = false;
    }
    // Each character becomes one key byte of the Windows code page that
    // enciphered files have always used; others have no byte.
    std::optional<QByteArray> bytes = codepage::toWindows1252(phrase);
    // The converted bytes are a second copy of the phrase and are overwritten at once; only
    // whether the conversion worked matters. The optional still holds a value after the wipe, so
    // the test below remains valid.
    if (bytes) {
        secureWipe(bytes->data(), std::size_t(bytes->size()));
    }
    // This message appears only when the earlier checks passed. A Cyrillic letter fails the
    // conversion, having no place in Windows-1252; a null character is refused even if it
    // converts.
    if (canClose && (!bytes || phrase.contains(QChar(0)))) {
        m_messages.showMessage(this, LoadStr(Msg::PassPhraseCodePage), QMessageBox::Warning);
        PassEdit->setFocus();
        canClose = false;
    }
    return canClose;
}

void TPassPhraseForm::HintButtonClick()
{
    if (windowHeight() == kCollapsedHeight) {
        setWindowHeight(kExpandedHeight);
        HintButton->setText(QStringLiteral("&Hints <<"));
        // Read afresh at every opening, into a fresh document.
        QFile hints(QStringLiteral(":/passhints.rtf"));
        // The editor owns the document as its parent. If the hints cannot be opened, the document
        // stays empty and is shown that way.
        auto* document = new QTextDocument(RichEdit1);
        if (hints.open(QIODevice::ReadOnly)) {
            RtfReader::read(hints.readAll(), *document);
        }
        // Replacing the document deletes the previous one when that is a child of the editor, so
        // repeated openings do not pile up documents.
        RichEdit1->setDocument(document);
    } else {
        setWindowHeight(kCollapsedHeight);
        HintButton->setText(QStringLiteral("&Hints >>"));
        // The hints start at 170, below the collapsed client height of 168, so focus must not stay
        // in them.
        PassEdit->setFocus();
    }
}

void TPassPhraseForm::SaveCheckBoxClick()
{
    // Unticking needs no question. This also ends the nested call that setChecked(false) below
    // triggers through the toggled signal.
    if (!SaveCheckBox->isChecked()) {
        return;
    }
    const QMessageBox::StandardButton answer =
        m_messages.showMessage(this,
                               LoadStr(Msg::RememberPassPhraseWarning) + kJoin + LoadStr(Msg::RememberPassPhraseQuestion),
                               QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
    // Any answer but Yes takes the tick back, so the box is left ticked only after an explicit
    // consent.
    if (answer != QMessageBox::Yes) {
        SaveCheckBox->setChecked(false);
    }
}
