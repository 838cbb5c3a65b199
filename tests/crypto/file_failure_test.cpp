// What a failed file run leaves: never a partial file under the final name,
// never a changed existing target, never a temporary file.

#include "cryptotest.h"

#include "base/einouterror.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cryptotest;

namespace {

const std::string kKey = "failure test key";
const Bytes kOldTarget = {'o', 'l', 'd', '\n'};

int errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const EInOutError& e) {
        return e.errorCode();
    }
    return 0;
}

// Runs an encipherment in a child whose files may not grow beyond limit
// bytes; returns the error number the run failed with (0: it did not fail).
int encipherWithFileSizeLimit(const std::string& in, const std::string& out, rlim_t limit)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // A write past the limit then fails with EFBIG instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const int error = errorOf([&] { runFile(kKey, true, in, out); });
        ::_exit(error > 255 ? 255 : error);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(FileFailure, FullDiskLeavesNoPartialOutput)
{
    std::mt19937 generator(12);
    TempFolder folder;
    writeFile(folder / "photo.jpg", randomBytes(600000, generator));

    EXPECT_EQ(encipherWithFileSizeLimit(folder / "photo.jpg", folder / "photo.jpg.kqf", 100000), EFBIG);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"photo.jpg"});

    writeFile(folder / "photo.jpg.kqf", kOldTarget);
    EXPECT_EQ(encipherWithFileSizeLimit(folder / "photo.jpg", folder / "photo.jpg.kqf", 100000), EFBIG);
    EXPECT_EQ(readFile(folder / "photo.jpg.kqf"), kOldTarget);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"photo.jpg", "photo.jpg.kqf"}));

    // The same run with room to spare succeeds.
    EXPECT_EQ(encipherWithFileSizeLimit(folder / "photo.jpg", folder / "photo.jpg.kqf", 1 << 20), 0);
    EXPECT_EQ(readFile(folder / "photo.jpg.kqf").size(), 600000u);
}

TEST(FileFailure, UnreadableInputLeavesTargetUntouched)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "folder");
    writeFile(folder / "folder.kqf", kOldTarget);
    // A folder opens for reading but fails at the first read.
    EXPECT_EQ(errorOf([&] { runFile(kKey, true, folder / "folder", folder / "folder.kqf"); }), EISDIR);
    EXPECT_EQ(readFile(folder / "folder.kqf"), kOldTarget);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"folder", "folder.kqf"}));
}

TEST(FileFailure, OpeningFailuresCarryTheSystemErrorAndCreateNothing)
{
    TempFolder folder;
    writeFile(folder / "plain", Bytes(100, 1));
    EXPECT_EQ(errorOf([&] { runFile(kKey, true, folder / "missing", folder / "missing.kqf"); }), ENOENT);
    EXPECT_EQ(errorOf([&] { runFile(kKey, true, folder / "plain", folder / "no folder/plain.kqf"); }), ENOENT);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"plain"});
}

TEST(FileFailure, ExistingOutputIsReplacedOnlyWhenAllowed)
{
    TempFolder folder;
    writeFile(folder / "plain", Bytes(100, 1));
    writeFile(folder / "plain.kqf", kOldTarget);

    TBlowFish cipher;
    cipher.setKey(kKey);
    cipher.setInputFilePath(folder / "plain");
    cipher.setOutputFilePath(folder / "plain.kqf");
    cipher.setReplaceOutput(false);
    EXPECT_EQ(errorOf([&] { cipher.EncipherData(false); }), EEXIST);
    EXPECT_EQ(readFile(folder / "plain.kqf"), kOldTarget);

    // The replacement keeps the permissions of the file it replaces.
    std::filesystem::permissions(folder / "plain.kqf", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    cipher.setReplaceOutput(true);
    cipher.EncipherData(false);
    EXPECT_EQ(readFile(folder / "plain.kqf").size(), 104u);
    EXPECT_EQ(std::filesystem::status(folder / "plain.kqf").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"plain", "plain.kqf"}));
}

TEST(FileFailure, RefusedKeyTouchesNoFile)
{
    TempFolder folder;
    writeFile(folder / "plain", Bytes(100, 1));
    TBlowFish cipher;
    cipher.setKey("short");
    cipher.setInputFilePath(folder / "plain");
    cipher.setOutputFilePath(folder / "plain.kqf");
    EXPECT_THROW(cipher.EncipherData(false), ECipherKeyError);
    EXPECT_THROW(cipher.DecipherData(false), ECipherKeyError);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"plain"});
}
