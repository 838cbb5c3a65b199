// Windows-1252: the key bytes of pass phrases made under Windows.

#include "platform/codepage/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

TEST(Codepage, EveryByteDecodesAndEncodesBack)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    const QString text = codepage::fromWindows1252(all);
    // Each byte must give exactly one character, or the positions checked below would not match
    // the byte values.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));
    EXPECT_EQ(text.at(0xE4), QChar(0x00E4));
    // Codes Windows leaves unassigned decode as under Windows.
    EXPECT_EQ(text.at(0x81), QChar(0x0081));
    EXPECT_EQ(codepage::toWindows1252(text), std::optional<QByteArray>(all));
}

TEST(Codepage, CharactersOutsideTheCodePageGiveNothing)
{
    // One character without a code refuses the whole text, even after valid ones. U+0080 is
    // refused because byte 0x80 stands for the euro sign, and the emoji arrives as two surrogates.
    const char16_t* refused[] = {u"\u03A9", u"ten chars \u0100", u"\u0080", u"\U0001F600", u"\u20AC\uFF01"};
    for (const char16_t* text : refused) {
        EXPECT_EQ(codepage::toWindows1252(QString::fromUtf16(text)), std::nullopt);
    }
    EXPECT_EQ(codepage::toWindows1252(QString::fromUtf16(u"P\u00E4ssw\u00F6rd \u20ACuro!")),
              std::optional<QByteArray>("P\xE4ssw\xF6rd \x80uro!"));
    // Empty text is a success with no bytes, distinct from the missing value that means refusal.
    EXPECT_EQ(codepage::toWindows1252(QString()), std::optional<QByteArray>(QByteArray()));
}

// The table gives what the toolkit's converter for the code page gives, for
// every byte and every character of the basic plane.
TEST(Codepage, AgreesWithTheToolkitsConverter)
{
    QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
    ASSERT_TRUE(decoder.isValid());
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        ASSERT_EQ(codepage::fromWindows1252(byte), QString(decoder.decode(byte))) << "byte " << b;
    }
    // The counter is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and never
    // end the loop. Surrogates are skipped, as half a pair is no character.
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        const QString text{QChar(char16_t(c))};
        // A new encoder for each character keeps an error from one out of the result of the next.
        QStringEncoder encoder("windows-1252", QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(text);
        const std::optional<QByteArray> expected = encoder.hasError() ? std::nullopt : std::optional(bytes);
        ASSERT_EQ(codepage::toWindows1252(text), expected) << "character " << std::hex << unsigned(c);
    }
}
