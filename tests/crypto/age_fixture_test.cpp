// Frozen age files made once by the age tool (tests/crypto/data/age, see
// make_fixtures.py there), and copies of them damaged by hand: each opens
// to its plaintext or is refused with its own error, through the file, the
// streaming and the in-memory runs alike.

#include "agetest.h"

#include "base/einouterror.h"
#include "crypto/agekeycache.h"

#include <filesystem>
#include <string>

using namespace agetest;
using namespace cryptotest;

namespace {

const std::filesystem::path kFolder = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/crypto/data/age";

struct FixtureCase {
    const char* file;
    const char* passPhrase;
    // The plaintext: a file of the folder, or patternBytes(size).
    const char* plainFile;
    std::size_t patternSize;
    std::optional<AgeError> error;
};

const FixtureCase kCases[] = {
    {"picture.png.age", "picture pass phrase", "picture.png", 0, {}},
    {"text.txt.age", "text pass phrase", "text.txt", 0, {}},
    {"empty.age", "size pass phrase", nullptr, 0, {}},
    {"exactly_65536.age", "size pass phrase", nullptr, 65536, {}},
    {"size_65537.age", "size pass phrase", nullptr, 65537, {}},
    // Pass phrases the dialog would not take still open what they made.
    {"pass_phrase_5_chars.age", "short", nullptr, 100, {}},
    {"pass_phrase_70_chars.age", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", nullptr, 100, {}},
    {"text.txt.age", "text pass phrasE", nullptr, 0, AgeError::WrongPassPhrase},
    {"cut_last_chunk.age", "size pass phrase", nullptr, 0, AgeError::Damaged},
    {"cut_mid_chunk.age", "size pass phrase", nullptr, 0, AgeError::Damaged},
    {"flipped_first_chunk.age", "size pass phrase", nullptr, 0, AgeError::Damaged},
    {"flipped_last_chunk.age", "size pass phrase", nullptr, 0, AgeError::Damaged},
    {"flipped_mac.age", "size pass phrase", nullptr, 0, AgeError::Damaged},
    // Another salt derives another key: nothing tells it from a wrong pass
    // phrase, by the format's design.
    {"flipped_salt.age", "size pass phrase", nullptr, 0, AgeError::WrongPassPhrase},
    {"x25519_recipient.age", "size pass phrase", nullptr, 0, AgeError::PublicKeyRecipients},
    {"armored.age", "armored pass phrase", nullptr, 0, AgeError::Armored},
    {"picture.png", "picture pass phrase", nullptr, 0, AgeError::NotAgeFile},
};

Bytes expectedOf(const FixtureCase& c)
{
    return c.plainFile != nullptr ? readFile(kFolder / c.plainFile) : patternBytes(c.patternSize);
}

} // namespace

TEST(AgeFixtures, EachOpensToItsPlaintextOrIsRefusedWithItsError)
{
    // One cache for the table: the fixtures that share a file are derived once.
    AgeKeyCache cache;
    TempFolder folder;
    for (const FixtureCase& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.passPhrase);
        const std::string path = (kFolder / c.file).string();
        const Bytes file = readFile(path);
        const std::string out = folder / "out";

        std::optional<DecipheredFile> inMemory;
        EXPECT_EQ(errorOf([&] { inMemory = decipherAge(file, phrase(c.passPhrase), cache, 1u << 30); }), c.error);
        std::optional<DecipheredFile> fromFile;
        EXPECT_EQ(errorOf([&] { fromFile = decipherAgeFileToMemory(path, phrase(c.passPhrase), cache, 1u << 30); }),
                  c.error);
        EXPECT_EQ(errorOf([&] { decipherAgeFile(path, out, phrase(c.passPhrase), cache); }), c.error);

        if (c.error) {
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        const Bytes expected = expectedOf(c);
        ASSERT_TRUE(inMemory && fromFile);
        EXPECT_EQ(plainOf(*inMemory), expected);
        EXPECT_FALSE(inMemory->cut);
        EXPECT_EQ(plainOf(*fromFile), expected);
        EXPECT_EQ(readFile(out), expected);
        std::filesystem::remove(out);
    }
}

TEST(AgeFixtures, DetectionByTheFirstBytes)
{
    const struct {
        const char* file;
        bool age;
        bool armored;
    } cases[] = {
        {"text.txt.age", true, false},
        {"empty.age", true, false},
        {"x25519_recipient.age", true, false},
        {"armored.age", false, true},
        {"picture.png", false, false},
        {"text.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = readFile(kFolder / c.file);
        EXPECT_EQ(isAgeFile(bytes), c.age);
        EXPECT_EQ(isArmoredAgeFile(bytes), c.armored);
    }
    // The version line must be whole, with its line feed; another version
    // is not this format.
    for (const char* text : {"age-encryption.org/v1", "age-encryption.org/v1\r\n", "age-encryption.org/v2\n",
                             "Age-encryption.org/v1\n", ""}) {
        EXPECT_FALSE(isAgeFile(bytesOf(text))) << text;
    }
    EXPECT_TRUE(isAgeFile(bytesOf("age-encryption.org/v1\n")));
    EXPECT_TRUE(isArmoredAgeFile(bytesOf(" \r\n-----BEGIN AGE ENCRYPTED FILE-----\n")));
    EXPECT_FALSE(isArmoredAgeFile(bytesOf("-----BEGIN AGE ENCRYPTED FILE----")));
    EXPECT_FALSE(isArmoredAgeFile(bytesOf("x-----BEGIN AGE ENCRYPTED FILE-----\n")));
}

TEST(AgeFixtures, AMissingFileIsAnInputOutputError)
{
    AgeKeyCache cache;
    TempFolder folder;
    EXPECT_THROW(decipherAgeFileToMemory(folder / "absent.age", phrase("x"), cache, 100), EInOutError);
    EXPECT_THROW(decipherAgeFile(folder / "absent.age", folder / "out", phrase("x"), cache), EInOutError);
    EXPECT_EQ(cache.derivations(), 0u);
}
