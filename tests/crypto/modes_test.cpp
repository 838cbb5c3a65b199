// The component's modes, sources and state over in-memory data.

#include "cryptotest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

using namespace cryptotest;

namespace {

// Drives the cipher over in-memory data in codebook, chaining and feedback mode. The tests compare
// complete runs with runs cut into pieces, text with byte arrays, and separate buffers with
// overlapping ones. Two things carry the comparisons: the initial vector, which has to be the same
// on both sides, and the keep argument, which is false to start a stream and true to continue it.
// Outputs are often filled with 0xEE first, so that bytes a run did not write can be told from
// zero padding.
const std::string kKey = "component test key";

// Puts the same 8 bytes into the first and the fourth block, with two zero blocks between them.
// The copies take 8 bytes, so the terminator of the literal is left out.
Bytes twoEqualBlocksApart()
{
    Bytes plain(32, 0);
    const char block[] = "8 bytes!";
    std::memcpy(plain.data(), block, 8);
    std::memcpy(plain.data() + 24, block, 8);
    return plain;
}

} // namespace

TEST(CipherModes, EqualBlocksGiveEqualCipherBlocksOnlyInCodebookMode)
{
    const Bytes plain = twoEqualBlocksApart();
    for (const TCipherMode mode : {TCipherMode::ECBMode, TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        TBlowFish cipher;
        cipher.setKey(kKey);
        cipher.setCipherMode(mode);
        // No vector is set, so the chaining and feedback modes work with a generated one.
        const Bytes out = runBytes(cipher, true, plain);
        ASSERT_EQ(out.size(), 32u);
        // Compares block 0 with block 3. In the other two modes each block also depends on what
        // came before it, so equal plaintext gives different output.
        const bool same = std::equal(out.begin(), out.begin() + 8, out.begin() + 24);
        EXPECT_EQ(same, mode == TCipherMode::ECBMode) << "mode " << int(mode);
    }
}

TEST(CipherModes, RoundTripsAndLengths)
{
    std::mt19937 generator(3);
    for (const TCipherMode mode : {TCipherMode::ECBMode, TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        for (const std::size_t length : {0u, 1u, 7u, 8u, 13u, 4095u, 4096u}) {
            SCOPED_TRACE("mode " + std::to_string(int(mode)) + " length " + std::to_string(length));
            const Bytes plain = randomBytes(length, generator);
            TBlowFish cipher;
            cipher.setKey(kKey);
            cipher.setCipherMode(mode);
            const Bytes enciphered = runBytes(cipher, true, plain);
            // CFB keeps the length; the other two pad to whole blocks.
            const std::size_t expected = mode == TCipherMode::CFBMode ? length : (length + 7) / 8 * 8;
            ASSERT_EQ(enciphered.size(), expected);
            Bytes padded = plain;
            padded.resize(expected, 0);
            // The same object deciphers, because it still holds the vector generated while
            // enciphering; a new one could not undo the chaining and feedback modes.
            EXPECT_EQ(runBytes(cipher, false, enciphered), padded);
        }
    }
}

TEST(CipherModes, EmptyVectorIsGeneratedAndNeededToDecipher)
{
    std::mt19937 generator(5);
    // 40 bytes are five whole blocks, so no padding comes in and the result can be compared with
    // the plaintext directly.
    const Bytes plain = randomBytes(40, generator);
    for (const TCipherMode mode : {TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        TBlowFish cipher;
        cipher.setKey(kKey);
        cipher.setCipherMode(mode);
        const Bytes enciphered = runBytes(cipher, true, plain);
        const std::string vector = cipher.IVector();
        ASSERT_EQ(vector.size(), 8u);
        // The generated vector stays within printable ASCII without the space, so it can be
        // handled as text.
        for (const char c : vector) {
            EXPECT_GE(c, '!');
            EXPECT_LE(c, '}');
        }
        // The vector stays for later runs.
        EXPECT_EQ(runBytes(cipher, false, enciphered), plain);
        EXPECT_EQ(cipher.IVector(), vector);

        std::string other = vector;
        // Picks a character sure to differ from the old one, whatever that was.
        other[0] = other[0] == '!' ? '"' : '!';
        cipher.setIVector(other);
        // Only the first block depends directly on the vector when deciphering: the other 32 bytes
        // still come out right, and the inequality rests on the first 8.
        EXPECT_NE(runBytes(cipher, false, enciphered), plain);
    }
}

TEST(CipherModes, KeepStateContinuesOneStreamAcrossCalls)
{
    std::mt19937 generator(9);
    const Bytes plain = randomBytes(4096, generator);
    for (const TCipherMode mode : {TCipherMode::ECBMode, TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        SCOPED_TRACE("mode " + std::to_string(int(mode)));
        TBlowFish whole;
        whole.setKey(kKey);
        whole.setCipherMode(mode);
        whole.setIVector("fixed iv");
        const Bytes first = runBytes(whole, true, plain);

        // Pieces of whole blocks, continued with KeepState, give the same
        // bytes as one run.
        TBlowFish pieces;
        pieces.setKey(kKey);
        pieces.setCipherMode(mode);
        pieces.setIVector("fixed iv");
        Bytes joined;
        std::size_t offset = 0;
        bool keep = false;
        // The sizes add up to 4096, and each is a multiple of 8. A partial piece in the middle
        // would be padded in two of the modes and so break the stream.
        for (const std::size_t size : {8u, 1000u, 2048u, 1040u}) {
            const Bytes part(plain.begin() + offset, plain.begin() + offset + size);
            Bytes out(size);
            pieces.setInputType(TSourceType::SourceByteArray);
            pieces.setInputArray(part);
            pieces.setInputLength(static_cast<std::uint16_t>(size));
            pieces.setOutputArray(out);
            pieces.EncipherData(keep);
            // The first piece starts from the vector, the others from the state the piece before
            // them left.
            keep = true;
            joined.insert(joined.end(), out.begin(), out.end());
            offset += size;
        }
        EXPECT_EQ(joined, first);
    }
}

TEST(CipherSources, TextRunPadsAndMatchesByteArrayRun)
{
    TBlowFish cipher;
    cipher.setKey(kKey);
    // Exactly the room the padded text needs: 10 characters become 16 bytes.
    Bytes out(16, 0xEE);
    cipher.setInputType(TSourceType::SourceString);
    cipher.setInputString("0123456789");
    cipher.setOutputArray(out);
    cipher.EncipherData(false);
    EXPECT_EQ(cipher.InputLength(), 16);

    const std::string text = "0123456789";
    EXPECT_EQ(out, runBytes(cipher, true, Bytes(text.begin(), text.end())));
}

TEST(CipherSources, DecipheringTextDoesNothing)
{
    TBlowFish cipher;
    cipher.setKey(kKey);
    Bytes out(16, 0xEE);
    cipher.setInputType(TSourceType::SourceString);
    cipher.setInputString("0123456789");
    cipher.setOutputArray(out);
    cipher.DecipherData(false);
    // The run returns without an exception and leaves the output as it was.
    EXPECT_EQ(out, Bytes(16, 0xEE));
}

TEST(CipherSources, InMemoryRunsOutsideTheirBuffersAreRefused)
{
    struct Case {
        const char* name;
        std::size_t inputSize;
        std::uint16_t inputLength;
        std::size_t outputSize;
        TCipherMode mode;
    };
    // Each case breaks one rule and keeps the others. For 4097 bytes both buffers are large
    // enough, so only the limit of 4096 is crossed. In the third case 9 bytes pad to 16 and the
    // output holds 9; feedback mode does not pad, yet 13 bytes still do not fit into 12.
    const Case cases[] = {
        {"more than 4096 bytes", 5000, 4097, 5000, TCipherMode::ECBMode},
        {"length beyond the input array", 8, 9, 16, TCipherMode::ECBMode},
        {"no room for the padding", 9, 9, 9, TCipherMode::ECBMode},
        {"no room in chaining mode", 16, 16, 8, TCipherMode::CBCMode},
        {"no room in feedback mode", 13, 13, 12, TCipherMode::CFBMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBlowFish cipher;
        cipher.setKey(kKey);
        cipher.setCipherMode(c.mode);
        const Bytes input(c.inputSize, 1);
        Bytes output(c.outputSize, 0xEE);
        cipher.setInputType(TSourceType::SourceByteArray);
        cipher.setInputArray(input);
        cipher.setInputLength(c.inputLength);
        cipher.setOutputArray(output);
        EXPECT_THROW(cipher.EncipherData(false), std::length_error);
        EXPECT_THROW(cipher.DecipherData(false), std::length_error);
        // The refusal has to come before the first byte is written, in both directions.
        EXPECT_EQ(output, Bytes(c.outputSize, 0xEE));
    }

    TBlowFish cipher;
    cipher.setKey(kKey);
    // Ample room for the output, so the text's length alone causes the refusal.
    Bytes output(8192);
    cipher.setInputType(TSourceType::SourceString);
    cipher.setInputString(std::string(4097, 'x'));
    cipher.setOutputArray(output);
    EXPECT_THROW(cipher.EncipherData(false), std::length_error);
}

TEST(CipherModes, FeedbackRegisterHoldsTheLastEightEncipheredBytesAfterAShortSegment)
{
    std::mt19937 generator(13);
    // 13 bytes make one full segment and a short one of 5, which is the case where the feedback
    // register has to be put together from two segments.
    const Bytes first = randomBytes(13, generator);
    const Bytes second = randomBytes(8, generator);
    TBlowFish cipher;
    cipher.setKey(kKey);
    cipher.setCipherMode(TCipherMode::CFBMode);
    cipher.setIVector("feedback");
    const Bytes c1 = runBytes(cipher, true, first);

    Bytes c2(8);
    cipher.setInputArray(second);
    cipher.setInputLength(8);
    cipher.setOutputArray(c2);
    // Continues from the register. The input type is not set again and stays as the run before
    // left it.
    cipher.EncipherData(true);

    // The key stream of the continuation is the last 8 enciphered bytes,
    // enciphered once more.
    TBlowFish codebook;
    codebook.setKey(kKey);
    // Bytes 5 to 12 of c1 are the last eight: three from the first segment and five from the short
    // one. The codebook cipher turns them into the key stream, which is then combined with the
    // second plaintext by XOR.
    const Bytes stream = runBytes(codebook, true, Bytes(c1.begin() + 5, c1.end()));
    Bytes expected(8);
    for (std::size_t k = 0; k < 8; ++k) {
        expected[k] = second[k] ^ stream[k];
    }
    EXPECT_EQ(c2, expected);
}

namespace {

// Every call starts with the same key and vector, so runs that differ only in where their buffers
// lie can be compared.
std::unique_ptr<TBlowFish> freshCipher(TCipherMode mode)
{
    auto cipher = std::make_unique<TBlowFish>();
    cipher->setKey(kKey);
    cipher->setCipherMode(mode);
    cipher->setIVector("fixed iv");
    cipher->setInputType(TSourceType::SourceByteArray);
    return cipher;
}

void runSpan(TCrypto& cipher, bool encipher, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
             bool keep)
{
    cipher.setInputArray(input);
    // The length has to be set before every run, since a run replaces it with the padded length.
    // The cast loses nothing here, as the inputs have at most 4096 bytes.
    cipher.setInputLength(static_cast<std::uint16_t>(input.size()));
    cipher.setOutputArray(output);
    if (encipher) {
        cipher.EncipherData(keep);
    } else {
        cipher.DecipherData(keep);
    }
}

} // namespace

// A run reads its input where it lies unless the output overlaps it at
// another address; whatever the placement, and however a stream is cut into
// runs, the bytes are the same.
TEST(CipherModes, InPlaceApartOverlappingAndChunkedRunsAgree)
{
    std::mt19937 generator(21);
    // More than the largest shift of 9 bytes, so a shifted output stays inside the room on either
    // side.
    constexpr std::size_t kMargin = 16;
    for (const TCipherMode mode : {TCipherMode::ECBMode, TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        for (const bool encipher : {true, false}) {
            for (const std::size_t length : {1u, 7u, 8u, 9u, 64u, 71u, 1000u, 4095u, 4096u}) {
                SCOPED_TRACE("mode " + std::to_string(int(mode)) + (encipher ? " encipher" : " decipher") +
                             " length " + std::to_string(length));
                const Bytes data = randomBytes(length, generator);
                // Holds for both directions, since deciphering also completes a partial block: 71
                // bytes give 72, except in feedback mode.
                const std::size_t produced = mode == TCipherMode::CFBMode ? length : (length + 7) / 8 * 8;

                Bytes expected(produced);
                runSpan(*freshCipher(mode), encipher, data, expected, false);

                Bytes inPlace = data;
                // The tail behind the input is filled with 0xEE, so the run must supply the zeros
                // of the padding itself and not pick up these bytes.
                inPlace.resize(produced, 0xEE);
                runSpan(*freshCipher(mode), encipher, {inPlace.data(), length}, inPlace, false);
                EXPECT_EQ(inPlace, expected) << "in place";

                // One byte, one block and one byte more than a block, before and after the input.
                // Writing a block too early would destroy input not yet read.
                for (const int shift : {-9, -8, -1, 1, 8, 9}) {
                    Bytes room(produced + 2 * kMargin, 0xEE);
                    std::copy(data.begin(), data.end(), room.begin() + kMargin);
                    std::uint8_t* const output = room.data() + kMargin + shift;
                    runSpan(*freshCipher(mode), encipher, {room.data() + kMargin, length}, {output, produced}, false);
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output)) << "output shifted by " << shift;
                }

                // Runs of whole blocks continued with KeepState, in place,
                // the last one partial.
                const auto cipher = freshCipher(mode);
                Bytes joined = data;
                joined.resize(produced, 0xEE);
                std::uniform_int_distribution<std::size_t> blocks(1, 80);
                bool keep = false;
                for (std::size_t offset = 0; offset < length;) {
                    // Takes 8 to 640 bytes at a time, but no more than what is left. Only the last
                    // piece can therefore be partial, and padding falls at the end of the stream
                    // alone.
                    const std::size_t piece = std::min(length - offset, 8 * blocks(generator));
                    // The output reaches to the end of the buffer, which leaves the last piece
                    // room for its padding. Of 9 bytes, a first piece of 8 leaves 1, which grows
                    // to 8.
                    runSpan(*cipher, encipher, {joined.data() + offset, piece},
                            {joined.data() + offset, produced - offset}, keep);
                    keep = true;
                    offset += piece;
                }
                EXPECT_EQ(joined, expected) << "in runs";
            }
        }
    }
}
