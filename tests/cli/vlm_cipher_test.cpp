// vlm encrypt and vlm decrypt run as a script runs them.

#include "cryptotest.h"
#include "vlmrun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

using namespace cryptotest;

namespace {

// Runs the vlm command as a separate step for each check and judges it by exit status, by what it
// prints and by the files it leaves. Most tests share a fixture that gives them a working folder,
// a folder for pass phrases and reference files, and a generator with a fixed seed. Expected
// ciphertext comes from runFile with the same key, so the command is compared with the cipher code
// called directly. The statuses follow one pattern: 2 for a wrong command line, 1 when some of the
// work failed, 0 otherwise, warnings included. Sizes recur because the format works in blocks of 8
// bytes and fills up the last one.
const std::string kPassPhrase = "correct horse battery";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Pass phrases and reference output stay out of m_folder, so a test can compare the folder's whole
// list of names and notice a stray file.
class VlmCipher : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(m_secrets / "pass", Bytes(kPassPhrase.begin(), kPassPhrase.end()));
        m_passFile = m_secrets / "pass";
    }

    vlmrun::Result vlm(std::vector<std::string> args, vlmrun::Options options = {})
    {
        // Fills in the folder only where the test gave none; a size limit or a kill time set by
        // the test passes through unchanged.
        if (options.workingFolder.empty()) {
            options.workingFolder = m_folder.path().string();
        }
        return vlmrun::run(args, options);
    }

    TempFolder m_folder;
    TempFolder m_secrets;
    std::string m_passFile;
    std::mt19937 m_generator{21};
};

} // namespace

// Needs no fixture: these rows are settled by the command line, before any file or pass phrase is
// required.
TEST(VlmUsage, ExitStatusAndMessages)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        // out and err are pieces to look for in the two streams, not their whole text, so help
        // pages can grow without breaking a row.
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{}, 2, "", "Usage: vlm COMMAND"},
        {{"--version"}, 0, "vlm " VELMORA_PROJECT_VERSION "\n", ""},
        {{"--help"}, 0, "encrypt", ""},
        {{"frobnicate"}, 2, "", "vlm: unknown command \"frobnicate\""},
        {{"--bogus", "encrypt"}, 2, "", "vlm: Unknown option 'bogus'.\nTry \"vlm --help\"."},
        {{"encrypt"}, 2, "", "vlm encrypt: no file given"},
        // The parser's words for unknown options and missing values.
        {{"decrypt", "--bogus", "x.kqf"}, 2, "", "vlm decrypt: Unknown option 'bogus'.\nTry \"vlm decrypt --help\"."},
        {{"encrypt", "x", "-o"}, 2, "", "vlm encrypt: Missing value after '-o'."},
        {{"encrypt", "--pass-file"}, 2, "", "vlm encrypt: Missing value after '--pass-file'."},
        {{"encrypt", "--format", "zip", "x"}, 2, "", "vlm encrypt: unknown format \"zip\": give kqf or age"},
        {{"encrypt", "--format"}, 2, "", "vlm encrypt: Missing value after '--format'."},
        {{"decrypt", "--format", "age", "x.age"}, 2, "", "vlm decrypt: Unknown option 'format'."},
        {{"encrypt", "--help"}, 0, "Usage: vlm encrypt", ""},
        {{"encrypt", "-h"}, 0, "10 to 56 characters", ""},
        {{"decrypt", "--version"}, 0, "vlm " VELMORA_PROJECT_VERSION "\n", ""},
        {{"encrypt", "somefile"}, 2, "", "vlm encrypt: no pass phrase"},
        // The helpers' command lines, through the same parser.
        {{"render", "--help"}, 0, "Usage: vlm render [OPTION]... FILE OUT.png", ""},
        {{"render", "--version"}, 0, "vlm " VELMORA_PROJECT_VERSION "\n", ""},
        {{"render", "--size"}, 2, "", "vlm render: Missing value after '--size'."},
        {{"print", "--help"}, 0, "--pass-file <FILE>", ""},
        {{"print", "--version"}, 0, "vlm " VELMORA_PROJECT_VERSION "\n", ""},
        {{"print", "-x", "a", "b"}, 2, "", "vlm print: Unknown option 'x'."},
    };
    for (const Case& c : cases) {
        // front() must not be called on an empty list, and the first row has no arguments at all.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        const vlmrun::Result result = vlmrun::run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(contains(result.out, c.out)) << result.out;
        EXPECT_TRUE(contains(result.err, c.err)) << result.err;
    }
}

TEST_F(VlmCipher, RoundTripInTheProgramsFormat)
{
    // 5001 is 625 blocks and one byte, so the last block needs 7 bytes of filling.
    const Bytes plain = randomBytes(5001, m_generator);
    writeFile(m_folder / "photo.jpg", plain);
    std::filesystem::create_directory(m_folder / "out");

    vlmrun::Result result = vlm({"encrypt", "--pass-file", m_passFile, "photo.jpg"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The reference goes into m_secrets, because the list of names checked at the end would
    // otherwise contain it. Comparing byte for byte works since the same key and input give the
    // same file.
    runFile(kPassPhrase, true, m_folder / "photo.jpg", m_secrets / "expected.kqf");
    EXPECT_EQ(readFile(m_folder / "photo.jpg.kqf"), readFile(m_secrets / "expected.kqf"));

    result = vlm({"decrypt", "-o", "out", "--pass-file", m_passFile, "photo.jpg.kqf"});
    ASSERT_EQ(result.status, 0) << result.err;
    Bytes padded = plain;
    // The format does not record the original length, so the 7 zero bytes that filled the last
    // block come back with the plaintext: 5001 becomes 5008.
    padded.resize(5008, 0);
    EXPECT_EQ(readFile(m_folder / "out/photo.jpg"), padded);
    EXPECT_EQ(std::filesystem::status(m_folder / "out/photo.jpg").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "deciphered plaintext is readable by its owner only";
    // The list is compared whole, so a temporary file left by either run would show up here.
    EXPECT_EQ(m_folder.names(), (std::vector<std::string>{"out", "photo.jpg", "photo.jpg.kqf"}));
}

// "--" ends the options, so a file may begin with a dash; options may also
// follow the files; and a file's name comes through as the bytes it was
// given as, valid in no encoding or not.
TEST_F(VlmCipher, FileNamesAreTakenAsGiven)
{
    // The byte E9 followed by a dot is not valid UTF-8, so a name that went through a text
    // conversion would come back changed or be refused.
    const std::string latin1 = "caf\xE9.txt";
    writeFile(m_folder / "-v.txt", randomBytes(40, m_generator));
    writeFile(m_folder / latin1, randomBytes(40, m_generator));

    vlmrun::Result result = vlm({"encrypt", "--pass-file", m_passFile, "--", "-v.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "") << "-v after -- is a file, not --verbose";
    // 40 bytes are five whole blocks and the output is no longer than the input, which also shows
    // that the format adds no header.
    EXPECT_EQ(readFile(m_folder / "-v.txt.kqf").size(), 40u);

    // Here the options come after the file, and -v before any "--" is the option again.
    result = vlm({"encrypt", latin1, "--pass-file", m_passFile, "-v"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, latin1 + " -> " + latin1 + ".kqf\n");
    EXPECT_EQ(readFile(m_folder / (latin1 + ".kqf")).size(), 40u);
}

TEST_F(VlmCipher, KeyBytesAreTheWindows1252EncodingOfThePassPhrase)
{
    writeFile(m_folder / "note.txt", randomBytes(100, m_generator));
    // "Pässwörd €uro!" in Windows-1252.
    const std::string windowsKey = "P\xE4ssw\xF6rd \x80uro!";
    // The reference is made from the key's raw Windows-1252 bytes, so the command's own conversion
    // plays no part in the expected result.
    runFile(windowsKey, true, m_folder / "note.txt", m_secrets / "expected.kqf");
    const Bytes expected = readFile(m_secrets / "expected.kqf");

    struct Case {
        const char* name;
        std::string fileContent;
    };
    // Different spellings of one pass phrase must give one key. The byte-order mark, the line end
    // and whatever follows the first line do not belong to it; bytes that are not valid UTF-8, as
    // in the last row, are taken as Windows-1252.
    const Case cases[] = {
        {"UTF-8", "P\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xACuro!\n"},
        {"UTF-8 with a byte-order mark and CR LF", "\xEF\xBB\xBFP\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xACuro!\r\nsecond line"},
        {"Windows-1252", windowsKey + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_secrets / "pass1252", Bytes(c.fileContent.begin(), c.fileContent.end()));
        // Every row writes the same note.txt.kqf, so --force is needed from the second row on.
        const vlmrun::Result result =
            vlm({"encrypt", "--force", "--pass-file", m_secrets / "pass1252", "note.txt"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(m_folder / "note.txt.kqf"), expected);
    }
}

TEST_F(VlmCipher, PassPhraseRules)
{
    writeFile(m_folder / "note.txt", randomBytes(100, m_generator));
    // Two whole blocks of random data are enough for decrypt: the format cannot tell a wrong pass
    // phrase, so any of an accepted length gives status 0.
    writeFile(m_folder / "note.kqf", randomBytes(16, m_generator));
    struct Case {
        const char* command;
        std::string passPhrase;
        int status;
        const char* message;
    };
    // Enciphering takes 10 to 56 characters and deciphering the wider 8 to 65, with a row on each
    // side of each limit. The row ending in CE A9 has 11 characters, so its length passes and the
    // encoding is what refuses it.
    const Case cases[] = {
        {"encrypt", std::string(9, 'a'), 1, "The Pass Phrase must be at least 10 characters. Please try again."},
        {"encrypt", std::string(10, 'a'), 0, ""},
        {"encrypt", std::string(56, 'a'), 0, ""},
        {"encrypt", std::string(57, 'a'), 1, "at most 56 characters"},
        {"encrypt", "ten chars \xCE\xA9", 1, "Windows-1252 cannot encode"},
        {"encrypt", "", 1, "at least 10 characters"},
        {"decrypt", std::string(7, 'a'), 1, "8 to 65 characters"},
        {"decrypt", std::string(8, 'a'), 0, ""},
        {"decrypt", std::string(65, 'a'), 0, ""},
        {"decrypt", std::string(66, 'a'), 1, "8 to 65 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + std::to_string(c.passPhrase.size()) + " bytes");
        writeFile(m_secrets / "p", Bytes(c.passPhrase.begin(), c.passPhrase.end()));
        // Each command gets an input it accepts by name, which leaves the pass phrase as the one
        // thing that can fail.
        const std::string input = std::string(c.command) == "encrypt" ? "note.txt" : "note.kqf";
        // Accepted rows write to the same output again, so they need --force.
        const vlmrun::Result result = vlm({c.command, "--force", "--pass-file", m_secrets / "p", input});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
    }
}

TEST_F(VlmCipher, BatchGoesOnAfterEachFileAndNamesIt)
{
    writeFile(m_folder / "a.txt", randomBytes(10, m_generator));
    writeFile(m_folder / "empty.txt", {});
    writeFile(m_folder / "c.txt", randomBytes(30, m_generator));
    // Three bytes that no encryption could give, as its output is a multiple of 8; they show later
    // whether the file was replaced.
    writeFile(m_folder / "c.txt.kqf", {'o', 'l', 'd'});

    // An empty file is skipped deliberately: still success.
    vlmrun::Result result = vlm({"encrypt", "--pass-file", m_passFile, "a.txt", "empty.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "vlm encrypt: empty.txt: empty, skipped\n");

    // Without --force an existing output is an error, and a.txt must succeed in the next run.
    std::filesystem::remove(m_folder / "a.txt.kqf");
    // a.txt stands behind a missing file and a refused one, so it is enciphered only if the batch
    // goes on after failures.
    result = vlm({"encrypt", "--pass-file", m_passFile, "missing.txt", "c.txt", "a.txt", "."});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "vlm encrypt: missing.txt: No such file or directory\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "vlm encrypt: c.txt: c.txt.kqf already exists")) << result.err;
    EXPECT_TRUE(contains(result.err, "vlm encrypt: .: Is a directory")) << result.err;
    EXPECT_EQ(readFile(m_folder / "c.txt.kqf"), (Bytes{'o', 'l', 'd'}));
    // 10 bytes round up to two blocks, 16 bytes.
    EXPECT_EQ(readFile(m_folder / "a.txt.kqf").size(), 16u);

    result = vlm({"encrypt", "--force", "--pass-file", m_passFile, "c.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    // 30 bytes round up to 32, so the size alone proves that the old three bytes were replaced.
    EXPECT_EQ(readFile(m_folder / "c.txt.kqf").size(), 32u);
}

TEST_F(VlmCipher, DecipheredNamesLoseTheExtensionOnly)
{
    writeFile(m_folder / "Scan.BMP", randomBytes(64, m_generator));
    ASSERT_EQ(vlm({"encrypt", "--pass-file", m_passFile, "Scan.BMP"}).status, 0);
    // The extension counts in capitals too, and the rest of the name must keep its own case:
    // "Scan.BMP.KQF" becomes "Scan.BMP".
    std::filesystem::rename(m_folder / "Scan.BMP.kqf", m_folder / "Scan.BMP.KQF");
    std::filesystem::remove(m_folder / "Scan.BMP");
    writeFile(m_folder / "notes.txt", randomBytes(8, m_generator));
    // A name that is nothing but the extension would leave an empty output name, so it is refused
    // like notes.txt.
    writeFile(m_folder / ".kqf", randomBytes(8, m_generator));

    const vlmrun::Result result = vlm({"decrypt", "--pass-file", m_passFile, "Scan.BMP.KQF", "notes.txt", ".kqf"});
    // The two refused names make the status 1, although the first file of the same run is
    // deciphered.
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "vlm decrypt: notes.txt: not a .kqf or .age file name")) << result.err;
    EXPECT_TRUE(contains(result.err, "vlm decrypt: .kqf: not a .kqf or .age file name")) << result.err;
    EXPECT_EQ(readFile(m_folder / "Scan.BMP").size(), 64u);
}

TEST_F(VlmCipher, FullDiskLeavesNoPartialFileAndKeepsTheOldOne)
{
    writeFile(m_folder / "big.bin", randomBytes(700000, m_generator));
    writeFile(m_folder / "big.bin.kqf", {'o', 'l', 'd'});
    vlmrun::Options small;
    // A limit on file size stands in for the full disk: 700000 bytes cannot be written under
    // 200000, so writing breaks off partway with the system's "File too large".
    small.fileSizeLimit = 200000;

    vlmrun::Result result = vlm({"encrypt", "--force", "--pass-file", m_passFile, "big.bin"}, small);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "vlm encrypt: big.bin: big.bin.kqf: ")) << result.err;
    EXPECT_TRUE(contains(result.err, "File too large")) << result.err;
    // Even with --force the old output may be given up only once the new one is complete, so a
    // failed write leaves it as it was.
    EXPECT_EQ(readFile(m_folder / "big.bin.kqf"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(m_folder.names(), (std::vector<std::string>{"big.bin", "big.bin.kqf"}));

    // The second run has no old output to keep, and then the failure must leave no output at all.
    std::filesystem::remove(m_folder / "big.bin.kqf");
    result = vlm({"encrypt", "--pass-file", m_passFile, "big.bin"}, small);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(m_folder.names(), std::vector<std::string>{"big.bin"});
}

TEST_F(VlmCipher, AWrongPassPhraseIsNamedForKindsWithASignature)
{
    // 104 bytes are 13 whole blocks, so nothing is filled up and the bitmap can be compared
    // exactly at the end.
    Bytes bitmap = randomBytes(104, m_generator);
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    writeFile(m_folder / "scan.bmp", bitmap);
    writeFile(m_folder / "notes.txt", randomBytes(100, m_generator));
    ASSERT_EQ(vlm({"encrypt", "--pass-file", m_passFile, "scan.bmp", "notes.txt"}).status, 0);
    const std::string wrongPass = m_secrets / "wrong";
    // Twelve characters, a length decrypt accepts, so the run gets as far as deciphering with the
    // wrong key.
    writeFile(wrongPass, Bytes{'n', 'o', 't', ' ', 't', 'h', 'e', ' ', 'o', 'n', 'e', '!'});

    vlmrun::Result result = vlm({"decrypt", "--force", "--pass-file", wrongPass, "scan.bmp.kqf", "notes.txt.kqf"});
    // The mismatch is a warning and not a failure, because the format itself cannot prove that the
    // pass phrase is wrong.
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(contains(result.err, "vlm decrypt: scan.bmp: does not look like its kind")) << result.err;
    // A .txt file has no known first bytes, so its equally wrong result passes without a word.
    EXPECT_FALSE(contains(result.err, "notes.txt")) << result.err;

    result = vlm({"decrypt", "--force", "--pass-file", m_passFile, "scan.bmp.kqf"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The right pass phrase writes over the garbage left by the run before.
    EXPECT_EQ(readFile(m_folder / "scan.bmp"), bitmap);
}

// vlm killed at a random moment of a batch, again and again: every output is
// absent or whole (it deciphers to its input), the inputs are untouched, and
// a kill leaves nothing behind where the file system has unnamed files
// (elsewhere only a hidden unfinished file).
TEST_F(VlmCipher, KilledDuringABatchLeavesEveryOutputAbsentOrWhole)
{
    std::vector<std::string> names;
    std::vector<Bytes> contents;
    for (int i = 0; i < 12; ++i) {
        names.push_back("file" + std::to_string(i) + ".bin");
        // Sizes run from 20000 to 460000 bytes, about 2.9 million in all, so that a kill can fall
        // within a file as well as between two.
        contents.push_back(randomBytes(std::size_t(20000 + 40000 * i), m_generator));
        writeFile(m_folder / names.back(), contents.back());
    }
    std::vector<std::string> args = {"encrypt", "--force", "--pass-file", m_passFile};
    args.insert(args.end(), names.begin(), names.end());
    // In microseconds: from 1 to 150 milliseconds after the start.
    std::uniform_int_distribution<long> moment(1000, 150000);
    // Asks the file system itself whether it can make a file without a name. The answer decides
    // below whether a leftover hidden file is acceptable.
    const int probe = ::open(m_folder.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamedFiles = probe >= 0;
    if (probe >= 0) {
        ::close(probe);
    }
    int killed = 0;
    int whole = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        vlmrun::Options options;
        options.killAfterMicroseconds = moment(m_generator);
        const vlmrun::Result result = vlm(args, options);
        // A process ended by a signal is reported as 128 plus the signal's number, 137 for
        // SIGKILL. A run that finishes before its moment does not count.
        killed += result.status == 128 + SIGKILL ? 1 : 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            ASSERT_EQ(readFile(m_folder / names[i]), contents[i]) << "input " << names[i];
            const std::filesystem::path output = m_folder / (names[i] + ".kqf");
            if (!std::filesystem::exists(output)) {
                continue;
            }
            // Deciphers with the cipher code directly, so vlm is not the judge of its own output.
            runFile(kPassPhrase, false, output, m_folder.path() / "check");
            Bytes back = readFile(m_folder.path() / "check");
            // Drops any filling of the last block before comparing. As resize would also lengthen
            // a short result with zeros, the output's own size is checked separately.
            back.resize(contents[i].size());
            ASSERT_EQ(back, contents[i]) << "output " << names[i];
            // Rounds up to whole blocks: 20000 stays 20000, while 20001 would give 20008.
            ASSERT_EQ(std::filesystem::file_size(output), (contents[i].size() + 7) / 8 * 8);
            ++whole;
            // Each round must start without outputs; one left here would be counted again as the
            // work of the next round.
            std::filesystem::remove(output);
        }
        // "check" lies in the folder that is listed next and is not an input, so it has to go
        // first. When no output was found it does not exist, which remove accepts.
        std::filesystem::remove(m_folder.path() / "check");
        for (const std::string& name : m_folder.names()) {
            const bool input = std::find(names.begin(), names.end(), name) != names.end();
            // Besides the inputs, a name is tolerated only if it begins with a dot and the probe
            // found no support for unnamed files.
            ASSERT_TRUE(input || (!unnamedFiles && name.front() == '.')) << name;
            // A tolerated leftover is cleared, so that what the next round finds is its own.
            if (!input) {
                std::filesystem::remove(m_folder / name);
            }
        }
    }
    // Both kinds of moment were met: kills inside the batch and outputs made.
    EXPECT_GT(killed, 0);
    // Without a finished output in some round, the checks on content and size would never have run
    // and the test would pass for nothing.
    EXPECT_GT(whole, 0);
}

// What vlm says of files that are not what they seem: a file it cannot open
// is named with the system's reason, and a .kqf cut short (not a whole number
// of blocks) is still deciphered as the format has it, with a warning line.
TEST_F(VlmCipher, FilesThatAreNotWhatTheySeemAreNamedInWords)
{
    writeFile(m_folder / "whole.txt", randomBytes(24, m_generator));
    writeFile(m_folder / "cut.txt", randomBytes(24, m_generator));
    ASSERT_EQ(vlm({"encrypt", "--pass-file", m_passFile, "whole.txt", "cut.txt"}).status, 0);
    std::filesystem::remove(m_folder / "whole.txt");
    std::filesystem::remove(m_folder / "cut.txt");
    // 24 bytes were three blocks; 13 leave one whole block and 5 bytes of the next. Deciphering
    // still yields two blocks, hence the 16 bytes expected at the end.
    std::filesystem::resize_file(m_folder / "cut.txt.kqf", 13);
    const std::string missingPass = m_secrets / "no such pass file";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;   // the whole of standard error
    };
    const Case cases[] = {
        {"a pass phrase file that is not there",
         {"decrypt", "--pass-file", missingPass, "whole.txt.kqf"}, 1,
         "vlm decrypt: cannot open " + missingPass + ": No such file or directory\n"},
        {"the same for encrypt", {"encrypt", "--pass-file", missingPass, "x"}, 1,
         "vlm encrypt: cannot open " + missingPass + ": No such file or directory\n"},
        {"an output folder that is not there",
         {"decrypt", "--pass-file", m_passFile, "-o", "nowhere", "whole.txt.kqf"}, 1,
         "vlm decrypt: whole.txt.kqf: cannot open nowhere/whole.txt: No such file or directory\n"},
        {"a whole file", {"decrypt", "--force", "--pass-file", m_passFile, "whole.txt.kqf"}, 0, ""},
        {"a file cut short", {"decrypt", "--force", "--pass-file", m_passFile, "cut.txt.kqf"}, 0,
         "vlm decrypt: cut.txt.kqf: warning: damaged (cut short); its last bytes cannot be decrypted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vlmrun::Result result = vlm(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        // Compared whole, unlike the other tables' pieces, so an extra line or a missing line feed
        // fails too.
        EXPECT_EQ(result.err, c.err);
    }
    // Deciphered all the same: the first block is the plaintext's.
    EXPECT_EQ(readFile(m_folder / "cut.txt").size(), 16u);
}
