/*
 * Reads and writes typed values of one open key in a shared store. openKey has to succeed first:
 * it takes a snapshot of the store's content, and the value reads are answered from that. A change
 * is passed to the store as a function on the document, and the snapshot is then fetched again, so
 * the object sees its own writes. Integers and flags are stored as dwords, and dates as a count of
 * days in eight bytes.
 */
#include "platform/registry/registry.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

const QDateTime& oleEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

ERegistryException typeError(const QString& name)
{
    return ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name).toStdString());
}

} // namespace

Registry::Registry(RegistryStore& store) : m_store(store) {}

// When this returns false, the key opened before stays open. After creating a key the content is
// fetched again, since the copy taken first does not hold it.
bool Registry::openKey(const QString& key, bool canCreate)
{
    std::shared_ptr<const RegDocument> doc = m_store.content();
    if (!doc->keyExists(key)) {
        if (!canCreate) {
            return false;
        }
        m_store.update([key](RegDocument& d) { d.createKey(key); });
        doc = m_store.content();
    }
    m_snapshot = std::move(doc);
    m_key = RegDocument::normalise(key);
    return true;
}

void Registry::closeKey()
{
    m_key.clear();
    m_snapshot.reset();
}

void Registry::requireOpen() const
{
    if (m_key.isEmpty()) {
        throw ERegistryException("No registry key is open");
    }
}

bool Registry::keyExists(const QString& key) const
{
    return m_store.content()->keyExists(key);
}

bool Registry::deleteKey(const QString& key)
{
    // Worked out before the update, while the key is still there. The root counts as existing but
    // is not deleted, hence the second test.
    const bool removed = m_store.content()->keyExists(key) && !RegDocument::normalise(key).isEmpty();
    m_store.update([key](RegDocument& d) { d.deleteKey(key); });
    if (!m_key.isEmpty()) {
        m_snapshot = m_store.content();
    }
    return removed;
}

// The pointer leads into the snapshot, so it must not be used after a call that replaces it, such
// as write. It is null for a missing value.
const RegValue* Registry::value(const QString& name) const
{
    requireOpen();
    const RegKey* k = m_snapshot->key(m_key);
    return k == nullptr ? nullptr : k->find(name);
}

bool Registry::valueExists(const QString& name) const
{
    return value(name) != nullptr;
}

QStringList Registry::valueNames() const
{
    requireOpen();
    QStringList names;
    if (const RegKey* k = m_snapshot->key(m_key)) {
        for (const auto& [n, v] : k->values) {
            names.append(n);
        }
    }
    return names;
}

bool Registry::deleteValue(const QString& name)
{
    requireOpen();
    const QString key = m_key;
    const RegKey* k = m_store.content()->key(key);
    const bool removed = k != nullptr && k->find(name) != nullptr;
    m_store.update([key, name](RegDocument& d) { d.createKey(key).remove(name); });
    m_snapshot = m_store.content();
    return removed;
}

QString Registry::readString(const QString& name) const
{
    // A missing value reads as empty text here, while readInteger and readDateTime throw.
    const RegValue* v = value(name);
    if (v == nullptr) {
        return {};
    }
    if (v->type != RegValue::Type::String) {
        throw typeError(name);
    }
    return v->text;
}

int Registry::readInteger(const QString& name) const
{
    const RegValue* v = value(name);
    if (v == nullptr || v->type != RegValue::Type::DWord) {
        throw typeError(name);
    }
    return int(v->dword);
}

bool Registry::readBool(const QString& name) const
{
    return readInteger(name) != 0;
}

QDateTime Registry::readDateTime(const QString& name) const
{
    const RegValue* v = value(name);
    if (v == nullptr || v->type != RegValue::Type::Binary || v->bytes.size() != 8) {
        throw typeError(name);
    }
    const quint64 bits = qFromLittleEndian<quint64>(v->bytes.constData());
    double days = 0;
    std::memcpy(&days, &bits, sizeof days);
    // Any eight bytes pass the size check, and the clamp in fromOleDate would let a NaN through to
    // the integer conversion.
    if (!std::isfinite(days)) {
        throw typeError(name);
    }
    return fromOleDate(days);
}

void Registry::write(const QString& name, const RegValue& v)
{
    requireOpen();
    const QString key = m_key;
    // createKey finds the key or makes it again, so the value has a place even if the key was
    // deleted after it was opened.
    m_store.update([key, name, v](RegDocument& d) { d.createKey(key).set(name, v); });
    m_snapshot = m_store.content();
}

void Registry::writeString(const QString& name, const QString& text)
{
    write(name, RegValue::fromString(text));
}

// The cast keeps the bit pattern: -1 is stored as FFFFFFFF, and readInteger turns it back into -1.
void Registry::writeInteger(const QString& name, int number)
{
    write(name, RegValue::fromDWord(quint32(number)));
}

void Registry::writeBool(const QString& name, bool flag)
{
    writeInteger(name, flag ? 1 : 0);
}

void Registry::writeDateTime(const QString& name, const QDateTime& when)
{
    const double days = toOleDate(when);
    quint64 bits = 0;
    std::memcpy(&bits, &days, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    write(name, RegValue::fromBinary(bytes));
}

double Registry::toOleDate(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    // Days and time of day are counted apart, in local time: 1 January 1900 at 06:00 gives 2 +
    // 0.25 = 2.25.
    const qint64 wholeDays = oleEpoch().date().daysTo(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    return double(wholeDays) + fraction;
}

QDateTime Registry::fromOleDate(double days)
{
    // Clamp to a range QDate handles; stored values come from people's files.
    days = std::clamp(days, -657434.0, 2958465.0);
    const double whole = std::floor(days);
    const qint64 msecs = qint64(std::llround((days - whole) * 86400000.0));
    const QDate date = oleEpoch().date().addDays(qint64(whole));
    return QDateTime(date, QTime(0, 0)).addMSecs(msecs);
}
