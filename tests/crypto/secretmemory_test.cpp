// Secret memory: left out of core dumps, fenced by inaccessible pages, and
// used for the deciphered bytes, the key text and the key schedule.

#include "cryptotest.h"

#include "crypto/memorydecipher.h"
#include "crypto/secretmemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace cryptotest;

namespace {

// Something the heap gave, for contrast.
bool heapExcluded()
{
    const auto ordinary = std::make_unique<std::uint8_t[]>(1 << 16);
    return secretmemory::excludedFromDumps(ordinary.get());
}

// The key text as the component holds it.
class KeyView : public TCrypto {
public:
    KeyView() : TCrypto(8) {}
    const char* key() const { return keyText().data(); }

private:
    void EncipherBlock() override {}
    void DecipherBlock() override {}
    void SetupKey() override {}
};

} // namespace

TEST(SecretMemory, EveryKindOfSecretIsLeftOutOfCoreDumps)
{
    ASSERT_FALSE(heapExcluded()) << "the check itself must tell the two apart";
    for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 1u << 20}) {
        SecretBuffer buffer(size);
        ASSERT_NE(buffer.data(), nullptr);
        EXPECT_TRUE(secretmemory::excludedFromDumps(buffer.data())) << size;
        if (size > 0) {
            // Usable to its last byte.
            std::memset(buffer.data(), 0xA5, size);
            EXPECT_TRUE(secretmemory::excludedFromDumps(buffer.data() + size - 1)) << size;
        }
    }
    SecretString text;
    text.reserve(80);
    text.assign("a pass phrase");
    EXPECT_TRUE(secretmemory::excludedFromDumps(text.data()));

    KeyView cipher;
    cipher.setKey("a key of some length");
    EXPECT_TRUE(secretmemory::excludedFromDumps(cipher.key()));

    TempFolder folder;
    std::mt19937 generator(3);
    writeFile(folder / "plain", randomBytes(10000, generator));
    runFile("memory view key", true, folder / "plain", folder / "plain.kqf");
    TBlowFish decipher;
    decipher.setKey("memory view key");
    const DecipheredFile got = decipherFileToMemory(decipher, folder / "plain.kqf", 1u << 30);
    EXPECT_TRUE(secretmemory::excludedFromDumps(got.bytes.data()));
}

TEST(SecretMemory, MovedBuffersKeepTheirBytesAndEmptyTheSource)
{
    SecretBuffer first(100);
    std::memset(first.data(), 7, 100);
    SecretBuffer second(std::move(first));
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(first.capacity(), 0u);
    ASSERT_EQ(second.capacity(), 100u);
    EXPECT_EQ(second.data()[99], 7);
    SecretBuffer third(10);
    third = std::move(second);
    EXPECT_EQ(third.capacity(), 100u);
    EXPECT_EQ(third.data()[0], 7);
    third.release();
    EXPECT_EQ(third.data(), nullptr);
}

// A run past either end of a buffer stops the program instead of reading
// the neighbour's memory.
TEST(SecretMemoryDeathTest, RunsPastEitherEndFault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto readAt = [](std::ptrdiff_t offset) {
        SecretBuffer buffer(4096);
        volatile const std::uint8_t* p = buffer.data() + offset;
        return int(*p);
    };
    EXPECT_DEATH(readAt(-1), "");
    EXPECT_DEATH(readAt(4096), "");
}
