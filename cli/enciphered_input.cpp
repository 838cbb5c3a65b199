#include "cli/enciphered_input.h"

#include "base/einouterror.h"
#include "base/wipe.h"
#include "cli/passphrase.h"
#include "resources/strings.h"

#include <memory>

namespace enciphered_input {

viewing::Decipher decipherWithPassPhrase(const std::string& passFile, const char* label, qint64 limit)
{
    struct Key {
        SecretString bytes;
        bool obtained = false;
        ~Key() { secureWipe(bytes); }
    };
    const auto key = std::make_shared<Key>();
    return [key, passFile, label, limit](const QString& path) {
        if (!key->obtained) {
            // A key the cipher cannot use shows what a wrong pass phrase shows.
            const int status = passphrase::obtainKey(passphrase::KeyUse::View, passFile, label, key->bytes);
            if (status != 0) {
                throw NoKey{status};
            }
            key->obtained = true;
        }
        return enciphered::decipherForViewing(path, key->bytes, QString(), limit);
    };
}

QString oneLine(const QString& message)
{
    QString line = message;
    return line.replace(kJoin, QStringLiteral(". "));
}

} // namespace enciphered_input
