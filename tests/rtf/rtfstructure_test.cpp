// Text decoding, destinations, lists, tables, pictures and fields.
#include "rtftesthelpers.h"

#include "platform/rtf/rtfreader.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <vector>

using rtftest::formatOf;
using rtftest::load;
using rtftest::wrap;

namespace {

// Looks at direct children only. A QTextTable is itself a QTextFrame, so a nested table is found
// by a second call with the outer table as the frame.
std::vector<QTextTable*> tablesIn(QTextFrame* frame)
{
    std::vector<QTextTable*> out;
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            out.push_back(table);
        }
    }
    return out;
}

QString cellText(QTextTable* table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    // The selection spans the whole cell, and selectedText() writes a paragraph break as U+2029
    // rather than a newline. A cell read from "C\par C2" therefore compares equal to "C", U+2029,
    // "C2".
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

std::vector<QTextImageFormat> imagesIn(const QTextDocument& document)
{
    std::vector<QTextImageFormat> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // One entry stands for one fragment, and Qt joins neighbouring characters of equal format
        // into a fragment. Pictures placed side by side in a test need formats that differ, as
        // their sizes do here, to be counted separately.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                out.push_back(format.toImageFormat());
            }
        }
    }
    return out;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // save() needs a device that is open for writing. The buffer writes straight into bytes, so
    // the result is complete once save() returns.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

TEST(RtfText, EscapesDecodeInTheFontsCodePageElseTheDocuments)
{
    struct Case {
        QByteArray rtf;
        QString expected;
    };
    // The font's charset wins over the document's code page: \f2 declares charset 204, so CF F0 E8
    // read as Cyrillic although wrap() declares 1252. In the 936 case the lead byte 81 comes as an
    // escape and its trail byte 40 as a plain "@", and the two must still join into U+4E02. Byte
    // 8E is U+00E9 only under \mac.
    const Case cases[] = {
        {wrap("\\'e9\\'80"), QStringLiteral(u"\u00E9\u20AC")},
        {wrap("\\f2 \\'cf\\'f0\\'e8"), QStringLiteral(u"\u041F\u0440\u0438")},
        // No charset on the font: the document's code page.
        {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'cf}", QStringLiteral(u"\u041F")},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\'cf}", QStringLiteral(u"\u00CF")},
        // Double-byte pairs, as escapes and as a raw trail byte.
        {"{\\rtf1\\ansi\\ansicpg936{\\fonttbl\\f0\\fnil\\fcharset134 Song;}\\f0 \\'d6\\'d0\\'81@}",
         QStringLiteral(u"\u4E2D\u4E02")},
        {"{\\rtf1\\ansi\\ansicpg950{\\fonttbl{\\f0\\fcharset136 Ming;}}\\f0 \\'a4\\'a4}", QStringLiteral(u"\u4E2D")},
        {"{\\rtf1\\mac \\'8e}", QStringLiteral(u"\u00E9")},
        {wrap("{\\f1 \\'b7}"), QStringLiteral(u"\u2022")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RtfReader::plainText(c.rtf), c.expected) << c.rtf.constData();
    }
}

TEST(RtfText, UnicodeEscapesAndTheirFallbacks)
{
    struct Case {
        QByteArray body;
        QString expected;
    };
    const Case cases[] = {
        {"\\u233?x", QStringLiteral(u"\u00E9x")},
        {"\\u-10179?\\u-9047?", QStringLiteral(u"\U0001F4A9")}, // a surrogate pair
        {"\\uc2\\u8364 EUx", QStringLiteral(u"\u20ACx")},
        {"\\uc2\\u8364\\'80\\'80x", QStringLiteral(u"\u20ACx")},
        {"\\uc0\\u8364 x", QStringLiteral(u"\u20ACx")},
        {"{\\uc3\\u8364}x", QStringLiteral(u"\u20ACx")}, // skipping stops at the group's end
        {"{\\uc2 {\\u8364 ab}c}", QStringLiteral(u"\u20ACc")}, // \uc is inherited
        {"\\u-10179?x", QStringLiteral(u"\uFFFDx")}, // half a pair
        {"\\u70000?", QStringLiteral(u"\uFFFD")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RtfReader::plainText(wrap(c.body)), c.expected) << c.body.constData();
    }
}

TEST(RtfText, DestinationsThatAreNotShown)
{
    const QByteArray body =
        "{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}{\\header H}{\\footer F}"
        "{\\*\\generator G;}{\\*\\unknownthing U}{\\*\\bkmkstart B}"
        "text{\\super\\chftn}{\\footnote {\\super\\chftn} note}"
        "{\\upr{ansi}{\\*\\ud{ uni}}}{\\*\\shppict{\\pict\\pngblip 00}}{\\nonshppict{\\pict 00}}"
        "\\par";
    // The closing \par ends the last paragraph and adds no empty line to the plain text.
    EXPECT_EQ(RtfReader::plainText(wrap(body)), "text1 uni");
}

TEST(RtfText, ListTextIsShownAsWritten)
{
    // The bullet occurs twice in the first paragraph, in \pntext and in the \pn properties, and
    // may be shown once. The \pard\plain inside \listtext belongs to that group, and its "2." and
    // tab come through as text.
    const QByteArray body =
        "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}\\fi-360\\li720 One\\par"
        "{\\listtext\\pard\\plain 2.\\tab}Two\\par";
    EXPECT_EQ(RtfReader::plainText(wrap(body)), QStringLiteral(u"\u2022\tOne\n2.\tTwo"));
}

// Symbol and dingbat fonts: one byte, one glyph, whatever charset the font
// declares (here double-byte ones, where the byte would otherwise start a pair).
TEST(RtfText, SymbolFontsTakeTheirBytesOneAtATime)
{
    const QByteArray fonts = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}{\\f1\\fnil\\fcharset134 Symbol;}"
                             "{\\f2\\fnil\\fcharset128 Wingdings;}{\\f3\\fnil\\fcharset2 Wingdings;}"
                             "{\\f4\\fnil\\fcharset128 Mincho;}}";
    struct Case {
        QByteArray body;
        QString expected;
    };
    // With charset 134 the two bytes B7 B7 could be taken for one pair; for Symbol they must give
    // two bullets. Code 41 has no Unicode counterpart in Wingdings and becomes F000 + 41 = U+F041.
    // The last case switches from a real double-byte font to a symbol one, so the choice has to
    // follow the font in force at each byte.
    const Case cases[] = {
        {"{\\listtext\\f1 \\'b7\\tab}One\\par", QStringLiteral(u"\u2022\tOne")},
        {"{\\f1 \\'b7\\'b7}", QStringLiteral(u"\u2022\u2022")},
        {"{\\listtext\\f2 \\'fc\\tab}Done", QStringLiteral(u"\u2713\tDone")},
        {"{\\f2 \\'a7\\'d8}", QStringLiteral(u"\u25AA\u27A2")},
        {"{\\f3 \\'a7}", QStringLiteral(u"\u25AA")},       // Wingdings' own glyph, not Symbol's
        {"{\\f2 \\'41}", QStringLiteral(u"\uF041")},       // no Unicode twin: the font's own code
        {"{\\f4 \\'93\\'fa}{\\f2 \\'a7}", QStringLiteral(u"\u65E5\u25AA")}, // other fonts keep their pairs
    };
    for (const Case& c : cases) {
        // The fonts string opens the document's group and leaves it open, so the brace added here
        // closes it. Each body must be balanced in itself.
        EXPECT_EQ(RtfReader::plainText(fonts + c.body + "}"), c.expected) << c.body.constData();
    }
    // The font keeps its name: a symbol font's glyph table is not for its
    // name. Its code of no Unicode twin is drawn in it; the character a code
    // stands for, in the document's face.
    const auto document = load(fonts + "{\\f3 \\'a7\\'41}}");
    // Both characters come from one \f3 run yet end in different fonts, so the font is settled
    // character by character. Times is the expected face for U+25AA because \deff0 makes it the
    // default.
    EXPECT_EQ(formatOf(*document, QStringLiteral(u"\uF041")).fontFamilies().toStringList(), QStringList{"Wingdings"});
    EXPECT_EQ(formatOf(*document, QStringLiteral(u"\u25AA")).fontFamilies().toStringList(), QStringList{"Times"});
}

// The list text is the bullet as the writer drew it; a level whose
// \leveltext is one \uN character gives the bullet itself, through an
// override's own level where it has one.
TEST(RtfText, ListLevelsGiveTheirBullets)
{
    // Each \listtext stands before the \ls and \ilvl that name its level, so its bullet can be
    // settled only after those are read. \'01 is the length of the level text. -3929 wraps to
    // F0A7, which is U+25AA in Wingdings, and -3913 to F0B7, Symbol's bullet. Level 2 is a number
    // of two characters, so "1." stays. Six has no \pard and keeps \ls2, turning "o" into U+25CF;
    // Seven's \pard leaves the list, and "-" stays.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}{\\f1\\fnil\\fcharset2 Symbol;}"
        "{\\f3\\fnil\\fcharset134 Song;}{\\f4\\fnil\\fcharset128 Wingdings;}}"
        "{\\*\\listtable{\\list\\listtemplateid1"
        "{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\f3}"
        "{\\listlevel\\levelnfc23{\\leveltext\\leveltemplateid5\\'01\\u-3929 ?;}{\\levelnumbers;}\\f4}"
        "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
        "{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}\\f1}"
        "{\\listname ;}\\listid7}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid7\\listoverridecount1{\\lfolevel\\listoverrideformat"
        "{\\listlevel{\\leveltext\\'01\\u9679 ?;}}}\\ls2}}"
        "{\\listtext\\f3 \\'b7\\tab}\\pard\\ls1\\ilvl0 One\\par"
        "{\\listtext\\f3 \\'b7\\tab}\\pard\\ls1\\ilvl1 Two\\par"
        "{\\listtext\\f0 1.\\tab}\\pard\\ls1\\ilvl2 Three\\par"
        "{\\listtext\\f3 \\'b7\\tab}\\pard\\ls1\\ilvl3 Four\\par"
        "{\\listtext\\f3 \\'b7\\tab}\\pard\\ls2\\ilvl0 Five\\par"
        "{\\listtext\\f0 o\\tab}Six\\par"
        "\\pard{\\listtext\\f0 -\\tab}Seven\\par}";
    EXPECT_EQ(RtfReader::plainText(rtf),
              QStringLiteral(u"\u2022\tOne\n\u25AA\tTwo\n1.\tThree\n\u2022\tFour\n\u25CF\tFive\n\u25CF\tSix\n-\tSeven"));
}

TEST(RtfTables, RowsAndCellsBecomeATable)
{
    // The second row repeats \trowd, yet both rows belong to one table because no paragraph stands
    // between them. The \par inside the third cell must start a paragraph in that cell and not end
    // it.
    const QByteArray body =
        "before\\par\\trowd\\cellx1440\\cellx4320\\pard\\intbl A\\cell B\\cell\\row"
        "\\trowd\\cellx1440\\cellx4320\\pard\\intbl C\\par C2\\cell D\\cell\\row\\pard after\\par";
    const auto document = load(wrap(body));
    const auto tables = tablesIn(document->rootFrame());
    // front() on an empty vector is undefined, so the count has to stop the test here rather than
    // merely fail.
    ASSERT_EQ(tables.size(), 1u);
    QTextTable* table = tables.front();
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(cellText(table, 0, 0), "A");
    EXPECT_EQ(cellText(table, 0, 1), "B");
    EXPECT_EQ(cellText(table, 1, 0), QStringLiteral(u"C\u2029C2"));
    EXPECT_EQ(cellText(table, 1, 1), "D");
    const auto widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    // \cellx gives a cell's right edge, not its width, in twips of which 15 make a pixel. The
    // first column is 1440 / 15 = 96 and the second (4320 - 1440) / 15 = 192.
    EXPECT_DOUBLE_EQ(widths[0].rawValue(), 96.0);
    EXPECT_DOUBLE_EQ(widths[1].rawValue(), 192.0);
    EXPECT_EQ(RtfReader::plainText(wrap(body)), "before\nA\nB\nC\nC2\nD\nafter");
}

TEST(RtfTables, RowsWiderThanTheFirstAddColumns)
{
    // No \trowd or \cellx defines these rows, so the columns are counted from the \cell marks. The
    // table begins one column wide and must grow to three at the second row without losing A.
    const auto document = load(wrap("\\intbl A\\cell\\row\\intbl B\\cell C\\cell D\\cell\\row"));
    const auto tables = tablesIn(document->rootFrame());
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables.front()->rows(), 2);
    EXPECT_EQ(tables.front()->columns(), 3);
    EXPECT_EQ(cellText(tables.front(), 1, 2), "D");
}

TEST(RtfTables, NestedTableSitsInItsCell)
{
    // \itap2 puts the text one table deeper, where \nestcell and \nestrow end cells and rows;
    // \itap1 returns to the outer cell, which goes on with B. The \par in \nonesttables is meant
    // for readers without nested tables, and showing it would add an empty line.
    const QByteArray body =
        "before\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell"
        "\\pard\\intbl\\itap2 x\\nestcell y\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}"
        "\\pard\\intbl\\itap1 B\\cell\\row\\pard after\\par";
    const auto document = load(wrap(body));
    const auto outer = tablesIn(document->rootFrame());
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer.front()->columns(), 2);
    // Searching from the outer table proves that the inner one sits inside it and not beside it in
    // the root frame.
    const auto inner = tablesIn(outer.front());
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner.front()->columns(), 2);
    EXPECT_EQ(cellText(inner.front(), 0, 1), "y");
    // A Qt cell always begins with a paragraph, so an empty one stands before
    // a table that opens the cell.
    EXPECT_EQ(RtfReader::plainText(wrap(body)), "before\nA\n\nx\ny\nB\nafter");
}

// Some writers end a nested row inside its properties group and write the
// next cells there before closing it: those cells are shown.
TEST(RtfTables, CellsAfterANestedRowEndInItsPropertiesAreShown)
{
    // The first \nestrow ends the row of x and y while the properties group is still open. From
    // there z and w are content again, and the second properties group ends their row, which makes
    // two rows.
    const QByteArray body =
        "before\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell"
        "\\pard\\intbl\\itap2 x\\nestcell y\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow z\\nestcell w\\nestcell}"
        "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}"
        "\\pard\\intbl\\itap1 B\\cell\\row\\pard after\\par";
    const auto document = load(wrap(body));
    const auto outer = tablesIn(document->rootFrame());
    ASSERT_EQ(outer.size(), 1u);
    const auto inner = tablesIn(outer.front());
    ASSERT_EQ(inner.size(), 1u);
    // Stops the test if the second row is missing, since the checks below read cells from it.
    ASSERT_EQ(inner.front()->rows(), 2);
    EXPECT_EQ(cellText(inner.front(), 0, 1), "y");
    EXPECT_EQ(cellText(inner.front(), 1, 0), "z");
    EXPECT_EQ(cellText(inner.front(), 1, 1), "w");
    EXPECT_EQ(RtfReader::plainText(wrap(body)), "before\nA\n\nx\ny\nz\nw\nB\nafter");
}

// A cell end inside the properties ends them too: the text after it, in a
// group its writer never closed, is a cell of the nested row.
TEST(RtfTables, TextAfterACellEndInUnclosedPropertiesIsShown)
{
    // The first \nestcell ends the cell of x from within the properties, so y is read as content
    // of the next one. The brace that wrap() adds closes this group and leaves the document's own
    // group open; the test therefore looks at the content and not at the reader's result.
    const QByteArray body =
        "before\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell"
        "\\pard\\intbl\\itap2 x{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestcell y\\nestcell\\nestrow"
        "\\pard\\intbl\\itap1 B\\cell\\row\\pard after\\par";
    const auto document = load(wrap(body));
    const auto outer = tablesIn(document->rootFrame());
    ASSERT_EQ(outer.size(), 1u);
    const auto inner = tablesIn(outer.front());
    ASSERT_EQ(inner.size(), 1u);
    ASSERT_EQ(inner.front()->rows(), 1);
    ASSERT_EQ(inner.front()->columns(), 2);
    EXPECT_EQ(cellText(inner.front(), 0, 0), "x");
    EXPECT_EQ(cellText(inner.front(), 0, 1), "y");
    EXPECT_EQ(RtfReader::plainText(wrap(body)), "before\nA\n\nx\ny\nB\nafter");
}

TEST(RtfPictures, PngAndJpegShowAtTheirGoalSize)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray png = encoded(image, "PNG");
    const QByteArray jpeg = encoded(image, "JPEG");
    // The three pictures cover the ways to carry data: unbroken hex, hex with a space between
    // bytes, and raw bytes. The raw form needs its exact length after \bin, because the image's
    // bytes may include braces and backslashes.
    const QByteArray body = "{\\pict\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal300 " + png.toHex() + "}"
        + "{\\pict\\jpegblip\\picscalex50\\picscaley200 " + jpeg.toHex(' ') + "}"
        + "{\\pict\\pngblip\\picwgoal150\\pichgoal150\\bin" + QByteArray::number(png.size()) + " " + png + "}";
    const auto document = load(wrap(body));
    const auto images = imagesIn(*document);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_DOUBLE_EQ(images[0].width(), 40.0); // 600 twips
    EXPECT_DOUBLE_EQ(images[0].height(), 20.0);
    // Without a goal size the picture's own pixels are scaled: 4 x 50% = 2 wide and 3 x 200% = 6
    // high.
    EXPECT_DOUBLE_EQ(images[1].width(), 2.0); // natural 4 x 3 scaled 50% x 200%
    EXPECT_DOUBLE_EQ(images[1].height(), 6.0);
    EXPECT_DOUBLE_EQ(images[2].width(), 10.0);
    // The format's name is the key of the image resource. The stored image keeps its own 4 x 3
    // pixels, and the 40 x 20 of the goal lives in the format alone. The exact colour can be
    // compared because PNG is lossless.
    const QImage stored = document->resource(QTextDocument::ImageResource, QUrl(images[0].name())).value<QImage>();
    EXPECT_EQ(stored.size(), QSize(4, 3));
    EXPECT_EQ(stored.pixelColor(0, 0), QColor(Qt::red));
}

TEST(RtfPictures, UnknownMetafileAndBrokenDataBecomeABoxOfTheRightSize)
{
    // The box takes its size from the goal: 1440 / 15 = 96 by 720 / 15 = 48, and 300 / 15 = 20.
    // The third picture states no size and its data does not decode, so the count below is two.
    const QByteArray body = "{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 0000ffff}"
                            "{\\pict\\pngblip\\picwgoal300\\pichgoal300 0102}"
                            "{\\pict\\pngblip 0102}"; // no data, no size: nothing to show
    const auto document = load(wrap(body));
    const auto images = imagesIn(*document);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_DOUBLE_EQ(images[0].width(), 96.0);
    EXPECT_DOUBLE_EQ(images[0].height(), 48.0);
    EXPECT_DOUBLE_EQ(images[1].width(), 20.0);
}

TEST(RtfFields, HyperlinksKeepTheirTarget)
{
    // In the file the second field reads \\l, an escaped backslash, so the field code holds \l
    // "mark", a place within the document that becomes "#mark". The first target contains a space
    // and must be taken up to its closing quote. PAGE is no link, and only its result is shown.
    const QByteArray body =
        "{\\field{\\*\\fldinst{HYPERLINK \"http://example.com/a b\"}}{\\fldrslt{\\ul link}}} plain "
        "{\\field{\\*\\fldinst HYPERLINK \\\\l \"mark\"}{\\fldrslt inside}} "
        "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}";
    const auto document = load(wrap(body));
    EXPECT_EQ(RtfReader::plainText(wrap(body)), "link plain inside 7");
    EXPECT_EQ(formatOf(*document, "link").anchorHref(), "http://example.com/a b");
    EXPECT_TRUE(formatOf(*document, "link").fontUnderline());
    // The link must end with its field and not run on into the text after it.
    EXPECT_FALSE(formatOf(*document, "plain").isAnchor());
    EXPECT_EQ(formatOf(*document, "inside").anchorHref(), "#mark");
    EXPECT_FALSE(formatOf(*document, "7").isAnchor());
}
