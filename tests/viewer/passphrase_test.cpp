// The pass phrase held by the window: the dialog's result, remembering it
// between runs, the enciphered view's commands, and forgetting it.

#include "viewerfixture.h"

#include "crypto/passstore.h"
#include "dialogs/passform.h"
#include "platform/registry/registry.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The helpers cover both ends of the path: enter() prepares what the next dialog will be given,
// and stored() reads what reached the settings.
class PassPhraseTest : public ViewerTest {
protected:
    // Answers the pass phrase dialog with a pass phrase, ticking the
    // remember box when asked.
    void enter(const QString& phrase, bool remember = false)
    {
        // Captured by value, because the function runs when a dialog opens, after enter() has
        // returned. The cast to a reference throws if some other dialog turns up.
        dialogAnswer = [phrase, remember](QDialog& dialog) {
            auto& pass = dynamic_cast<TPassPhraseForm&>(dialog);
            // The dialog must open empty even when the window already holds a pass phrase.
            EXPECT_TRUE(pass.PassEdit->text().isEmpty());
            pass.PassEdit->setText(phrase);
            pass.PassCheckEdit->setText(phrase);
            pass.SaveCheckBox->setChecked(remember);
            pass.accept();
            return pass.result();
        };
        answer = QMessageBox::Yes;
    }

    // Returns the value as it is stored, still enciphered; the tests take an empty string to mean
    // that nothing is remembered.
    QString stored()
    {
        Registry reg;
        reg.openKey(settingsstore::kOptionsKey, false);
        return reg.readString("PassPhrase");
    }
};

TEST_F(PassPhraseTest, NoPassPhraseAtStartDisablesTheEncipheredView)
{
    int asked = 0;
    bool windowHadItsIcon = false;
    // The dialog opens within start(), when form is already set, so the handler can look at the
    // window behind it.
    dialogAnswer = [&](QDialog& dialog) {
        asked += dynamic_cast<TPassPhraseForm*>(&dialog) != nullptr;
        windowHadItsIcon = !form->windowIcon().isNull();
        return int(QDialog::Rejected);
    };
    start();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(windowHadItsIcon) << "the window waiting behind the dialog shows the program's icon";
    EXPECT_TRUE(form->passPhrase().isEmpty());
    EXPECT_FALSE(form->ETypeButton->isEnabled());
    EXPECT_FALSE(form->EncryptedFilesMenu->isEnabled());
    EXPECT_FALSE(form->IsPassPhraseSet());

    enter("a pass phrase");
    form->PasswordButtonClick();
    EXPECT_EQ(form->passPhrase(), "a pass phrase");
    EXPECT_TRUE(form->ETypeButton->isEnabled());
    EXPECT_TRUE(form->EncryptedFilesMenu->isEnabled());
    // Nothing remembered unless asked.
    EXPECT_EQ(stored(), "");

    // Cancel keeps what was set.
    dialogAnswer = nullptr;
    // With no answer function set, the dialog ends as if cancelled.
    form->PasswordButtonClick();
    EXPECT_EQ(form->passPhrase(), "a pass phrase");
}

TEST_F(PassPhraseTest, RememberedPassPhraseComesBackAtTheNextStart)
{
    enter(QStringLiteral("caf\u00e9 au lait \u20ac5"), true);
    start();
    EXPECT_EQ(form->passPhrase(), QStringLiteral("caf\u00e9 au lait \u20ac5"));
    const QString value = stored();
    // The phrase has 15 characters and counts as 15 bytes, so the accented letter and the euro
    // sign take one byte each; in UTF-8 it would be 18. With the zero that makes 16, plus one
    // final byte, at two characters a byte: 34.
    EXPECT_EQ(value.size(), 2 * (16 + 1));   // 15 bytes and a zero, enciphered, then "00"
    EXPECT_TRUE(value.endsWith("00"));
    finish();

    int asked = 0;
    // Counts whatever dialog appears, so a count of zero means the start asked nothing at all.
    dialogAnswer = [&asked](QDialog&) {
        ++asked;
        return int(QDialog::Rejected);
    };
    start();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(form->passPhrase(), QStringLiteral("caf\u00e9 au lait \u20ac5"));
    EXPECT_TRUE(form->ETypeButton->isEnabled());
    // Drawn after the first frame, once the event loop is reached.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->windowIcon().isNull());

    // A new pass phrase without the box leaves the remembered one.
    enter("another pass phrase");
    form->PasswordButtonClick();
    // The held and the stored phrase now differ, and the next start would bring back the first
    // one.
    EXPECT_EQ(stored(), value);
    EXPECT_EQ(form->passPhrase(), "another pass phrase");
}

TEST_F(PassPhraseTest, AValueAlteredByHandGivesAWrongPassPhraseWithoutError)
{
    start();
    {
        Registry reg;
        reg.openKey(settingsstore::kOptionsKey, false);
        // Enciphered under a different key, so the program deciphers it to some other text. The
        // value is written while the first window is open, and finish() must leave it alone for
        // the second start() to read it.
        reg.writeString("PassPhrase", QString::fromStdString(passstore::EncryptString("0123456789", "other storage key")));
    }
    finish();
    start();
    EXPECT_FALSE(form->passPhrase().isEmpty());
    EXPECT_NE(form->passPhrase(), "0123456789");
    EXPECT_TRUE(messages.empty());
}

TEST_F(PassPhraseTest, UnsavingForgetsTheStoredAndTheHeldPassPhrase)
{
    enter("remember me please", true);
    start();
    ASSERT_FALSE(stored().isEmpty());
    // Set only after start(), whose pass phrase dialog needed the answer from enter(); the next
    // dialog expected is the settings form itself.
    dialogAnswer = [this](QDialog& dialog) {
        EXPECT_EQ(&dialog, settings.get());
        EXPECT_TRUE(settings->ForgetButton->isEnabled());
        // The click takes effect at once: the stored value is gone while the dialog is still open,
        // before it is accepted. The phrase held by the window is checked after the dialog has
        // closed.
        settings->ForgetButton->click();
        EXPECT_EQ(stored(), "");
        EXPECT_FALSE(settings->ForgetButton->isEnabled());
        return int(QDialog::Accepted);
    };
    form->SettingsButtonClick();
    EXPECT_TRUE(form->passPhrase().isEmpty());
    EXPECT_FALSE(form->ETypeButton->isEnabled());
    EXPECT_TRUE(form->ITypeButton->isChecked());
}

} // namespace
