// Bullets of symbol fonts: drawn, where the machine has a symbol-encoded
// Symbol face, which has no glyph for the Unicode bullet they become.
#include "rtftesthelpers.h"
#include "symbolface.h"

#include "platform/rtf/rtfreader.h"
#include "testsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QChar kBullet(0x2022);

// The document drawn as a view draws it.
QImage drawn(QTextDocument& document)
{
    document.setTextWidth(400);
    QImage image(document.size().toSize() + QSize(1, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    return image;
}

int darkPixels(const QImage& image, const QRect& box)
{
    int count = 0;
    const QRect inside = box & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return count;
}

// The ink of the first occurrence of character in each paragraph that has
// one, paragraph by paragraph.
std::vector<int> inkOf(QTextDocument& document, QChar character)
{
    const QImage image = drawn(document);
    std::vector<int> ink;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int at = int(block.text().indexOf(character));
        if (at < 0) {
            continue;
        }
        const QTextLine line = block.layout()->lineForTextPosition(at);
        const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
        const QRectF box(origin.x() + line.cursorToX(at), origin.y() + line.y(),
                         line.cursorToX(at + 1) - line.cursorToX(at), line.height());
        ink.push_back(darkPixels(image, box.toAlignedRect()));
    }
    return ink;
}

class RtfSymbolFace : public ::testing::Test {
protected:
    // Its own codes for Symbol's letter A (alpha) and its bullet.
    rtftest::InstalledFace m_symbol{rtftest::symbolEncodedFace("Symbol", {0xF041, 0xF0B7})};

    void SetUp() override
    {
        ASSERT_TRUE(m_symbol.ok());
        // What the fault needs: the face stands for Symbol, and Qt draws
        // nothing in its place for a character it lacks.
        QTextDocument plain;
        QTextCursor(&plain).insertText(QString(kBullet), [] {
            QTextCharFormat symbol;
            symbol.setFontFamilies({QStringLiteral("Symbol")});
            symbol.setFontPointSize(20);
            return symbol;
        }());
        ASSERT_EQ(inkOf(plain, kBullet), std::vector<int>{0});
    }
};

} // namespace

TEST_F(RtfSymbolFace, ListBulletsInTheSymbolFontAreDrawn)
{
    const QByteArray nil = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f3\\fnil\\fcharset2 Symbol;}}";
    const QByteArray roman = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f3\\froman\\fcharset2 Symbol;}}";
    // Bullet levels whose bullet is Symbol's own code, one in the Symbol
    // font, one in no font.
    const QByteArray levels =
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}\\f3}\\listid1}"
        "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}}\\listid2}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid2\\listoverridecount0\\ls2}}";
    struct Case {
        const char* name;
        QByteArray rtf;
    };
    const Case cases[] = {
        {"list text", nil + "{\\listtext\\pard\\plain\\f3\\fs20 \\'b7\\tab}One\\par}"},
        {"old list text", roman + "{\\pntext\\f3\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf3{\\pntxtb \\'b7}}One\\par}"},
        {"the font's own code", nil + "{\\listtext\\pard\\plain\\f3 \\u-3913\\'b7\\tab}One\\par}"},
        {"level bullet", nil + levels + "{\\listtext\\pard\\plain\\f3 \\'b7\\tab}\\pard\\ls1 One\\par}"},
        {"level bullet of no font", roman + levels + "{\\listtext\\pard\\plain\\f3 \\'b7\\tab}\\pard\\ls2 One\\par}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RtfReader::plainText(c.rtf), QString(kBullet) + QStringLiteral(u"\tOne")) << c.name;
        const auto document = rtftest::load(c.rtf);
        const std::vector<int> ink = inkOf(*document, kBullet);
        ASSERT_EQ(ink.size(), 1u) << c.name;
        EXPECT_GT(ink.front(), 0) << c.name;
    }
}

TEST_F(RtfSymbolFace, EveryBulletOfRealListsIsDrawn)
{
    struct Case {
        const char* file;
        size_t bullets;
    };
    const Case cases[] = {
        {"rtfpipe_List.rtf", 2},          // \pntext
        {"rtfpipe_ListWord.rtf", 2},      // \pntext with \ls
        {"rtfjs_sample_word2003.rtf", 4}, // \listtext with \ls
    };
    for (const Case& c : cases) {
        const QByteArray data = testsupport::readFile(testsupport::corpusDir() + "/rtf/" + c.file);
        ASSERT_FALSE(data.isEmpty()) << c.file;
        const auto document = rtftest::load(data);
        const std::vector<int> ink = inkOf(*document, kBullet);
        ASSERT_EQ(ink.size(), c.bullets) << c.file;
        for (size_t i = 0; i < ink.size(); ++i) {
            EXPECT_GT(ink[i], 0) << c.file << " bullet " << i;
        }
    }
}

// The font's codes that stand for no Unicode character are for the font
// alone to draw.
TEST_F(RtfSymbolFace, OwnCodesStayWithTheFace)
{
    const auto document = rtftest::load(rtftest::wrap("{\\f1 \\'b7A\\u-3913?}"));
    const QChar own(0xF041);
    EXPECT_EQ(rtftest::formatOf(*document, QString(own)).fontFamilies().toStringList(), QStringList{"Symbol"});
    EXPECT_EQ(rtftest::formatOf(*document, QString(kBullet)).fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(RtfReader::plainText(rtftest::wrap("{\\f1 \\'b7A\\u-3913?}")), QString(kBullet) + own + kBullet);
    const std::vector<int> ink = inkOf(*document, own);
    ASSERT_EQ(ink.size(), 1u);
    EXPECT_GT(ink.front(), 0);
}
