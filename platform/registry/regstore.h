#pragma once

#include "base/filestamp.h"
#include "platform/registry/regdocument.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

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

// What kept the store from its file.
struct RegistryFault {
    enum class Kind { Damaged, Unreadable, Unwritable };
    Kind kind = Kind::Unreadable;
    QString path;     // the store's file
    int line = 0;     // Damaged: the line at fault
    QString reason;   // what is wrong, in words
};

// The one file behind every registry access. The file is parsed once and
// read again only when it changes on disk. Each change is made under an
// advisory lock on a sibling lock file, on the file's current content (so
// that concurrent writers lose nothing), and replaces the file atomically:
// new file beside it, written and synced, renamed over, folder synced.
class RegistryStore {
public:
    // The store of the current user: $XDG_CONFIG_HOME/Tarnquill/Velmora.reg.
    static RegistryStore& instance();
    static QString defaultPath();

    explicit RegistryStore(QString path);

    QString path() const { return m_path; }

    // The current content. A missing file is an empty store. Without a fault
    // handler, throws ERegistryDamaged when the file cannot be parsed and
    // EInOutError when it cannot be read.
    std::shared_ptr<const RegDocument> content();
    RegDocument load() { return *content(); }

    // Applies change to the current content and writes it back; the file is
    // untouched when anything fails, and without a fault handler the failure
    // is raised as load() raises it. change must hold no references to the
    // caller's locals: within a batch it may run again at the commit.
    void update(const std::function<void(RegDocument&)>& change);

    // With a handler the store tolerates its file: the first time it cannot
    // be read, parsed or written, the handler hears of it once and the store
    // goes on in memory, from what it holds, without touching the file again.
    // The handler runs outside the store's lock and may use the store.
    void setFaultHandler(std::function<void(const RegistryFault&)> handler);

    // From now on the store lives in memory only, starting from initial; the
    // file is neither read nor written again.
    void useMemory(const RegDocument& initial);
    bool inMemory() const;

    // Back to the file, forgetting memory, batch, fault handler and counts
    // (tests).
    void useFile(const QString& path);

    // Times the file was read and parsed, and replaced (tests).
    int fileReads() const;
    int fileWrites() const;

private:
    friend class RegistryBatch;

    std::shared_ptr<const RegDocument> fresh();
    void lockFile(int& lockFd);
    void writeFile(const RegDocument& doc);
    std::optional<RegistryFault> toMemory(RegistryFault::Kind kind, std::exception_ptr error,
                                          std::shared_ptr<const RegDocument> keep);
    void report(const std::optional<RegistryFault>& fault);

    void beginBatch();
    void commitBatch();
    void abandonBatch();

    QString m_path;
    mutable std::mutex m_mutex;
    std::shared_ptr<RegDocument> m_memory;         // set: the store lives in memory
    std::shared_ptr<const RegDocument> m_cache;   // the file as last read or written
    std::optional<FileStamp> m_stamp;              // of that version; none: the file was missing
    std::function<void(const RegistryFault&)> m_faultHandler;
    int m_fileReads = 0;
    int m_fileWrites = 0;

    // An open batch: its changes, and the content they were made on.
    int m_batchDepth = 0;
    std::shared_ptr<const RegDocument> m_batchBase;
    std::shared_ptr<RegDocument> m_batchView;
    std::vector<std::function<void(RegDocument&)>> m_batchChanges;
};

// Groups every change made through the store while it lives into one update
// of the file, made by commit(): a crash or a kill leaves either the old
// content or the new whole set. Batches nest; the outermost commits. A batch
// that ends without commit() drops its changes.
class RegistryBatch {
public:
    explicit RegistryBatch(RegistryStore& store = RegistryStore::instance());
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    void commit();

private:
    RegistryStore& m_store;
    bool m_done = false;
};
