// File runs: sizes and padding, chaining across chunks, and what a failed
// run leaves behind.

#include "cryptotest.h"

#include "base/einouterror.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cryptotest;

namespace {

// Runs whole files through the cipher and compares the results with byte-array runs or with the
// plaintext completed by zero bytes. Both directions go through temporary folders, and the random
// data comes from fixed seeds, so a failure can be repeated. The later cases cover damaged input,
// one path used for both input and output, and a run stopped by its progress handler.
const std::string kKey = "file run test key";

// Byte-array runs of at most 4096 bytes each, as the file loop cuts a file.
Bytes byChunks(const Bytes& plain, TCipherMode mode, bool encipher)
{
    // One cipher serves all chunks, because the chaining state has to survive from one chunk to
    // the next.
    TBlowFish cipher;
    cipher.setKey(kKey);
    cipher.setCipherMode(mode);
    cipher.setIVector("chunk iv");
    Bytes result;
    bool keep = false;
    for (std::size_t offset = 0; offset < plain.size(); offset += 4096) {
        const Bytes chunk(plain.begin() + offset, plain.begin() + std::min(plain.size(), offset + 4096));
        // Padding adds at most 7 bytes, so 8 spare ones are enough: a last chunk of 13 bytes
        // becomes 16 and has room for 21.
        Bytes out(chunk.size() + 8);
        cipher.setInputType(TSourceType::SourceByteArray);
        cipher.setInputArray(chunk);
        cipher.setInputLength(static_cast<std::uint16_t>(chunk.size()));
        cipher.setOutputArray(out);
        if (encipher) {
            cipher.EncipherData(keep);
        } else {
            cipher.DecipherData(keep);
        }
        // Only the first chunk starts from the vector; the later ones continue the stream.
        keep = true;
        // After a run InputLength gives the padded length, so it tells how much of the output to
        // keep: 16 bytes, not 13, for a 13-byte tail in the padding modes.
        result.insert(result.end(), out.begin(), out.begin() + cipher.InputLength());
    }
    return result;
}

} // namespace

TEST(FileRun, SizesPaddingAndLastChunkLength)
{
    struct Case {
        std::size_t plain;
        std::size_t enciphered;
        std::uint16_t lastChunk;
    };
    // A multiple of 4096 ends with a read of 0 bytes, which writes nothing.
    const Case cases[] = {{0, 0, 0},          {1, 8, 8},          {7, 8, 8},
                          {8, 8, 8},          {9, 16, 16},        {4095, 4096, 4096},
                          {4096, 4096, 0},    {4097, 4104, 8},    {8192, 8192, 0}};
    std::mt19937 generator(1);
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE("plain size " + std::to_string(c.plain));
        const Bytes plain = randomBytes(c.plain, generator);
        writeFile(folder / "plain", plain);

        TBlowFish cipher;
        cipher.setKey(kKey);
        cipher.setInputType(TSourceType::SourceFile);
        cipher.setInputFilePath(folder / "plain");
        cipher.setOutputFilePath(folder / "plain.kqf");
        cipher.EncipherData(false);
        // The length left behind is that of the last chunk only. For 4097 bytes the first chunk
        // takes 4096 and the second pads 1 byte to 8, giving 8 here and 4104 for the file.
        EXPECT_EQ(cipher.InputLength(), c.lastChunk);
        ASSERT_EQ(readFile(folder / "plain.kqf").size(), c.enciphered);

        cipher.setInputFilePath(folder / "plain.kqf");
        cipher.setOutputFilePath(folder / "back");
        cipher.DecipherData(false);
        Bytes padded = plain;
        // Deciphering does not strip the padding: 9 bytes come back as 16, the last seven of them
        // zero.
        padded.resize(c.enciphered, 0);
        EXPECT_EQ(readFile(folder / "back"), padded);
    }
}

TEST(FileRun, EqualsByteArrayRunsInEveryMode)
{
    // Crosses 4096-byte chunks and the larger blocks read and written beneath
    // them, and ends in a partial block.
    std::mt19937 generator(2);
    // This makes 806925 bytes, which is 197 full chunks and a tail of 13.
    const Bytes plain = randomBytes(3 * 256 * 1024 + 4096 * 5 + 13, generator);
    TempFolder folder;
    writeFile(folder / "plain", plain);
    for (const TCipherMode mode : {TCipherMode::ECBMode, TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        SCOPED_TRACE("mode " + std::to_string(int(mode)));
        runFile(kKey, true, folder / "plain", folder / "enc", mode, "chunk iv");
        const Bytes enciphered = readFile(folder / "enc");
        EXPECT_TRUE(enciphered == byChunks(plain, mode, true));

        runFile(kKey, false, folder / "enc", folder / "dec", mode, "chunk iv");
        Bytes expected = plain;
        // In the two padding modes this adds three zeros after the 13-byte tail; in CFB mode the
        // sizes already agree and nothing is added.
        expected.resize(enciphered.size(), 0);
        EXPECT_TRUE(readFile(folder / "dec") == expected);
    }
}

TEST(FileRun, DamagedFileIsCompletedWithZeroBytes)
{
    std::mt19937 generator(4);
    const Bytes damaged = randomBytes(13, generator);
    TempFolder folder;
    writeFile(folder / "damaged.kqf", damaged);
    runFile(kKey, false, folder / "damaged.kqf", folder / "damaged");

    Bytes completed = damaged;
    // The 13 bytes are no whole number of blocks, so three zeros complete the second block before
    // it is deciphered.
    completed.resize(16, 0);
    TBlowFish cipher;
    cipher.setKey(kKey);
    EXPECT_EQ(readFile(folder / "damaged"), runBytes(cipher, false, completed));
}

TEST(FileRun, SameFileAsInputAndOutputIsReadBeforeReplaced)
{
    std::mt19937 generator(6);
    const Bytes plain = randomBytes(10001, generator);
    TempFolder folder;
    writeFile(folder / "note", plain);
    // The 10001 bytes take three chunks, so an output that emptied the file on opening would lose
    // what had not been read yet.
    runFile(kKey, true, folder / "note", folder / "note");
    runFile(kKey, false, folder / "note", folder / "note");
    Bytes padded = plain;
    // Rounds up to whole blocks: 10001 + 7 is 10008, already a multiple of 8, so seven zeros
    // follow the plaintext.
    padded.resize((plain.size() + 7) / 8 * 8, 0);
    EXPECT_TRUE(readFile(folder / "note") == padded);
}

TEST(FileRun, ProgressCoversTheFileAndCanStopTheRun)
{
    std::mt19937 generator(8);
    TempFolder folder;
    writeFile(folder / "big", randomBytes(1000000, generator));
    TBlowFish cipher;
    cipher.setKey(kKey);
    cipher.setInputFilePath(folder / "big");
    cipher.setOutputFilePath(folder / "big.kqf");

    std::vector<std::uint64_t> seen;
    cipher.setProgressHandler([&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, 1000000u);
        seen.push_back(done);
        return true;
    });
    cipher.EncipherData(false);
    // Needed before front and back are used, and it asks for a report at the start as well as one
    // at the end. Sorted order still allows the same value twice.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), 1000000u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Removed so that a big.kqf found after the cancelled run could only come from that run.
    std::filesystem::remove(folder / "big.kqf");
    // Returning false stops the run. The first report of 300000 bytes or more does so, well after
    // the work has begun.
    cipher.setProgressHandler([](std::uint64_t done, std::uint64_t) { return done < 300000; });
    EXPECT_THROW(cipher.EncipherData(false), ECipherCancelled);
    // The input alone remains: neither a partial output nor a temporary file may stay in the
    // folder.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"big"});
}
