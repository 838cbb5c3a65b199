/*
 * Reads and writes a tree of keys and values as registry export text. parse decodes the bytes,
 * walks the lines and fills a document through createKey, deleteKey, set and remove; toText prints
 * it again, keys sorted by lower-cased path and values in the order they were added. Comment and
 * blank lines wait in a list until a following key or value takes them. Lookups compare
 * lower-cased names, while the spelling stored first is the one written out.
 */
#include "platform/registry/regdocument.h"

#include <QStringDecoder>

#include <utility>

namespace {

const QString kHive = QStringLiteral("HKEY_CURRENT_USER");
const QByteArray kHeader = "Windows Registry Editor Version 5.00";
const QByteArray kOldHeader = "REGEDIT4";
constexpr int kWrapColumn = 77;

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads a quoted text starting at pos (on the opening quote); pos ends after
// the closing quote. Only \\ and \" are escapes, as the registry editor writes.
std::optional<QString> readQuoted(const QString& line, qsizetype& pos)
{
    if (pos >= line.size() || line[pos] != u'"') {
        return std::nullopt;
    }
    QString out;
    // An unescaped quote ends the text; a line that ends without one fails, as does a backslash
    // before any other character. The input "C:\\a" gives C:\a, with pos just past the closing
    // quote.
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\') {
            if (pos + 1 >= line.size() || (line[pos + 1] != u'\\' && line[pos + 1] != u'"')) {
                return std::nullopt;
            }
            ++pos;
            out.append(line[pos]);
        } else {
            out.append(c);
        }
    }
    return std::nullopt;
}

// Whether a line ending in a backslash is a hex value that goes on to the
// next line: a quoted name or "@", "=", then hex data.
bool continuesAsHex(const QString& line)
{
    const QString body = line.trimmed();
    qsizetype pos = 0;
    if (body.startsWith(u'@')) {
        pos = 1;
    } else if (!readQuoted(body, pos)) {
        return false;
    }
    while (pos < body.size() && body[pos].isSpace()) {
        ++pos;
    }
    if (pos >= body.size() || body[pos] != u'=') {
        return false;
    }
    return QStringView(body).mid(pos + 1).trimmed().startsWith(u"hex", Qt::CaseInsensitive);
}

// Escapes the same two characters that readQuoted undoes. A line break would pass through
// unchanged, which is why toText checks a value's text with needsHexForm first.
QString quote(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == u'\\' || c == u'"') {
            out.append(u'\\');
        }
        out.append(c);
    }
    out.append(u'"');
    return out;
}

// An empty list is a valid value of no bytes, not a failure. Items have one or two digits: "1,ff"
// gives 01 and FF, while a doubled or trailing comma leaves an empty item and fails the whole
// list.
std::optional<QByteArray> parseHexBytes(QStringView list)
{
    QByteArray out;
    list = list.trimmed();
    if (list.isEmpty()) {
        return out;
    }
    for (QStringView item : list.split(u',')) {
        item = item.trimmed();
        if (item.isEmpty() || item.size() > 2 || !isHexDigit(item[0]) || (item.size() == 2 && !isHexDigit(item[1]))) {
            return std::nullopt;
        }
        out.append(char(item.toUInt(nullptr, 16)));
    }
    return out;
}

// Reads pairs low byte first and drops an odd byte at the end: 41 00 42 gives "A". The uchar casts
// keep a byte above 7F from spreading its sign bit.
QString utf16Text(const QByteArray& bytes)
{
    QString s;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        s.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    }
    // One terminator ends the text; zeros before it belong to the value.
    if (s.endsWith(QChar(u'\0'))) {
        s.chop(1);
    }
    return s;
}

// Adds one two-byte terminator, and utf16Text takes exactly one off, so a text that itself ends in
// a zero character survives writing and reading.
QByteArray utf16Bytes(const QString& s)
{
    QByteArray out;
    for (const QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append(2, '\0');
    return out;
}

// A line break inside quotes would split the value over two lines, and parse would refuse the
// first for lack of a closing quote. Such text goes out as hex(1).
bool needsHexForm(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'\x7f'; });
}

// Each byte but the last takes three columns with its comma. After the eight characters of
// "a"=hex: the first line holds 23 bytes and reaches column 77 before its backslash; the next ones
// start at column 2 and hold 25. The last byte has no comma and never wraps.
QString hexLines(const QString& prefix, const QByteArray& bytes)
{
    QString out = prefix;
    qsizetype column = prefix.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QString item = QStringLiteral("%1").arg(uchar(bytes[i]), 2, 16, QLatin1Char('0'));
        const bool last = i + 1 == bytes.size();
        if (column + 3 > kWrapColumn && !last) {
            out += QStringLiteral("\\\n  ");
            column = 2;
        }
        out += item;
        column += 2;
        if (!last) {
            out += u',';
            ++column;
        }
    }
    return out;
}

} // namespace

// Like the other two factories, leaves the fields of other types at their defaults, because
// equality compares every field, whatever the type.
RegValue RegValue::fromString(const QString& s)
{
    RegValue v;
    v.type = Type::String;
    v.text = s;
    return v;
}

RegValue RegValue::fromDWord(quint32 value)
{
    RegValue v;
    v.type = Type::DWord;
    v.dword = value;
    return v;
}

RegValue RegValue::fromBinary(const QByteArray& b)
{
    RegValue v;
    v.type = Type::Binary;
    v.bytes = b;
    return v;
}

// m_index is left out, as it only repeats what values holds. The order of the values counts.
bool RegKey::operator==(const RegKey& other) const
{
    return path == other.path && values == other.values && leading == other.leading && notes == other.notes;
}

// Erasing a value shifts the places of those after it, so the index is rebuilt whole. Changing
// values directly would leave find with stale places.
void RegKey::reindex()
{
    m_index.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
        m_index.insert(values[i].first.toLower(), i);
    }
}

const RegValue* RegKey::find(const QString& name) const
{
    const auto it = m_index.constFind(name.toLower());
    return it == m_index.constEnd() ? nullptr : &values[*it].second;
}

// A known name keeps its place and first spelling. A new one is indexed before it is appended,
// when values.size() is still its future place.
void RegKey::set(const QString& name, const RegValue& value)
{
    const QString lower = name.toLower();
    const auto it = m_index.constFind(lower);
    if (it != m_index.constEnd()) {
        values[*it].second = value;
        return;
    }
    m_index.insert(lower, values.size());
    values.emplace_back(name, value);
}

bool RegKey::remove(const QString& name)
{
    const QString lower = name.toLower();
    const auto it = m_index.constFind(lower);
    if (it == m_index.constEnd()) {
        return false;
    }
    const std::size_t at = *it;
    const QStringList removedNotes = notes.take(lower);
    values.erase(values.begin() + std::ptrdiff_t(at));
    // After the erase, the successor stands at the removed value's place. The removed notes go
    // before its own, which keeps their order in the text; notes of the last value have no
    // successor and are dropped.
    if (!removedNotes.isEmpty() && at < values.size()) {
        const QString next = values[at].first.toLower();
        notes[next] = removedNotes + notes.value(next);
    }
    reindex();
    return true;
}

QString RegDocument::normalise(const QString& keyPath)
{
    // Spaces around a key's name are not part of it: the text form could
    // not keep them apart.
    QStringList parts;
    for (const QString& part : keyPath.split(u'\\', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) {
            parts.append(name);
        }
    }
    return parts.join(u'\\');
}

bool RegDocument::keyExists(const QString& keyPath) const
{
    const QString lower = normalise(keyPath).toLower();
    if (lower.isEmpty()) {
        return true;
    }
    const auto it = m_keys.lower_bound(lower);
    if (it == m_keys.end()) {
        return false;
    }
    return it->first == lower || it->first.startsWith(lower + u'\\');
}

const RegKey* RegDocument::key(const QString& keyPath) const
{
    // Finds only keys created themselves, unlike keyExists. After creating "A\B" alone, "A"
    // exists, yet the result for it here is null.
    const auto it = m_keys.find(normalise(keyPath).toLower());
    return it == m_keys.end() ? nullptr : &it->second;
}

RegKey& RegDocument::createKey(const QString& keyPath)
{
    const QString path = normalise(keyPath);
    // operator[] adds an empty key when there is none. The empty path marks it as new, so an
    // existing key keeps its first spelling.
    RegKey& k = m_keys[path.toLower()];
    if (k.path.isEmpty()) {
        k.path = path;
    }
    return k;
}

bool RegDocument::deleteKey(const QString& keyPath)
{
    const QString lower = normalise(keyPath).toLower();
    bool removed = false;
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        // The added backslash limits the match to real descendants: deleting "a\b" takes "a\b\c"
        // with it but leaves "a\bc".
        if (it->first == lower || it->first.startsWith(lower + u'\\')) {
            it = m_keys.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

QStringList RegDocument::subKeyNames(const QString& keyPath) const
{
    const QString prefix = normalise(keyPath).toLower() + u'\\';
    QStringList names;
    // A child may have no entry of its own, so its name is cut from any descendant's path: below
    // "Software", the key "Software\A\B" yields "A".
    for (const auto& [lower, k] : m_keys) {
        if (lower.startsWith(prefix)) {
            const QString child = k.path.mid(prefix.size()).section(u'\\', 0, 0);
            if (!names.contains(child, Qt::CaseInsensitive)) {
                names.append(child);
            }
        }
    }
    return names;
}

std::optional<RegDocument> RegDocument::parse(QByteArrayView raw, RegParseError* error)
{
    auto fail = [&](int line, const QString& message) -> std::optional<RegDocument> {
        if (error != nullptr) {
            error->line = line;
            error->message = message;
        }
        return std::nullopt;
    };

    QString text;
    if (raw.size() >= 2 && uchar(raw[0]) == 0xFF && uchar(raw[1]) == 0xFE) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = decoder(raw.sliced(2));
        if (decoder.hasError()) {
            return fail(1, QStringLiteral("the text is not valid UTF-16"));
        }
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(raw);
        if (decoder.hasError()) {
            return fail(1, QStringLiteral("the text is not valid UTF-8"));
        }
        if (text.startsWith(QChar(0xFEFF))) {
            text.remove(0, 1);
        }
    }

    RegDocument doc;
    QStringList lines = text.split(u'\n');
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();   // the end of the last line, not a line of its own
    }
    bool headerSeen = false;
    // Null before the first key and after a deletion line. currentDeleted tells the two apart: a
    // value is an error in the first case and skipped in the second.
    RegKey* current = nullptr;
    bool currentDeleted = false;
    // Comment and blank lines wait for the key or value they stand before.
    QStringList pending;

    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Taken before continuation lines are joined, so an error in a wrapped hex value names the
        // line where it starts.
        const int lineNo = int(i) + 1;
        QString line = lines[i];
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // Only hex values continue over several lines, with a final
        // backslash; a comment that ends with one ends there.
        while (line.endsWith(u'\\') && continuesAsHex(line) && i + 1 < lines.size()) {
            // Drops the backslash and the next line's indentation: "hex:01,\" followed by "  02"
            // becomes "hex:01,02".
            line.chop(1);
            QString next = lines[++i];
            if (next.endsWith(u'\r')) {
                next.chop(1);
            }
            line += next.trimmed();
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';')) {
            pending.append(line);
            continue;
        }
        if (!headerSeen) {
            if (trimmed.toUtf8() != kHeader && trimmed.toUtf8() != kOldHeader) {
                return fail(lineNo, QStringLiteral("the first line is not \"%1\"").arg(QString::fromUtf8(kHeader)));
            }
            headerSeen = true;
            doc.m_prologue = std::exchange(pending, {});
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']')) {
                return fail(lineNo, QStringLiteral("a key line does not end with \"]\""));
            }
            QString path = trimmed.mid(1, trimmed.size() - 2).trimmed();
            const bool deletion = path.startsWith(u'-');
            if (deletion) {
                path = path.mid(1);
            }
            if (path.compare(kHive, Qt::CaseInsensitive) != 0
                && !path.startsWith(kHive + u'\\', Qt::CaseInsensitive)) {
                return fail(lineNo, QStringLiteral("the key is not under %1").arg(kHive));
            }
            const QString keyPath = normalise(path.mid(kHive.size()));
            if (deletion) {
                // Removes only what came earlier in the text; a later line for the same key
                // creates it anew.
                doc.deleteKey(keyPath);
                current = nullptr;
                currentDeleted = true;
            } else if (keyPath.isEmpty()) {
                return fail(lineNo, QStringLiteral("values cannot be stored on the hive itself"));
            } else {
                // A key that appears twice becomes one entry, with later values replacing earlier
                // ones of the same name.
                current = &doc.createKey(keyPath);
                currentDeleted = false;
                current->leading += std::exchange(pending, {});
                // toText writes one blank line when leading is empty, so a single one is not
                // stored. Documents then compare equal with or without that separator in the text.
                if (current->leading == QStringList{QString()}) {
                    current->leading.clear();   // the usual separator
                }
            }
            continue;
        }
        if (current == nullptr) {
            if (currentDeleted) {
                continue;   // values of a deleted key are ignored, as on import
            }
            return fail(lineNo, QStringLiteral("a value stands before any key"));
        }

        qsizetype pos = 0;
        QString name;
        const QString body = trimmed;
        if (body.startsWith(u'@')) {
            pos = 1;
        } else {
            const auto quoted = readQuoted(body, pos);
            if (!quoted) {
                return fail(lineNo, QStringLiteral("a value name is not a quoted text"));
            }
            name = *quoted;
        }
        while (pos < body.size() && body[pos].isSpace()) {
            ++pos;
        }
        if (pos >= body.size() || body[pos] != u'=') {
            return fail(lineNo, QStringLiteral("\"=\" is missing after the value name"));
        }
        ++pos;
        while (pos < body.size() && body[pos].isSpace()) {
            ++pos;
        }
        const QStringView data = QStringView(body).mid(pos);

        if (data.startsWith(u'"')) {
            qsizetype p = pos;
            const auto s = readQuoted(body, p);
            if (!s || !QStringView(body).mid(p).trimmed().isEmpty()) {
                return fail(lineNo, QStringLiteral("a text value is not quoted properly"));
            }
            current->set(name, RegValue::fromString(*s));
        } else if (data == u"-") {
            current->remove(name);
            continue;   // its comments wait for what comes next
        } else if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
            const QStringView digits = data.mid(6).trimmed();
            // Eight digits fill 32 bits, so the conversion cannot overflow. Fewer are accepted:
            // dword:1f gives 31.
            bool ok = !digits.isEmpty() && digits.size() <= 8
                && std::all_of(digits.begin(), digits.end(), isHexDigit);
            const quint32 v = ok ? digits.toUInt(&ok, 16) : 0;
            if (!ok) {
                return fail(lineNo, QStringLiteral("a dword value needs one to eight hexadecimal digits"));
            }
            current->set(name, RegValue::fromDWord(v));
        } else if (data.startsWith(u"hex:", Qt::CaseInsensitive)) {
            const auto bytes = parseHexBytes(data.mid(4));
            if (!bytes) {
                return fail(lineNo, QStringLiteral("a hex value holds something other than bytes"));
            }
            current->set(name, RegValue::fromBinary(*bytes));
        } else if (data.startsWith(u"hex(", Qt::CaseInsensitive)) {
            const qsizetype close = data.indexOf(u"):");
            // The digits start at 4 and end before close: in "hex(2b):" close is 6, which takes
            // two. A missing bracket gives -1 and empty brackets give 4; both leave digits empty
            // and lead to the error below.
            const QStringView digits = close > 4 ? data.mid(4, close - 4) : QStringView();
            bool ok = !digits.isEmpty() && digits.size() <= 8 && std::all_of(digits.begin(), digits.end(), isHexDigit);
            const quint32 type = ok ? digits.toUInt(&ok, 16) : 0;
            const auto bytes = ok ? parseHexBytes(data.mid(close + 2)) : std::nullopt;
            if (!ok || !bytes) {
                return fail(lineNo, QStringLiteral("a hex(n) value is malformed"));
            }
            // Types that have a plain form are stored as that form. Four bytes of type 4 are read
            // lowest first: 01,02,00,00 gives 201 hexadecimal, or 513. With another length the
            // value stays Other with its bytes unchanged, so it is written back as hex(4).
            if (type == 1) {
                current->set(name, RegValue::fromString(utf16Text(*bytes)));
            } else if (type == 4 && bytes->size() == 4) {
                current->set(name, RegValue::fromDWord(quint32(uchar((*bytes)[0])) | quint32(uchar((*bytes)[1])) << 8
                                                       | quint32(uchar((*bytes)[2])) << 16
                                                       | quint32(uchar((*bytes)[3])) << 24));
            } else if (type == 3) {
                current->set(name, RegValue::fromBinary(*bytes));
            } else {
                RegValue v;
                v.type = RegValue::Type::Other;
                v.otherType = type;
                v.bytes = *bytes;
                current->set(name, v);
            }
        } else {
            return fail(lineNo, QStringLiteral("the value's data is not of a known form"));
        }
        if (!pending.isEmpty()) {
            current->notes[name.toLower()] += std::exchange(pending, {});
        }
    }
    // Empty or all-blank text counts as an empty document; comments without a header are refused.
    if (!headerSeen && !text.trimmed().isEmpty()) {
        return fail(1, QStringLiteral("the header line is missing"));
    }
    if (headerSeen) {
        doc.m_trailing = pending;
    }
    return doc;
}

QByteArray RegDocument::toText() const
{
    QString out;
    for (const QString& line : m_prologue) {
        out += line + u'\n';
    }
    out += QString::fromUtf8(kHeader) + u'\n';
    // A path sorts before every longer path that begins with it, so a parent is written before its
    // subkeys.
    for (const auto& [lower, k] : m_keys) {
        if (k.leading.isEmpty()) {
            out += u'\n';
        }
        for (const QString& line : k.leading) {
            out += line + u'\n';
        }
        out += QStringLiteral("[%1\\%2]\n").arg(kHive, k.path);
        for (const auto& [name, v] : k.values) {
            for (const QString& line : k.notes.value(name.toLower())) {
                out += line + u'\n';
            }
            const QString lhs = (name.isEmpty() ? QStringLiteral("@") : quote(name)) + u'=';
            switch (v.type) {
            case RegValue::Type::String:
                out += needsHexForm(v.text) ? hexLines(lhs + QStringLiteral("hex(1):"), utf16Bytes(v.text))
                                            : lhs + quote(v.text);
                break;
            case RegValue::Type::DWord:
                out += lhs + QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
                break;
            case RegValue::Type::Binary:
                out += hexLines(lhs + QStringLiteral("hex:"), v.bytes);
                break;
            case RegValue::Type::Other:
                // The type is written in hexadecimal, as parse reads it: type 11 becomes hex(b).
                out += hexLines(lhs + QStringLiteral("hex(%1):").arg(v.otherType, 0, 16), v.bytes);
                break;
            }
            out += u'\n';
        }
    }
    for (const QString& line : m_trailing) {
        out += line + u'\n';
    }
    // The result is UTF-8 with plain line feeds, even if the document was parsed from UTF-16.
    return out.toUtf8();
}
