// The one file behind every registry access. One class in one file: the
// reading, writing and batching of the file share its lock and its cache.
#include "platform/registry/regstore.h"

#include "base/einouterror.h"
#include "base/fileio.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// An open file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        // A negative descriptor stands for a failed open and is not closed, so an Fd can be built
        // straight from open() and tested afterwards. For the lock file, the close also ends the
        // flock.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Creates the folder and those above it, reporting the system's reason: a
// file standing where a folder should be is ENOTDIR, not a vague failure.
void makeFolders(const std::string& folder)
{
    // Starts past a leading slash, which would give an empty first part. "/a/b" is taken as "/a",
    // then as "/a/b", where find() meets no further slash and the loop ends.
    std::size_t from = 1;
    for (;;) {
        const std::size_t slash = folder.find('/', from);
        const std::string part = folder.substr(0, slash);
        // EEXIST passes, as the folder may be there already or another process may have just made
        // it. A plain file also answers EEXIST, so the stat() below tells the two apart.
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            throw EInOutError(errno, part);
        }
        struct stat info {};
        if (!part.empty() && ::stat(part.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            throw EInOutError(ENOTDIR, part);
        }
        if (slash == std::string::npos) {
            return;
        }
        from = slash + 1;
    }
}

QString reasonOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ERegistryDamaged& damaged) {
        return damaged.reason();
    } catch (const EInOutError& failed) {
        return QString::fromLocal8Bit(std::strerror(failed.errorCode()));
    } catch (const std::exception& other) {
        return QString::fromLocal8Bit(other.what());
    }
}

} // namespace

ERegistryDamaged::ERegistryDamaged(const QString& path, int line, const QString& reason)
    : std::runtime_error(QStringLiteral("%1, line %2: %3").arg(path).arg(line).arg(reason).toStdString())
    , m_path(path)
    , m_line(line)
    , m_reason(reason)
{
}

RegistryStore& RegistryStore::instance()
{
    static RegistryStore store(defaultPath());
    return store;
}

QString RegistryStore::defaultPath()
{
    return paths::configHome() + QStringLiteral("/Tarnquill/Velmora.reg");
}

RegistryStore::RegistryStore(QString path) : m_path(std::move(path)) {}

// The file's current content, parsed only when it changed since it was last
// read or written. Called under the lock.
std::shared_ptr<const RegDocument> RegistryStore::fresh()
{
    const std::string path = local(m_path);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT) {
            throw EInOutError(errno, path);
        }
        // A missing file is an empty document. One already cached without a stamp is kept, so
        // repeated calls return the same pointer; a stamp means the file existed and has gone, and
        // its content must go too.
        if (m_stamp || !m_cache) {
            m_cache = std::make_shared<const RegDocument>();
            m_stamp.reset();
        }
        return m_cache;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw EInOutError(errno, path);
    }
    if (S_ISDIR(info.st_mode)) {
        throw EInOutError(EISDIR, path);
    }
    // Taken from the open descriptor before the data is read: should the file change during the
    // read, the stamp is the older one and the next call reads again.
    const FileStamp stamp = FileStamp::fromStat(info);
    if (m_cache && m_stamp && *m_stamp == stamp) {
        return m_cache;
    }
    QByteArray data;
    data.reserve(qsizetype(std::min<off_t>(info.st_size, 64 << 20)));
    char buffer[65536];
    while (const std::size_t n = fileio::readFully(fd.get(), buffer, sizeof buffer, path)) {
        data.append(buffer, qsizetype(n));
    }
    ++m_fileReads;
    RegParseError error;
    auto doc = RegDocument::parse(data, &error);
    if (!doc) {
        throw ERegistryDamaged(m_path, error.line, error.message);
    }
    m_cache = std::make_shared<const RegDocument>(std::move(*doc));
    m_stamp = stamp;
    return m_cache;
}

// Takes the lock on the file beside the store, creating the folders first.
void RegistryStore::lockFile(int& lockFd)
{
    makeFolders(local(QFileInfo(m_path).absolutePath()));
    // The lock sits on a file of its own because writeFile() renames a new file over the store: a
    // lock on the store would stay with the replaced file, and a process opening the new one would
    // not wait for it.
    const std::string lockPath = local(m_path + QStringLiteral(".lock"));
    lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        throw EInOutError(errno, lockPath);
    }
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // Saved first, since close() may change errno.
            const int error = errno;
            ::close(lockFd);
            lockFd = -1;
            throw EInOutError(error, lockPath);
        }
    }
}

// Replaces the file with doc. Called under the lock file's lock.
void RegistryStore::writeFile(const RegDocument& doc)
{
    const QByteArray text = doc.toText();
    const std::string finalPath = local(m_path);
    // One fixed name is enough, as the lock lets in one writer at a time; O_TRUNC clears what a
    // killed writer may have left. It lies in the same folder because rename() works only within
    // one file system.
    const std::string tempPath = finalPath + ".new";
    Fd out(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        throw EInOutError(errno, tempPath);
    }
    try {
        fileio::writeAll(out.get(), text.constData(), std::size_t(text.size()), tempPath);
        // Synced before the rename: otherwise a power cut could leave the final name on data that
        // had not reached the disk.
        fileio::syncFile(out.get(), tempPath);
    } catch (...) {
        ::unlink(tempPath.c_str());
        throw;
    }
    if (::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        throw EInOutError(error, finalPath);
    }
    // Stamped after the rename, which sets the file's change time.
    const std::optional<FileStamp> stamp = FileStamp::ofOpen(out.get());
    ++m_fileWrites;
    m_cache = std::make_shared<const RegDocument>(doc);
    // Without a stamp the next read parses the file again.
    m_stamp = stamp;
    // The rename is an entry in the folder and is sure to outlast a power cut only once that is
    // synced too.
    fileio::syncFolderOf(finalPath);
}

// A failure with a fault handler: from now on the store is the memory copy
// keep (an empty store when nothing could be read).
std::optional<RegistryFault> RegistryStore::toMemory(RegistryFault::Kind kind, std::exception_ptr error,
                                                     std::shared_ptr<const RegDocument> keep)
{
    // With no handler the error goes to the caller here, before toMemory() touches any member, so
    // the store stays tied to its file and the next call tries it again.
    if (!m_faultHandler) {
        std::rethrow_exception(error);
    }
    RegistryFault fault;
    fault.kind = kind;
    fault.path = m_path;
    fault.reason = reasonOf(error);
    try {
        std::rethrow_exception(error);
    } catch (const ERegistryDamaged& damaged) {
        fault.kind = RegistryFault::Kind::Damaged;
        fault.line = damaged.line();
    } catch (...) {
    }
    // Copied because m_memory is changed in place, while keep may be a version that readers still
    // hold.
    m_memory = std::make_shared<RegDocument>(keep ? *keep : RegDocument());
    // m_batchDepth is left alone, so a commit or abandon that still follows counts down as usual
    // and finds no view to write.
    m_batchView.reset();
    m_batchBase.reset();
    m_batchChanges.clear();
    return fault;
}

void RegistryStore::report(const std::optional<RegistryFault>& fault)
{
    if (fault && m_faultHandler) {
        const auto handler = m_faultHandler;   // the handler may replace itself
        handler(*fault);
    }
}

std::shared_ptr<const RegDocument> RegistryStore::content()
{
    std::optional<RegistryFault> fault;
    std::shared_ptr<const RegDocument> result;
    {
        std::lock_guard guard(m_mutex);
        if (m_memory) {
            return m_memory;
        }
        if (m_batchView) {
            return m_batchView;
        }
        try {
            return fresh();
        } catch (...) {
            fault = toMemory(RegistryFault::Kind::Unreadable, std::current_exception(), nullptr);
            result = m_memory;
        }
    }
    // Called only now, with the guard gone: m_mutex is not recursive, and a handler that used the
    // store under it would block itself.
    report(fault);
    return result;
}

// change runs with m_mutex held on every path, so it must not call back into this store.
void RegistryStore::update(const std::function<void(RegDocument&)>& change)
{
    std::optional<RegistryFault> fault;
    {
        std::lock_guard guard(m_mutex);
        if (m_memory) {
            change(*m_memory);
            return;
        }
        if (m_batchView) {
            change(*m_batchView);
            // Kept as well as applied: if another process writes before the commit, commitBatch()
            // repeats the recorded changes in order on the new content.
            m_batchChanges.push_back(change);
            return;
        }
        RegistryFault::Kind stage = RegistryFault::Kind::Unwritable;
        std::shared_ptr<const RegDocument> base;
        std::shared_ptr<RegDocument> doc;
        try {
            int lockFd = -1;
            lockFile(lockFd);
            const Fd lock(lockFd);
            // The current content under the lock: another process may have
            // written since.
            stage = RegistryFault::Kind::Unreadable;
            base = fresh();
            stage = RegistryFault::Kind::Unwritable;
            doc = std::make_shared<RegDocument>(*base);
            change(*doc);
            // A change that changes nothing costs no synced write.
            if (!(*doc == *base)) {
                writeFile(*doc);
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!doc) {
                // Nothing changed yet: memory starts from what can be read.
                if (!base && stage == RegistryFault::Kind::Unwritable) {
                    // Reached when the lock could not be had, for example in a folder that may not
                    // be written: the file may still be readable, and reading needs no lock. A
                    // read that has already failed is not tried twice.
                    try {
                        base = fresh();
                    } catch (...) {
                    }
                }
                doc = std::make_shared<RegDocument>(base ? *base : RegDocument());
                change(*doc);
            }
            fault = toMemory(stage, error, doc);
        }
    }
    report(fault);
}

void RegistryStore::setFaultHandler(std::function<void(const RegistryFault&)> handler)
{
    std::lock_guard guard(m_mutex);
    m_faultHandler = std::move(handler);
}

void RegistryStore::useMemory(const RegDocument& initial)
{
    std::lock_guard guard(m_mutex);
    m_memory = std::make_shared<RegDocument>(initial);
}

bool RegistryStore::inMemory() const
{
    std::lock_guard guard(m_mutex);
    return m_memory != nullptr;
}

void RegistryStore::useFile(const QString& path)
{
    std::lock_guard guard(m_mutex);
    m_memory.reset();
    m_path = path;
    m_cache.reset();
    m_stamp.reset();
    m_faultHandler = nullptr;
    m_fileReads = 0;
    m_fileWrites = 0;
    m_batchDepth = 0;
    m_batchBase.reset();
    m_batchView.reset();
    m_batchChanges.clear();
}

int RegistryStore::fileReads() const
{
    std::lock_guard guard(m_mutex);
    return m_fileReads;
}

int RegistryStore::fileWrites() const
{
    std::lock_guard guard(m_mutex);
    return m_fileWrites;
}

void RegistryStore::beginBatch()
{
    std::optional<RegistryFault> fault;
    {
        std::lock_guard guard(m_mutex);
        // The depth is counted in memory too, where no view is needed, so that the matching commit
        // or abandon balances it. Inner batches share the view of the outermost one.
        if (m_batchDepth++ > 0 || m_memory) {
            return;
        }
        try {
            m_batchBase = fresh();
            m_batchView = std::make_shared<RegDocument>(*m_batchBase);
        } catch (...) {
            fault = toMemory(RegistryFault::Kind::Unreadable, std::current_exception(), nullptr);
        }
    }
    report(fault);
}

void RegistryStore::abandonBatch()
{
    std::lock_guard guard(m_mutex);
    if (m_batchDepth == 0 || --m_batchDepth > 0) {
        return;
    }
    m_batchBase.reset();
    m_batchView.reset();
    m_batchChanges.clear();
}

void RegistryStore::commitBatch()
{
    std::optional<RegistryFault> fault;
    {
        std::lock_guard guard(m_mutex);
        if (m_batchDepth == 0 || --m_batchDepth > 0 || !m_batchView) {
            return;
        }
        // Taken out of the members first: whatever happens below, the batch is over and later
        // calls go to the file or to memory.
        const std::shared_ptr<RegDocument> view = std::move(m_batchView);
        const std::shared_ptr<const RegDocument> base = std::move(m_batchBase);
        const auto changes = std::move(m_batchChanges);
        // A moved-from vector may still hold something; clear() makes it empty for certain.
        m_batchChanges.clear();
        if (changes.empty()) {
            return;
        }
        try {
            int lockFd = -1;
            lockFile(lockFd);
            const Fd lock(lockFd);
            const std::shared_ptr<const RegDocument> now = fresh();
            // Comparing pointers is enough: fresh() returns the same object as long as the file's
            // stamp is unchanged, so a different one means the content was replaced since the
            // batch began.
            if (now == base) {
                if (!(*view == *base)) {
                    writeFile(*view);
                }
            } else {
                // Another process wrote meanwhile: the batch's changes go onto
                // what it wrote.
                RegDocument merged = *now;
                for (const auto& change : changes) {
                    change(merged);
                }
                *view = merged;
                // view already holds the merged content here, so if the write fails, toMemory()
                // carries on with the changes of both processes.
                if (!(merged == *now)) {
                    writeFile(merged);
                }
            }
        } catch (...) {
            fault = toMemory(RegistryFault::Kind::Unwritable, std::current_exception(), view);
        }
    }
    report(fault);
}

RegistryBatch::RegistryBatch(RegistryStore& store) : m_store(store)
{
    m_store.beginBatch();
}

RegistryBatch::~RegistryBatch()
{
    if (!m_done) {
        m_store.abandonBatch();
    }
}

void RegistryBatch::commit()
{
    if (!m_done) {
        // Set before the call, because commitBatch() lowers the depth first: if it then throws,
        // the destructor must not lower it again.
        m_done = true;
        m_store.commitBatch();
    }
}
