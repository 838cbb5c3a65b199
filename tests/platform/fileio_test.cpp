// The shared write helper, and the order in which the settings store and the
// cipher's file run put a file on disk: content synced before the rename,
// folder synced after it. The order is watched by standing in for fsync and
// rename in this program (the libraries under test are linked into it).
#include "base/einouterror.h"
#include "base/fileio.h"
#include "platform/registry/registry.h"

#include "cryptotest.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <climits>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_events;
bool g_watching = false;

std::string pathOfFd(int fd)
{
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, std::size_t(n)) : std::string("?");
}

} // namespace

extern "C" {

int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    if (g_watching) {
        g_events.push_back("sync " + pathOfFd(fd));
    }
    return real(fd);
}

int rename(const char* from, const char* to)
{
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    if (g_watching) {
        g_events.push_back("rename " + std::string(from) + " " + to);
    }
    return real(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned int)>(::dlsym(RTLD_NEXT, "renameat2"));
    if (g_watching) {
        g_events.push_back("rename " + std::string(from) + " " + to);
    }
    return real(fromDir, from, toDir, to, flags);
}

// The cipher's output gets its first name by a link of its unnamed file.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(::dlsym(RTLD_NEXT, "linkat"));
    if (g_watching) {
        g_events.push_back("name " + std::string(to));
    }
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"

namespace {

// A device's answers to the write calls, in turn; the last one repeats.
struct Device {
    const char* name;
    std::vector<ssize_t> answers;   // bytes taken, 0, or -errno
    int expectedError;              // 0: all written
};

void PrintTo(const Device& d, std::ostream* os)
{
    *os << d.name;
}

const Device* g_device = nullptr;
std::size_t g_call = 0;
std::string g_written;

ssize_t fakeWrite(int, const void* data, std::size_t size)
{
    const auto& answers = g_device->answers;
    const ssize_t answer = answers[std::min(g_call, answers.size() - 1)];
    ++g_call;
    if (g_call > 100) {
        errno = ELOOP;   // the loop went on where it should have stopped
        return -1;
    }
    if (answer < 0) {
        errno = int(-answer);
        return -1;
    }
    const std::size_t taken = std::min(size, std::size_t(answer));
    g_written.append(static_cast<const char*>(data), taken);
    return ssize_t(taken);
}

class WriteAll : public testing::TestWithParam<Device> {};

TEST_P(WriteAll, WritesEverythingOrStopsWithTheReason)
{
    g_device = &GetParam();
    g_call = 0;
    g_written.clear();
    const std::string data = "0123456789abcdefghij";
    int error = 0;
    try {
        fileio::writeAll(3, data.data(), data.size(), "/the/file", fakeWrite);
    } catch (const EInOutError& e) {
        error = e.errorCode();
        EXPECT_NE(std::string(e.what()).find("/the/file"), std::string::npos);
    }
    EXPECT_EQ(error, GetParam().expectedError);
    if (error == 0) {
        EXPECT_EQ(g_written, data);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, WriteAll,
                         testing::Values(Device{"AllAtOnce", {1000}, 0},
                                         Device{"ThreeBytesAtATime", {3}, 0},
                                         Device{"InterruptedThenWhole", {-EINTR, 5, -EINTR, 1000}, 0},
                                         Device{"NothingTakenIsAFullDisk", {7, 0}, ENOSPC},
                                         Device{"ErrorsAreReported", {4, -EIO}, EIO}),
                         [](const testing::TestParamInfo<Device>& d) { return std::string(d.param.name); });

// The events of one run, file names without their folders; the run's own
// folder is "folder".
std::vector<std::string> watch(const std::string& folder, const std::function<void()>& run)
{
    g_events.clear();
    g_watching = true;
    run();
    g_watching = false;
    std::vector<std::string> events;
    for (std::string e : g_events) {
        for (std::size_t at; (at = e.find(folder + "/")) != std::string::npos;) {
            e.erase(at, folder.size() + 1);
        }
        for (std::size_t at; (at = e.find(folder)) != std::string::npos;) {
            e.replace(at, folder.size(), "folder");
        }
        events.push_back(e);
    }
    return events;
}

TEST(DiskOrder, TheSettingsStoreSyncsTheFileThenRenamesThenSyncsTheFolder)
{
    QTemporaryDir dir;
    const std::string folder = QDir(dir.path()).canonicalPath().toStdString();
    RegistryStore store(QString::fromStdString(folder + "/Velmora.reg"));
    Registry reg(store);
    ASSERT_TRUE(reg.openKey("\\Software\\Tarnquill\\Velmora", true));
    const auto events = watch(folder, [&] { reg.writeInteger("SlideDelay", 3); });
    EXPECT_EQ(events, (std::vector<std::string>{"sync Velmora.reg.new", "rename Velmora.reg.new Velmora.reg",
                                                "sync folder"}));
}

struct RunCase {
    const char* name;
    bool encipher;
    bool replace;
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class CipherDiskOrder : public testing::TestWithParam<RunCase> {};

// A batch removes its input once the run says done: by then the output's
// content and name must be on disk, in that order.
TEST_P(CipherDiskOrder, ContentThenNameThenFolder)
{
    using namespace cryptotest;
    TempFolder temp;
    const std::string folder = std::filesystem::canonical(temp.path()).string();
    writeFile(folder + "/plain", Bytes(5000, 3));
    runFile("disk order test key", true, folder + "/plain", folder + "/plain.kqf");
    const std::string in = GetParam().encipher ? folder + "/plain" : folder + "/plain.kqf";
    TBlowFish cipher;
    cipher.setKey("disk order test key");
    cipher.setInputFilePath(in);
    cipher.setOutputFilePath(folder + "/out");
    cipher.setReplaceOutput(GetParam().replace);
    const auto events = watch(folder, [&] {
        if (GetParam().encipher) {
            cipher.EncipherData(false);
        } else {
            cipher.DecipherData(false);
        }
    });
    // The output is written without a name, so a killed run leaves nothing;
    // a file it replaces stays whole until the new one has taken a hidden
    // name and is renamed over it.
    ASSERT_EQ(events.size(), GetParam().replace ? 4u : 3u);
    EXPECT_EQ(events[0].rfind("sync ", 0), 0u) << events[0];
    EXPECT_NE(events[0].find("(deleted)"), std::string::npos) << "a named file: " << events[0];
    if (GetParam().replace) {
        const std::string hidden = events[1].substr(5);
        EXPECT_EQ(hidden.rfind(".out.", 0), 0u) << events[1];
        EXPECT_EQ(events[2], "rename " + hidden + " out");
    } else {
        EXPECT_EQ(events[1], "name out");
    }
    EXPECT_EQ(events.back(), "sync folder");
}

INSTANTIATE_TEST_SUITE_P(Runs, CipherDiskOrder,
                         testing::Values(RunCase{"EncipherNew", true, false}, RunCase{"DecipherNew", false, false},
                                         RunCase{"DecipherReplacing", false, true}),
                         [](const testing::TestParamInfo<RunCase>& c) { return std::string(c.param.name); });

} // namespace
