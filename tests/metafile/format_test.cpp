// Recognition, natural size and refusal of damaged headers and records.
#include "metafilebuilder.h"

#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/metafileplayer.h"

#include "testsupport.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace metafile;

namespace {

QByteArray withU32(QByteArray data, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        data[offset + i] = char((value >> (8 * i)) & 0xFF);
    }
    return data;
}

TEST(MetafileSize, ComesFromTheFrameBoxOrWindow)
{
    struct Case {
        const char* name;
        QByteArray data;
        QSize expected;
    };
    const Case cases[] = {
        // 0.01 mm at 96 dpi: 50.8 mm is 192 pixels.
        {"emf frame", EmfBuilder().frame(QRect(QPoint(0, 0), QPoint(5080, 1270))).build(), {192, 48}},
        {"emf frame away from the origin", EmfBuilder().frame(QRect(QPoint(1000, -3540), QPoint(3540, -1000))).build(),
         {96, 96}},
        // Placeable box in its own units per inch.
        {"placeable twips", WmfBuilder().placeable(QRect(0, 0, 1440, 720), 1440).build(), {96, 48}},
        {"placeable negative box", WmfBuilder().placeable(QRect(-300, -600, 300, 300), 300).build(), {96, 96}},
        // Without the placeable header the window extent gives the size; a
        // flipped extent is still a size.
        {"plain window", WmfBuilder().plain().window(0, 0, 200, -100).build(), {200, 100}},
    };
    for (const Case& c : cases) {
        const std::optional<MetafilePicture> picture = MetafilePicture::fromData(c.data);
        ASSERT_TRUE(picture.has_value()) << c.name;
        EXPECT_EQ(picture->sizePixels(), c.expected) << c.name;
    }
}

TEST(MetafileFormat, DamagedHeadersAndRecordsAreRefused)
{
    const QByteArray emf = EmfBuilder().rectangle(0, 0, 10, 10).build();
    const QByteArray wmf = WmfBuilder().rectangle(0, 0, 10, 10).build();
    const qsizetype emfRecord = 88; // the rectangle after the header
    const qsizetype wmfRecord = 22 + 18;
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("not a metafile at all")},
        {"emf signature", withU32(emf, 40, 0x12345678)},
        {"emf header shorter than its fields", withU32(emf, 4, 40)},
        {"emf record past the end", withU32(emf, emfRecord + 4, 0x7FFFFFF0)},
        {"emf record shorter than its head", withU32(emf, emfRecord + 4, 4)},
        {"emf record size not a multiple of four", withU32(emf, emfRecord + 4, 30)},
        {"emf second header", withU32(emf, emfRecord, emr::Header)},
        {"emf frame of a kilometre", EmfBuilder().frame(QRect(0, 0, 100000000, 100)).build()},
        {"emf empty frame and bounds", withU32(withU32(EmfBuilder().frame(QRect()).build(), 16, 0xFFFFFFFF), 20, 0xFFFFFFFF)},
        {"wmf header words", withU32(wmf, 22, 0x00050001)},
        {"wmf record past the end", withU32(wmf, wmfRecord, 0x00100000)},
        {"wmf record shorter than its head", withU32(wmf, wmfRecord, 2)},
        {"placeable without units per inch", WmfBuilder().placeable(QRect(0, 0, 10, 10), 0).build()},
        // Neither a window nor a record that draws at a stated place.
        {"plain wmf without a window or coordinates",
         WmfBuilder().plain().record(wmr::SetBkMode, Params().u16(Transparent)).build()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(MetafilePicture::fromData(c.data).has_value()) << c.name;
    }
}

TEST(MetafileSize, PlainWmfWithoutAWindowSpansTheCoordinatesItDraws)
{
    struct Case {
        const char* name;
        WmfBuilder wmf;
        QSize size;
        QPoint inside; // pixels of the fitted picture: red
        QPoint outside;
    };
    std::vector<Case> cases;
    {
        WmfBuilder wmf;
        wmf.plain().nullPen().select(0).solidBrush(0x0000FF).select(1);
        wmf.rectangle(100, 50, 200, 150);
        wmf.record(wmr::Polyline, Params().i16(2).i16(150).i16(100).i16(300).i16(120)); // x y pairs
        cases.push_back({"rectangle and polyline", wmf, {200, 100}, {50, 50}, {150, 25}});
    }
    {
        WmfBuilder wmf;
        wmf.plain().nullPen().select(0).solidBrush(0x0000FF).select(1);
        wmf.record(wmr::SetWindowOrg, Params().i16(0).i16(0)); // an origin, no extent
        wmf.rectangle(20, 10, 60, 30);
        cases.push_back({"from the window origin", wmf, {60, 30}, {40, 20}, {10, 5}});
    }
    for (Case& c : cases) {
        const std::optional<MetafilePicture> picture = MetafilePicture::fromData(c.wmf.build());
        ASSERT_TRUE(picture.has_value()) << c.name;
        EXPECT_EQ(picture->sizePixels(), c.size) << c.name;
        const QImage image = picture->toImage();
        EXPECT_EQ(image.pixel(c.inside), qRgb(255, 0, 0)) << c.name;
        EXPECT_EQ(image.pixel(c.outside), 0u) << c.name;
    }
}

TEST(MetafileSize, LimitAppliesToTheSizeDrawnNotTheNaturalSize)
{
    // 10000 x 10000 pixels at natural size: 100 megapixels.
    const QByteArray emf = EmfBuilder()
                               .frame(QRect(QPoint(0, 0), QPoint(264583, 264583)))
                               .nullPen()
                               .solidBrush(1, 0x0000FF)
                               .select(1)
                               .rectangle(0, 0, 10000, 10000)
                               .build();
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(emf);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->sizePixels(), QSize(10000, 10000));
    const QImage fitted = picture->toImage(QSize(300, 300));
    ASSERT_EQ(fitted.size(), QSize(300, 300));
    EXPECT_EQ(fitted.pixel(150, 150), qRgb(255, 0, 0));
    // Drawn at its own size it is beyond the limit, and so is a long strip.
    EXPECT_TRUE(picture->toImage().isNull());
    EXPECT_TRUE(picture->toImage(QSize(20000, 10)).isNull());
}

TEST(MetafileFormat, DataEndingAtARecordBoundaryStillPlays)
{
    // No end record: what is there is sound.
    const QByteArray emf = EmfBuilder().nullPen().solidBrush(1, 0x0000FF).select(1).rectangle(0, 0, 96, 96).build(false);
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(emf);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->toImage().pixel(48, 48), qRgb(255, 0, 0));
}

// Every prefix of real files: refused or played, never a crash or a read
// past the data (the sanitizer build watches the reads).
TEST(MetafileFormat, TruncatedCorpusFilesAreRefusedOrPlayed)
{
    for (const char* file : {"emf/wmf2svg_fulltest.emf", "wmf/wmf2svg_fulltest.wmf", "emf/poi_wrench.emf"}) {
        const QByteArray data = testsupport::readFile(testsupport::corpusDir() + "/" + file);
        ASSERT_FALSE(data.isEmpty());
        for (qsizetype length = 0; length < data.size(); length += 1 + length / 16) {
            const std::optional<MetafilePicture> picture = MetafilePicture::fromData(data.left(length));
            if (picture) {
                EXPECT_EQ(picture->toImage(QSize(64, 48)).size(), QSize(64, 48));
            }
        }
    }
}

} // namespace
