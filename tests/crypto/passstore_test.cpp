// The remembered pass phrase: the stored text's form, round trips whatever
// bytes the cipher produces, and the decoder's limits.

#include "cryptotest.h"

#include "crypto/passstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace cryptotest;
using passstore::DecryptString;
using passstore::EncryptString;
using passstore::HexStrToChar;

namespace {

const std::string kKey = "seventeen chars!!";

bool onlyUpperHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

} // namespace

TEST(PassStore, StoredTextLengthFollowsThePaddedPassPhrase)
{
    struct Case {
        std::size_t length;
        std::size_t digits;
    };
    for (const Case c : {Case{10, 34}, Case{15, 34}, Case{16, 50}, Case{23, 50}, Case{24, 66}, Case{55, 114},
                         Case{56, 130}}) {
        const std::string stored = EncryptString(std::string(c.length, 'p'), kKey);
        EXPECT_EQ(stored.size(), c.digits) << c.length << " characters";
        EXPECT_TRUE(onlyUpperHex(stored)) << stored;
        EXPECT_EQ(stored.substr(stored.size() - 2), "00") << stored;
    }
}

// Made once; a change of the format, the padding or the key handling shows.
TEST(PassStore, FrozenStoredValues)
{
    EXPECT_EQ(EncryptString("correct horse", kKey), "AAE02472A8EF4424FE7EE4132DEBD19600");
    EXPECT_EQ(DecryptString("AAE02472A8EF4424FE7EE4132DEBD19600", kKey), "correct horse");
}

TEST(PassStore, RoundTripsWhateverBytesTheCipherProduces)
{
    std::mt19937 generator(11);
    std::uniform_int_distribution<int> length(10, 56);
    int storedWithZeroByte = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string phrase = randomKey(static_cast<std::size_t>(length(generator)), generator);
        const std::string stored = EncryptString(phrase, kKey);
        // A zero byte among the enciphered ones must not end the value early.
        for (std::size_t d = 0; d + 2 < stored.size(); d += 2) {
            if (stored.compare(d, 2, "00") == 0) {
                ++storedWithZeroByte;
                break;
            }
        }
        ASSERT_EQ(DecryptString(stored, kKey), phrase) << stored;
    }
    EXPECT_GT(storedWithZeroByte, 0);
}

TEST(PassStore, AnotherKeyOrAlteredDigitsGiveAnotherPhraseWithoutError)
{
    const std::string stored = EncryptString("my pass phrase", kKey);
    EXPECT_NE(DecryptString(stored, "another key of 17"), "my pass phrase");
    std::string lower = stored;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
    ASSERT_NE(lower, stored);
    EXPECT_NE(DecryptString(lower, kKey), "my pass phrase");
}

TEST(PassStore, HexDigitDecoding)
{
    struct Case {
        const char* digits;
        int value;
    };
    for (const Case c : {Case{"00", 0x00}, Case{"0A", 0x0A}, Case{"A0", 0xA0}, Case{"FF", 0xFF}, Case{"7F", 0x7F},
                         // Not a digit counts as -1, and the sum is taken modulo 256.
                         Case{"a0", 0xF0}, Case{"0a", 0xFF}, Case{"aa", 0xEF}, Case{"G1", 0xF1}, Case{"5", 0x4F},
                         Case{"", 0xEF}}) {
        EXPECT_EQ(HexStrToChar(c.digits), c.value) << '"' << c.digits << '"';
    }
}

// Under the sanitizer build these also show that nothing past the work
// areas is touched.
TEST(PassStore, DecoderAcceptsAnyTextWithinItsAreas)
{
    const std::string stored = EncryptString("0123456789", kKey);
    for (const std::string& text : {std::string(), std::string("0"), stored.substr(0, 33), std::string(1023, '7'),
                                    std::string(1024, 'F'), std::string(1025, 'A'), std::string(5000, '9'),
                                    std::string(2049, '\0'), stored + std::string(5000, 'E')}) {
        const std::string plain = DecryptString(text, kKey);
        EXPECT_LT(plain.size(), passstore::kWorkAreaSize);
        EXPECT_EQ(plain.find('\0'), std::string::npos);
    }
    // Digits after the stored value do not disturb what it holds.
    EXPECT_EQ(DecryptString(stored + std::string(5000, 'E'), kKey), "0123456789");
}

TEST(PassStore, EncoderRefusesWhatItsAreaCannotHold)
{
    EXPECT_NO_THROW(EncryptString(std::string(passstore::kMaxPlainLength, 'x'), kKey));
    EXPECT_THROW(EncryptString(std::string(passstore::kMaxPlainLength + 1, 'x'), kKey), std::length_error);
    EXPECT_EQ(DecryptString(EncryptString(std::string(passstore::kMaxPlainLength, 'x'), kKey), kKey),
              std::string(passstore::kMaxPlainLength, 'x'));
}

TEST(PassStore, UnusableKeyIsAnError)
{
    EXPECT_THROW(EncryptString("0123456789", "short"), ECipherKeyError);
    EXPECT_THROW(DecryptString("00", ""), ECipherKeyError);
}
