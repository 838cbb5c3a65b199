// The pass phrase held for the run: the dialog that sets it, remembering it
// between runs, and restoring a remembered one at start-up.
#include "viewer/viewform.h"

#include "settings/settingsstore.h"
#include "crypto/passstore.h"
#include "dialogs/passform.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "platform/secrettext.h"
#include "viewer/slideprefetch.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

#include <optional>

bool TViewForm::IsPassPhraseSet()
{
    const bool set = !PassPhrase.isEmpty();
    ETypeButton->setEnabled(set);
    EncryptedFilesMenu->setEnabled(set);
    return set;
}

void TViewForm::setPassPhrase(const QString& phrase)
{
    wipeText(PassPhrase);
    // A picture deciphered ahead under the old pass phrase is not shown.
    if (m_prefetch) {
        m_prefetch->clear();
    }
    // A copy of its own, so that no one else's text shares its characters
    // and it can be overwritten when it goes.
    PassPhrase = QString(phrase.constData(), phrase.size());
}

void TViewForm::PasswordButtonClick()
{
    TPassPhraseForm form(this);
    if (ExecDialog(form) != QDialog::Accepted) {
        // Cancel, Esc or the close box: the pass phrase stays as it was.
        return;
    }
    setPassPhrase(form.PassEdit->text());
    IsPassPhraseSet();
    if (!form.SaveCheckBox->isChecked()) {
        // A pass phrase remembered earlier stays remembered.
        return;
    }
    Registry reg;
    if (!reg.openKey(settingsstore::kOptionsKey, false)) {
        return;
    }
    // The dialog accepts only pass phrases that have Windows-1252 bytes.
    std::optional<QByteArray> bytes = codepage::toWindows1252(PassPhrase);
    if (!bytes) {
        return;
    }
    const std::string stored =
        passstore::EncryptString(std::string_view(bytes->constData(), std::size_t(bytes->size())), passstore::storageKey());
    wipeBytes(*bytes);
    reg.writeString("PassPhrase", QString::fromLatin1(stored.data(), qsizetype(stored.size())));
    reg.closeKey();
}

void TViewForm::restorePassPhrase(const QString& remembered)
{
    // Any text is read; one altered by hand gives a wrong pass phrase, as
    // one stored under another storage key does.
    const QByteArray digits = remembered.toLatin1();
    std::string plain = passstore::DecryptString(std::string_view(digits.constData(), std::size_t(digits.size())),
                                                 passstore::storageKey());
    QString phrase = codepage::fromWindows1252(QByteArray::fromRawData(plain.data(), qsizetype(plain.size())));
    secureWipe(plain);
    setPassPhrase(phrase);
    wipeText(phrase);
}
