/*
 * Obtains a pass phrase from a file's first line or a hidden prompt and turns it into the bytes a
 * cipher is keyed with. obtainKey and obtainPassPhraseForms start alike: readPassFile or
 * askAtTerminal supplies the raw text, keyBytes converts it to Windows-1252, and a check that
 * depends on the use accepts or rejects the result. obtainKey prints a rejection and returns a
 * status, while obtainPassPhraseForms stores it beside the form concerned and returns 0.
 * Intermediate copies are overwritten once the next form exists, so conversions have to come
 * before the wipe of their source.
 */
#include "cli/passphrase.h"

#include "base/einouterror.h"
#include "base/wipe.h"
#include "cli/ioerror.h"
#include "cli/terminal.h"
#include "crypto/passphraserule.h"
#include "platform/codepage/codepage.h"
#include "resources/strings.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace passphrase {

namespace {

// Far beyond any usable pass phrase; a longer first line is refused for its
// length without reading a large file whole.
constexpr std::size_t kMaxLine = 4096;

} // namespace

std::string readPassFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw EInOutError(errno, path);
    }
    std::string line;
    char buffer[512];
    // Room for all that is read before the line ends or is refused, so that
    // the text never moves and leaves a copy behind.
    line.reserve(kMaxLine + sizeof buffer);
    bool ended = false;
    // The size is tested only between reads. With full 512-byte reads and no newline, eight reads
    // give 4096, which still passes, and a ninth gives 4608, exactly the room reserved above.
    while (!ended && line.size() <= kMaxLine) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can end a waiting read before any data arrives; that is no file error, so the
        // read is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // close() may change errno, so the read's own error is saved first.
            const int error = errno;
            ::close(fd);
            secureWipe(line);
            secureWipe(buffer, sizeof buffer);
            throw EInOutError(error, path);
        }
        // The file ended without a newline: what was gathered so far is the line, and an empty
        // file gives an empty string.
        if (n == 0) {
            break;
        }
        for (ssize_t i = 0; i < n && !ended; ++i) {
            if (buffer[i] == '\n') {
                ended = true;
            } else {
                line.push_back(buffer[i]);
            }
        }
    }
    ::close(fd);
    // The buffer may also hold bytes that followed the newline in the same read, not just the
    // line.
    secureWipe(buffer, sizeof buffer);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) {
        line.erase(0, 3);
    }
    return line;
}

std::string askAtTerminal(bool confirm)
{
    std::string first;
    if (!terminal::askHidden(vlmText(VlmText::PassPhrasePrompt), first)) {
        throw NoPassPhraseSource();
    }
    // Only a new pass phrase is confirmed: a typing mistake there would encipher under a key
    // nobody knows.
    if (confirm) {
        std::string second;
        terminal::askHidden(vlmText(VlmText::ConfirmPrompt), second);
        // The outcome is kept in a flag so that the second text can be wiped on both ways out.
        const bool same = first == second;
        secureWipe(second);
        if (!same) {
            secureWipe(first);
            throw PassPhraseError(LoadStr(Msg::PassPhrasesDiffer).toStdString());
        }
    }
    return first;
}

// A character becomes a single byte whichever way it was stored: "é" in UTF-8 (C3 A9) gives E9,
// and a lone E9, which is not valid UTF-8, is read as Windows-1252 and gives E9 too.
std::optional<std::string> keyBytes(const std::string& text)
{
    // raw borrows the storage of text instead of copying it, so there is no extra copy to wipe,
    // but text has to outlive it.
    const QByteArray raw = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8.decode(raw);
    if (utf8.hasError()) {
        // Overwritten before the assignment, which would otherwise release the old characters as
        // they are.
        decoded.fill(QChar(0));
        decoded = codepage::fromWindows1252(raw);
    }
    std::optional<QByteArray> encoded = codepage::toWindows1252(decoded);
    decoded.fill(QChar(0));
    if (!encoded) {
        return std::nullopt;
    }
    std::string key(encoded->constData(), static_cast<std::size_t>(encoded->size()));
    encoded->fill('\0');
    return key;
}

namespace {

// Why the key cannot be used for use; nothing when it can.
std::string keyProblem(KeyUse use, const SecretString& key)
{
    char text[160];
    if (use == KeyUse::View) {
        return {};
    }
    if (key.find('\0') != SecretString::npos) {
        return vlmText(VlmText::ZeroCharacter);
    }
    // Windows-1252 has one byte per character, so the key's size is also the number of characters,
    // which the limits for new pass phrases are compared with.
    if (use == KeyUse::Encipher) {
        if (key.size() < passphraserule::kMinNew) {
            return LoadStr(Msg::PassPhraseTooShort).toStdString();
        }
        if (key.size() > passphraserule::kMaxNew) {
            std::snprintf(text, sizeof text, vlmText(VlmText::NewPassPhraseTooLong), passphraserule::kMaxNew);
            return text;
        }
        return {};
    }
    if (key.size() < TBlowFish::kMinKeyLength || key.size() > TBlowFish::kMaxKeyLength) {
        std::snprintf(text, sizeof text, vlmText(VlmText::KeyLength), TBlowFish::kMinKeyLength,
                      TBlowFish::kMaxKeyLength);
        return text;
    }
    return {};
}

} // namespace

int obtainKey(KeyUse use, const std::string& passFile, const char* label, SecretString& key, SecretString* utf8)
{
    std::string text;
    // An interrupted prompt gives the terminal its echo back.
    terminal::catchInterrupts();
    try {
        text = passFile.empty() ? askAtTerminal(use == KeyUse::Encipher) : readPassFile(passFile);
    } catch (const EInOutError& e) {
        std::fprintf(stderr, "%s: %s\n", label, ioerror::describe(e, passFile).c_str());
        return 1;
    } catch (const NoPassPhraseSource& e) {
        // This handler has to stand before the one for PassPhraseError, its base class, which
        // would otherwise take the exception and return 1 instead of 2.
        std::fprintf(stderr, "%s: %s\n", label, e.what());
        return 2;
    } catch (const PassPhraseError& e) {
        std::fprintf(stderr, "%s: %s\n", label, e.what());
        return 1;
    } catch (const terminal::Interrupted&) {
        return 130;
    }
    std::optional<std::string> bytes = keyBytes(text);
    // These are the bytes as read, not decoded and encoded again as in utf8Form, and they have to
    // be taken before text is wiped.
    if (utf8 != nullptr) {
        utf8->assign(text.data(), text.size());
    }
    secureWipe(text);
    // The empty key then passes keyProblem, which accepts anything for View, so the call returns 0
    // and the caller still has the UTF-8 bytes to try.
    if (!bytes && utf8 != nullptr && use == KeyUse::View) {
        bytes.emplace();
    }
    if (!bytes) {
        std::fprintf(stderr, "%s: %s\n", label, vlmText(VlmText::NotWindows1252));
        return 1;
    }
    key.assign(bytes->data(), bytes->size());
    secureWipe(*bytes);
    if (const std::string problem = keyProblem(use, key); !problem.empty()) {
        secureWipe(key);
        std::fprintf(stderr, "%s: %s\n", label, problem.c_str());
        return 1;
    }
    return 0;
}

namespace {

// The text as UTF-8 (read as Windows-1252 when it is not valid UTF-8), and
// its number of characters.
SecretString utf8Form(const std::string& text, std::size_t& characters)
{
    const QByteArray raw = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8.decode(raw);
    if (utf8.hasError()) {
        decoded.fill(QChar(0));
        decoded = codepage::fromWindows1252(raw);
    }
    characters = 0;
    // Characters outside the basic plane take two UTF-16 units, so low surrogates are not counted:
    // "a😀" has three units and counts as 2. A combining accent counts as a character of its own.
    for (const QChar c : std::as_const(decoded)) {
        characters += c.isLowSurrogate() ? 0 : 1;
    }
    QByteArray encoded = decoded.toUtf8();
    decoded.fill(QChar(0));
    SecretString bytes(encoded.constData(), static_cast<std::size_t>(encoded.size()));
    encoded.fill('\0');
    return bytes;
}

// Why the UTF-8 form cannot be used for use; age files take any pass phrase
// to read, and a new one is held to the rule of new pass phrases.
std::string utf8Problem(KeyUse use, const SecretString& bytes, std::size_t characters)
{
    if (use != KeyUse::Encipher) {
        return {};
    }
    if (bytes.find('\0') != SecretString::npos) {
        return vlmText(VlmText::ZeroCharacter);
    }
    // Measured in characters, not bytes, so "é" counts once here although it takes two bytes, just
    // as it does in the Windows-1252 key.
    if (characters < passphraserule::kMinNew) {
        return LoadStr(Msg::PassPhraseTooShort).toStdString();
    }
    if (characters > passphraserule::kMaxNew) {
        char text[160];
        std::snprintf(text, sizeof text, vlmText(VlmText::NewPassPhraseTooLong), passphraserule::kMaxNew);
        return text;
    }
    return {};
}

} // namespace

int obtainPassPhraseForms(KeyUse use, const std::string& passFile, const char* label, PassPhraseForms& forms)
{
    std::string text;
    terminal::catchInterrupts();
    try {
        text = passFile.empty() ? askAtTerminal(use == KeyUse::Encipher) : readPassFile(passFile);
    } catch (const EInOutError& e) {
        std::fprintf(stderr, "%s: %s\n", label, ioerror::describe(e, passFile).c_str());
        return 1;
    } catch (const NoPassPhraseSource& e) {
        std::fprintf(stderr, "%s: %s\n", label, e.what());
        return 2;
    } catch (const PassPhraseError& e) {
        std::fprintf(stderr, "%s: %s\n", label, e.what());
        return 1;
    } catch (const terminal::Interrupted&) {
        return 130;
    }
    std::size_t characters = 0;
    // utf8Form also sets characters, which the check on the next line needs.
    forms.utf8 = utf8Form(text, characters);
    forms.utf8Problem = utf8Problem(use, forms.utf8, characters);
    std::optional<std::string> bytes = keyBytes(text);
    secureWipe(text);
    // Not a failure of the call: the UTF-8 form may still serve, so only the reason is recorded
    // and legacyKey is not assigned.
    if (!bytes) {
        forms.legacyProblem = vlmText(VlmText::NotWindows1252);
        return 0;
    }
    forms.legacyKey.assign(bytes->data(), bytes->size());
    secureWipe(*bytes);
    forms.legacyProblem = keyProblem(use, forms.legacyKey);
    // A rejected key is not handed on; callers have to look at legacyProblem before using
    // legacyKey.
    if (!forms.legacyProblem.empty()) {
        secureWipe(forms.legacyKey);
    }
    return 0;
}

} // namespace passphrase
