// Records that lie about their counts, offsets and indexes are passed over:
// playing goes on with the next record, reading nothing outside the data.
#include "metafilebuilder.h"

#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/metafileplayer.h"

#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

using namespace metafile;

namespace {

// Feeds the player one malformed record at a time and checks that a sound rectangle after it is
// still drawn. The case tables hold a record type and raw parameter bytes; the builders add the
// record head, so the record's own size is right and the lie sits in the parameters. Each test
// sets up a red brush, inserts the bad record, fills a square and samples its middle. A last test
// replaces the single bad record with thousands of valid ones that pile up state, and limits the
// time playing may take.
struct HostileEmf {
    const char* name;
    quint32 type;
    QByteArray params;
};

// An info header of 40 bytes, uncompressed and without a palette. Width, height and depth are
// written as given, so a case can claim any size whatever bits follow.
QByteArray bitmapInfo(qint32 width, qint32 height, quint16 bits)
{
    return Params().u32(40).i32(width).i32(height).u16(1).u16(bits).u32(0).u32(0).i32(0).i32(0).u32(0).u32(0);
}

std::vector<HostileEmf> hostileEmfRecords()
{
    // The bounds rectangle that opens the parameters of many drawing records, 16 bytes long.
    const QByteArray bounds = Params().rect(0, 0, 10, 10);
    // Offsets inside these records count from the start of the record, including its 8-byte head.
    // In the StretchDiBits cases with a bitmap, 72 bytes of parameters follow the head, so the
    // info header sits at 80 and the bits at 120. These offsets are right on purpose: the decoder
    // gets as far as the size or depth that is wrong. A 65535 x 65535 bitmap of 32 bits would need
    // about 17 GB, and 4 bytes are there.
    std::vector<HostileEmf> cases = {
        {"polygon count past the record", emr::Polygon16, Params().bytes(bounds).u32(0x7FFFFFFF).i16(1).i16(1)},
        {"polypolygon counts beyond the total", emr::PolyPolygon16,
         Params().bytes(bounds).u32(2).u32(2).u32(1000).u32(1000).i16(0).i16(0).i16(1).i16(1)},
        {"polypolygon with a billion polygons", emr::PolyPolygon, Params().bytes(bounds).u32(0x40000000).u32(0)},
        {"text string outside the record", emr::ExtTextOutW,
         Params().bytes(bounds).u32(1).f32(1).f32(1).i32(0).i32(0).u32(100).u32(0xFFFFFF00).u32(0).rect(0, 0, 0, 0).u32(0)},
        {"text advances outside the record", emr::ExtTextOutW,
         Params().bytes(bounds).u32(1).f32(1).f32(1).i32(0).i32(0).u32(1).u32(76).u32(0).rect(0, 0, 0, 0).u32(0x7FFFFFF0).u16('A').u16(0)},
        {"bitmap header offset outside the record", emr::StretchDiBits,
         Params().bytes(bounds).i32(0).i32(0).i32(0).i32(0).i32(10).i32(10).u32(0xFFFFFFF0).u32(40).u32(0).u32(0).u32(0).u32(SrcCopy).i32(10).i32(10)},
        {"bitmap larger than its bits", emr::StretchDiBits,
         Params().bytes(bounds).i32(0).i32(0).i32(0).i32(0).i32(10).i32(10).u32(80).u32(40).u32(120).u32(4).u32(0).u32(SrcCopy).i32(10).i32(10)
             .bytes(bitmapInfo(65535, 65535, 32)).u32(0)},
        {"bitmap of absurd depth", emr::StretchDiBits,
         Params().bytes(bounds).i32(0).i32(0).i32(0).i32(0).i32(1).i32(1).u32(80).u32(40).u32(120).u32(4).u32(0).u32(SrcCopy).i32(1).i32(1)
             .bytes(bitmapInfo(1, 1, 7)).u32(0)},
        {"pattern brush bitmap outside the record", emr::CreateDibPatternBrushPt,
         Params().u32(5).u32(0).u32(0x7FFFFFFF).u32(40).u32(0x7FFFFFFF).u32(4)},
        {"clip region with more rectangles than bytes", emr::ExtSelectClipRgn,
         Params().u32(48).u32(RgnCopy).u32(32).u32(1).u32(0x10000000).u32(0).rect(0, 0, 1, 1).rect(0, 0, 1, 1)},
        {"gradient vertices past the record", emr::GradientFill, Params().bytes(bounds).u32(0x10000000).u32(1).u32(0)},
        {"gradient rectangle naming missing vertices", emr::GradientFill,
         Params().bytes(bounds).u32(1).u32(1).u32(0).i32(0).i32(0).u16(0).u16(0).u16(0).u16(0).u32(5).u32(9)},
        {"pen style entries past the record", emr::ExtCreatePen,
         Params().u32(9).u32(0).u32(0).u32(0).u32(0).u32(PsGeometric | PsUserStyle).u32(3).u32(0).u32(0).u32(0).u32(0x7FFFFFFF)},
        {"font face without its end", emr::ExtCreateFontIndirectW, Params().u32(9).i32(-12).i32(0).i32(0).i32(0).i32(400).u32(0).u32(0).u16('A').u16('B')},
        {"select index far beyond the table", emr::SelectObject, Params().u32(0x7FFFFFFE)},
        {"delete index far beyond the table", emr::DeleteObject, Params().u32(0xFFFFFFFF)},
        {"restore more levels than saved", emr::RestoreDc, Params().i32(-100000)},
        {"zero window extent", emr::SetWindowExtEx, Params().i32(0).i32(0)},
        {"world transform of NaN", emr::SetWorldTransform,
         Params().f32(std::numeric_limits<float>::quiet_NaN()).f32(0).f32(0).f32(1).f32(0).f32(0)},
        {"singular world transform", emr::ModifyWorldTransform, Params().f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).u32(4)},
        {"record cut short", emr::Rectangle, Params().i32(0)},
    };
    return cases;
}

TEST(HostileEmf, RecordIsPassedOverAndPlayingGoesOn)
{
    for (const HostileEmf& c : hostileEmfRecords()) {
        EmfBuilder emf;
        emf.nullPen().solidBrush(1, 0x0000FF).select(1);
        // The bad record comes after the brush is selected and before the fill, so a lost brush, a
        // changed transform or an abandoned playback would all show in the sampled pixel.
        emf.record(c.type, c.params);
        // The square keeps clear of the top left corner, where the bad records place their shapes,
        // so the red at (72, 72) can come only from this fill.
        emf.rectangle(48, 48, 96, 96);
        const std::optional<MetafilePicture> picture = MetafilePicture::fromData(emf.build());
        // Loading has to succeed as well: a record with a sound size but bad parameters is no
        // reason to refuse the file.
        ASSERT_TRUE(picture.has_value()) << c.name;
        const QImage image = picture->toImage();
        EXPECT_EQ(image.pixel(72, 72), qRgb(255, 0, 0)) << c.name;
    }
}

struct HostileWmf {
    const char* name;
    quint16 function;
    QByteArray params;
};

TEST(HostileWmf, RecordIsPassedOverAndPlayingGoesOn)
{
    // WMF parameters are mostly 16-bit and come last argument first. The scale case therefore
    // states zero for both denominators and one for both numerators, which would divide by zero if
    // applied.
    const std::vector<HostileWmf> cases = {
        {"polygon count past the record", wmr::Polygon, Params().i16(0x7FFF).i16(1).i16(1)},
        {"polypolygon counts past the record", wmr::PolyPolygon, Params().u16(3).u16(0xFFFF).u16(0xFFFF).u16(1)},
        {"text longer than the record", wmr::TextOut, Params().i16(0x7FFF).u16(0x4141)},
        {"negative text length", wmr::ExtTextOut, Params().i16(0).i16(0).i16(-5).u16(0)},
        {"bitmap header lies", wmr::StretchDib,
         Params().u32(SrcCopy).u16(0).i16(10).i16(10).i16(0).i16(0).i16(10).i16(10).i16(0).i16(0).bytes(bitmapInfo(60000, 60000, 24))},
        {"old bitmap wider than its bytes", wmr::BitBlt,
         Params().u32(SrcCopy).i16(0).i16(0).i16(10).i16(10).i16(0).i16(0).i16(0).i16(4000).i16(4000).i16(1).u8(1).u8(1).u32(0)},
        {"region with more scans than bytes", wmr::CreateRegion, Params().i16(0).i16(6).i32(0).i16(0).i16(0x7FFF).i16(0).rect(0, 0, 0, 0)},
        {"select missing object", wmr::SelectObject, Params().u16(0xFFFF)},
        {"fill with missing region", wmr::FillRegion, Params().u16(500).u16(600)},
        {"restore more levels than saved", wmr::RestoreDc, Params().i16(-30000)},
        {"zero window extent", wmr::SetWindowExt, Params().i16(0).i16(0)},
        {"scale by zero", wmr::ScaleWindowExt, Params().i16(0).i16(1).i16(0).i16(1)},
        {"record cut short", wmr::Rectangle, Params().i16(1)},
    };
    for (const HostileWmf& c : cases) {
        WmfBuilder wmf;
        wmf.nullPen().select(0).solidBrush(0x0000FF).select(1);
        wmf.record(c.function, c.params);
        // Selecting the brush again means the fill depends on slot 1 still holding it, not on what
        // the bad record left selected.
        wmf.select(1).rectangle(48, 48, 96, 96);
        const std::optional<MetafilePicture> picture = MetafilePicture::fromData(wmf.build());
        ASSERT_TRUE(picture.has_value()) << c.name;
        EXPECT_EQ(picture->toImage().pixel(72, 72), qRgb(255, 0, 0)) << c.name;
    }
}

// Many records that each keep state (saved contexts, objects) stay within
// bounded memory and time.
TEST(HostileEmf, LongRunsOfStateRecordsStayBounded)
{
    EmfBuilder emf;
    // No save is ever matched by a restore, so the saved contexts would number 20000 if each were
    // kept. The brushes take the indexes 1 to 20000, all green; the modulo does not come into play
    // at this count.
    for (int i = 0; i < 20000; ++i) {
        emf.record(emr::SaveDc);
        emf.solidBrush(quint32(i % 60000 + 1), 0x00FF00);
    }
    // If index 70000 were accepted, its red brush would be in the table and a table of that size
    // would have been allocated.
    emf.nullPen().solidBrush(70000, 0x0000FF).select(70000); // beyond the table: ignored
    // Brush 1 was made at the very start of the run, so the green pixel also shows that early
    // objects outlive the later ones.
    emf.select(1).rectangle(0, 0, 96, 96);
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(emf.build());
    ASSERT_TRUE(picture.has_value());
    // The clock starts after loading, so the five seconds cover playing and drawing only.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(picture->toImage().pixel(48, 48), qRgb(0, 255, 0));
    EXPECT_LT(timer.elapsed(), 5000);
}

} // namespace
