#include "platform/singleinstance.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The name may hold characters that a file name cannot.
QString fileNameFor(const QString& name)
{
    QString safe;
    for (const QChar c : name) {
        safe.append(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' ? c : QChar(u'_'));
    }
    return safe + QStringLiteral(".lock");
}

} // namespace

SingleInstance::SingleInstance(const QString& name)
    : m_path(paths::runtimeFolder() + u'/' + fileNameFor(name))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray local = QFile::encodeName(m_path);
    const int fd = ::open(local.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No lock can be made here (a read-only home): nothing shows that
        // another copy runs, so this one runs.
        m_unguarded = true;
        return;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0) {
        ::close(m_fd);   // closing releases the lock
    }
}
