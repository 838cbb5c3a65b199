// Real files from other writers, and the hints document we ship.
#include "rtftesthelpers.h"

#include "platform/rtf/rtfreader.h"
#include "testsupport.h"

#include <QDir>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

QByteArray corpusFile(const char* name)
{
    const QByteArray data = testsupport::readFile(testsupport::corpusDir() + "/rtf/" + name);
    // This has to be EXPECT, because ASSERT cannot be used in a function that returns a value.
    // With a missing file the test therefore carries on with empty data.
    EXPECT_FALSE(data.isEmpty()) << name;
    return data;
}

// A picture sits in the text as a fragment with an image format. Walking the blocks from the
// document's start also passes through table cells, so no descent into frames is needed.
int countImages(const QTextDocument& document)
{
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            count += it.fragment().charFormat().isImageFormat() ? 1 : 0;
        }
    }
    return count;
}

// Counts tables at any depth below the given frame, which must not be null. A table inside a cell
// is a child frame of the outer table, so the recursion finds it: the nested table report gives 2.
int countTables(QTextFrame* frame)
{
    int count = 0;
    for (QTextFrame* child : frame->childFrames()) {
        count += qobject_cast<QTextTable*>(child) ? 1 : 0;
        // Frames that are not tables are searched as well, since they may hold some.
        count += countTables(child);
    }
    return count;
}

} // namespace

TEST(RtfCorpus, EveryFileReadsWithItsTextTablesAndPictures)
{
    struct Case {
        const char* file;
        bool complete; // all groups closed
        const char16_t* text; // held in the text; nullptr: no text at all
        int tables;
        int images;
    };
    // The two brace files differ in what they report: the extra brace still counts as complete,
    // the missing one does not. Both must yield their text all the same.
    const Case cases[] = {
        {"rtfjs_simple1.rtf", true, u"This is a simple one paragraph document.", 0, 0},
        {"rtfjs_colors.rtf", true,
         u"Normal Line 1\nNormal Line 2\nColored Line\nHighlighted Line\nColored & Highlighted Line", 0, 0},
        {"rtfjs_pile-of-poo.rtf", true, u"I\u00F1t\u00EBrn\u00E2ti\u00F4n\u00E0liz\u00E6ti\u00F8n\u2603\U0001F4A9", 0, 0},
        {"striprtf_issue_28.rtf", true, u"\u5370\u5237\u60C5\u51B5\u53CD\u6620\uFF1A\n201-003-00155 (Multiple)", 0, 0},
        {"striprtf_unicode.rtf", true, u"\u67D4\u9053", 0, 0},
        {"striprtf_french.rtf", true, u"a 10\u2018000 b c!", 0, 0},
        {"striprtf_bytes.rtf", true, u"\u041F\u043E\u0441\u0442\u0430\u043D\u043E\u0432\u043E\u044E", 0, 0},
        {"rtfpipe_Issue52_fromhtml_cp950.rtf", true, u"\u9023\u90A6\u570B\u969B\u5C08\u5229\u5546\u6A19", 0, 0},
        {"rtfpipe_List.rtf", true, u"Paragraph\n\u2022\tBullet\n\u2022\tBullet 2", 0, 0},
        {"rtfpipe_ListWord.rtf", true, u"1.\tList 1", 0, 0},
        {"striprtf_simple_table.rtf", true, u"foo\nbar", 1, 0},
        {"rtfpipe_nested_table_report.rtf", true, u"Approval\nSome text here.", 2, 0},
        {"rtfjs_sample_word2003.rtf", true, u"This para has a 1footnote.", 1, 0},
        {"rtfjs_simplepng.rtf", true, nullptr, 0, 1},
        {"rtfjs_simplepngbin.rtf", true, nullptr, 0, 1},
        // Its only picture is in the page header, which the view does not show.
        {"rtfpipe_Issue39.rtf", true, u"M. Ma\u017Evydo g. 49A\u201112", 0, 0},
        {"rtfjs_simplepict.rtf", true, u"First a PNG:  (which is really a WMF image)", 0, 3},
        {"striprtf_mac_textedit_hyperlink.rtf", true, u"Second one is: github (real)", 0, 0},
        {"rtfpipe_fail_extra_brace.rtf", true, u"Hello world in {RTF}\u2026", 0, 0},
        {"rtfpipe_fail_missing_brace.rtf", false, u"Hello world in {RTF}\u2026", 0, 0},
    };
    for (const Case& c : cases) {
        const QByteArray data = corpusFile(c.file);
        bool ok = false;
        const auto document = rtftest::load(data, &ok);
        EXPECT_EQ(ok, c.complete) << c.file;
        // The text comes from its own call on the same bytes, while tables and images are counted
        // in the loaded document.
        const QString text = RtfReader::plainText(data);
        if (c.text == nullptr) {
            // Trimming lets the paragraph around a lone picture leave white space behind.
            EXPECT_EQ(text.trimmed(), QString()) << c.file;
        } else {
            // The expected text is only a passage of the file, so a match anywhere is enough.
            EXPECT_TRUE(text.contains(QString::fromUtf16(c.text))) << c.file << ": " << text.toStdString();
        }
        EXPECT_EQ(countTables(document->rootFrame()), c.tables) << c.file;
        EXPECT_EQ(countImages(*document), c.images) << c.file;
    }
}

TEST(RtfCorpus, ColoursAndLinksOfRealWriters)
{
    const auto colours = rtftest::load(corpusFile("rtfjs_colors.rtf"));
    bool coloured = false;
    for (QTextBlock block = colours->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Text without a colour of its own has no foreground brush, so one fragment with a
            // brush shows that the colour table was applied.
            coloured |= it.fragment().charFormat().foreground().style() != Qt::NoBrush;
        }
    }
    EXPECT_TRUE(coloured);

    const auto links = rtftest::load(corpusFile("striprtf_mac_textedit_hyperlink.rtf"));
    EXPECT_EQ(rtftest::formatOf(*links, "github").anchorHref(), "http://github.com/joshy/striprtf");
}

TEST(RtfHints, HintsDocumentHasItsSectionsAndColouredAdvice)
{
    // This reads the shipped document itself from the source tree, so edits to its headings,
    // bullets or colours have to keep to the rules checked below.
    const QByteArray data =
        testsupport::readFile(QStringLiteral(VELMORA_SOURCE_DIR) + "/resources/passhints.rtf");
    bool ok = false;
    const auto document = rtftest::load(data, &ok);
    ASSERT_TRUE(ok);
    const QStringList lines = RtfReader::plainText(data).split(u'\n');
    // The list is searched for whole lines, so a heading must stand alone on its line. Both must
    // be present before their order is compared: a missing first heading has index -1, which would
    // pass as coming earlier.
    ASSERT_TRUE(lines.contains("Choosing Your Pass phrase"));
    ASSERT_TRUE(lines.contains("Using Your Pass phrase"));
    EXPECT_LT(lines.indexOf("Choosing Your Pass phrase"), lines.indexOf("Using Your Pass phrase"));

    int dos = 0;
    int donts = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!text.startsWith(QStringLiteral(u"\u2022\t"))) {
            continue;
        }
        // Drops the bullet and the tab, leaving the advice itself.
        const QString advice = text.mid(2);
        ASSERT_FALSE(block.begin().atEnd());
        // The colour of the advice, after the bullet.
        QTextCursor cursor(block);
        // A cursor reports the format of the character before it. The bullet is at offset 0 and
        // the tab at 1, so position 3 gives the colour of the advice's first letter, at offset 2.
        cursor.setPosition(block.position() + 3);
        const QColor colour = cursor.charFormat().foreground().color();
        if (advice.startsWith("Don't ")) {
            ++donts;
            // The limits ask for a clearly red or clearly green tone, not an exact shade, so the
            // colours may be adjusted a little.
            EXPECT_GT(colour.red(), 150) << advice.toStdString();
            EXPECT_LT(colour.green(), 60) << advice.toStdString();
        } else {
            // Every bulleted line has to be one of the two kinds; a bullet with any other opening
            // ends the test here.
            ASSERT_TRUE(advice.startsWith("Do ")) << advice.toStdString();
            ++dos;
            EXPECT_GT(colour.green(), 100) << advice.toStdString();
            EXPECT_LT(colour.red(), 60) << advice.toStdString();
        }
    }
    // Without these minimums the loop would also pass on a document in which it found no bullets
    // at all.
    EXPECT_GE(dos, 5);
    EXPECT_GE(donts, 15);
}
