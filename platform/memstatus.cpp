/*
 * Turns the text of /proc/meminfo into two byte counts: read hands a bounded part of the file to
 * parse, which picks two lines by name and has figure convert their values, and a missing or
 * refused value yields nothing rather than a zero.
 */
#include "platform/memstatus.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace memstatus {

namespace {

// "Name:   1234 kB" -> bytes.
std::optional<std::uint64_t> figure(const QByteArray& rest)
{
    const QList<QByteArray> words = rest.simplified().split(' ');
    // Splitting an empty value still gives one empty word, so the word itself is tested too.
    if (words.isEmpty() || words[0].isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong n = words[0].toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    std::uint64_t unit = 1;
    if (words.size() > 1 && words[1].toLower() == "kb") {
        unit = 1024;
    }
    // Dividing the limit keeps the test itself from wrapping; with kB the largest figure accepted
    // is 2^54 - 1.
    if (n > UINT64_MAX / unit) {
        return std::nullopt;
    }
    return std::uint64_t(n) * unit;
}

} // namespace

std::optional<MemoryStatus> parse(const QByteArray& text)
{
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> avail;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon);
        if (name == "MemTotal") {
            total = figure(line.mid(colon + 1));
        } else if (name == "MemAvailable") {
            avail = figure(line.mid(colon + 1));
        }
    }
    if (!total || !avail) {
        return std::nullopt;
    }
    return MemoryStatus{*total, *avail};
}

std::optional<MemoryStatus> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The file is small; a bound keeps an odd one from filling memory.
    return parse(file.read(64 * 1024));
}

} // namespace memstatus
