/*
 * Checks how RTF bytes are split into tokens, without giving the control words any meaning. Most
 * tests collect the tokens through a helper that calls Lexer::next() until it returns the End
 * kind, then compare kinds, texts and parameters by position. The test for cut-off input drives
 * the lexer itself, because it also needs its final position.
 */
#include "platform/rtf/rtflexer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using rtf::Lexer;
using rtf::Token;

namespace {

// The End token is left out, so the sizes checked below count real tokens only.
std::vector<Token> tokens(QByteArrayView data)
{
    Lexer lexer(data);
    std::vector<Token> out;
    for (Token t = lexer.next(); t.kind != Token::Kind::End; t = lexer.next()) {
        out.push_back(t);
    }
    return out;
}

} // namespace

TEST(RtfLexer, SplitsWordsSymbolsTextAndEscapes)
{
    const auto t = tokens("{\\b1 bold\\b0\\'e9\\~x\\\\}");
    // The size is asserted, not just expected, since the lines below index into the vector.
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(t[0].kind, Token::Kind::GroupStart);
    EXPECT_EQ(t[1].kind, Token::Kind::ControlWord);
    EXPECT_EQ(t[1].text, "b");
    EXPECT_TRUE(t[1].hasParam);
    EXPECT_EQ(t[1].param, 1);
    EXPECT_EQ(t[2].kind, Token::Kind::Text);
    EXPECT_EQ(t[2].text, "bold"); // the delimiting space belongs to \b1
    EXPECT_EQ(t[3].param, 0);
    EXPECT_EQ(t[4].kind, Token::Kind::HexByte);
    EXPECT_EQ(t[4].byte, 0xE9);
    EXPECT_EQ(t[5].kind, Token::Kind::ControlSymbol);
    EXPECT_EQ(t[5].symbol, '~');
    EXPECT_EQ(t[6].text, "x");
    EXPECT_EQ(t[7].symbol, '\\');
    EXPECT_EQ(t[8].kind, Token::Kind::GroupEnd);
}

TEST(RtfLexer, ClampsParametersAndKeepsNegativeOnes)
{
    const auto t = tokens("\\u-10179\\fs99999999999999999999\\li-99999999999999 \\x-");
    ASSERT_EQ(t.size(), 5u);
    // RTF writes UTF-16 units as signed 16-bit numbers: -10179 + 65536 is 0xD83D, the first half
    // of a surrogate pair.
    EXPECT_EQ(t[0].param, -10179);
    EXPECT_EQ(t[1].param, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(t[2].param, std::numeric_limits<std::int32_t>::min());
    EXPECT_FALSE(t[3].hasParam); // "\x-" has no digits: the minus is text
    EXPECT_EQ(t[4].text, "-");
}

TEST(RtfLexer, BinaryDataIsTakenExactlyAndClampedToTheInput)
{
    // The raw bytes may hold braces and backslashes: they are data.
    const auto t = tokens("\\bin4 {}\\}z");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].kind, Token::Kind::Binary);
    EXPECT_EQ(t[0].text, "{}\\}");
    EXPECT_EQ(t[1].text, "z");

    const auto cut = tokens("\\bin100000000 abc");
    // The count asks for far more than is left, so the token ends with the input and holds the
    // three bytes there are.
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].text, "abc");

    const auto negative = tokens("\\bin-5 abc");
    ASSERT_EQ(negative.size(), 2u);
    // A negative count takes no bytes; "abc" then follows as a token of its own.
    EXPECT_TRUE(negative[0].text.isEmpty());
}

TEST(RtfLexer, CutOffInputEndsQuietly)
{
    for (const QByteArrayView input : {"\\", "\\'", "\\'4", "\\'zz", "\\fs-", "{\\rtf1\\ansi"}) {
        Lexer lexer(input);
        int count = 0;
        for (Token t = lexer.next(); t.kind != Token::Kind::End; t = lexer.next()) {
            // The limit stops a lexer that no longer advances from looping for ever; none of these
            // inputs needs ten tokens.
            ASSERT_LT(++count, 10) << input.data();
        }
        // Even a broken escape must be consumed, so that the end is reached with nothing left
        // over.
        EXPECT_EQ(lexer.position(), input.size()) << input.data();
    }
}

TEST(RtfLexer, LineEndsAreNotText)
{
    // The bare line end splits the text into two tokens but gives none itself. After the
    // backslash, CR and LF together make one symbol, so no second mark appears.
    const auto t = tokens("ab\r\ncd\\\r\nef");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].text, "ab");
    EXPECT_EQ(t[1].text, "cd");
    EXPECT_EQ(t[2].kind, Token::Kind::ControlSymbol);
    EXPECT_EQ(t[2].symbol, '\n'); // backslash + line end is a paragraph mark
    EXPECT_EQ(t[3].text, "ef");
}
