/*
 * Builds the function that deciphers a file for viewing. The pass phrase is obtained on the first
 * call and kept for later ones, so a run over several files asks once.
 */
#include "cli/enciphered_input.h"

#include "base/einouterror.h"
#include "base/wipe.h"
#include "crypto/agekeycache.h"
#include "cli/passphrase.h"
#include "resources/strings.h"

#include <memory>

namespace enciphered_input {

viewing::Decipher decipherWithPassPhrase(const std::string& passFile, const char* label, qint64 limit)
{
    struct Key {
        SecretString bytes;
        SecretString utf8;
        AgeKeyCache cache;   // one derivation per salt for the run
        bool obtained = false;
        ~Key()
        {
            secureWipe(bytes);
            secureWipe(utf8);
        }
    };
    // Shared, because the returned function may be copied: all copies use one key, and it is wiped
    // when the last copy goes.
    const auto key = std::make_shared<Key>();
    // label is captured as a bare pointer, so its text must outlive the returned function.
    return [key, passFile, label, limit](const QString& path) {
        if (!key->obtained) {
            // A key the cipher cannot use shows what a wrong pass phrase shows.
            const int status = passphrase::obtainKey(passphrase::KeyUse::View, passFile, label, key->bytes, &key->utf8);
            if (status != 0) {
                throw NoKey{status};
            }
            // Set only on success; after NoKey, another call would try to obtain the key again.
            key->obtained = true;
        }
        const enciphered::ViewKeys keys{
            key->bytes, std::span(reinterpret_cast<const std::uint8_t*>(key->utf8.data()), key->utf8.size()),
            &key->cache};
        return enciphered::decipherForViewing(path, keys, QString(), limit);
    };
}

QString oneLine(const QString& message)
{
    QString line = message;
    return line.replace(kJoin, QStringLiteral(". "));
}

} // namespace enciphered_input
