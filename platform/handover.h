#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

// A second start of the program hands the file named on its command line to
// the copy that runs, through a local socket of the user's own beside the
// single-instance lock. The message is the file's absolute path as the
// file system spells it, after its length (4 bytes, big-endian); anything
// else, and anything from another user, is ignored.
namespace handover {

// Longest path handed over, in bytes.
constexpr int kLongestPath = 4096;

// The socket's path beside the lock file: in the lock's folder when only
// the user may enter it, else in a folder of the user's own inside it,
// made with mode 0700. Empty when no such folder can be had.
QString socketPath(const QString& lockPath);

// The message for a path.
QByteArray message(const QString& absolutePath);

// The path in a whole message; empty when it is malformed (a length that
// does not match, beyond kLongestPath, a relative path, a zero byte).
QString pathOf(const QByteArray& message);

// The second start's side: hands the path to the server at socketPath;
// false when no server of this user answered.
bool send(const QString& socketPath, const QString& absolutePath);

} // namespace handover

// The running copy's side.
class HandOverServer : public QObject {
    Q_OBJECT

public:
    explicit HandOverServer(QObject* parent = nullptr);
    ~HandOverServer() override;

    // Listens at the path, replacing a socket left by a copy that ended
    // without removing it (the caller holds the lock). Only the user may
    // connect.
    bool listen(const QString& path);

signals:
    void fileHanded(const QString& path);

private:
    struct Client;

    void accept();
    // Reads what a client sent; at its end, hands over a well-formed path.
    void take(Client* client);
    void drop(Client* client);

    int m_listening = -1;
    QSocketNotifier* m_incoming = nullptr;
    QByteArray m_path;
    std::vector<std::unique_ptr<Client>> m_clients;
};
