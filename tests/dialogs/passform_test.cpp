// The pass phrase dialog's layout and rules, headless.

#include "dialogs/passform.h"
#include "tests/common/answeringsink.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tests compare whole texts, so these must match word for word what the form hands to its
// message sink.
const QString kMismatch = QStringLiteral("The Pass Phrases do not match. Try again.");
const QString kTooShort = QStringLiteral("The Pass Phrase must be at least 10 characters. Please try again.");
const QString kCodePage = QStringLiteral(
    "The Pass Phrase may only use the characters of the Windows-1252 character set. Please try again.");

// Each test builds its own form on the fixture's sink. The callback set in SetUp records every
// message and answers at once, so no message box waits for a user.
class PassFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The callback reads answer when it is called, so a test can change the reply without
        // installing the callback again. Both lists grow together: icons[i] belongs to
        // messages[i].
        sink.onMessage = [this](const QString& text, QMessageBox::Icon icon) {
            messages.push_back(text);
            icons.push_back(icon);
            return answer;
        };
    }

    AnsweringSink sink;
    std::vector<QString> messages;
    std::vector<QMessageBox::Icon> icons;
    // GoogleTest makes a new fixture for each test, so a reply changed in one test does not reach
    // the next.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

TEST_F(PassFormTest, LayoutAsDesigned)
{
    TPassPhraseForm form(sink);
    EXPECT_EQ(form.windowTitle(), "Pass Phrase Settings");
    EXPECT_EQ(form.width(), 419);
    EXPECT_EQ(form.windowHeight(), 195);
    struct Place {
        QWidget* widget;
        QRect rect;
    };
    // The numbers are x, y, width and height in the parent's coordinates. RichEdit1 starts at 170
    // and is 198 high, so it ends at 368, past the closed window height of 195; it has room only
    // once the hints are opened.
    for (const Place& p : {Place{form.Label1, {22, 16, 114, 16}}, Place{form.PassEdit, {152, 12, 258, 24}},
                           Place{form.Label2, {5, 48, 131, 16}}, Place{form.PassCheckEdit, {152, 44, 258, 24}},
                           Place{form.Label4, {12, 74, 396, 15}}, Place{form.Label5, {59, 94, 301, 18}},
                           Place{form.SaveCheckBox, {67, 115, 17, 17}}, Place{form.Label3, {87, 116, 266, 16}},
                           Place{form.BitBtn1, {19, 136, 119, 25}}, Place{form.BitBtn2, {150, 136, 119, 25}},
                           Place{form.HintButton, {281, 136, 119, 25}}, Place{form.RichEdit1, {8, 170, 402, 198}}}) {
        EXPECT_EQ(p.widget->geometry(), p.rect) << p.widget->objectName().toStdString();
    }
    EXPECT_EQ(form.Label1->text(), "Enter Pass Phrase");
    EXPECT_EQ(form.Label2->text(), "Confirm Pass Phrase");
    EXPECT_EQ(form.Label3->text(), "Remember Pass Phrase between sessions");
    EXPECT_EQ(form.Label4->text(), "Warning: The loss of your PasssPhrase will render files inaccessable.");
    EXPECT_EQ(form.Label5->text(), "DO NOT FORGET YOUR PASSPHRASE");
    EXPECT_EQ(form.Label4->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(form.Label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(form.Label5->font().italic());
    EXPECT_EQ(form.BitBtn1->text(), "OK");
    EXPECT_EQ(form.BitBtn2->text(), "Cancel");
    EXPECT_EQ(form.HintButton->text(), "&Hints >>");
    for (QLineEdit* edit : {form.PassEdit, form.PassCheckEdit}) {
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_EQ(edit->maxLength(), 56);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    }
    EXPECT_FALSE(form.SaveCheckBox->isChecked());
    EXPECT_TRUE(form.SaveCheckBox->text().isEmpty());
    EXPECT_TRUE(form.RichEdit1->toPlainText().isEmpty());
    EXPECT_TRUE(form.RichEdit1->isReadOnly());
    // rect() starts at 0, 0, so equality means the picture fills the form's whole client area from
    // its top left corner.
    EXPECT_EQ(form.Image1->geometry(), form.rect());
    ASSERT_FALSE(form.Image1->pixmap().isNull());
}

// The boxes keep at most 56 characters and drop the rest silently: each shows
// how many it kept, red once it is full, and its hint says so.
TEST_F(PassFormTest, EachBoxShowsHowManyCharactersItKept)
{
    struct Case {
        int typed;
        QString count;
        bool full;
    };
    // The cases sit around the limit: 55 is the last count that is not red and 56 the first that
    // is. Typing 70 loses 14 characters and still reads 56/56.
    const Case cases[] = {{0, "0/56", false}, {9, "9/56", false}, {55, "55/56", false}, {56, "56/56", true},
                          {70, "56/56", true}};
    // The boxes are looked up by object name, so renaming them in the form breaks this test. Every
    // case gets a fresh form, which starts the count from an empty box.
    for (const char* name : {"PassEdit", "PassCheckEdit"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.typed));
            TPassPhraseForm form(sink);
            auto* edit = form.findChild<QLineEdit*>(name);
            ASSERT_NE(edit, nullptr);
            QLabel* count = nullptr;
            // The count is found as a QLabel inside the edit. The loop keeps the last one it
            // meets, so this relies on the edit holding a single label.
            for (QLabel* label : edit->findChildren<QLabel*>()) {
                count = label;
            }
            ASSERT_NE(count, nullptr) << "a count beside the typed characters";
            QTest::keyClicks(edit, QString(c.typed, u'k'));
            EXPECT_EQ(edit->text().size(), std::min(c.typed, 56));
            EXPECT_EQ(count->text(), c.count);
            // Both sides are booleans, so this one check demands red when the box is full and
            // forbids it below that.
            EXPECT_EQ(count->palette().color(QPalette::WindowText) == QColor(Qt::red), c.full);
            // Inside the box, clear of the characters.
            EXPECT_TRUE(edit->rect().contains(count->geometry()));
            // The right text margin must reach at least to the label's left edge. In a box 258
            // wide with the label starting at 215, the margin has to be 43 or more.
            EXPECT_GE(edit->textMargins().right(), edit->width() - count->geometry().left());
            EXPECT_NE(edit->toolTip().indexOf("56"), -1);
        }
    }
}

TEST_F(PassFormTest, TabOrder)
{
    TPassPhraseForm form(sink);
    // The check box follows OK in this order although it is drawn above it, so the order cannot be
    // derived from the positions.
    const std::vector<QWidget*> order = {form.PassEdit, form.PassCheckEdit, form.BitBtn1,  form.SaveCheckBox,
                                         form.BitBtn2,  form.HintButton,    form.RichEdit1};
    // The loop stops one short of the end because each step compares a widget with its successor;
    // where the focus goes after RichEdit1 is not checked.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        // The focus chain is a ring through all the window's widgets, including those that take no
        // focus, so the direct neighbour is often not the next tab stop.
        QWidget* next = order[i]->nextInFocusChain();
        // Labels and the picture take no focus; skip them.
        while (next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, order[i + 1]) << order[i]->objectName().toStdString();
    }
}

TEST_F(PassFormTest, OkClosesOnlyWithTwoEqualTextsOfTenCharactersOrMore)
{
    struct Case {
        QString first;
        QString second;
        std::vector<QString> shown;
    };
    // The messages are listed in the order they must appear. "abcde" against "vwxyz123456" gives
    // both: the texts differ, and the first has 5 characters while the second has 11, so the
    // length complaint comes from the first box. The Cyrillic text has exactly 10 characters, so
    // only the character set rule can refuse it.
    const Case cases[] = {
        {"123456789", "123456789", {kTooShort}},
        {"1234567890", "1234567890", {}},
        {"Abcdefghijk", "abcdefghijk", {kMismatch}},
        {"abcde", "vwxyz123456", {kMismatch, kTooShort}},
        {"", "", {kTooShort}},
        {QString(56, u'x'), QString(56, u'x'), {}},
        {QStringLiteral("caf\u00e9 \u20ac 100 \u00bd"), QStringLiteral("caf\u00e9 \u20ac 100 \u00bd"), {}},
        {QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"),
         QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"), {kCodePage}},
    };
    for (const Case& c : cases) {
        // The fixture lives through all cases of a test, so messages from the previous case would
        // otherwise be counted here.
        messages.clear();
        icons.clear();
        TPassPhraseForm form(sink);
        // The form has to be visible first, or the check that OK closed it would hold without any
        // closing.
        form.show();
        form.PassEdit->setText(c.first);
        form.PassCheckEdit->setText(c.second);
        // The focus is moved away from PassEdit so that its return after a refusal can be seen;
        // click() moves no focus itself.
        form.HintButton->setFocus();
        form.BitBtn1->click();
        EXPECT_EQ(messages, c.shown) << c.first.toStdString();
        for (const QMessageBox::Icon icon : icons) {
            EXPECT_EQ(icon, QMessageBox::Warning);
        }
        const bool accepted = c.shown.empty();
        EXPECT_EQ(form.result() == QDialog::Accepted, accepted) << c.first.toStdString();
        EXPECT_EQ(form.isVisible(), !accepted) << c.first.toStdString();
        if (!accepted) {
            EXPECT_EQ(form.focusWidget(), form.PassEdit) << c.first.toStdString();
        }
    }
}

TEST_F(PassFormTest, CancelEscAndTheCloseBoxCloseAtOnce)
{
    for (int way = 0; way < 3; ++way) {
        TPassPhraseForm form(sink);
        form.show();
        // These texts differ and are shorter than 10 characters, so OK would complain about them.
        // The empty message list below shows that none of the three ways runs those checks.
        form.PassEdit->setText("short");
        form.PassCheckEdit->setText("other");
        switch (way) {
        case 0:
            form.BitBtn2->click();
            break;
        case 1:
            QTest::keyClick(form.PassEdit, Qt::Key_Escape);
            break;
        default:
            form.close();
            break;
        }
        EXPECT_FALSE(form.isVisible()) << way;
        // Rejected is also the result a new QDialog starts with, so the visibility check is what
        // proves that the form closed.
        EXPECT_EQ(form.result(), QDialog::Rejected) << way;
        EXPECT_TRUE(messages.empty()) << way;
    }
}

TEST_F(PassFormTest, EnterMovesTheFocusOnAndDoesNotClose)
{
    TPassPhraseForm form(sink);
    form.show();
    form.activateWindow();
    form.PassEdit->setFocus();
    // Both texts would pass the OK checks. If Enter triggered the OK button, the form would close
    // and the visibility checks would fail.
    form.PassEdit->setText("1234567890");
    form.PassCheckEdit->setText("1234567890");
    // Key_Return is the main key and Key_Enter the one on the number pad; Qt reports them as
    // different keys, so each is used once.
    QTest::keyClick(form.PassEdit, Qt::Key_Return);
    EXPECT_EQ(form.focusWidget(), form.PassCheckEdit);
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(form.PassCheckEdit, Qt::Key_Enter);
    EXPECT_EQ(form.focusWidget(), form.BitBtn1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PassFormTest, HintsOpenAndCloseTheLowerHalf)
{
    TPassPhraseForm form(sink);
    form.show();
    form.HintButton->click();
    EXPECT_EQ(form.windowHeight(), 400);
    EXPECT_EQ(form.HintButton->text(), "&Hints <<");
    const QString hints = form.RichEdit1->toPlainText();
    EXPECT_TRUE(hints.contains("Choosing Your Pass phrase")) << hints.left(200).toStdString();
    EXPECT_TRUE(hints.contains("Using Your Pass phrase"));
    // The advice lines are coloured by what they say.
    bool red = false;
    bool green = false;
    for (QTextBlock block = form.RichEdit1->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QColor colour = fragment.charFormat().foreground().color();
            // "Don't" must be tested before "Do", because it starts with the same two letters; the
            // other way round the red lines would be taken for green ones.
            if (fragment.text().startsWith("Don't")) {
                // The limits accept shades, not one exact colour: 255, 0, 0 counts as red, and 0,
                // 128, 0 as green. One matching fragment of each kind is enough.
                red = red || (colour.red() > 150 && colour.green() < 100);
            } else if (fragment.text().startsWith("Do")) {
                green = green || (colour.green() > 100 && colour.red() < 100);
            }
        }
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(green);
    form.HintButton->click();
    EXPECT_EQ(form.windowHeight(), 195);
    EXPECT_EQ(form.HintButton->text(), "&Hints >>");
    EXPECT_EQ(form.focusWidget(), form.PassEdit);
}

TEST_F(PassFormTest, RememberingAsksFirst)
{
    for (const QMessageBox::StandardButton reply : {QMessageBox::No, QMessageBox::Yes}) {
        messages.clear();
        icons.clear();
        answer = reply;
        TPassPhraseForm form(sink);
        form.SaveCheckBox->click();
        // This must stop the test on failure, because the lines below index the first entry of
        // both lists.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Warning: This action will allow others to view your files if they get physical control "
                               "of your system.\r\n\nAre you sure that you want to remember your PassPhrase?");
        EXPECT_EQ(icons[0], QMessageBox::Critical);
        EXPECT_EQ(form.SaveCheckBox->isChecked(), reply == QMessageBox::Yes);
        // Clearing the box asks nothing.
        messages.clear();
        // After the answer No the box is already clear and this changes nothing; only the round
        // with Yes really clears a checked box.
        form.SaveCheckBox->setChecked(false);
        EXPECT_TRUE(messages.empty());
    }
}

} // namespace
