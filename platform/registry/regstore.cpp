#include "platform/registry/regstore.h"

#include "platform/einouterror.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

QByteArray readWhole(const QString& path, bool* missing)
{
    *missing = false;
    Fd fd(::open(local(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            *missing = true;
            return {};
        }
        throw EInOutError(errno, local(path));
    }
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EInOutError(errno, local(path));
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, n);
    }
    return data;
}

RegDocument parseFile(const QString& path)
{
    bool missing = false;
    const QByteArray data = readWhole(path, &missing);
    if (missing) {
        return {};
    }
    RegParseError error;
    auto doc = RegDocument::parse(data, &error);
    if (!doc) {
        throw ERegistryDamaged(path, error.line, error.message);
    }
    return std::move(*doc);
}

void writeAll(int fd, const QByteArray& data, const std::string& path)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EInOutError(errno, path);
        }
        done += n;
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

RegDocument RegistryStore::load() const
{
    std::lock_guard guard(m_mutex);
    if (m_memory) {
        return *m_memory;
    }
    return parseFile(m_path);
}

void RegistryStore::update(const std::function<void(RegDocument&)>& change)
{
    std::lock_guard guard(m_mutex);
    if (m_memory) {
        change(*m_memory);
        return;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw EInOutError(EACCES, local(folder));
    }
    const std::string lockPath = local(m_path + QStringLiteral(".lock"));
    Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) {
        throw EInOutError(errno, lockPath);
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw EInOutError(errno, lockPath);
        }
    }
    // Re-read under the lock: another process may have written since.
    RegDocument doc = parseFile(m_path);
    change(doc);
    const QByteArray text = doc.toText();

    const std::string finalPath = local(m_path);
    const std::string tempPath = finalPath + ".new";
    {
        Fd out(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (out.get() < 0) {
            throw EInOutError(errno, tempPath);
        }
        try {
            writeAll(out.get(), text, tempPath);
            if (::fsync(out.get()) != 0) {
                throw EInOutError(errno, tempPath);
            }
        } catch (...) {
            ::unlink(tempPath.c_str());
            throw;
        }
    }
    if (::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        throw EInOutError(error, finalPath);
    }
    Fd dir(::open(local(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

void RegistryStore::useMemory(const RegDocument& initial)
{
    std::lock_guard guard(m_mutex);
    m_memory = initial;
}

bool RegistryStore::inMemory() const
{
    std::lock_guard guard(m_mutex);
    return m_memory.has_value();
}

void RegistryStore::useFile(const QString& path)
{
    std::lock_guard guard(m_mutex);
    m_memory.reset();
    m_path = path;
}
