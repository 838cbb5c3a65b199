#include "cli/passphrase.h"

#include "base/einouterror.h"
#include "base/wipe.h"
#include "cli/terminal.h"
#include "platform/codepage/codepage.h"

#include <QStringDecoder>

#include <cerrno>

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
    while (!ended && line.size() <= kMaxLine) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            secureWipe(line);
            secureWipe(buffer, sizeof buffer);
            throw EInOutError(error, path);
        }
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
    if (!terminal::askHidden("Pass phrase: ", first)) {
        throw NoPassPhraseSource();
    }
    if (confirm) {
        std::string second;
        terminal::askHidden("Confirm pass phrase: ", second);
        const bool same = first == second;
        secureWipe(second);
        if (!same) {
            secureWipe(first);
            throw PassPhraseError("The Pass Phrases do not match. Try again.");
        }
    }
    return first;
}

std::optional<std::string> keyBytes(const std::string& text)
{
    const QByteArray raw = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8.decode(raw);
    if (utf8.hasError()) {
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

} // namespace passphrase
