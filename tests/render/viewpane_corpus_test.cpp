#include "lib/view/filekind.h"
#include "viewer/viewpane.h"

#include "controls/timage.h"
#include "metafilebuilder.h"
#include "platform/metafile/gdiconstants.h"
#include "testsupport.h"

#include <QBuffer>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// Corpus pictures that no viewer can show, and why.
const std::set<QString> kRefused = {
    "ljt_monkey12.jpg",           // 12-bit samples: the 8-bit decoder refuses them
    "irs_oss-fuzz-36829.jpeg",    // damaged scan header (component id 93)
    "bmpsuite_reallybig.bmp",     // a 3,000,000 x 2,000,000 header
    "imgpng_x_issue230.1_huge_ihdr.png", // header beyond every limit, invalid depth
    "pillow_truncated_image.png", // cut off inside its image data
    "pngsuite_xcsn0g01.png",      // image data checksum wrong
    "irs_zero-loop-count.gif",    // a header and garbage, no image
    "pillow_decompression_bomb.gif", // a frame far outside its screen, invalid code size, no data
    "imagesize_invalid-vp8x.webp", // an extended header and no image chunk
    "pillow_oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", // directory cut short
    "pillowheif_corrupted.heic",  // garbled after the file type box
    "pillowheif_truncated.heic",  // image data past the end of the file
    "jxltd_oss-fuzz-djxl-5858549672050688.jxl", // a fuzzer's input: invalid frame header
};

TEST(ViewPaneCorpus, EveryPictureShowsOrIsRefused)
{
    for (const char* sub : {"jpeg", "bmp", "ico", "png", "gif", "webp", "tiff", "heic", "avif", "jxl"}) {
        const QDir dir(testsupport::corpusDir() + "/" + sub);
        const QStringList names = dir.entryList(QDir::Files);
        ASSERT_FALSE(names.isEmpty()) << sub;
        for (const QString& name : names) {
            TViewPane pane;
            pane.resize(640, 460);
            ASSERT_EQ(fileKindOf(name), fkImage) << name.toStdString();
            for (const bool fit : {false, true}) {
                const auto result = pane.showPicture(dir.filePath(name), fit, true);
                const bool refused = kRefused.count(name) > 0;
                EXPECT_EQ(result.loaded, !refused) << name.toStdString() << " " << result.detail.toStdString();
                EXPECT_EQ(pane.Image1->hasPicture(), !refused) << name.toStdString();
            }
        }
    }
}

TEST(ViewPaneCorpus, EveryTextFileShows)
{
    const QDir dir(testsupport::corpusDir() + "/txt");
    const QStringList names = dir.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << "no corpus in " << dir.path().toStdString();
    for (const QString& name : names) {
        TViewPane pane;
        EXPECT_EQ(pane.showText(dir.filePath(name)), QString()) << name.toStdString();
        EXPECT_FALSE(pane.Memo1()->toPlainText().isEmpty()) << name.toStdString();
    }
}

TEST(ViewPane, HugeTextIsShownUpToItsLimitWithANote)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/huge.txt";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line(1023, 'x');
        for (qint64 written = 0; written <= TViewPane::kTextLimit; written += 1024) {
            f.write(line + '\n');
        }
    }
    TViewPane pane;
    EXPECT_EQ(pane.showText(path), QString());
    const QString shown = pane.Memo1()->toPlainText();
    EXPECT_TRUE(shown.endsWith("[... only the first 16 MB are shown]"));
    EXPECT_LE(shown.size(), TViewPane::kTextLimit + 100);
}

TEST(ViewPane, LongLinesAreBrokenForTheDisplayOnly)
{
    constexpr qsizetype longest = TViewPane::kLongestLine;
    struct Case {
        const char* name;
        QList<qsizetype> lines;      // lengths of the file's lines
        QList<qsizetype> shown;      // lengths of the lines the memo shows
    };
    const Case cases[] = {
        {"short lines stay", {10, 0, 20}, {10, 0, 20}},
        {"exactly the longest stays", {longest, 3}, {longest, 3}},
        {"one over is broken once", {longest + 1}, {longest, 1}},
        {"each line counts from its start", {longest, longest + 5, 2}, {longest, longest, 5, 2}},
        {"a very long line in pieces", {3 * longest + 7}, {longest, longest, longest, 7}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        QByteArray bytes;
        char letter = 'a';
        for (const qsizetype length : c.lines) {
            bytes += QByteArray(length, letter++) + '\n';
        }
        const QString path = dir.path() + "/long.txt";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        TViewPane pane;
        ASSERT_EQ(pane.showText(path), QString()) << c.name;
        const QString shown = pane.Memo1()->toPlainText();
        QList<qsizetype> lengths;
        for (const QString& line : shown.split(u'\n')) {
            lengths.append(line.size());
        }
        lengths.removeLast();   // after the file's last line break
        EXPECT_EQ(lengths, c.shown) << c.name;
        // Nothing is lost or added but the breaks.
        QString joined = shown;
        joined.remove(u'\n');
        EXPECT_EQ(joined, QString::fromLatin1(bytes).remove(u'\n')) << c.name;
    }
}

// vlm render, run as scripts run it.
class VlmRender : public testing::Test {
protected:
    struct Run {
        int status;
        QString err;
    };
    Run vlm(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(VLM_PATH), QStringList{"render"} + args);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
    }
    QTemporaryDir dir;
};

TEST_F(VlmRender, RendersThePaneAtTheGivenSize)
{
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(dir.path() + "/red.bmp"));
    const QString out = dir.path() + "/out.png";
    ASSERT_EQ(vlm({"--size", "300x260", "--fit", "--keep-aspect", dir.path() + "/red.bmp", out}).status, 0);
    const QImage png(out);
    ASSERT_EQ(png.size(), QSize(300, 260));
    // A wide picture fitted with its aspect: red across, pane colour below.
    EXPECT_EQ(png.pixelColor(150, 60), QColor(200, 30, 30));
    EXPECT_NE(png.pixelColor(150, 230), QColor(200, 30, 30));
}

// A picture a little wider than tall in a wider pane is fitted whole: its
// last rows, in blue, are on the page.
TEST_F(VlmRender, FittedPictureIsSeenWhole)
{
    QImage picture(110, 100, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    for (int y = 96; y < 100; ++y) {
        for (int x = 0; x < 110; ++x) {
            picture.setPixelColor(x, y, QColor(20, 40, 220));
        }
    }
    ASSERT_TRUE(picture.save(dir.path() + "/wide.bmp"));
    const QString out = dir.path() + "/out.png";
    ASSERT_EQ(vlm({"--size", "300x200", "--fit", "--keep-aspect", dir.path() + "/wide.bmp", out}).status, 0);
    const QImage png(out);
    ASSERT_EQ(png.size(), QSize(300, 200));
    int blueRows = 0;
    for (int y = 0; y < png.height(); ++y) {
        blueRows += png.pixelColor(png.width() / 3, y) == QColor(20, 40, 220) ? 1 : 0;
    }
    EXPECT_GE(blueRows, 4) << "the picture's bottom was cut off";
    EXPECT_EQ(png.pixelColor(png.width() - 4, 100), png.pixelColor(png.width() - 4, 4)) << "pane colour right of it";
}

// The PNG shows what the pane shows: a picture larger than the pane ends at
// the fill area, short of the frame and the scroll bars' corner.
TEST_F(VlmRender, ThePictureEndsAtTheFillArea)
{
    const QColor red(255, 0, 0);
    QImage picture(900, 700, QImage::Format_RGB32);
    picture.fill(red);
    ASSERT_TRUE(picture.save(dir.path() + "/large.bmp"));
    const QString out = dir.path() + "/out.png";
    ASSERT_EQ(vlm({"--size", "300x200", dir.path() + "/large.bmp", out}).status, 0);
    const QImage png(out);
    ASSERT_EQ(png.size(), QSize(300, 200));
    // The same pane here gives the fill area.
    TViewPane pane;
    pane.resize(300, 200);
    ASSERT_TRUE(pane.showPicture(dir.path() + "/large.bmp", false, true).loaded);
    const QRect fill = pane.fillArea();
    int outside = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            outside += !fill.contains(x, y) && png.pixelColor(x, y) == red ? 1 : 0;
        }
    }
    EXPECT_EQ(png.pixelColor(fill.center()), red);
    EXPECT_EQ(outside, 0);
}

TEST_F(VlmRender, ReportsWhatItCannotShow)
{
    QFile bad(dir.path() + "/bad.jpg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    const Run refused = vlm({bad.fileName(), dir.path() + "/x.png"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("Error: Unknown picture format")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/x.png"));
    EXPECT_EQ(vlm({dir.path() + "/missing.txt", dir.path() + "/y.png"}).status, 1);
    EXPECT_EQ(vlm({"--size", "10x10", bad.fileName(), dir.path() + "/z.png"}).status, 2);
    EXPECT_EQ(vlm({bad.fileName()}).status, 2);
    EXPECT_EQ(vlm({"--frobnicate", bad.fileName(), dir.path() + "/z.png"}).status, 2);
}

TEST_F(VlmRender, EncipheredFilesThroughThePassFile)
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 40));
    ASSERT_TRUE(picture.save(dir.path() + "/green.bmp"));
    testsupport::writeFile(dir.path() + "/pass", "render pass phrase\n");
    testsupport::writeFile(dir.path() + "/wrong", "another pass phrase\n");
    QProcess encrypt;
    encrypt.start(QStringLiteral(VLM_PATH), {"encrypt", "--pass-file", dir.path() + "/pass", dir.path() + "/green.bmp"});
    ASSERT_TRUE(encrypt.waitForFinished(60000));
    ASSERT_EQ(encrypt.exitCode(), 0);
    QFile::remove(dir.path() + "/green.bmp");

    const QString out = dir.path() + "/out.png";
    ASSERT_EQ(vlm({"--pass-file", dir.path() + "/pass", dir.path() + "/green.bmp.kqf", out}).status, 0);
    EXPECT_EQ(QImage(out).pixelColor(50, 50), QColor(30, 160, 40));

    const Run wrong = vlm({"--pass-file", dir.path() + "/wrong", dir.path() + "/green.bmp.kqf", dir.path() + "/w.png"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.err.contains("The picture cannot be decrypted")) << wrong.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/w.png"));
    // Nothing deciphered was left beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"green.bmp.kqf", "out.png", "pass", "wrong"}));
}

TEST_F(VlmRender, LibraryWarningsOnlyWhenAskedFor)
{
    // A metafile whose embedded PNG has a damaged header: the player skips
    // the picture and the metafile still shows, while the PNG library warns.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage dot(2, 2, QImage::Format_RGB32);
        dot.fill(Qt::blue);
        ASSERT_TRUE(dot.save(&buffer, "PNG"));
    }
    png[29] = char(png[29] ^ 0x55);   // the header chunk's checksum no longer holds
    Params info;
    info.u32(40).i32(2).i32(2).u16(1).u16(0).u32(5 /* PNG */).u32(quint32(png.size())).i32(0).i32(0).u32(0).u32(0);
    const quint32 offBmi = 80;
    const quint32 cbBmi = quint32(info.data().size());
    Params p;
    p.rect(0, 0, 96, 96).i32(0).i32(0).i32(0).i32(0).i32(2).i32(2);
    p.u32(offBmi).u32(cbBmi).u32(offBmi + cbBmi).u32(quint32(png.size()));
    p.u32(0).u32(metafile::SrcCopy).i32(96).i32(96).bytes(info).bytes(png).pad4();
    const QString emf = dir.path() + "/damaged.emf";
    {
        QFile f(emf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EmfBuilder().record(metafile::emr::StretchDiBits, p).build());
    }
    const Run quiet = vlm({emf, dir.path() + "/quiet.png"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, QString());
    const Run verbose = vlm({"--verbose", emf, dir.path() + "/verbose.png"});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_TRUE(verbose.err.contains("libpng")) << verbose.err.toStdString();
}

} // namespace
