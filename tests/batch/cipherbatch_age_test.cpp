// Age files in a batch: written in the chosen format, and read by their
// content whatever their name, with a wrong pass phrase kept apart from a
// damaged file.

#include "cryptotest.h"
#include "crypto/agefile.h"
#include "crypto/agekeycache.h"
#include "lib/batch/cipherbatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace cryptotest;
using batch::CipherBatch;
using batch::Direction;

namespace {

// Small, so that the key derivations take no time.
constexpr int kWorkFactor = 4;
const std::string kKey = "a pass phrase of some length";

// A view and not a copy: the string must outlive every use of the span. kKey lasts for the whole
// run.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Enciphers directly with AgeWriter, so the reading tests do not depend on a batch having written
// their input correctly.
Bytes ageOf(const Bytes& plain, const std::string& passPhrase)
{
    AgeWriter writer(bytesOf(passPhrase), kWorkFactor);
    return writer.encipher(plain);
}

// What the hooks saw, by file name without folder, each list in the order of the calls.
struct Recorded {
    std::vector<std::string> recycled;
    std::vector<std::pair<std::string, std::optional<AgeError>>> failures;
    std::vector<std::string> wrongSkips;
};

// The hooks hold references to seen and inputs, so both must outlive the run that uses them.
batch::Hooks recordingHooks(Recorded& seen, const std::vector<std::string>& inputs)
{
    batch::Hooks hooks;
    hooks.failed = [&seen, &inputs](std::size_t index, const std::exception& e) {
        // An exception of another type is recorded with no AgeError, so it can't pass for a
        // Damaged one in the comparison.
        const auto* age = dynamic_cast<const EAgeError*>(&e);
        seen.failures.emplace_back(std::filesystem::path(inputs[index]).filename().string(),
                                   age ? std::optional(age->error()) : std::nullopt);
        // True lets the batch go on after a failure; the test below counts on several failing
        // files in one run.
        return true;
    };
    hooks.skipped = [&seen, &inputs](std::size_t index, batch::SkipReason reason, int) {
        // Skips for other reasons are left out here, but would still show in the outcome's skipped
        // count.
        if (reason == batch::SkipReason::WrongPassPhrase) {
            seen.wrongSkips.push_back(std::filesystem::path(inputs[index]).filename().string());
        }
    };
    hooks.recycle = [&seen](const std::string& input) {
        seen.recycled.push_back(std::filesystem::path(input).filename().string());
        // Really deletes the input, so a later check that a file still exists proves it was not
        // recycled.
        return std::filesystem::remove(input);
    };
    return hooks;
}

} // namespace

TEST(BatchAgeNames, EncipheredNamesOfBothFormats)
{
    EXPECT_EQ(batch::OutputName(Direction::Encipher, "holiday.jpg", batch::Format::Age), "holiday.jpg.age");
    EXPECT_EQ(batch::OutputName(Direction::Encipher, "holiday.jpg", batch::Format::Kqf), "holiday.jpg.kqf");
    EXPECT_EQ(batch::OutputName(Direction::Decipher, "holiday.jpg.age"), "holiday.jpg");
    // The ending is matched whatever its case, and the rest of the name keeps its own.
    EXPECT_EQ(batch::OutputName(Direction::Decipher, "Scan.BMP.AgE"), "Scan.BMP");
    // An empty result means there is no output name: nothing is left before the ending, or the
    // ending is not there. "page" ends in the right letters but lacks the dot.
    EXPECT_EQ(batch::OutputName(Direction::Decipher, ".age"), "");
    EXPECT_EQ(batch::OutputName(Direction::Decipher, "page"), "");
    EXPECT_EQ(batch::OutputName(Direction::Decipher, "x.agee"), "");
}

TEST(BatchAge, WrittenInTheChosenFormatAndBackWithTheCachedKeys)
{
    TempFolder in;
    TempFolder out;
    std::mt19937 generator{27};
    const Bytes a = randomBytes(65536, generator);   // exactly one chunk
    // One byte past a chunk, so a second chunk has to carry a single byte. With the exact chunk
    // and the 5 bytes, this covers the lengths where an end is easily misplaced.
    const Bytes b = randomBytes(65537, generator);
    const Bytes c = randomBytes(5, generator);
    writeFile(in / "a.bin", a);
    writeFile(in / "b.bin", b);
    writeFile(in / "c.bin", c);
    // An output already in place, so the run has to ask confirmOverwrite before it can process all
    // three.
    writeFile(out / "b.bin.age", {'o', 'l', 'd'});

    AgeKeyCache cache;
    CipherBatch writer(Direction::Encipher);
    writer.setFormat(batch::Format::Age);
    writer.setAgePassPhrase(bytesOf(kKey));
    // A different text on purpose: the reader below is given only the age pass phrase, so the
    // files open only if this key played no part in writing them.
    writer.setKey("not the key of age files");
    writer.setAgeWorkFactor(kWorkFactor);
    writer.setAgeKeyCache(&cache);
    writer.setOutputFolder(out.path().string());
    batch::Hooks hooks;
    hooks.confirmOverwrite = [](std::size_t, const std::string&) { return true; };
    const std::vector<std::string> inputs = {in / "a.bin", in / "b.bin", in / "c.bin"};
    ASSERT_EQ(writer.run(inputs, hooks).processed, 3u);
    EXPECT_EQ(out.names(), (std::vector<std::string>{"a.bin.age", "b.bin.age", "c.bin.age"}));
    // Taken after writing and compared at the end: reading through the same cache must not raise
    // the count.
    const std::uint64_t derived = cache.derivations();
    for (const std::string name : {"a.bin.age", "b.bin.age", "c.bin.age"}) {
        EXPECT_TRUE(isAgeFile(readFile(out / name))) << name;
    }

    // Back, with the window's cache: exact lengths, no derivation again.
    CipherBatch reader(Direction::Decipher);
    reader.setAgePassPhrase(bytesOf(kKey));
    reader.setAgeKeyCache(&cache);
    TempFolder back;
    reader.setOutputFolder(back.path().string());
    const batch::Outcome outcome = reader.run({out / "a.bin.age", out / "b.bin.age", out / "c.bin.age"}, {});
    EXPECT_EQ(outcome.processed, 3u);
    EXPECT_EQ(readFile(back / "a.bin"), a);
    EXPECT_EQ(readFile(back / "b.bin"), b);
    EXPECT_EQ(readFile(back / "c.bin"), c);
    EXPECT_EQ(cache.derivations(), derived);
}

// One batch gets sound, wrongly keyed and damaged files under fitting and misleading names. The
// expected lists are built from the case table and compared with what the hooks and the outcome
// report.
TEST(BatchAge, TheContentDecidesAndEachFailureIsToldApart)
{
    TempFolder in;
    TempFolder out;
    std::mt19937 generator{28};
    // More than the 65536 bytes of one chunk, so the cut and the flipped bit below fall in the
    // second chunk, after a first one that is intact.
    const Bytes plain = randomBytes(70000, generator);
    const Bytes age = ageOf(plain, kKey);
    Bytes cut = age;
    // Only the end is lost. The header stays whole and the pass phrase still fits, so this must be
    // told as damage and not as a wrong pass phrase.
    cut.resize(cut.size() - 100);
    Bytes flipped = age;
    // Changes one bit within the 16-byte tag that closes the last chunk; the length stays right,
    // so only authentication can notice it.
    flipped[flipped.size() - 3] ^= 0x01;
    Bytes legacyPlain = randomBytes(64, generator);   // whole blocks: no padding

    struct Case {
        std::string name;
        Bytes content;
        enum { Deciphered, WrongPassPhrase, Damaged } expected;
    };
    std::vector<Case> cases = {
        {"right.bin.age", age, Case::Deciphered},
        {"CAPITALS.BIN.AGE", age, Case::Deciphered},
        {"named.bin.kqf", age, Case::Deciphered},           // age inside a ".kqf" name
        {"other.bin.age", ageOf(plain, "another pass phrase"), Case::WrongPassPhrase},
        {"cut.bin.age", cut, Case::Damaged},
        {"flipped.bin.age", flipped, Case::Damaged},
        {"kqfinside.bin.age", {}, Case::Damaged},             // ".kqf" content under an age name
    };
    // The ".kqf" content, written by a legacy batch.
    {
        TempFolder plainFolder;
        writeFile(plainFolder / "legacy.bin", legacyPlain);
        CipherBatch legacy(Direction::Encipher);
        legacy.setKey(kKey);
        ASSERT_EQ(legacy.run({plainFolder / "legacy.bin"}, {}).processed, 1u);
        // The last case so far is "kqfinside.bin.age". Its content has to be filled in before the
        // next line adds another case, as back() would then mean that one.
        cases.back().content = readFile(plainFolder / "legacy.bin.kqf");
        // The same bytes under their proper name must open, which shows that the damage reported
        // for the other case comes from the name and content disagreeing.
        cases.push_back({"legacy.bin.kqf", cases.back().content, Case::Deciphered});
    }

    std::vector<std::string> inputs;
    for (const Case& c : cases) {
        writeFile(in / c.name, c.content);
        inputs.push_back(in / c.name);
    }
    Recorded seen;
    CipherBatch reader(Direction::Decipher);
    // Both secrets are set because the inputs mix the formats: the legacy file needs the key, the
    // age files the pass phrase.
    reader.setKey(kKey);
    reader.setAgePassPhrase(bytesOf(kKey));
    reader.setOutputFolder(out.path().string());
    const batch::Outcome outcome = reader.run(inputs, recordingHooks(seen, inputs));
    EXPECT_FALSE(outcome.failure);

    std::vector<std::string> recycled;
    std::vector<std::string> wrong;
    std::vector<std::pair<std::string, std::optional<AgeError>>> damaged;
    for (const Case& c : cases) {
        // Both endings are four characters long, so "named.bin.kqf" gives "named.bin" just as
        // "right.bin.age" gives "right.bin".
        const std::string output = out / c.name.substr(0, c.name.size() - 4);
        switch (c.expected) {
        case Case::Deciphered:
            recycled.push_back(c.name);
            EXPECT_EQ(readFile(output), c.name.starts_with("legacy") ? legacyPlain : plain) << c.name;
            break;
        case Case::WrongPassPhrase:
            wrong.push_back(c.name);
            EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
            break;
        case Case::Damaged:
            // The expected failure is exactly Damaged; a failure without an AgeError would not
            // compare equal.
            damaged.emplace_back(c.name, AgeError::Damaged);
            EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
            break;
        }
    }
    // The inputs were listed in the order of the cases, so these comparisons check the order of
    // processing as well as the names.
    EXPECT_EQ(seen.recycled, recycled);
    EXPECT_EQ(seen.wrongSkips, wrong);
    EXPECT_EQ(seen.failures, damaged);
    EXPECT_EQ(outcome.wrongPassPhrase, std::vector<std::string>{in / "other.bin.age"});
    EXPECT_TRUE(std::filesystem::exists(in / "other.bin.age")) << "kept for the right pass phrase";
    EXPECT_TRUE(outcome.suspicious.empty());
    // Of the eight cases four open, one has the wrong pass phrase and three are damaged, so each
    // file is counted once.
    EXPECT_EQ(outcome.processed, recycled.size());
    EXPECT_EQ(outcome.skipped, wrong.size());
    EXPECT_EQ(outcome.failed, damaged.size());
    // Nothing but the outputs of the files that opened: no temporary left.
    EXPECT_EQ(out.names().size(), recycled.size());
}
