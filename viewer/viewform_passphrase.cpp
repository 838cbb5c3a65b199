// The pass phrase held for the run: the dialog that sets it, remembering it
// between runs, and restoring a remembered one at start-up.
#include "viewer/viewform.h"

#include "crypto/passstore.h"
#include "dialogs/passform.h"
#include "lib/view/agekeysahead.h"
#include "lib/view/slideprefetch.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "platform/secrettext.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <optional>

bool TViewForm::IsPassPhraseSet()
{
    const bool set = !m_passPhrase.isEmpty();
    ETypeButton->setEnabled(set);
    EncryptedFilesMenu->setEnabled(set);
    return set;
}

void TViewForm::setPassPhrase(const QString& phrase)
{
    wipeText(m_passPhrase);
    // A picture deciphered ahead under the old pass phrase is not shown.
    if (m_prefetch) {
        m_prefetch->clear();
    }
    if (m_keysAhead) {
        m_keysAhead->clear();
    }
    // Keys derived under the old pass phrase are of no further use.
    secureWipe(m_passPhraseUtf8);
    m_ageKeys.clear();
    // The characters live in secret memory that this window owns, not in the
    // ordinary heap: a core dump leaves them out. The memory is kept for the
    // window's life and overwritten in place, so a copy of m_passPhrase never
    // points at memory that was let go; a longer pass phrase gets a larger
    // area (the first one is a page, room for far longer ones than any key).
    const std::size_t bytes = std::size_t(phrase.size()) * sizeof(QChar);
    if (bytes > m_passPhraseMemory.capacity()) {
        m_passPhraseMemory = SecretBuffer(std::max<std::size_t>(bytes, 4096));
    }
    if (m_passPhraseMemory.data() != nullptr) {
        secureWipe(m_passPhraseMemory.data(), m_passPhraseMemory.capacity());
    }
    if (phrase.isEmpty()) {
        return;
    }
    std::memcpy(m_passPhraseMemory.data(), phrase.constData(), bytes);
    m_passPhrase = QString::fromRawData(reinterpret_cast<const QChar*>(m_passPhraseMemory.data()), phrase.size());
    QByteArray utf8 = phrase.toUtf8();
    m_passPhraseUtf8.assign(utf8.constData(), std::size_t(utf8.size()));
    wipeBytes(utf8);
}

void TViewForm::PasswordButtonClick()
{
    TPassPhraseForm form(m_messages, this);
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
    std::optional<QByteArray> bytes = codepage::toWindows1252(m_passPhrase);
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
