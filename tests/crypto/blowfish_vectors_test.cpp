// The engine against the published Blowfish vectors, and the key rules.

#include "cryptotest.h"

#include "crypto/blowfish_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>

using namespace cryptotest;

namespace {

// One known answer: enciphering clear under key must give cipher, and deciphering must lead back.
struct EcbVector {
    Bytes key;
    Bytes clear;
    Bytes cipher;
};

// What loadVectors() gathers from the vector file. The chaining fields belong together: one key,
// initial vector and plaintext, with the expected result in each of the two chaining modes.
struct PublishedVectors {
    std::vector<EcbVector> ecb;
    std::vector<EcbVector> setKey;
    Bytes chainKey;
    Bytes chainIv;
    Bytes chainData;
    Bytes cbcCipher;
    Bytes cfbCipher;
};

// A line without the marker gives an empty string, which fromHex() later turns into no bytes.
std::string valueAfter(const std::string& line, const std::string& marker)
{
    const std::size_t at = line.find(marker);
    return at == std::string::npos ? std::string() : line.substr(at + marker.size());
}

// Text of blanks alone becomes empty: the first erase removes everything, and in the second npos +
// 1 wraps to 0, which is valid for an empty string.
std::string trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(" \r") + 1);
    return text;
}

// Reads the vector file line by line, with the last heading seen deciding how a line is parsed. A
// file that cannot be opened raises no error here but leaves every table empty, so callers check
// the sizes before they rely on the contents.
PublishedVectors loadVectors()
{
    std::ifstream in(VELMORA_SOURCE_DIR "/tests/crypto/data/blowfish_vectors.txt");
    PublishedVectors v;
    std::string line;
    std::string section;
    Bytes setKeyClear;
    while (std::getline(in, line)) {
        // A heading only switches the section. Its first three letters are kept as the name, hence
        // the "key", "set" and "cha" compared below.
        if (line.rfind("key bytes", 0) == 0 || line.rfind("set_key", 0) == 0 || line.rfind("chaining", 0) == 0) {
            section = line.substr(0, 3);
            continue;
        }
        if (section == "key" && !trimmed(line).empty()) {
            std::istringstream fields(line);
            std::string key, clear, cipher;
            fields >> key >> clear >> cipher;
            v.ecb.push_back({fromHex(key), fromHex(clear), fromHex(cipher)});
        } else if (section == "set") {
            // The plaintext is given apart from the keys and must come before the "c=" lines,
            // since each of those copies the value held at that moment.
            if (line.rfind("data[8]=", 0) == 0) {
                setKeyClear = fromHex(trimmed(valueAfter(line, "=")));
            } else if (line.rfind("c=", 0) == 0) {
                // The 16 hex digits right after "c=" are the 8 cipher bytes; the key is whatever
                // follows "]=" on the same line.
                v.setKey.push_back({fromHex(trimmed(valueAfter(line, "]="))), setKeyClear,
                                    fromHex(line.substr(2, 16))});
            }
        } else if (section == "cha") {
            const std::string value = trimmed(valueAfter(line, "= "));
            if (line.rfind("key[16]", 0) == 0) {
                v.chainKey = fromHex(value);
            } else if (line.rfind("iv[8]", 0) == 0) {
                v.chainIv = fromHex(value);
            } else if (line.rfind("data[29]", 0) == 0) {
                v.chainData = fromHex(value);
            } else if (line.rfind("cipher[32]", 0) == 0) {
                // The length in the label tells the two results apart: CBC fills the 29 bytes up
                // to 32, a whole number of 8-byte blocks, while CFB keeps 29.
                v.cbcCipher = fromHex(value);
            } else if (line.rfind("cipher[29]", 0) == 0) {
                v.cfbCipher = fromHex(value);
            }
        }
    }
    return v;
}

// Key texts never contain the code 0, and the engine takes 8 to 65 bytes.
bool usableKey(const Bytes& key)
{
    return key.size() >= 8 && key.size() <= 65 && std::find(key.begin(), key.end(), 0) == key.end();
}

// Compares as hex text so that a failure prints readable bytes, with the key and plaintext given
// by the trace.
void expectVector(const EcbVector& vector)
{
    SCOPED_TRACE("key " + toHex(vector.key) + " clear " + toHex(vector.clear));
    TBlowFish cipher;
    cipher.setKey(keyText(vector.key));
    EXPECT_EQ(toHex(runBytes(cipher, true, vector.clear)), toHex(vector.cipher));
    EXPECT_EQ(toHex(runBytes(cipher, false, vector.cipher)), toHex(vector.clear));
}

} // namespace

TEST(BlowfishVectors, PublishedTablesHoldForEveryUsableKey)
{
    const PublishedVectors vectors = loadVectors();
    // Without these counts an unread file would give empty loops. They are fatal because nothing
    // after them would mean anything.
    ASSERT_EQ(vectors.ecb.size(), 34u) << "vector file not read";
    ASSERT_EQ(vectors.setKey.size(), 24u) << "vector file not read";
    // Keys with a zero byte or shorter than 8 bytes are left out; the rest
    // must all run, so a filter that drops too much fails here.
    const struct {
        const std::vector<EcbVector>* table;
        std::size_t usable;
    } tables[] = {{&vectors.ecb, 30}, {&vectors.setKey, 9}};
    for (const auto& [table, usable] : tables) {
        std::size_t ran = 0;
        for (const EcbVector& vector : *table) {
            if (usableKey(vector.key)) {
                expectVector(vector);
                ++ran;
            }
        }
        EXPECT_EQ(ran, usable);
    }
}

// The initial vector is set once for four runs, so the expected values hold only if each run
// starts again from it and not from where the last one ended.
TEST(BlowfishVectors, PublishedChainingVectors)
{
    const PublishedVectors v = loadVectors();
    ASSERT_EQ(v.chainData.size(), 29u);
    TBlowFish cipher;
    cipher.setKey(keyText(v.chainKey));
    cipher.setIVector(keyText(v.chainIv));

    cipher.setCipherMode(TCipherMode::CBCMode);
    EXPECT_EQ(toHex(runBytes(cipher, true, v.chainData)), toHex(v.cbcCipher));
    // Deciphering CBC gives back the padding too, as the original length is not stored: 29 data
    // bytes followed by three zeros.
    Bytes padded = v.chainData;
    padded.resize(32, 0);
    EXPECT_EQ(toHex(runBytes(cipher, false, v.cbcCipher)), toHex(padded));

    cipher.setCipherMode(TCipherMode::CFBMode);
    EXPECT_EQ(toHex(runBytes(cipher, true, v.chainData)), toHex(v.cfbCipher));
    EXPECT_EQ(toHex(runBytes(cipher, false, v.cfbCipher)), toHex(v.chainData));
}

TEST(BlowfishKey, LengthsOutsideEightToSixtyFiveAreRefusedInBothDirections)
{
    struct Case {
        std::size_t length;
        bool accepted;
    };
    // Both edges are tested from each side: 7 and 8 at the lower, 65 and 66 at the upper.
    const Case cases[] = {{0, false}, {1, false}, {7, false}, {8, true}, {56, true}, {65, true}, {66, false}, {200, false}};
    const Bytes plain(16, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE("key length " + std::to_string(c.length));
        TBlowFish cipher;
        cipher.setKey(std::string(c.length, 'k'));
        if (c.accepted) {
            const Bytes enciphered = runBytes(cipher, true, plain);
            EXPECT_NE(enciphered, plain);
            EXPECT_EQ(runBytes(cipher, false, enciphered), plain);
            continue;
        }
        // The fill value shows whether a refused run wrote anything, which the comparison after
        // the three attempts checks.
        Bytes output(16, 0xEE);
        cipher.setInputType(TSourceType::SourceByteArray);
        cipher.setInputArray(plain);
        cipher.setInputLength(16);
        cipher.setOutputArray(output);
        EXPECT_THROW(cipher.EncipherData(false), ECipherKeyError);
        EXPECT_THROW(cipher.DecipherData(false), ECipherKeyError);
        // The key was discarded, so continuing the previous run is refused too.
        EXPECT_THROW(cipher.EncipherData(true), ECipherKeyError);
        EXPECT_EQ(output, Bytes(16, 0xEE));
        // Setting a usable key again brings the component back.
        cipher.setKey("a usable key");
        // Input, output and length are still set from above, so the new key is all that changes
        // between refusal and success.
        EXPECT_NO_THROW(cipher.EncipherData(false));
    }
}

TEST(BlowfishKey, KeyBytesAreUsedCyclicallyAndEveryOneCounts)
{
    std::mt19937 generator(7);
    const Bytes plain = randomBytes(4096, generator);
    auto encipher = [&](const std::string& key) {
        TBlowFish cipher;
        cipher.setKey(key);
        return runBytes(cipher, true, plain);
    };
    // Ten bytes once and twice, 20 in all, are both within the accepted lengths. Reading the key
    // in a circle yields the same byte sequence for either, so the results must match.
    const std::string key = "Ten chars!";
    EXPECT_EQ(encipher(key), encipher(key + key));

    // Blowfish mixes 72 key bytes into its 18 subkeys, so even the last of 65 is reached in the
    // first pass, and changing it alone must change the result.
    std::string longest(65, 'x');
    const Bytes reference = encipher(longest);
    longest.back() = 'y';
    EXPECT_NE(encipher(longest), reference);
}

TEST(BlowfishKey, EverySetUpStartsFromTheInitialTables)
{
    std::mt19937 generator(11);
    const Bytes plain = randomBytes(1024, generator);
    TBlowFish fresh;
    fresh.setKey("second key, fresh");
    const Bytes expected = runBytes(fresh, true, plain);

    // Key set-up overwrites the tables, so a second key built on the first one's remains would
    // differ from the fresh component. The repeated run at the end shows that enciphering leaves
    // the schedule as it was.
    TBlowFish reused;
    reused.setKey("first key of the two");
    runBytes(reused, true, plain);
    reused.setKey("second key, fresh");
    EXPECT_EQ(runBytes(reused, true, plain), expected);
    EXPECT_EQ(runBytes(reused, true, plain), expected);
}

TEST(BlowfishKey, ScheduleIsTheSameWithAndWithoutBitFieldInstructions)
{
    std::mt19937 generator(17);
    // Every accepted length is tried because most are not multiples of four, so a 32-bit word can
    // span the key's end: with 9 bytes the third word takes byte 8 and then bytes 0 to 2.
    for (std::size_t length = 8; length <= 65; ++length) {
        const std::string key = randomKey(length, generator);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
        // Expansion works in place, so each variant gets its own copy of the initial tables.
        auto dispatched = std::make_unique<blowfish::Tables>(blowfish::kInitialTables);
        auto portable = std::make_unique<blowfish::Tables>(blowfish::kInitialTables);
        blowfish::expandKey(*dispatched, bytes, length);
        blowfish::expandKeyPortable(*portable, bytes, length);
        ASSERT_EQ(std::memcmp(dispatched.get(), portable.get(), sizeof(blowfish::Tables)), 0) << "length " << length;
    }
}
