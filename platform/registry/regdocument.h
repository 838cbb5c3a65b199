#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The registry store's content and its text form, the registry editor's
// export format ("Windows Registry Editor Version 5.00"), so that people can
// read and edit it: their comments (";") and blank lines stay where they
// wrote them. No input/output here: parsing and writing only.

struct RegValue {
    enum class Type { String, DWord, Binary, Other };

    Type type = Type::String;
    QString text;          // String
    quint32 dword = 0;     // DWord
    QByteArray bytes;      // Binary and Other
    quint32 otherType = 0; // the N of hex(N): for Other

    static RegValue fromString(const QString& s);
    static RegValue fromDWord(quint32 v);
    static RegValue fromBinary(const QByteArray& b);
    bool operator==(const RegValue&) const = default;
};

struct RegKey {
    QString path;                                          // as written, without the hive
    std::vector<std::pair<QString, RegValue>> values;      // in the order they were added
    // What a person wrote around the values, kept through every write:
    // comment and blank lines before the key's line (none: the one blank
    // line that separates keys), and before each value (by lower-case name).
    QStringList leading;
    QHash<QString, QStringList> notes;

    bool operator==(const RegKey& other) const;

    const RegValue* find(const QString& name) const;
    void set(const QString& name, const RegValue& value);
    // A removed value's notes pass to the value after it.
    bool remove(const QString& name);

private:
    void reindex();
    QHash<QString, std::size_t> m_index;   // lower-case name to its place in values
};

struct RegParseError {
    int line = 0;          // 1-based
    QString message;
};

class RegDocument {
public:
    // Key paths are compared without regard to case, as in the registry, and
    // given relative to the current user's hive with or without a leading
    // backslash: "Software\Tarnquill\Velmora".
    static QString normalise(const QString& keyPath);

    // A key exists when it, or any key below it, has been created.
    bool keyExists(const QString& keyPath) const;
    const RegKey* key(const QString& keyPath) const;
    RegKey& createKey(const QString& keyPath);
    // Removes the key and everything below it; true when something went.
    bool deleteKey(const QString& keyPath);
    QStringList subKeyNames(const QString& keyPath) const;

    bool isEmpty() const { return m_keys.empty(); }

    // Parses the text form. Bad input gives the line and what is wrong.
    static std::optional<RegDocument> parse(QByteArrayView text, RegParseError* error);
    QByteArray toText() const;

    bool operator==(const RegDocument&) const = default;

private:
    std::map<QString, RegKey> m_keys;   // by lower-cased normalised path
    QStringList m_prologue;             // comment and blank lines before the header
    QStringList m_trailing;             // and after the last value
};
