// The registry store's text form: the registry editor's export format, read
// and written with what a person wrote around the values.
#include "platform/registry/regdocument.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace {

const QString kHive = QStringLiteral("HKEY_CURRENT_USER");
const QByteArray kHeader = "Windows Registry Editor Version 5.00";
// Accepted when read, but toText() writes kHeader, so a file with the old first line gets the new
// one at its next rewrite.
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
    // On failure pos may be left anywhere in the line, so a caller must not go on from it. On
    // success, "a\"b"= gives the text a"b and leaves pos on the equals sign.
    if (pos >= line.size() || line[pos] != u'"') {
        return std::nullopt;
    }
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\') {
            // A backslash before any other character is refused, so C:\temp must stand in the file
            // as C:\\temp, which is how quote() writes it.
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
    // Comments and quoted texts that happen to end in a backslash must stay on their own line: a
    // comment fails at readQuoted(), a text at the final test for hex.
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

std::optional<QByteArray> parseHexBytes(QStringView list)
{
    QByteArray out;
    list = list.trimmed();
    // No bytes at all is a valid value: hexLines() writes an empty one as a bare prefix, which has
    // to read back.
    if (list.isEmpty()) {
        return out;
    }
    for (QStringView item : list.split(u',')) {
        item = item.trimmed();
        // One digit is accepted, so "f" is the byte 0x0f. An empty item refuses the whole list,
        // which rules out "01,,02" and a comma at the end.
        if (item.isEmpty() || item.size() > 2 || !isHexDigit(item[0]) || (item.size() == 2 && !isHexDigit(item[1]))) {
            return std::nullopt;
        }
        out.append(char(item.toUInt(nullptr, 16)));
    }
    return out;
}

QString utf16Text(const QByteArray& bytes)
{
    QString s;
    // Pairs are low byte first: 41 00 is U+0041. An odd byte at the end has no partner and is
    // dropped.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        s.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    }
    // One terminator ends the text; zeros before it belong to the value.
    if (s.endsWith(QChar(u'\0'))) {
        s.chop(1);
    }
    return s;
}

// The inverse of utf16Text(): "A" gives 41 00 00 00, the last two bytes being the terminator that
// utf16Text() takes off again. Adding it even after a text that ends in a zero character keeps
// that zero through the round trip.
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

// A line break inside quotes would be cut by the split into lines in parse(). Texts with such a
// character, or another control character, are written as hex(1) data instead.
bool needsHexForm(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'\x7f'; });
}

// Wraps the bytes the way logicalLine() joins them. After "Size"=hex: (11 columns) the first line
// takes 22 bytes and reaches column 77 before its backslash; the lines below start at column 2 and
// take 25. The last byte has no comma after it and may go past the limit rather than stand alone.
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

// The text of the file: UTF-16 with its byte-order mark, else UTF-8 (a
// byte-order mark dropped); nullopt with the error when it is neither.
std::optional<QString> decodeText(QByteArrayView raw, RegParseError& error)
{
    if (raw.size() >= 2 && uchar(raw[0]) == 0xFF && uchar(raw[1]) == 0xFE) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        QString text = decoder(raw.sliced(2));
        if (decoder.hasError()) {
            error = {1, QStringLiteral("the text is not valid UTF-16")};
            return std::nullopt;
        }
        return text;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(raw);
    if (decoder.hasError()) {
        error = {1, QStringLiteral("the text is not valid UTF-8")};
        return std::nullopt;
    }
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

// Lines that end in CR LF are split at the LF, which leaves the CR behind. It has to go before
// logicalLine() looks for a backslash at the end.
QString withoutCarriageReturn(QString line)
{
    if (line.endsWith(u'\r')) {
        line.chop(1);
    }
    return line;
}

// The line at i with the lines it continues onto: only hex values go on over
// several lines, each but the last ending in a backslash; a comment that ends
// with one ends there. i is left on the last line taken.
QString logicalLine(const QStringList& lines, qsizetype& i)
{
    QString line = withoutCarriageReturn(lines[i]);
    while (line.endsWith(u'\\') && continuesAsHex(line) && i + 1 < lines.size()) {
        line.chop(1);
        line += withoutCarriageReturn(lines[++i]).trimmed();
    }
    return line;
}

qsizetype skipSpaces(const QString& s, qsizetype pos)
{
    while (pos < s.size() && s[pos].isSpace()) {
        ++pos;
    }
    return pos;
}

std::optional<RegValue> dwordValue(QStringView data)
{
    const QStringView digits = data.trimmed();
    // Checking the digits first refuses a sign, a "0x" prefix or a blank in the middle, whatever
    // toUInt() would make of them. Eight digits are exactly 32 bits, so the conversion cannot
    // overflow.
    bool ok = !digits.isEmpty() && digits.size() <= 8 && std::all_of(digits.begin(), digits.end(), isHexDigit);
    const quint32 v = ok ? digits.toUInt(&ok, 16) : 0;
    return ok ? std::optional(RegValue::fromDWord(v)) : std::nullopt;
}

// hex(N): a value of type N in bytes; texts and dwords are read as such.
std::optional<RegValue> typedHexValue(QStringView data)
{
    const qsizetype close = data.indexOf(u"):");
    // data starts with "hex(", so the type runs from index 4 to the bracket: in hex(2):41,00 close
    // is 5 and digits is "2". A missing "):" gives -1 and, like an empty type, ends in nullopt.
    const QStringView digits = close > 4 ? data.mid(4, close - 4) : QStringView();
    bool ok = !digits.isEmpty() && digits.size() <= 8 && std::all_of(digits.begin(), digits.end(), isHexDigit);
    const quint32 type = ok ? digits.toUInt(&ok, 16) : 0;
    const auto bytes = ok ? parseHexBytes(data.mid(close + 2)) : std::nullopt;
    if (!ok || !bytes) {
        return std::nullopt;
    }
    const auto byte = [&](int i) { return quint32(uchar((*bytes)[i])); };
    if (type == 1) {
        return RegValue::fromString(utf16Text(*bytes));
    }
    if (type == 4 && bytes->size() == 4) {
        // Least significant byte first: 10,00,00,00 is 16. A type 4 with another byte count falls
        // through and is kept as Other, so its bytes survive the next write.
        return RegValue::fromDWord(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    if (type == 3) {
        return RegValue::fromBinary(*bytes);
    }
    RegValue v;
    v.type = RegValue::Type::Other;
    v.otherType = type;
    v.bytes = *bytes;
    return v;
}

// Reads the text form line by line into a document: the header, key lines
// and value lines, with the comment and blank lines that stand before them.
class Reader {
public:
    explicit Reader(RegDocument& doc) : m_doc(doc) {}

    // False when the line is bad; error() then says where and why.
    bool line(const QString& line, int lineNo);
    const RegParseError& error() const { return m_error; }
    bool headerSeen() const { return m_headerSeen; }
    QStringList takePrologue() { return std::exchange(m_prologue, {}); }
    QStringList takePending() { return std::exchange(m_pending, {}); }

private:
    bool fail(int lineNo, const QString& message)
    {
        m_error = {lineNo, message};
        return false;
    }
    bool header(const QString& trimmed, int lineNo);
    bool keyLine(const QString& trimmed, int lineNo);
    bool valueLine(const QString& body, int lineNo);
    bool readData(const QString& name, const QString& body, qsizetype pos, int lineNo);

    RegDocument& m_doc;
    RegParseError m_error;
    bool m_headerSeen = false;
    RegKey* m_current = nullptr;
    // Tells the two null cases of m_current apart: after a deletion values are skipped, before any
    // key they are an error.
    bool m_currentDeleted = false;
    QStringList m_prologue;
    // Comment and blank lines wait for the key or value they stand before.
    QStringList m_pending;
};

bool Reader::line(const QString& line, int lineNo)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';')) {
        // Kept as written, less what ends the line (spaces, stray CRs).
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace()) {
            --end;
        }
        m_pending.append(line.left(end));
        return true;
    }
    if (!m_headerSeen) {
        return header(trimmed, lineNo);
    }
    if (trimmed.startsWith(u'[')) {
        return keyLine(trimmed, lineNo);
    }
    if (m_current == nullptr) {
        // Values of a deleted key are ignored, as on import.
        return m_currentDeleted || fail(lineNo, QStringLiteral("a value stands before any key"));
    }
    return valueLine(trimmed, lineNo);
}

bool Reader::header(const QString& trimmed, int lineNo)
{
    if (trimmed.toUtf8() != kHeader && trimmed.toUtf8() != kOldHeader) {
        return fail(lineNo, QStringLiteral("the first line is not \"%1\"").arg(QString::fromUtf8(kHeader)));
    }
    m_headerSeen = true;
    // What stood above the header is kept apart, so that toText() writes it back there and not
    // before the first key.
    m_prologue = std::exchange(m_pending, {});
    return true;
}

bool Reader::keyLine(const QString& trimmed, int lineNo)
{
    if (!trimmed.endsWith(u']')) {
        return fail(lineNo, QStringLiteral("a key line does not end with \"]\""));
    }
    QString path = trimmed.mid(1, trimmed.size() - 2).trimmed();
    const bool deletion = path.startsWith(u'-');
    if (deletion) {
        path = path.mid(1);
    }
    // The backslash is part of the test, so that a longer name that merely begins like the hive is
    // refused. The hive alone passes here and is dealt with below.
    if (path.compare(kHive, Qt::CaseInsensitive) != 0 && !path.startsWith(kHive + u'\\', Qt::CaseInsensitive)) {
        return fail(lineNo, QStringLiteral("the key is not under %1").arg(kHive));
    }
    const QString keyPath = RegDocument::normalise(path.mid(kHive.size()));
    if (deletion) {
        m_doc.deleteKey(keyPath);
        // Cleared so that it cannot point to a key that has just been deleted. Comments in
        // m_pending are left waiting for a later key.
        m_current = nullptr;
        m_currentDeleted = true;
        return true;
    }
    if (keyPath.isEmpty()) {
        return fail(lineNo, QStringLiteral("values cannot be stored on the hive itself"));
    }
    m_current = &m_doc.createKey(keyPath);
    m_currentDeleted = false;
    m_current->leading += std::exchange(m_pending, {});
    // toText() writes one blank line before a key whose leading is empty, so a single blank need
    // not be stored. Two blanks, or a blank and a comment, are kept as they are.
    if (m_current->leading == QStringList{QString()}) {
        m_current->leading.clear(); // the usual separator
    }
    return true;
}

bool Reader::valueLine(const QString& body, int lineNo)
{
    qsizetype pos = 0;
    QString name;
    // "@" is the key's default value, held under the empty name; toText() turns that name back
    // into "@".
    if (body.startsWith(u'@')) {
        pos = 1;
    } else {
        const auto quoted = readQuoted(body, pos);
        if (!quoted) {
            return fail(lineNo, QStringLiteral("a value name is not a quoted text"));
        }
        name = *quoted;
    }
    pos = skipSpaces(body, pos);
    if (pos >= body.size() || body[pos] != u'=') {
        return fail(lineNo, QStringLiteral("\"=\" is missing after the value name"));
    }
    return readData(name, body, skipSpaces(body, pos + 1), lineNo);
}

// The data after "=": a quoted text, "-" (the value removed), dword:,
// hex: or hex(N):.
bool Reader::readData(const QString& name, const QString& body, qsizetype pos, int lineNo)
{
    const QStringView data = QStringView(body).mid(pos);
    if (data.startsWith(u'"')) {
        qsizetype p = pos;
        const auto s = readQuoted(body, p);
        if (!s || !QStringView(body).mid(p).trimmed().isEmpty()) {
            return fail(lineNo, QStringLiteral("a text value is not quoted properly"));
        }
        m_current->set(name, RegValue::fromString(*s));
    } else if (data == u"-") {
        m_current->remove(name);
        return true; // its comments wait for what comes next
    } else if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        const auto v = dwordValue(data.mid(6));
        if (!v) {
            return fail(lineNo, QStringLiteral("a dword value needs one to eight hexadecimal digits"));
        }
        m_current->set(name, *v);
    } else if (data.startsWith(u"hex:", Qt::CaseInsensitive)) {
        const auto bytes = parseHexBytes(data.mid(4));
        if (!bytes) {
            return fail(lineNo, QStringLiteral("a hex value holds something other than bytes"));
        }
        m_current->set(name, RegValue::fromBinary(*bytes));
    } else if (data.startsWith(u"hex(", Qt::CaseInsensitive)) {
        const auto v = typedHexValue(data);
        if (!v) {
            return fail(lineNo, QStringLiteral("a hex(n) value is malformed"));
        }
        m_current->set(name, *v);
    } else {
        return fail(lineNo, QStringLiteral("the value's data is not of a known form"));
    }
    if (!m_pending.isEmpty()) {
        // Filed under the lower-case name, which is how toText() looks notes up, so the spelling
        // of the name does not matter. += keeps comments gathered from an earlier line for the
        // same name.
        m_current->notes[name.toLower()] += std::exchange(m_pending, {});
    }
    return true;
}

} // namespace

std::optional<RegDocument> RegDocument::parse(QByteArrayView raw, RegParseError* error)
{
    RegParseError failure;
    const std::optional<QString> text = decodeText(raw, failure);
    if (!text) {
        if (error != nullptr) {
            *error = failure;
        }
        return std::nullopt;
    }
    QStringList lines = text->split(u'\n');
    // split() leaves an empty piece after the final line break. An empty file is a single empty
    // piece and keeps it as a blank line.
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast(); // the end of the last line, not a line of its own
    }
    RegDocument doc;
    Reader reader(doc);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Taken before logicalLine() moves i on, so an error in a wrapped hex value is reported at
        // the value's first line.
        const int lineNo = int(i) + 1;
        if (!reader.line(logicalLine(lines, i), lineNo)) {
            failure = reader.error();
            break;
        }
    }
    // Lines count from 1, so a failure.line of 0 means no error so far. An empty or blank file
    // passes and gives an empty document; one that holds only comments lacks its header and is
    // refused.
    if (failure.line == 0 && !reader.headerSeen() && !text->trimmed().isEmpty()) {
        failure = {1, QStringLiteral("the header line is missing")};
    }
    if (failure.line != 0) {
        if (error != nullptr) {
            *error = failure;
        }
        return std::nullopt;
    }
    doc.m_prologue = reader.takePrologue();
    if (reader.headerSeen()) {
        // Comments still pending have no key or value after them; toText() writes them at the end.
        doc.m_trailing = reader.takePending();
    }
    return doc;
}

// Writes UTF-8 with plain line feeds and no byte-order mark, whatever the file had before. A DWord
// of 16 named Size in the key Software\A gives [HKEY_CURRENT_USER\Software\A] and then
// "Size"=dword:00000010.
QByteArray RegDocument::toText() const
{
    QString out;
    for (const QString& line : m_prologue) {
        out += line + u'\n';
    }
    out += QString::fromUtf8(kHeader) + u'\n';
    for (const auto& [lower, k] : m_keys) {
        if (k.leading.isEmpty()) {
            out += u'\n';
        }
        for (const QString& line : k.leading) {
            out += line + u'\n';
        }
        // The two-argument arg() fills both places in one pass, so a "%1" inside the key path is
        // left as it is.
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
                out += hexLines(lhs + QStringLiteral("hex(%1):").arg(v.otherType, 0, 16), v.bytes);
                break;
            }
            out += u'\n';
        }
    }
    for (const QString& line : m_trailing) {
        out += line + u'\n';
    }
    return out.toUtf8();
}
