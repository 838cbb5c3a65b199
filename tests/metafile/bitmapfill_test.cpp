// Bitmaps as brushes and bitmaps blended by their own alpha.
#include "metafilebuilder.h"

#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/metafileplayer.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace metafile;

namespace {

constexpr quint32 kRed = 0x0000FF; // COLORREF 0x00BBGGRR
constexpr quint32 kGreen = 0x00FF00;

QImage play(const QByteArray& data)
{
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(data);
    EXPECT_TRUE(picture.has_value());
    return picture ? picture->toImage() : QImage();
}

int countOf(const QImage& image, QRgb color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == color ? 1 : 0;
        }
    }
    return count;
}

// An 8 x 8 one-bit DIB, black and white, white but for one black pixel.
// Info (header and colours) and bits apart.
QByteArray patternInfo()
{
    return Params().u32(40).i32(8).i32(8).u16(1).u16(1).u32(0).u32(32).i32(0).i32(0).u32(2).u32(0)
        .u32(0x000000).u32(0xFFFFFF);
}

QByteArray patternBits()
{
    Params bits;
    for (int row = 0; row < 8; ++row) {
        bits.u8(row == 0 ? 0x7F : 0xFF).u8(0).u8(0).u8(0);
    }
    return bits;
}

// EMR_CREATEDIBPATTERNBRUSHPT and EMR_CREATEMONOBRUSH share their layout.
QByteArray emfPatternRecord(quint32 index, quint32 usage)
{
    const QByteArray info = patternInfo();
    const QByteArray bits = patternBits();
    const quint32 offBmi = 8 + 24;
    return Params().u32(index).u32(usage).u32(offBmi).u32(quint32(info.size())).u32(offBmi + quint32(info.size()))
        .u32(quint32(bits.size())).bytes(info).bytes(bits);
}

TEST(MetafileBrush, PatternBrushesFillWithTheirPattern)
{
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 255, 0);
    struct Case {
        const char* name;
        QByteArray data;
        QRgb set;   // the colour of the pattern's one pixel in 64
        QRgb clear; // the colour of the others
    };
    const auto emf = [](quint32 type) {
        EmfBuilder e;
        e.record(emr::SetTextColor, Params().u32(kRed)).record(emr::SetBkColor, Params().u32(kGreen));
        e.record(type, emfPatternRecord(1, 0)).select(1).nullPen().rectangle(0, 0, 200, 200);
        return e.build();
    };
    const auto wmf = [](quint16 style) {
        WmfBuilder w;
        w.record(wmr::SetTextColor, Params().u32(kRed)).record(wmr::SetBkColor, Params().u32(kGreen));
        w.nullPen().select(0);
        w.record(wmr::DibCreatePatternBrush, Params().u16(style).u16(0).bytes(patternInfo()).bytes(patternBits()));
        w.select(1).rectangle(0, 0, 200, 200);
        return w.build();
    };
    const Case cases[] = {
        {"emf dib pattern", emf(emr::CreateDibPatternBrushPt), black, white},
        {"wmf dib pattern", wmf(BsDibPatternPt), black, white},
        // A monochrome brush, and a two-colour bitmap brush, draw in the
        // text and background colours.
        {"emf mono brush", emf(emr::CreateMonoBrush), red, green},
        {"wmf bitmap brush", wmf(BsPattern), red, green},
    };
    for (const Case& c : cases) {
        const QImage image = play(c.data);
        EXPECT_EQ(countOf(image, c.set), 96 * 96 / 64) << c.name;
        EXPECT_EQ(countOf(image, c.clear), 96 * 96 - 96 * 96 / 64) << c.name;
    }
}

// EMR_ALPHABLEND of a 2 x 2 32-bit DIB over red, stretched to the picture:
// opaque blue, transparent, green at half alpha (premultiplied), opaque
// white.
QByteArray alphaBlend(const QByteArray& info, quint32 blendFunction)
{
    Params bits; // bottom row first, B G R A
    bits.u8(0).u8(128).u8(0).u8(128).u8(255).u8(255).u8(255).u8(255);
    bits.u8(255).u8(0).u8(0).u8(255).u8(0).u8(0).u8(0).u8(0);
    const quint32 offBmi = 8 + 100;
    Params p;
    p.rect(0, 0, 96, 96).i32(0).i32(0).i32(96).i32(96).u32(blendFunction).i32(0).i32(0);
    p.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0);
    p.u32(0).u32(offBmi).u32(quint32(info.size())).u32(offBmi + quint32(info.size())).u32(quint32(bits.data().size()));
    p.i32(2).i32(2).bytes(info).bytes(bits);
    EmfBuilder emf;
    emf.nullPen().solidBrush(1, kRed).select(1).rectangle(0, 0, 200, 200);
    emf.record(emr::AlphaBlend, p);
    return emf.build();
}

TEST(MetafileBitmap, AlphaBlendUsesTheBitmapsPremultipliedAlpha)
{
    constexpr quint32 kSourceAlpha = 0x01FF0000; // AC_SRC_ALPHA, constant alpha 255
    const auto header = [](quint32 size, quint32 compression) {
        Params p;
        p.u32(size).i32(2).i32(2).u16(1).u16(32).u32(compression).u32(16).i32(0).i32(0).u32(0).u32(0);
        return p;
    };
    Params v5 = header(124, 3);
    v5.u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF).u32(0xFF000000);
    while (v5.data().size() < 124) {
        v5.u8(0);
    }
    struct Case {
        const char* name;
        QByteArray info;
    };
    const Case cases[] = {
        {"rgb", header(40, 0)},
        {"bit fields", header(40, 3).u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF)},
        {"bit fields with alpha", v5},
    };
    for (const Case& c : cases) {
        const QImage image = play(alphaBlend(c.info, kSourceAlpha));
        EXPECT_EQ(image.pixel(24, 24), qRgb(0, 0, 255)) << c.name;
        EXPECT_EQ(image.pixel(72, 24), qRgb(255, 0, 0)) << c.name;
        const QRgb half = image.pixel(24, 72); // red at half, plus the green
        EXPECT_NEAR(qRed(half), 127, 2) << c.name;
        EXPECT_NEAR(qGreen(half), 128, 2) << c.name;
        EXPECT_EQ(qBlue(half), 0) << c.name;
        EXPECT_EQ(image.pixel(72, 72), qRgb(255, 255, 255)) << c.name;
    }
    // Without AC_SRC_ALPHA the fourth byte is no alpha: the bitmap is opaque.
    const QImage opaque = play(alphaBlend(header(40, 0), 0x00FF0000));
    EXPECT_EQ(opaque.pixel(72, 24), qRgb(0, 0, 0));
}

} // namespace
