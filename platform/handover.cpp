#include "platform/handover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kHeader = 4;
// A client that neither finishes its message nor closes is dropped.
constexpr int kPatienceMs = 5000;

// A folder that only this user may enter (not a link).
bool isPrivateFolder(const QByteArray& folder)
{
    struct stat st {};
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

bool peerIsThisUser(int fd)
{
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
           peer.uid == ::getuid();
}

} // namespace

namespace handover {

QString socketPath(const QString& lockPath)
{
    const QFileInfo lock(lockPath);
    QString folder = lock.absolutePath();
    if (!isPrivateFolder(QFile::encodeName(folder))) {
        // The runtime folder may be the cache folder, which others may
        // read: the socket goes into a folder of the user's own inside it.
        folder += QStringLiteral("/velmora");
        const QByteArray local = QFile::encodeName(folder);
        if (::mkdir(local.constData(), 0700) != 0 && errno != EEXIST) {
            return {};
        }
        struct stat st {};
        if (::lstat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
            return {};
        }
        if ((st.st_mode & 077) != 0 && ::chmod(local.constData(), 0700) != 0) {
            return {};
        }
    }
    const QString path = folder + u'/' + lock.completeBaseName() + QStringLiteral(".socket");
    // A socket's path has room for so many bytes only.
    if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        return {};
    }
    return path;
}

QByteArray message(const QString& absolutePath)
{
    const QByteArray path = QFile::encodeName(absolutePath);
    const auto length = quint32(path.size());
    QByteArray out;
    out.reserve(kHeader + path.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.append(char((length >> shift) & 0xFF));
    }
    return out + path;
}

QString pathOf(const QByteArray& message)
{
    if (message.size() < kHeader) {
        return {};
    }
    quint32 length = 0;
    for (int i = 0; i < kHeader; ++i) {
        length = (length << 8) | quint8(message[i]);
    }
    if (length == 0 || length > quint32(kLongestPath) || qsizetype(length) != message.size() - kHeader) {
        return {};
    }
    const QByteArray path = message.sliced(kHeader);
    if (path[0] != '/' || path.contains('\0')) {
        return {};
    }
    return QFile::decodeName(path);
}

bool send(const QString& socketPath, const QString& absolutePath)
{
    const QByteArray local = QFile::encodeName(socketPath);
    const QByteArray bytes = message(absolutePath);
    if (socketPath.isEmpty() || local.size() >= qsizetype(sizeof(sockaddr_un::sun_path)) ||
        pathOf(bytes).isEmpty()) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, local.constData(), std::size_t(local.size()));
    bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && peerIsThisUser(fd);
    qsizetype done = 0;
    while (sent && done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, std::size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        sent = n > 0;
        done += n > 0 ? n : 0;
    }
    ::close(fd);
    return sent;
}

} // namespace handover

// Each client: its socket, what it sent so far, and how long it may take.
struct HandOverServer::Client {
    int fd = -1;
    QByteArray received;
    QSocketNotifier* readable = nullptr;
    QTimer* patience = nullptr;
};

HandOverServer::HandOverServer(QObject* parent) : QObject(parent) {}

HandOverServer::~HandOverServer()
{
    // Each notifier goes before the socket it watches is closed.
    for (auto& client : m_clients) {
        delete client->readable;
        ::close(client->fd);
    }
    if (m_listening >= 0) {
        delete m_incoming;
        ::close(m_listening);
        ::unlink(m_path.constData());
    }
}

bool HandOverServer::listen(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    if (path.isEmpty() || m_listening >= 0 || local.size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, local.constData(), std::size_t(local.size()));
    // The caller holds the lock: a socket there was left by a copy that
    // ended without removing it.
    ::unlink(local.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(local.constData(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        ::unlink(local.constData());
        return false;
    }
    m_listening = fd;
    m_path = local;
    m_incoming = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &HandOverServer::accept);
    return true;
}

void HandOverServer::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;   // none waiting (or none to be had now)
        }
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        Client* c = client.get();
        c->fd = fd;
        c->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        c->patience = new QTimer(this);
        c->patience->setSingleShot(true);
        connect(c->readable, &QSocketNotifier::activated, this, [this, c] { take(c); });
        connect(c->patience, &QTimer::timeout, this, [this, c] { drop(c); });
        c->patience->start(kPatienceMs);
        m_clients.push_back(std::move(client));
        take(c);
    }
}

void HandOverServer::take(Client* client)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(client->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            client->received.append(buffer, n);
            if (client->received.size() > kHeader + handover::kLongestPath) {
                // Longer than any message: nothing more is read.
                drop(client);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;   // more to come
        }
        // The client closed (or failed): its message is whole, or nothing.
        const QString path = n == 0 ? handover::pathOf(client->received) : QString();
        drop(client);
        if (!path.isEmpty()) {
            emit fileHanded(path);
        }
        return;
    }
}

void HandOverServer::drop(Client* client)
{
    // Unwatched before the socket closes; deleted later, as this may run
    // inside the notifier's or the timer's own signal.
    client->readable->setEnabled(false);
    client->readable->deleteLater();
    client->patience->stop();
    client->patience->deleteLater();
    ::close(client->fd);
    std::erase_if(m_clients, [client](const std::unique_ptr<Client>& c) { return c.get() == client; });
}
