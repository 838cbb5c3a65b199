// vlm with age files: written with --format age, read by their content, a
// wrong pass phrase and a damaged file each said, and both ways with the
// age tool.

#include "ageterminal.h"
#include "cryptotest.h"
#include "vlmrun.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace cryptotest;

namespace {

// Outside Windows-1252: only the age format takes it.
const std::string kPassPhrase = "age pass phrase \xCE\xA9";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Keeps the pass phrase file in a folder apart from the one vlm works in, so the files under test
// lie alone. The generator has a fixed seed, which makes a failure repeatable.
class VlmAge : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(m_secrets / "pass", Bytes(kPassPhrase.begin(), kPassPhrase.end()));
        m_passFile = m_secrets / "pass";
    }

    vlmrun::Result vlm(const std::vector<std::string>& args)
    {
        vlmrun::Options options;
        // The tests pass bare names such as "photo.jpg", which are found because the run takes
        // place in this folder.
        options.workingFolder = m_folder.path().string();
        return vlmrun::run(args, options);
    }

    TempFolder m_folder;
    TempFolder m_secrets;
    std::string m_passFile;
    std::mt19937 m_generator{31};
};

} // namespace

TEST_F(VlmAge, EachFileReadByItsContentAndEachFailureSaid)
{
    // More than the 65536 bytes of one age chunk: the payload is a full chunk and a second one of
    // 4464 bytes.
    const Bytes plain = randomBytes(70000, m_generator);
    writeFile(m_folder / "photo.jpg", plain);
    vlmrun::Result result = vlm({"encrypt", "--format", "age", "--pass-file", m_passFile, "photo.jpg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Bytes age = readFile(m_folder / "photo.jpg.age");
    // 21 characters and the line feed make 22. A wrong header stops the test here, since the
    // damaged copies below are made from this file.
    ASSERT_EQ(std::string(age.begin(), age.begin() + 22), "age-encryption.org/v1\n");
    // The same pass phrase cannot make a ".kqf" file.
    result = vlm({"encrypt", "--pass-file", m_passFile, "photo.jpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "Windows-1252 cannot encode")) << result.err;
    // With the original gone, a photo.jpg found later can only have come from deciphering.
    std::filesystem::remove(m_folder / "photo.jpg");

    Bytes cut = age;
    // Takes one byte off the authentication tag that ends the last chunk; the first chunk is still
    // whole, yet nothing may be written.
    cut.resize(cut.size() - 1);
    Bytes changed = age;
    // Exclusive-or with a nonzero value is sure to change the byte. The middle of the file lies
    // well past the short header, inside the first chunk, so the pass phrase still opens the file
    // and the payload is what fails.
    changed[age.size() / 2] ^= 0x40;
    writeFile(m_secrets / "other", Bytes{'a', 'n', 'o', 't', 'h', 'e', 'r', ' ', 'o', 'n', 'e'});
    writeFile(m_folder / "other.txt", plain);
    // Made with a different pass phrase, this file is sound but must not open with the one used
    // for the batch.
    ASSERT_EQ(vlm({"encrypt", "--format", "age", "--pass-file", m_secrets / "other", "other.txt"}).status, 0);
    std::filesystem::remove(m_folder / "other.txt");

    struct Case {
        std::string name;
        Bytes content;
        const char* message;   // nullptr: deciphered
    };
    const std::vector<Case> cases = {
        {"photo.jpg.age", age, nullptr},
        {"renamed.jpg.kqf", age, nullptr},   // the content decides
        {"other.txt.age", readFile(m_folder / "other.txt.age"), "the pass phrase does not open it; nothing written"},
        {"cut.jpg.age", cut, "damaged, or changed since it was enciphered; nothing written"},
        {"changed.jpg.age", changed, "damaged, or changed since it was enciphered; nothing written"},
        {"plain.jpg.age", Bytes(plain.begin(), plain.begin() + 64), "damaged, or changed"},
    };
    std::vector<std::string> args = {"decrypt", "--pass-file", m_passFile};
    for (const Case& c : cases) {
        writeFile(m_folder / c.name, c.content);
        args.push_back(c.name);
    }
    // All the files go through one run, so the good ones must be deciphered although others fail,
    // and a single failure is enough for status 1.
    result = vlm(args);
    EXPECT_EQ(result.status, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ".age" and ".kqf" are four characters long, so "renamed.jpg.kqf" gives
        // "renamed.jpg".
        const std::string output = m_folder / c.name.substr(0, c.name.size() - 4);
        if (c.message == nullptr) {
            EXPECT_EQ(readFile(output), plain);
            EXPECT_FALSE(contains(result.err, c.name)) << result.err;
        } else {
            EXPECT_FALSE(std::filesystem::exists(output));
            EXPECT_TRUE(contains(result.err, "vlm decrypt: " + c.name + ": " + c.message)) << result.err;
            EXPECT_EQ(readFile(m_folder / c.name), c.content) << "the input is kept";
        }
    }
}

TEST_F(VlmAge, BothWaysWithTheAgeTool)
{
    if (::access(agetest::kAge, X_OK) != 0) {
        GTEST_SKIP() << "the age tool is not installed at " << agetest::kAge;
    }
    // The sizes lie on either side of a chunk's end: 65536 bytes fill one chunk exactly, and 65537
    // need a second chunk for a single byte.
    for (const std::size_t size : {std::size_t(65536), std::size_t(65537)}) {
        SCOPED_TRACE(size);
        const Bytes plain = randomBytes(size, m_generator);
        writeFile(m_folder / "ours", plain);
        // The second size meets the ours.age left by the first, hence --force.
        ASSERT_EQ(vlm({"encrypt", "--format", "age", "--force", "--pass-file", m_passFile, "ours"}).status, 0);
        // Removing a file that is not there is no error, so the first pass needs no special case.
        std::filesystem::remove(m_folder / "back");
        agetest::AgeAtTerminal decrypt({"-d", "-o", m_folder / "back", m_folder / "ours.age"});
        ASSERT_EQ(decrypt.run(kPassPhrase), 0) << decrypt.screen();
        EXPECT_EQ(readFile(m_folder / "back"), plain);

        writeFile(m_folder / "theirs", plain);
        std::filesystem::remove(m_folder / "theirs.age");
        agetest::AgeAtTerminal encrypt({"-p", "-o", m_folder / "theirs.age", m_folder / "theirs"});
        ASSERT_EQ(encrypt.run(kPassPhrase), 0) << encrypt.screen();
        // Without this the comparison below could read the original instead of what vlm wrote.
        std::filesystem::remove(m_folder / "theirs");
        const vlmrun::Result result = vlm({"decrypt", "--pass-file", m_passFile, "theirs.age"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(m_folder / "theirs"), plain);
    }
}
