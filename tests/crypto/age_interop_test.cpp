// Interoperability with the age tool, both ways: what the writer makes
// opens with `age -d`, and what `age -p` makes opens here. The tool reads
// pass phrases only from a terminal, so it runs on a pseudo-terminal.

#include "agetest.h"

#include "ageterminal.h"
#include "crypto/agekeycache.h"

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace agetest;
using namespace cryptotest;

namespace {

const std::string kPass = "interop pass phrase, with ümlaut";
// Around the chunk size, and across the batches of eight chunks that are
// sealed and opened together.
const std::size_t kSizes[] = {0, 1, 65535, 65536, 65537, 2 * 65536, 2 * 65536 + 1, 8 * 65536 + 1, 16 * 65536 + 1};

class AgeInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access(kAge, X_OK) != 0) {
            GTEST_SKIP() << "the age tool is not installed at " << kAge << " (Debian package \"age\")";
        }
    }
};

} // namespace

TEST_F(AgeInterop, WhatTheWriterMakesOpensWithTheTool)
{
    TempFolder folder;
    // A low work factor keeps the run short; the tool takes any up to 22.
    AgeWriter writer(phrase(kPass), 10);
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const Bytes plain = patternBytes(size);
        writeFile(folder / "plain", plain);
        writer.encipherFile(folder / "plain", folder / "plain.age");
        std::filesystem::remove(folder / "back");
        AgeAtTerminal age({"-d", "-o", folder / "back", folder / "plain.age"});
        ASSERT_EQ(age.run(kPass), 0) << age.screen();
        // The tool makes its output file at its first byte of plaintext.
        EXPECT_EQ(std::filesystem::exists(folder / "back") ? readFile(folder / "back") : Bytes(), plain);
    }
}

TEST_F(AgeInterop, WhatTheToolMakesOpensHere)
{
    TempFolder folder;
    AgeKeyCache cache;
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const Bytes plain = patternBytes(size);
        writeFile(folder / "plain", plain);
        std::filesystem::remove(folder / "plain.age");
        AgeAtTerminal age({"-p", "-o", folder / "plain.age", folder / "plain"});
        ASSERT_EQ(age.run(kPass), 0) << age.screen();
        EXPECT_EQ(plainOf(decipherAgeFileToMemory(folder / "plain.age", phrase(kPass), cache, 1u << 30)), plain);
        decipherAgeFile(folder / "plain.age", folder / "back", phrase(kPass), cache);
        EXPECT_EQ(readFile(folder / "back"), plain);
    }
    // Each file its own salt: one derivation per file, the second run of
    // each found its key in the cache.
    EXPECT_EQ(cache.derivations(), std::size(kSizes));
}

TEST_F(AgeInterop, TheToolRefusesAWrongPassPhraseForOurFile)
{
    // Guards the test's own driver: a pass phrase that reaches the tool
    // wrongly would fail this way too.
    TempFolder folder;
    writeFile(folder / "plain.age", AgeWriter(phrase(kPass), 10).encipher(bytesOf("x")));
    AgeAtTerminal age({"-d", "-o", folder / "back", folder / "plain.age"});
    EXPECT_NE(age.run(kPass + "!"), 0) << age.screen();
    EXPECT_FALSE(std::filesystem::exists(folder / "back"));
}
