// The batch rules shared by the window and vlm, with scripted answers.

#include "base/einouterror.h"
#include "cryptotest.h"
#include "lib/batch/cipherbatch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include <sys/resource.h>
#include <unistd.h>

using namespace cryptotest;
using batch::CipherBatch;
using batch::Direction;
using batch::Hooks;
using batch::Outcome;

namespace {

const std::string kKey = "a pass phrase of some length";

// The selection, the answers and what the batch reported, as the window
// keeps them.
struct Script {
    // One entry for each input, by the same index; the hooks do not check the range.
    std::vector<bool> selected;
    std::vector<bool> overwriteAnswers;   // consumed in order
    std::vector<std::string> questions;
    std::vector<int> percents;
    std::vector<std::string> recycled;
    std::vector<std::pair<std::size_t, batch::SkipReason>> skips;
    bool recycling = false;

    // The hooks capture this, so the Script must stay where it is and outlive the run. Changes a
    // test makes to its fields during the batch are seen at once.
    Hooks hooks()
    {
        Hooks h;
        h.isSelected = [this](std::size_t i) { return bool(selected[i]); };
        h.deselect = [this](std::size_t i) { selected[i] = false; };
        h.fileReached = [this](std::size_t done, std::size_t total) {
            percents.push_back(batch::PercentDone(done, total));
        };
        h.confirmOverwrite = [this](std::size_t, const std::string& output) {
            questions.push_back(std::filesystem::path(output).filename().string());
            // There must be an answer for each question: front() on an empty list is undefined.
            // The list running out is not reported as a test failure.
            const bool answer = overwriteAnswers.front();
            overwriteAnswers.erase(overwriteAnswers.begin());
            return answer;
        };
        h.skipped = [this](std::size_t i, batch::SkipReason reason, int) { skips.emplace_back(i, reason); };
        // Looked at when hooks() is called, so a test has to set recycling before that. Without it
        // the hook stays empty and the inputs are left alone.
        if (recycling) {
            h.recycle = [this](const std::string& input) {
                recycled.push_back(std::filesystem::path(input).filename().string());
                return std::filesystem::remove(input);
            };
        }
        return h;
    }
};

// Only joins the names to the folder; the files need not exist, which lets a test pass on the path
// of a deleted one.
std::vector<std::string> pathsIn(const TempFolder& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& name : names) {
        out.push_back(folder / name);
    }
    return out;
}

// Lets writes fail with "File too large" past limit bytes, in this process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Going past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write fail with EFBIG, which the code under test can report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        small.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Puts back the limit and then the signal's handler. Both hold for the whole process, so an
    // instance should live only around the run it is meant for.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// Every test gets its own two folders and a generator started from the same seed, so its random
// contents are the same whichever tests ran before.
class CipherBatchTest : public testing::Test {
protected:
    TempFolder in;
    TempFolder out;
    std::mt19937 generator{12};
};

} // namespace

TEST(BatchRules, NamesAndPercentages)
{
    EXPECT_EQ(batch::OutputName(Direction::Encipher, "photo.jpg"), "photo.jpg.kqf");
    EXPECT_EQ(batch::OutputName(Direction::Decipher, "photo.jpg.kqf"), "photo.jpg");
    EXPECT_EQ(batch::OutputName(Direction::Decipher, "Scan.BMP.KQF"), "Scan.BMP");
    EXPECT_EQ(batch::OutputName(Direction::Decipher, "x.kqf"), "x");
    EXPECT_EQ(batch::OutputName(Direction::Decipher, ".kqf"), "");
    EXPECT_EQ(batch::OutputName(Direction::Decipher, "notes.txt"), "");
    // The ending includes its dot, so the bare letters do not count as an enciphered name.
    EXPECT_EQ(batch::OutputName(Direction::Decipher, "kqf"), "");

    std::vector<int> eight;
    for (std::size_t done = 1; done <= 8; ++done) {
        eight.push_back(batch::PercentDone(done, 8));
    }
    // Halves round up: 1 of 8 is 12.5 and gives 13, 3 of 8 is 37.5 and gives 38.
    EXPECT_EQ(eight, (std::vector<int>{13, 25, 38, 50, 63, 75, 88, 100}));
    EXPECT_EQ(batch::PercentDone(1, 3), 33);
    EXPECT_EQ(batch::PercentDone(2, 3), 67);
    EXPECT_EQ(batch::PercentDone(1, 200), 1);   // 0.5 rounds up
    // 100 / 201 is just under 0.5, so this is the nearest case on the other side of the rounding.
    EXPECT_EQ(batch::PercentDone(1, 201), 0);
}

TEST(BatchRules, FileSizeOfMeasuresBeyondTwoGibibytes)
{
    TempFolder folder;
    const std::string big = folder / "big.bin";
    writeFile(big, {});
    // Sparse: no disk space is used.
    std::filesystem::resize_file(big, (std::uint64_t(3) << 30) + 5);
    EXPECT_EQ(batch::FileSizeOf(big), (std::int64_t(3) << 30) + 5);
    // 2147483648 is one more than a signed 32-bit number holds, so a size cut to 32 bits would
    // show up here as negative.
    std::filesystem::resize_file(big, (std::uint64_t(2) << 30));
    EXPECT_EQ(batch::FileSizeOf(big), std::int64_t(2) << 30);

    int error = 0;
    EXPECT_EQ(batch::FileSizeOf(folder / "missing", &error), -1);
    EXPECT_EQ(error, ENOENT);
    // A directory can be opened for reading, so it needs an answer of its own instead of a size.
    EXPECT_EQ(batch::FileSizeOf(folder.path().string(), &error), -1);
    EXPECT_EQ(error, EISDIR);
    writeFile(folder / "empty", {});
    EXPECT_EQ(batch::FileSizeOf(folder / "empty", &error), 0);
    // error still held EISDIR from the call before, so the 0 shows that a success clears it. It
    // also tells an empty file from a failed call.
    EXPECT_EQ(error, 0);
}

TEST_F(CipherBatchTest, ScriptedAnswersSkipsAndSelection)
{
    // One byte over a multiple of eight, to force padding; the 4096 bytes of the next file need
    // none.
    writeFile(in / "a.txt", randomBytes(4097, generator));
    writeFile(in / "b.txt", randomBytes(4096, generator));
    writeFile(in / "c.txt", randomBytes(10, generator));
    writeFile(in / "empty.txt", {});
    writeFile(in / "gone.txt", randomBytes(10, generator));
    writeFile(in / "unselected.txt", randomBytes(10, generator));
    writeFile(out / "b.txt.kqf", {'o', 'l', 'd'});
    writeFile(out / "c.txt.kqf", {'o', 'l', 'd'});
    const auto inputs = pathsIn(in, {"a.txt", "b.txt", "c.txt", "empty.txt", "gone.txt", "unselected.txt"});
    // Deleted between selection and processing.
    std::filesystem::remove(in / "gone.txt");

    Script script;
    script.selected = {true, true, true, true, true, false};
    // Two answers for the two outputs already in place: yes for b.txt, no for c.txt.
    script.overwriteAnswers = {true, false};
    CipherBatch run(Direction::Encipher);
    run.setKey(kKey);
    run.setOutputFolder(out.path().string());
    const Outcome outcome = run.run(inputs, script.hooks());

    // Five of the six inputs are selected; the missing one counts, as it is only found to be gone
    // when its turn comes.
    EXPECT_EQ(outcome.total, 5u);
    EXPECT_EQ(outcome.processed, 2u);
    EXPECT_EQ(outcome.skipped, 3u);
    EXPECT_FALSE(outcome.failure);
    // Skipped files move the percentage on too: each of the five is worth 20, whether it was
    // processed or not.
    EXPECT_EQ(script.percents, (std::vector<int>{20, 40, 60, 80, 100}));
    EXPECT_EQ(script.questions, (std::vector<std::string>{"b.txt.kqf", "c.txt.kqf"}));
    // Processed ones are deselected; refused, empty and missing stay selected.
    EXPECT_EQ(script.selected, (std::vector<bool>{false, false, true, true, true, false}));
    // One fewer than outcome.skipped: the refused overwrite is counted there but not reported
    // through the skipped hook, since the user gave that answer.
    EXPECT_EQ(script.skips.size(), 2u);
    EXPECT_EQ(script.skips[0], std::make_pair(std::size_t(3), batch::SkipReason::Empty));
    EXPECT_EQ(script.skips[1], std::make_pair(std::size_t(4), batch::SkipReason::Unopenable));

    // 4097 bytes are filled up to the next multiple of eight, 513 * 8 = 4104.
    EXPECT_EQ(readFile(out / "a.txt.kqf").size(), 4104u);
    EXPECT_EQ(readFile(out / "b.txt.kqf").size(), 4096u) << "Yes replaces the output";
    EXPECT_EQ(readFile(out / "c.txt.kqf"), (Bytes{'o', 'l', 'd'})) << "No keeps it";
    EXPECT_EQ(out.names(), (std::vector<std::string>{"a.txt.kqf", "b.txt.kqf", "c.txt.kqf"}));

    // Back again, beside the enciphered files; all equal the originals and
    // their zero padding.
    std::filesystem::rename(out / "b.txt.kqf", out / "B.TXT.KQF");
    Script back;
    back.selected = {true, true};
    CipherBatch decipher(Direction::Decipher);
    decipher.setKey(kKey);
    const Outcome again = decipher.run(pathsIn(out, {"a.txt.kqf", "B.TXT.KQF"}), back.hooks());
    EXPECT_EQ(again.processed, 2u);
    Bytes a = readFile(in / "a.txt");
    // The format does not keep the original length, so the expected text is the original plus
    // seven zero bytes.
    a.resize(4104, 0);
    EXPECT_EQ(readFile(out / "a.txt"), a);
    EXPECT_EQ(readFile(out / "B.TXT"), readFile(in / "b.txt"));
}

TEST_F(CipherBatchTest, StopBetweenFilesAndSelectionChangedDuringTheBatch)
{
    const auto inputs = pathsIn(in, {"1.txt", "2.txt", "3.txt", "4.txt"});
    for (const std::string& path : inputs) {
        writeFile(path, randomBytes(100, generator));
    }
    Script script;
    script.selected = {true, true, false, true};
    Hooks hooks = script.hooks();
    // The user selects the third file while the first is being processed.
    hooks.processed = [&](std::size_t index, const std::string&) {
        // The change comes before the batch reaches index 2, so the third file must be picked up
        // although it was not selected at the start.
        if (index == 0) {
            script.selected[2] = true;
        }
    };
    int asked = 0;
    // Says yes the third time it is asked. Three files are expected to be done by then, so the
    // question comes after a file and not before it.
    hooks.stopRequested = [&] { return ++asked == 3; };
    CipherBatch run(Direction::Encipher);
    run.setKey(kKey);
    run.setOutputFolder(out.path().string());
    const Outcome outcome = run.run(inputs, hooks);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.total, 3u) << "counted when the batch starts";
    EXPECT_EQ(outcome.processed, 3u);
    EXPECT_EQ(out.names(), (std::vector<std::string>{"1.txt.kqf", "2.txt.kqf", "3.txt.kqf"}));
    // The total stays at the 3 counted at the start, so the three files give 1/3, 2/3 and 3/3
    // although a fourth is now selected.
    EXPECT_EQ(script.percents, (std::vector<int>{33, 67, 100}));
    EXPECT_TRUE(script.selected[3]);
}

TEST_F(CipherBatchTest, WrongPassPhraseKeepsTheInputsOfKindsWithASignature)
{
    Bytes jpeg = randomBytes(3000, generator);
    // The three bytes a JPEG file starts with; the rest is random, as only the start serves as the
    // signature.
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    jpeg[2] = 0xFF;
    writeFile(in / "photo.jpg", jpeg);
    writeFile(in / "notes.txt", randomBytes(300, generator));
    Bytes rtf = {'{', '\\', 'r', 't', 'f', '1', '}'};
    writeFile(in / "letter.rtf", rtf);
    {
        // No output folder is set, so the enciphered files land beside the originals. Recycling is
        // off, so the originals stay.
        Script script;
        script.selected = {true, true, true};
        CipherBatch run(Direction::Encipher);
        run.setKey(kKey);
        ASSERT_EQ(run.run(pathsIn(in, {"photo.jpg", "notes.txt", "letter.rtf"}), script.hooks()).processed, 3u);
    }
    const auto enciphered = pathsIn(in, {"photo.jpg.kqf", "notes.txt.kqf", "letter.rtf.kqf"});

    Script wrong;
    wrong.selected = {true, true, true};
    wrong.recycling = true;
    CipherBatch run(Direction::Decipher);
    // This format has no check of its own for the pass phrase: a wrong one gives garbage without
    // an error, and only a missing signature gives it away.
    run.setKey("not the pass phrase at all");
    run.setOutputFolder(out.path().string());
    const Outcome outcome = run.run(enciphered, wrong.hooks());
    // Written all the same; only the text, which has no signature, recycled.
    EXPECT_EQ(outcome.processed, 3u);
    EXPECT_EQ(out.names(), (std::vector<std::string>{"letter.rtf", "notes.txt", "photo.jpg"}));
    // In the order of the inputs, photo before letter, unlike the folder listing above, which is
    // sorted by name.
    EXPECT_EQ(outcome.suspicious, (std::vector<std::string>{out / "photo.jpg", out / "letter.rtf"}));
    EXPECT_EQ(wrong.recycled, std::vector<std::string>{"notes.txt.kqf"});
    EXPECT_TRUE(std::filesystem::exists(in / "photo.jpg.kqf"));

    // With the right one every input goes and nothing is reported.
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directory(out.path());
    Script right;
    right.selected = {true, true, true};
    right.recycling = true;
    run.setKey(kKey);
    // notes.txt.kqf is missing here because the run with the wrong pass phrase recycled it.
    const auto remaining = pathsIn(in, {"photo.jpg.kqf", "letter.rtf.kqf"});
    const Outcome good = run.run(remaining, right.hooks());
    EXPECT_TRUE(good.suspicious.empty());
    EXPECT_EQ(right.recycled, (std::vector<std::string>{"photo.jpg.kqf", "letter.rtf.kqf"}));
    // 3000 is a multiple of eight, so no padding is added and the size comes back exactly.
    EXPECT_EQ(readFile(out / "photo.jpg").size(), 3000u);
}

TEST_F(CipherBatchTest, AFailedRunEndsTheBatchAndLosesNothing)
{
    writeFile(in / "first.bin", randomBytes(100, generator));
    writeFile(in / "big.bin", randomBytes(700000, generator));
    writeFile(in / "last.bin", randomBytes(100, generator));
    writeFile(out / "big.bin.kqf", {'o', 'l', 'd'});
    Script script;
    script.selected = {true, true, true};
    // Agrees to replace big.bin.kqf, so its survival below is due to the failed write and not to a
    // refusal.
    script.overwriteAnswers = {true};
    script.recycling = true;
    CipherBatch run(Direction::Encipher);
    run.setKey(kKey);
    run.setOutputFolder(out.path().string());
    Outcome outcome;
    {
        // Above the small files and well below the 700000 bytes, so only big.bin fails. The scope
        // lifts the limit again before the checks.
        const FileSizeLimit limit(200000);
        outcome = run.run(pathsIn(in, {"first.bin", "big.bin", "last.bin"}), script.hooks());
    }
    ASSERT_TRUE(outcome.failure);
    // The exception is kept in the outcome instead of being thrown out of run(); rethrowing it is
    // how its type is checked.
    EXPECT_THROW(std::rethrow_exception(outcome.failure), EInOutError);
    EXPECT_EQ(outcome.processed, 1u);
    // The file in hand stays selected with its input; the one after is not
    // reached; the output agreed to be replaced survives, no partial file.
    EXPECT_EQ(script.selected, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(script.recycled, std::vector<std::string>{"first.bin"});
    EXPECT_EQ(in.names(), (std::vector<std::string>{"big.bin", "last.bin"}));
    EXPECT_EQ(readFile(out / "big.bin.kqf"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(out.names(), (std::vector<std::string>{"big.bin.kqf", "first.bin.kqf"}));

    // An output folder that does not exist: the first file fails, no input
    // goes to the trash.
    Script missing;
    missing.selected = {true, true};
    missing.recycling = true;
    // The same CipherBatch is used again after its failure, now with another output folder.
    run.setOutputFolder(out / "no such folder");
    outcome = run.run(pathsIn(in, {"big.bin", "last.bin"}), missing.hooks());
    ASSERT_TRUE(outcome.failure);
    EXPECT_TRUE(missing.recycled.empty());
    EXPECT_EQ(in.names(), (std::vector<std::string>{"big.bin", "last.bin"}));
}

TEST_F(CipherBatchTest, InterruptedWithinAFileLeavesNoOutput)
{
    writeFile(in / "big.bin", randomBytes(3 << 20, generator));
    Script script;
    script.selected = {true};
    script.recycling = true;
    Hooks hooks = script.hooks();
    std::vector<std::uint64_t> seen;
    hooks.withinFile = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, std::uint64_t(3) << 20);
        seen.push_back(done);
        // False asks the batch to break off, here from 1 MiB of the 3 MiB on, so the output is
        // partly made when it stops.
        return done < (1u << 20);
    };
    CipherBatch run(Direction::Encipher);
    run.setKey(kKey);
    run.setOutputFolder(out.path().string());
    const Outcome outcome = run.run(pathsIn(in, {"big.bin"}), hooks);
    EXPECT_TRUE(outcome.interrupted);
    // Needs at least four reports, so one at the start and one at the end would not do.
    EXPECT_GT(seen.size(), 3u) << "progress arrives within the file";
    // The listing shows every name in the folder, so neither a finished output nor a partial one
    // may remain.
    EXPECT_TRUE(out.names().empty());
    EXPECT_TRUE(script.recycled.empty());
    // An interrupted file counts as not done: its input is not recycled and it stays selected for
    // the next run.
    EXPECT_TRUE(script.selected[0]);
}
