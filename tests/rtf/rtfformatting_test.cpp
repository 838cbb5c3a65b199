// Character and paragraph formatting as the view shows it.
#include "rtftesthelpers.h"

#include "platform/rtf/rtfreader.h"

#include <QTextBlock>

#include <gtest/gtest.h>

#include <functional>

using rtftest::blockFormatOf;
using rtftest::formatOf;
using rtftest::load;
using rtftest::wrap;

TEST(RtfFormatting, CharacterFormats)
{
    struct Case {
        const char* body;
        // The piece of text whose format is looked up; it should be found only where the row means
        // it.
        const char* needle;
        std::function<bool(const QTextCharFormat&)> check;
    };
    // The rows depend on the tables of the document wrap() builds: colour 1 is red, 2 is green, 3
    // is blue, font 0 is Arial and font 2 is Times. \fs counts half points, so \fs40 is 20 points.
    // Colour 0 and an index past the table, such as 99, both leave the text without a brush. Where
    // two spaces follow a control word, the first only ends the word and the second is text.
    const Case cases[] = {
        {"\\b bold\\b0  plain", "bold", [](auto& f) { return f.fontWeight() == QFont::Bold; }},
        {"\\b bold\\b0  plain", "plain", [](auto& f) { return f.fontWeight() != QFont::Bold; }},
        {"\\i it\\i0  x", "it", [](auto& f) { return f.fontItalic(); }},
        {"\\ul u\\ulnone  x", "u", [](auto& f) { return f.fontUnderline(); }},
        {"\\ulwave w\\ul0  x", "w", [](auto& f) { return f.fontUnderline(); }},
        {"\\uldb d x", "d", [](auto& f) { return f.fontUnderline(); }},
        {"\\strike s\\strike0  x", "s", [](auto& f) { return f.fontStrikeOut(); }},
        {"\\striked1 s x", "s", [](auto& f) { return f.fontStrikeOut(); }},
        {"\\super 2\\nosupersub  x", "2",
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; }},
        {"\\sub 2\\nosupersub  x", "2",
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSubScript; }},
        {"\\fs40 big", "big", [](auto& f) { return f.fontPointSize() == 20.0; }},
        {"small\\fs0  x", "small", [](auto& f) { return f.fontPointSize() == 12.0; }},
        {"\\cf1 red", "red", [](auto& f) { return f.foreground().color() == QColor(255, 0, 0); }},
        {"\\cf0 auto", "auto", [](auto& f) { return f.foreground().style() == Qt::NoBrush; }},
        {"\\cf99 far", "far", [](auto& f) { return f.foreground().style() == Qt::NoBrush; }},
        {"\\cb2 bg", "bg", [](auto& f) { return f.background().color() == QColor(0, 128, 0); }},
        {"\\highlight3 hl", "hl", [](auto& f) { return f.background().color() == QColor(0, 0, 255); }},
        {"\\f0 sans", "sans", [](auto& f) { return f.fontFamilies().toStringList() == QStringList{"Arial"}; }},
        {"\\f2 serif", "serif", [](auto& f) { return f.fontFamilies().toStringList() == QStringList{"Times"}; }},
        {"\\b\\i\\cf1 a\\plain  b", "b",
         [](auto& f) {
             // \plain has to undo everything the row switched on, and the size is the default 12
             // points.
             return f.fontWeight() != QFont::Bold && !f.fontItalic() && f.fontPointSize() == 12.0
                 && f.foreground().style() == Qt::NoBrush;
         }},
        {"{\\b in} out", "out", [](auto& f) { return f.fontWeight() != QFont::Bold; }},
    };
    for (const Case& c : cases) {
        const auto document = load(wrap(c.body));
        EXPECT_TRUE(c.check(formatOf(*document, QString::fromLatin1(c.needle)))) << c.body;
    }
}

TEST(RtfFormatting, HiddenTextIsNotShown)
{
    // Both ways of ending hidden text are covered, the closing brace and \v0. The one space left
    // comes from "seen "; the space after \v0 only ends that control word.
    const auto document = load(wrap("seen {\\v hidden }\\v also\\v0 again"));
    EXPECT_EQ(document->toPlainText(), "seen again");
}

TEST(RtfFormatting, ParagraphFormats)
{
    struct Case {
        const char* body;
        const char* needle;
        std::function<bool(const QTextBlockFormat&)> check;
    };
    // At 15 twips to the pixel, \sb240 gives 16 and \sl-300 an exact height of 20. Tab stops have
    // the start of the line taken off: with \li720 a stop at 1440 lies 720 twips in, which is 48
    // pixels. In the hanging case the first line starts at 720 - 360 = 360, so the added stop at
    // 720 is 360 twips away, or 24 pixels.
    const Case cases[] = {
        {"\\qc mid\\par", "mid", [](auto& f) { return f.alignment() == Qt::AlignHCenter; }},
        {"\\qr right\\par", "right", [](auto& f) { return f.alignment() == Qt::AlignRight; }},
        {"\\qj just\\par", "just", [](auto& f) { return f.alignment() == Qt::AlignJustify; }},
        {"\\qc a\\par\\pard left\\par", "left", [](auto& f) { return f.alignment() == Qt::AlignLeft; }},
        // 1440 twips = one inch = 96 pixels
        {"\\li1440\\ri720\\fi-360 ind\\par", "ind",
         [](auto& f) { return f.leftMargin() == 96 && f.rightMargin() == 48 && f.textIndent() == -24; }},
        {"\\sb240\\sa120 sp\\par", "sp", [](auto& f) { return f.topMargin() == 16 && f.bottomMargin() == 8; }},
        {"\\sl360\\slmult1 one-and-half\\par", "half",
         [](auto& f) {
             // With \slmult1 the value is a multiple of a single line of 240, so 360 / 240 gives
             // 150 per cent.
             return f.lineHeightType() == QTextBlockFormat::ProportionalHeight && f.lineHeight() == 150;
         }},
        {"\\sl-300 exact\\par", "exact",
         [](auto& f) { return f.lineHeightType() == QTextBlockFormat::FixedHeight && f.lineHeight() == 20; }},
        {"\\tx1440\\tqr\\tx2880 tabs\\par", "tabs",
         [](auto& f) {
             // \tqr applies to the stop that follows it, so the second stop is the right-aligned
             // one.
             const auto tabs = f.tabPositions();
             return tabs.size() == 2 && tabs[0].position == 96 && tabs[1].type == QTextOption::RightTab;
         }},
        // Qt counts tab stops from the line's start, RTF from the paragraph's
        // edge; a hanging indent adds a stop where the lines below begin.
        {"\\li720\\tx1440 shifted\\par", "shifted",
         [](auto& f) { return f.tabPositions().size() == 1 && f.tabPositions()[0].position == 48; }},
        {"\\fi-360\\li720 hanging\\par", "hanging",
         [](auto& f) { return f.tabPositions().size() == 1 && f.tabPositions()[0].position == 24; }},
        // Paragraph properties at the paragraph mark count, as in Word.
        {"late\\qc\\par", "late", [](auto& f) { return f.alignment() == Qt::AlignHCenter; }},
    };
    for (const Case& c : cases) {
        const auto document = load(wrap(c.body));
        // Block formats belong to the whole paragraph, so the needle only has to pick out the
        // right one.
        EXPECT_TRUE(c.check(blockFormatOf(*document, QString::fromLatin1(c.needle)))) << c.body;
    }
}

TEST(RtfFormatting, ParagraphsLinesTabsAndPages)
{
    const auto document = load(wrap("one\\par two\\line three\\tab four\\par\\par five\\page six\\par"));
    // There are six lines of text but five blocks: \line breaks the line inside its paragraph, so
    // "two" and "three" share a block, and the empty paragraph counts as one.
    EXPECT_EQ(RtfReader::plainText(wrap("one\\par two\\line three\\tab four\\par\\par five\\page six\\par")),
              "one\ntwo\nthree\tfour\n\nfive\nsix");
    // The last paragraph mark closes the last paragraph; it opens no new one.
    EXPECT_EQ(document->blockCount(), 5);
    // \page ends the paragraph "five", and the break is kept as a property of the block that
    // follows.
    EXPECT_EQ(blockFormatOf(*document, "six").pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
    // A break in an empty paragraph makes no extra paragraph.
    EXPECT_EQ(RtfReader::plainText(wrap("a\\par\\page b\\par")), "a\nb");
}

TEST(RtfFormatting, SpecialCharacters)
{
    // The keywords need no spaces between them, as the next backslash ends each one. The symbols
    // \~, \- and \_ give the no-break space, the soft hyphen and the no-break hyphen.
    const QString text = RtfReader::plainText(
        wrap("\\bullet\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\~\\-\\_\\{\\}\\\\"));
    EXPECT_EQ(text, QStringLiteral(u"\u2022\u2014\u2013\u2018\u2019\u201C\u201D\u00A0\u00AD\u2011{}\\"));

    // Every keyword that stands for one character, shown and hidden.
    const struct {
        const char* keyword;
        char16_t character;
    } cases[] = {
        {"tab", u'\t'},         {"bullet", u'\u2022'},    {"emdash", u'\u2014'},    {"endash", u'\u2013'},
        {"emspace", u'\u2003'}, {"enspace", u'\u2002'},   {"qmspace", u'\u2005'},   {"lquote", u'\u2018'},
        {"rquote", u'\u2019'},  {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"zwj", u'\u200D'},
        {"zwnj", u'\u200C'},    {"ltrmark", u'\u200E'},   {"rtlmark", u'\u200F'},   {"line", u'\u2028'},
    };
    for (const auto& c : cases) {
        const QByteArray keyword = QByteArray("\\") + c.keyword;
        // The space after the keyword is its delimiter, so exactly one character may stand between
        // a and b.
        const auto shown = load(wrap("a" + keyword + " b"));
        // The raw text is compared because toPlainText() would turn U+2028 into a newline and hide
        // which character was stored.
        EXPECT_EQ(shown->toRawText(), QStringLiteral("a") + QChar(c.character) + QStringLiteral("b")) << c.keyword;
        // Characters made by keywords take another way into the text than plain letters, so \v has
        // to suppress both the keyword's character and the x.
        EXPECT_EQ(load(wrap("a{\\v" + keyword + " x}b"))->toRawText(), "ab") << c.keyword;
    }
}
