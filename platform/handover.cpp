#include "platform/handover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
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

HandOverServer::HandOverServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &HandOverServer::accept);
}

HandOverServer::~HandOverServer() = default;

bool HandOverServer::listen(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void HandOverServer::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { take(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        QTimer::singleShot(kPatienceMs, socket, [socket] { socket->abort(); });
        take(socket);
        if (socket->state() == QLocalSocket::UnconnectedState) {
            finish(socket);
        }
    }
}

void HandOverServer::take(QLocalSocket* socket)
{
    if (socket->property("velmoraMalformed").toBool()) {
        return;
    }
    const QByteArray received = socket->property("velmoraReceived").toByteArray() + socket->readAll();
    if (received.size() > kHeader + handover::kLongestPath) {
        // Longer than any message: nothing more is read.
        socket->setProperty("velmoraMalformed", true);
        socket->setProperty("velmoraReceived", QByteArray());
        socket->abort();
        return;
    }
    socket->setProperty("velmoraReceived", received);
}

void HandOverServer::finish(QLocalSocket* socket)
{
    if (socket->property("velmoraDone").toBool()) {
        return;
    }
    socket->setProperty("velmoraDone", true);
    take(socket);
    socket->deleteLater();
    if (socket->property("velmoraMalformed").toBool()) {
        return;
    }
    const QString path = handover::pathOf(socket->property("velmoraReceived").toByteArray());
    if (!path.isEmpty()) {
        emit fileHanded(path);
    }
}
