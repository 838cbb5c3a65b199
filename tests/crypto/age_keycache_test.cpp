// The cache of keys derived from pass phrases: a file opened again derives
// nothing, the writer's keys are found, clear() forgets, and two threads
// asking for one key derive it once.

#include "agetest.h"

#include "crypto/agekeycache.h"

#include <thread>

using namespace agetest;
using namespace cryptotest;

namespace {

constexpr int kWorkFactor = 12;
const std::string kPass = "cached pass phrase";

} // namespace

TEST(AgeKeyCache, AFileOpenedAgainDerivesNothing)
{
    AgeKeyCache cache;
    AgeWriter writer(phrase(kPass), kWorkFactor);
    const Bytes first = writer.encipher(bytesOf("first"));
    const Bytes second = writer.encipher(bytesOf("second"));
    EXPECT_EQ(plainOf(decipherAge(first, phrase(kPass), cache, 100)), bytesOf("first"));
    EXPECT_EQ(plainOf(decipherAge(first, phrase(kPass), cache, 100)), bytesOf("first"));
    EXPECT_EQ(cache.derivations(), 1u);
    // Another salt: another key.
    EXPECT_EQ(plainOf(decipherAge(second, phrase(kPass), cache, 100)), bytesOf("second"));
    EXPECT_EQ(cache.derivations(), 2u);
    // Another pass phrase for a cached salt is not taken for the right one.
    EXPECT_EQ(errorOf([&] { decipherAge(first, phrase(kPass + "x"), cache, 100); }), AgeError::WrongPassPhrase);
    EXPECT_EQ(cache.derivations(), 3u);
    EXPECT_EQ(errorOf([&] { decipherAge(first, phrase(kPass + "x"), cache, 100); }), AgeError::WrongPassPhrase);
    EXPECT_EQ(cache.derivations(), 3u);
}

TEST(AgeKeyCache, TheWritersKeysAreFoundAndClearForgetsThem)
{
    AgeKeyCache cache;
    AgeWriter writer(phrase(kPass), kWorkFactor, &cache);
    std::vector<Bytes> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(writer.encipher(patternBytes(std::size_t(i) * 1000)));
    }
    EXPECT_EQ(cache.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plainOf(decipherAge(files[std::size_t(i)], phrase(kPass), cache, 1u << 20)),
                  patternBytes(std::size_t(i) * 1000));
    }
    EXPECT_EQ(cache.derivations(), 0u);

    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(plainOf(decipherAge(files[0], phrase(kPass), cache, 1u << 20)), Bytes());
    EXPECT_EQ(cache.derivations(), 1u);
}

TEST(AgeKeyCache, KeysAgreeWithAnUncachedDerivation)
{
    AgeKeyCache cache;
    const std::array<std::uint8_t, 16> salt{9, 8, 7};
    std::array<std::uint8_t, 32> cached{};
    std::array<std::uint8_t, 32> again{};
    std::array<std::uint8_t, 32> direct{};
    cache.wrappingKey(phrase(kPass), salt, 3, cached);
    cache.wrappingKey(phrase(kPass), salt, 3, again);
    deriveAgeWrappingKey(phrase(kPass), salt, 3, direct);
    EXPECT_EQ(cached, direct);
    EXPECT_EQ(again, direct);
    // The work factor is part of what finds a key.
    cache.wrappingKey(phrase(kPass), salt, 4, again);
    EXPECT_NE(again, direct);
    EXPECT_EQ(cache.derivations(), 2u);
    EXPECT_THROW(cache.wrappingKey(phrase(kPass), salt, 23, again), std::invalid_argument);
}

TEST(AgeKeyCache, TwoThreadsAskingForOneKeyDeriveItOnce)
{
    AgeKeyCache cache;
    const Bytes file = AgeWriter(phrase(kPass), 15).encipher(bytesOf("slide"));
    Bytes seen[2];
    std::thread helper([&] { seen[1] = plainOf(decipherAge(file, phrase(kPass), cache, 100)); });
    seen[0] = plainOf(decipherAge(file, phrase(kPass), cache, 100));
    helper.join();
    EXPECT_EQ(seen[0], bytesOf("slide"));
    EXPECT_EQ(seen[1], bytesOf("slide"));
    EXPECT_EQ(cache.derivations(), 1u);
}

// A pass phrase dropped while a key of it is still being derived on another
// thread: that key is not kept either.
TEST(AgeKeyCache, AKeyStillBeingDerivedWhenClearedIsNotKept)
{
    AgeKeyCache cache;
    const std::array<std::uint8_t, 16> salt{1, 2, 3};
    std::thread helper([&] {
        std::array<std::uint8_t, 32> key{};
        cache.wrappingKey(phrase(kPass), salt, 17, key);
    });
    // The derivation has begun (it counts at its start) and takes a while.
    while (cache.derivations() == 0) {
        std::this_thread::yield();
    }
    cache.clear();
    helper.join();
    EXPECT_EQ(cache.size(), 0u);
    // Keys derived after the clear are kept as ever.
    std::array<std::uint8_t, 32> key{};
    cache.wrappingKey(phrase(kPass), salt, 3, key);
    EXPECT_EQ(cache.size(), 1u);
}

// Deriving a file's key ahead, from its header alone: opening it later
// derives nothing; a file it cannot open says why, as opening it would.
TEST(AgeKeyCache, AFilesKeyIsDerivedAheadFromItsHeader)
{
    TempFolder dir;
    AgeWriter writer(phrase(kPass), kWorkFactor);
    const std::string path = dir / "ahead.age";
    writeFile(path, writer.encipher(patternBytes(70000)));
    AgeKeyCache cache;
    deriveAgeFileKey(path, phrase(kPass), cache);
    deriveAgeFileKey(path, phrase(kPass), cache);
    EXPECT_EQ(cache.derivations(), 1u);
    EXPECT_EQ(plainOf(decipherAgeFileToMemory(path, phrase(kPass), cache, 1u << 20)), patternBytes(70000));
    EXPECT_EQ(cache.derivations(), 1u);

    EXPECT_EQ(errorOf([&] { deriveAgeFileKey(path, phrase(kPass + "x"), cache); }), AgeError::WrongPassPhrase);
    writeFile(path, bytesOf("not an age file"));
    EXPECT_EQ(errorOf([&] { deriveAgeFileKey(path, phrase(kPass), cache); }), AgeError::NotAgeFile);
}

TEST(AgeKeyCache, TheOldestKeyGoesWhenFull)
{
    AgeKeyCache cache;
    std::array<std::uint8_t, 32> key{};
    std::array<std::uint8_t, 16> salt{};
    for (std::size_t i = 0; i <= AgeKeyCache::kMaxEntries; ++i) {
        salt[0] = std::uint8_t(i);
        cache.insert(phrase(kPass), salt, 1, key);
    }
    EXPECT_EQ(cache.size(), AgeKeyCache::kMaxEntries);
    salt[0] = std::uint8_t(AgeKeyCache::kMaxEntries);
    cache.wrappingKey(phrase(kPass), salt, 1, key);
    EXPECT_EQ(cache.derivations(), 0u);
    salt[0] = 0;
    cache.wrappingKey(phrase(kPass), salt, 1, key);
    EXPECT_EQ(cache.derivations(), 1u);
}
