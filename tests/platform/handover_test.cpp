// The hand-over of a second start's file: the message, the socket's folder,
// and a server that takes only a well-formed path from the same user.
#include "platform/handover.h"

#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// Builds the length in front of a path: four bytes, highest first, so 4097 becomes 00 00 10 01.
// Each cast keeps the low eight bits. Starting from a QByteArray makes every + append a byte
// instead of adding numbers.
QByteArray header(quint32 length)
{
    return QByteArray(1, char(length >> 24)) + char(length >> 16) + char(length >> 8) + char(length);
}

TEST(HandOver, MessagesCarryOneAbsolutePathOfBoundedLength)
{
    // The last path is the longest one taken: the slash and 4095 letters make 4096 bytes. The bad
    // case of 4097 bytes below is one over, with a length that matches, so only the bound can
    // refuse it.
    const QString paths[] = {QStringLiteral("/home/ann/photo.jpg"), QStringLiteral("/tmp/two\nlines.jpg"),
                             QStringLiteral("/caf\u00e9/\u65e5\u672c.bmp"), "/" + QString(4095, u'x')};
    for (const QString& path : paths) {
        EXPECT_EQ(handover::pathOf(handover::message(path)), path) << path.left(40).toStdString();
    }
    // Most of these break one rule and keep the others. The zero byte case announces 6 and carries
    // 6, and gives its size because a plain literal would end at the zero. Without a header the
    // letters "/hom" are taken for the length, 0x2F686F6D, far more than follows.
    const struct Bad {
        const char* what;
        QByteArray bytes;
    } bad[] = {
        {"nothing", QByteArray()},
        {"a header cut short", QByteArray("\0\0\0", 3)},
        {"an empty path", header(0)},
        {"shorter than its length", header(10) + "/a/b"},
        {"longer than its length", header(3) + "/a/b"},
        {"beyond the longest path", header(4097) + "/" + QByteArray(4096, 'x')},
        {"a length of 4 GB", header(0xFFFFFFFF) + "/a"},
        {"a relative path", header(9) + "photo.jpg"},
        {"a zero byte", header(6) + QByteArray("/a\0b.j", 6)},
        {"no header", QByteArray("/home/ann/photo.jpg")},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(handover::pathOf(b.bytes), QString()) << b.what;
    }
}

TEST(HandOver, TheSocketIsInAFolderOnlyTheUserMayEnter)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    // The folder is already private, so the socket goes right beside the lock file, with .lock
    // turned into .socket.
    EXPECT_EQ(handover::socketPath(dir.path() + "/Some_name.lock"), dir.path() + "/Some_name.socket");
    // A folder others may read (the cache folder stands in for the runtime
    // folder): a private folder is made inside it, and made private again.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    EXPECT_EQ(handover::socketPath(dir.path() + "/Some_name.lock"), dir.path() + "/velmora/Some_name.socket");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/velmora").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Opens the inner folder to everybody, to show that an existing one is tightened on the next
    // call and not just accepted.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path() + "/velmora").constData(), 0777), 0);
    EXPECT_EQ(handover::socketPath(dir.path() + "/Some_name.lock"), dir.path() + "/velmora/Some_name.socket");
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/velmora").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link there is not followed.
    QTemporaryDir other;
    // The real folder has to go first, as the link takes its name. rmdir removes only an empty
    // folder, so this also shows that asking for the path creates no socket.
    ASSERT_EQ(::rmdir(QFile::encodeName(dir.path() + "/velmora").constData()), 0);
    ASSERT_TRUE(QFile::link(other.path(), dir.path() + "/velmora"));
    // The link leads to another QTemporaryDir, which is private too, so its mode alone gives no
    // reason to refuse. An empty path is the refusal.
    EXPECT_EQ(handover::socketPath(dir.path() + "/Some_name.lock"), QString());
}

// Runs a server and its clients in one thread. A client's connect and write finish in the kernel,
// and the server gets to them once a test turns the event loop with qWait or qWaitFor; paths it
// hands over collect in handed. dir is declared before server, so the folder outlives it.
class HandOverServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With this mode the socket lies directly in dir, not in a folder below it. The test with
        // another user relies on that when it opens up just dir and the socket.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
        socket = handover::socketPath(dir.path() + "/x.lock");
        ASSERT_TRUE(server.listen(socket));
        QObject::connect(&server, &HandOverServer::fileHanded, [this](const QString& path) { handed.push_back(path); });
    }

    // Connects and writes bytes as any client could; returns the descriptor.
    int raw(const QByteArray& bytes)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed first, because the path is copied without its terminator and the zeros behind it
        // end the string.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray local = QFile::encodeName(socket);
        std::memcpy(address.sun_path, local.constData(), std::size_t(local.size()));
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // With no bytes the client connects and stays silent, which is a case of its own.
        if (!bytes.isEmpty()) {
            EXPECT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), bytes.size());
        }
        return fd;
    }

    QTemporaryDir dir;
    QString socket;
    HandOverServer server;
    std::vector<QString> handed;
};

TEST_F(HandOverServerTest, AWellFormedPathIsHandedAndAnythingElseIgnored)
{
    // The first entry sends nothing. The 8000 letters have no header, so their first four are
    // taken as a length of 0x78787878; the last entry really announces 4 GB and sends far less.
    const QByteArray junk[] = {
        QByteArray(),
        header(10) + "/a/b",
        header(3) + "/a/b",
        header(9) + "photo.jpg",
        QByteArray(8000, 'x'),
        header(0xFFFFFFFF) + QByteArray(6000, '/'),
    };
    for (const QByteArray& bytes : junk) {
        ::close(raw(bytes));
    }
    // One that never finishes stands in nobody's way.
    const int stalled = raw(header(100) + "/half");
    // The stalled client is still connected here, with 5 of its 100 announced bytes sent.
    ASSERT_TRUE(handover::send(socket, "/home/ann/new\nphoto.jpg"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !handed.empty(); }, 5000));
    // Goes on turning the event loop after the good path has come, so that a junk message handed
    // over late would still be counted.
    QTest::qWait(200);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], "/home/ann/new\nphoto.jpg");
    ::close(stalled);
    // Closing the stalled connection ends its message halfway; the server must not take the part
    // it has for a path.
    QTest::qWait(100);
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(HandOverServerTest, ASocketLeftByACopyThatEndedIsReplaced)
{
    // The fixture's server stands in for the earlier copy: its socket file is at the path when the
    // second one starts to listen there. The message sent afterwards has to reach the second
    // server.
    HandOverServer second;
    EXPECT_TRUE(second.listen(socket));
    std::vector<QString> got;
    QObject::connect(&second, &HandOverServer::fileHanded, [&got](const QString& path) { got.push_back(path); });
    ASSERT_TRUE(handover::send(socket, "/a.jpg"));
    EXPECT_TRUE(QTest::qWaitFor([&got] { return !got.empty(); }, 5000));
    EXPECT_FALSE(handover::send(dir.path() + "/nobody.socket", "/a.jpg")) << "no server there";
}

// The folder keeps other users out; should a socket still be reachable, the
// server asks who is at the other end.
TEST_F(HandOverServerTest, AnotherUsersPathIsRefused)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    // Folder and socket are opened to everybody, so file permissions cannot be what stops the
    // other user and the refusal has to come from the server.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socket).constData(), 0777), 0);
    // Message and path are prepared before the fork, which leaves the child little more than
    // system calls to make.
    const QByteArray bytes = handover::message("/tmp/planted.jpg");
    const QByteArray local = QFile::encodeName(socket);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, since a process that has given up root may no longer change
        // it. The exit codes tell the steps apart: 2 for the identity, 3 for connect, 4 for write.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, local.constData(), std::size_t(local.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(3);
        }
        ::_exit(::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size() ? 0 : 4);
    }
    int status = 0;
    // Waiting here without an event loop does not block the child, as the kernel queues its
    // connection and its bytes.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's client did not reach the socket";
    // Only now does the server get to the queued connection; half a second gives it time to hand
    // the path over if it were going to.
    QTest::qWait(500);
    EXPECT_TRUE(handed.empty());
    // The same message from this user is taken.
    ::close(raw(bytes));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !handed.empty(); }, 5000));
}

} // namespace
