// Who may read what a file run leaves: deciphered plaintext is its owner's
// alone; a file that is replaced passes on its own mode.

#include "cryptotest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace cryptotest;
namespace fs = std::filesystem;

namespace {

// Runs one file through the cipher and checks the permission bits of the result. The table at the
// end varies the direction and the mode of a file that may already lie at the output's name. Each
// case works in a folder of its own, where the enciphered input is made first so that either
// direction has something to read.
const std::string kKey = "file mode test key";

struct ModeCase {
    const char* name;
    bool encipher;
    int existingMode;   // -1: no file of the output's name before the run
    fs::perms expected;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileMode : public testing::TestWithParam<ModeCase> {};

TEST_P(FileMode, OfTheOutput)
{
    const ModeCase& c = GetParam();
    // The umask belongs to the whole process, so the old one is kept and put back after the run.
    // Under 022 a file requested with 0666 comes out as 0644, the mode expected of a new
    // enciphered file.
    const mode_t oldMask = ::umask(022);
    TempFolder folder;
    writeFile(folder / "plain", Bytes(100, 7));
    runFile(kKey, true, folder / "plain", folder / "plain.kqf");
    const std::string in = c.encipher ? folder / "plain" : folder / "plain.kqf";
    const std::string out = folder / "result";
    if (c.existingMode >= 0) {
        writeFile(out, Bytes{'o', 'l', 'd'});
        // Set after writing, so that the umask has no say in the mode the old file brings into the
        // run.
        fs::permissions(out, fs::perms(c.existingMode));
    }
    TBlowFish cipher;
    cipher.setKey(kKey);
    cipher.setInputFilePath(in);
    cipher.setOutputFilePath(out);
    cipher.setReplaceOutput(true);
    if (c.encipher) {
        cipher.EncipherData(false);
    } else {
        cipher.DecipherData(false);
    }
    ::umask(oldMask);
    EXPECT_EQ(fs::status(out).permissions(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileMode,
    testing::Values(ModeCase{"DecipheredIsTheOwnersOnly", false, -1, fs::perms(0600)},
                    ModeCase{"EncipheredFollowsTheUmask", true, -1, fs::perms(0644)},
                    ModeCase{"DecipheredOverAFileKeepsItsMode", false, 0640, fs::perms(0640)},
                    ModeCase{"EncipheredOverAFileKeepsItsMode", true, 0600, fs::perms(0600)}),
    [](const testing::TestParamInfo<ModeCase>& c) { return std::string(c.param.name); });

} // namespace
