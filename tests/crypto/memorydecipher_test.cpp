// Deciphering a file into memory for the view, and the component's buffers
// wiped at the end of every run.

#include "cryptotest.h"

#include "base/einouterror.h"
#include "crypto/memorydecipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

using namespace cryptotest;

namespace {

// Deciphers files into memory and compares the bytes with those of an ordinary file run, with and
// without helper ciphers. Damaged lengths, the size limit, a missing file and a missing key are
// covered too. A small cipher derived from the component opens its protected buffers, so that the
// last test can check that they are zero after runs that succeed and after one that fails.
const std::string kKey = "memory view key";

// The component's buffers, visible to a test.
class InspectedCipher : public TCrypto {
public:
    InspectedCipher() : TCrypto(8) {}
    // Reads the buffers in place, without copying them. An empty span counts as clear.
    bool buffersClear() const
    {
        const auto zero = [](std::span<const std::uint8_t> s) {
            return std::all_of(s.begin(), s.end(), [](std::uint8_t b) { return b == 0; });
        };
        return zero(workBuffer()) && zero(wholeBlockBuffer());
    }

private:
    // Enough of a cipher to see where the data goes: each byte inverted.
    void EncipherBlock() override
    {
        // Works in place on the current block. Inverting is enough here, because the test looks at
        // what stays in the buffers and not at the strength of the result.
        for (int i = 0; i < 8; ++i) {
            blockBuffer()[i] = std::uint8_t(~blockBuffer()[i]);
        }
    }
    // Inverting twice gives the byte back, so one routine serves both directions.
    void DecipherBlock() override { EncipherBlock(); }
    void SetupKey() override {}
};

} // namespace

TEST(MemoryDecipher, SameBytesAsTheFileRunWhateverTheLength)
{
    TempFolder folder;
    std::mt19937 generator(5);
    // The lengths lie on and beside the edges of the 8-byte block and the 4096-byte chunk, with
    // one long file of many chunks.
    for (const std::size_t length : {0u, 1u, 7u, 8u, 9u, 4095u, 4096u, 4097u, 8192u, 100000u}) {
        writeFile(folder / "plain", randomBytes(length, generator));
        runFile(kKey, true, folder / "plain", folder / "plain.kqf");
        runFile(kKey, false, folder / "plain.kqf", folder / "back");
        const Bytes expected = readFile(folder / "back");

        TBlowFish cipher;
        cipher.setKey(kKey);
        const DecipheredFile got = decipherFileToMemory(cipher, folder / "plain.kqf", 1u << 30);
        // Must stop the test on a mismatch, since the comparison below reads expected.size() bytes
        // from got.
        ASSERT_EQ(got.length, expected.size()) << length;
        EXPECT_FALSE(got.cut);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.bytes.data())) << length;
    }
}

TEST(MemoryDecipher, HelpersOnOtherCoresGiveTheSameBytes)
{
    TempFolder folder;
    std::mt19937 generator(9);
    // 1, 3 and 5 MiB; the 13 extra bytes make the last enciphered block a padded one.
    for (const std::size_t length : {std::size_t(1) << 20, std::size_t(3) << 20, (std::size_t(5) << 20) + 13}) {
        writeFile(folder / "plain", randomBytes(length, generator));
        runFile(kKey, true, folder / "plain", folder / "plain.kqf");
        runFile(kKey, false, folder / "plain.kqf", folder / "back");
        const Bytes expected = readFile(folder / "back");

        TBlowFish cipher;
        cipher.setKey(kKey);
        int made = 0;
        // Each call has to hand out a cipher with the same key, as a helper deciphers its share by
        // itself. The counter shows whether any helper was asked for.
        const DecipheredFile got = decipherFileToMemory(cipher, folder / "plain.kqf", 1u << 30, [&made] {
            ++made;
            auto helper = std::make_unique<TBlowFish>();
            helper->setKey(kKey);
            return helper;
        });
        ASSERT_EQ(got.length, expected.size()) << length;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.bytes.data())) << length;
        // Helpers are demanded only for the 3 and 5 MiB files and only with more than one core.
        // hardware_concurrency may return 0 when the number is unknown, and then nothing is
        // demanded.
        if (std::thread::hardware_concurrency() > 1 && length > (std::size_t(2) << 20)) {
            EXPECT_GT(made, 0) << length;
        }
    }

    // A helper that fails makes the whole run fail.
    TBlowFish cipher;
    cipher.setKey(kKey);
    // The file is still the 5 MiB one of the last round. The helper made here has no key, and its
    // error has to reach the caller although the main cipher has one.
    EXPECT_THROW(decipherFileToMemory(cipher, folder / "plain.kqf", 1u << 30,
                                      [] { return std::make_unique<TBlowFish>(); }),
                 ECipherKeyError);
}

TEST(MemoryDecipher, DamagedLengthIsCompletedWithZeroBytes)
{
    TempFolder folder;
    writeFile(folder / "damaged.kqf", Bytes(13, 0x5A));
    TBlowFish cipher;
    cipher.setKey(kKey);
    const DecipheredFile got = decipherFileToMemory(cipher, folder / "damaged.kqf", 1u << 30);
    EXPECT_EQ(got.length, 16u);
    // The same as deciphering the completed file.
    Bytes completed(13, 0x5A);
    // Three zeros fill the second block, so the reference deciphers the same 16 bytes.
    completed.resize(16, 0);
    TBlowFish reference;
    reference.setKey(kKey);
    const Bytes expected = runBytes(reference, false, completed);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.bytes.data()));
}

TEST(MemoryDecipher, LimitCutsTheFile)
{
    TempFolder folder;
    writeFile(folder / "long.kqf", Bytes(10000, 1));
    TBlowFish cipher;
    cipher.setKey(kKey);
    const DecipheredFile got = decipherFileToMemory(cipher, folder / "long.kqf", 4100);
    EXPECT_TRUE(got.cut);
    // The limit is rounded up to whole blocks: 4100 bytes reach into block 513, and 513 * 8 is
    // 4104. The file's 10000 bytes are whole blocks themselves, so the cut comes from the limit
    // alone.
    EXPECT_EQ(got.length, 4104u);
}

TEST(MemoryDecipher, MissingFileAndMissingKey)
{
    TempFolder folder;
    TBlowFish cipher;
    cipher.setKey(kKey);
    EXPECT_THROW(decipherFileToMemory(cipher, folder / "absent.kqf", 1u << 30), EInOutError);
    writeFile(folder / "empty.kqf", {});
    TBlowFish keyless;
    // The key is demanded even when the file holds nothing to decipher.
    EXPECT_THROW(decipherFileToMemory(keyless, folder / "empty.kqf", 1u << 30), ECipherKeyError);
}

TEST(CipherComponent, BuffersAreWipedAtTheEndOfEveryRun)
{
    InspectedCipher cipher;
    cipher.setKey("any key at all");
    // Neither 0x41 nor its inverse 0xBE is zero, so in codebook mode a block left in a buffer
    // would show.
    const Bytes plain(4096, 0x41);
    for (const TCipherMode mode : {TCipherMode::ECBMode, TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        cipher.setCipherMode(mode);
        const Bytes out = runBytes(cipher, true, plain);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(cipher.buffersClear()) << "mode " << int(mode);
        runBytes(cipher, false, out);
        EXPECT_TRUE(cipher.buffersClear()) << "mode " << int(mode);
    }
    // Also when the run fails.
    cipher.setInputType(TSourceType::SourceByteArray);
    Bytes small(8);
    cipher.setInputArray(plain);
    cipher.setInputLength(4096);
    cipher.setOutputArray(small);
    // 4096 bytes cannot go into an output of 8, so the run is refused. The buffers have to be
    // clear after the exception as well.
    EXPECT_THROW(cipher.EncipherData(false), std::length_error);
    EXPECT_TRUE(cipher.buffersClear());
}
