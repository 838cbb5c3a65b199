#pragma once

#include "platform/registry/regstore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Raised by a typed read that finds a missing value or one of another type.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One access to the current user's registry: open one key, read or write its
// values, close. Every write reaches the store at once (or the open batch,
// which writes them together). Key paths are
// relative to the current user's hive: "\Software\Tarnquill\Velmora\Options".
class Registry {
public:
    explicit Registry(RegistryStore& store = RegistryStore::instance());

    // Opens an existing key, or creates it when canCreate. False when the key
    // does not exist and may not be created. Throws ERegistryDamaged when the
    // store's file cannot be read.
    bool openKey(const QString& key, bool canCreate);
    void closeKey();
    QString currentPath() const { return m_key; }

    bool keyExists(const QString& key) const;
    bool deleteKey(const QString& key);
    bool valueExists(const QString& name) const;
    bool deleteValue(const QString& name);
    QStringList valueNames() const;

    // A missing text reads as empty; a value of another type is a data error.
    QString readString(const QString& name) const;
    // Missing or not a number: ERegistryException.
    int readInteger(const QString& name) const;
    bool readBool(const QString& name) const;
    // An 8-byte binary value holding days since 30 December 1899.
    QDateTime readDateTime(const QString& name) const;

    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, int value);
    void writeBool(const QString& name, bool value);
    void writeDateTime(const QString& name, const QDateTime& value);

    // The date-time convention of the store: whole days since 30 December
    // 1899 (local time), the fraction being the time of day.
    static double toOleDate(const QDateTime& value);
    static QDateTime fromOleDate(double days);

private:
    const RegValue* value(const QString& name) const;
    void write(const QString& name, const RegValue& value);
    void requireOpen() const;

    RegistryStore& m_store;
    QString m_key;          // empty while no key is open
    std::shared_ptr<const RegDocument> m_snapshot; // the store as of our last access
};
