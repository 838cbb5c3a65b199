// Arbitrary stored text through the reader of the remembered pass phrase:
// it must stay inside its work areas and give a text without zero bytes.
// The same bytes taken as a pass phrase must come back from a stored value.

#include "crypto/passstore.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string key(passstore::storageKey());

    const std::string plain = passstore::DecryptString(text, key);
    if (plain.size() >= passstore::kWorkAreaSize || plain.find('\0') != std::string::npos) {
        std::abort();
    }

    const std::string_view phrase = text.substr(0, text.find('\0'));
    if (phrase.size() <= passstore::kMaxPlainLength) {
        const std::string stored = passstore::EncryptString(phrase, key);
        if (passstore::DecryptString(stored, key) != phrase) {
            std::abort();
        }
    }
    return 0;
}
