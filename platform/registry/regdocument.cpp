// What the store holds: keys, their values in order, and the comment and
// blank lines a person wrote around them.
#include "platform/registry/regdocument.h"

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

bool RegKey::operator==(const RegKey& other) const
{
    return path == other.path && values == other.values && leading == other.leading && notes == other.notes;
}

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
    const auto it = m_keys.find(normalise(keyPath).toLower());
    return it == m_keys.end() ? nullptr : &it->second;
}

RegKey& RegDocument::createKey(const QString& keyPath)
{
    const QString path = normalise(keyPath);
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
