#include "platform/rtf/rtfcodepage.h"

#include <gtest/gtest.h>

using rtf::CodePageDecoder;

TEST(RtfCodePage, DecodesSingleAndDoubleByteCodePages)
{
    struct Case {
        int codePage;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {1252, "\x80\xE9\x9F", QStringLiteral(u"\u20AC\u00E9\u0178")},
        {1251, "\xCF\xF0\xE8", QStringLiteral(u"\u041F\u0440\u0438")},
        {1253, "\xE1\xE2", QStringLiteral(u"\u03B1\u03B2")},
        {10000, "\x8E", QStringLiteral(u"\u00E9")},
        {936, "\xD6\xD0\xCE\xC4", QStringLiteral(u"\u4E2D\u6587")},
        {950, "\xA4\xA4\xA4\xE5", QStringLiteral(u"\u4E2D\u6587")},
        {932, "\x93\xFA\x96\x7B", QStringLiteral(u"\u65E5\u672C")},
        {rtf::kSymbolCodePage, "\xB7", QStringLiteral(u"\u2022")},
        {99999, "\xE9", QStringLiteral(u"\u00E9")}, // unknown: Windows-1252
    };
    CodePageDecoder decoder;
    for (const Case& c : cases) {
        QString out;
        decoder.decode(c.codePage, c.bytes, out);
        EXPECT_EQ(out, c.expected) << "code page " << c.codePage;
    }
}

TEST(RtfCodePage, BrokenDoubleByteSequencesBecomeReplacementCharacters)
{
    CodePageDecoder decoder;
    QString out;
    // A lone lead byte at the end, and a lead byte followed by a control byte.
    decoder.decode(936, "A\xD6", out);
    EXPECT_EQ(out, QStringLiteral(u"A\uFFFD"));
    out.clear();
    decoder.decode(936, "\xD6\x01Z", out);
    EXPECT_TRUE(out.endsWith(u"Z"));
    EXPECT_TRUE(out.contains(QChar(QChar::ReplacementCharacter)));
}

TEST(RtfCodePage, CharsetsMapToTheirCodePages)
{
    EXPECT_EQ(rtf::codePageForCharset(0), 1252);
    EXPECT_EQ(rtf::codePageForCharset(1), 0); // default charset: the document's
    EXPECT_EQ(rtf::codePageForCharset(134), 936);
    EXPECT_EQ(rtf::codePageForCharset(136), 950);
    EXPECT_EQ(rtf::codePageForCharset(204), 1251);
    EXPECT_EQ(rtf::codePageForCharset(2), rtf::kSymbolCodePage);
}
