/*
 * Checks how bytes in RTF text become Unicode, from the bare decoder up to a whole document. The
 * first tests hand bytes and a code page number straight to CodePageDecoder and read the result
 * from the string passed in. The charset test covers the separate step from a font's \fcharset
 * number to a code page. The last test builds complete documents for RtfReader::plainText, so the
 * header, the font table and the hex escapes must work together for the text to match.
 */
#include "platform/rtf/rtfcodepage.h"
#include "platform/rtf/rtfreader.h"

#include <gtest/gtest.h>

using rtf::CodePageDecoder;

TEST(RtfCodePage, DecodesSingleAndDoubleByteCodePages)
{
    struct Case {
        int codePage;
        QByteArray bytes;
        QString expected;
    };
    // In the double-byte pages two bytes make one character: D6 D0 in 936 and A4 A4 in 950 both
    // give U+4E2D.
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
    // One decoder serves all rows, so it also has to switch between code pages without carrying
    // anything over.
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
    // The A before the broken sequence survives, and the lone lead byte becomes exactly one
    // U+FFFD.
    EXPECT_EQ(out, QStringLiteral(u"A\uFFFD"));
    out.clear();
    decoder.decode(936, "\xD6\x01Z", out);
    // Only the outcome that matters is fixed here: the damage is visible and the Z after it is not
    // swallowed. How many characters the broken pair turns into is left open.
    EXPECT_TRUE(out.endsWith(u"Z"));
    EXPECT_TRUE(out.contains(QChar(QChar::ReplacementCharacter)));
}

TEST(RtfCodePage, CharsetsMapToTheirCodePages)
{
    EXPECT_EQ(rtf::codePageForCharset(0), 1252);
    // Zero is not a code page but the sign that the font names none of its own.
    EXPECT_EQ(rtf::codePageForCharset(1), 0); // default charset: the document's
    EXPECT_EQ(rtf::codePageForCharset(134), 936);
    EXPECT_EQ(rtf::codePageForCharset(136), 950);
    EXPECT_EQ(rtf::codePageForCharset(204), 1251);
    EXPECT_EQ(rtf::codePageForCharset(2), rtf::kSymbolCodePage);
}

// Documents from Mac writers: the document's code page (\mac, \ansicpg100xx)
// and the Mac charsets of fonts (\fcharset77-89) decode their own scripts.
TEST(RtfCodePage, MacDocumentsAndFontsShowTheirScripts)
{
    struct Case {
        const char* header; // the document's code page
        const char* charset; // font 1's \fcharset
        QByteArray text;     // set in font 1
        QString expected;
    };
    const Case cases[] = {
        {"\\mac", "", "caf\\'8e \\'d2q\\'d3", QStringLiteral(u"caf\u00E9 \u201Cq\u201D")},
        {"\\ansi\\ansicpg10001", "", "\\'83\\'56\\'83\\'93\\'83\\'5a\\'83\\'54", QStringLiteral(u"\u30B7\u30F3\u30BB\u30B5")},
        {"\\ansi\\ansicpg10001", "", "\\'83\\'56\\'fd\\'fe\\'ff", QStringLiteral(u"\u30B7\u00A9\u2122\u2026")},
        {"\\ansi\\ansicpg10007", "", "\\'8f\\'f0\\'e8", QStringLiteral(u"\u041F\u0440\u0438")},
        {"\\ansi", "\\fcharset77", "caf\\'8e", QStringLiteral(u"caf\u00E9")},
        {"\\ansi", "\\fcharset78", "\\'93\\'fa\\'96\\'7b", QStringLiteral(u"\u65E5\u672C")},
        {"\\ansi", "\\fcharset79", "\\'c7\\'d1\\'83", QStringLiteral(u"\uD55C\u00A9")},
        {"\\ansi", "\\fcharset80", "\\'d6\\'d0\\'ce\\'c4", QStringLiteral(u"\u4E2D\u6587")},
        {"\\ansi", "\\fcharset81", "\\'a4\\'a4\\'a4\\'e5\\'fd", QStringLiteral(u"\u4E2D\u6587\u00A9")},
        {"\\ansi", "\\fcharset83", "\\'e0", QStringLiteral(u"\u05D0")},
        {"\\ansi", "\\fcharset84", "\\'c7", QStringLiteral(u"\u0627")},
        {"\\ansi", "\\fcharset85", "\\'e1\\'e2\\'e3", QStringLiteral(u"\u03B1\u03B2\u03C8")},
        {"\\ansi", "\\fcharset86", "\\'da\\'db\\'dc\\'dd", QStringLiteral(u"\u011E\u011F\u0130\u0131")},
        {"\\ansi", "\\fcharset87", "\\'a1", QStringLiteral(u"\u0E01")},
        {"\\ansi", "\\fcharset88", "\\'84\\'88\\'8d", QStringLiteral(u"\u0104\u0105\u0107")},
        {"\\ansi", "\\fcharset89", "\\'8f\\'f0\\'e8", QStringLiteral(u"\u041F\u0440\u0438")},
    };
    for (const Case& c : cases) {
        // Font 0 is the default, so the text reaches the tested font only through \f1. The space
        // before "Mac Font" ends the control word in front of it, be that \fnil or \fcharset77.
        const QByteArray rtf = QByteArray("{\\rtf1") + c.header + "\\deff0{\\fonttbl{\\f0 Times;}{\\f1\\fnil"
            + c.charset + " Mac Font;}}\\pard\\f1 " + c.text + "}";
        EXPECT_EQ(RtfReader::plainText(rtf), c.expected) << rtf.toStdString();
    }
}
