#pragma once

#include "platform/registry/regdocument.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

// Raised when the store's file cannot be parsed. The file is left as it is so
// that the user can repair it.
class ERegistryDamaged : public std::runtime_error {
public:
    ERegistryDamaged(const QString& path, int line, const QString& reason);
    QString path() const { return m_path; }
    int line() const { return m_line; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    int m_line;
    QString m_reason;
};

// The one file behind every registry access. Reads see the file as it is on
// disk; each change is made under an advisory lock on a sibling lock file,
// re-reading the file first so that concurrent writers lose nothing, and
// replaces the file atomically (new file beside it, flushed, renamed over).
class RegistryStore {
public:
    // The store of the current user: $XDG_CONFIG_HOME/Tarnquill/Velmora.reg.
    static RegistryStore& instance();
    static QString defaultPath();

    explicit RegistryStore(QString path);

    QString path() const { return m_path; }

    // Throws ERegistryDamaged when the file cannot be parsed, EInOutError
    // when it cannot be read. A missing file is an empty store.
    RegDocument load() const;

    // Applies change to the current content and writes it back. Throws as
    // load() does; the file is untouched when anything fails.
    void update(const std::function<void(RegDocument&)>& change);

    // From now on the store lives in memory only, starting from initial; the
    // file is neither read nor written again. Used when the file is damaged.
    void useMemory(const RegDocument& initial);
    bool inMemory() const;

    // Back to the file (tests).
    void useFile(const QString& path);

private:
    QString m_path;
    mutable std::mutex m_mutex;
    std::optional<RegDocument> m_memory;
};
