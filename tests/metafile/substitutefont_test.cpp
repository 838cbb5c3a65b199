// A face the machine lacks is drawn by one that stands in for it: the
// stand-in takes the height, slant and weight of the selected font, in
// each way the player draws text.
#include "metafilebuilder.h"

#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/metafileplayer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <climits>

using namespace metafile;

namespace {

struct Selected {
    int pixels;
    int weight;
    bool italic;
};

// Lines of one glyph each, in bands of this many pixels.
constexpr int kBand = 80;
constexpr int kLeft = 20; // where each line starts

Params fontRecord(const Selected& s, quint8 charSet)
{
    Params p;
    p.i16(qint16(-s.pixels)).i16(0).i16(0).i16(0).i16(qint16(s.weight));
    p.u8(s.italic ? 1 : 0).u8(0).u8(0).u8(charSet).u8(0).u8(0).u8(0).u8(0x12); // roman, variable pitch
    p.bytes("NoSuchFace Garamond").u8(0);
    return p;
}

// ExtTextOut of bytes at (x, y), with an advance for each byte when one is
// given.
Params textRecord(int x, int y, const QByteArray& bytes, int advance)
{
    Params p;
    p.i16(qint16(y)).i16(qint16(x)).i16(qint16(bytes.size())).u16(0).bytes(bytes);
    if (bytes.size() % 2 == 1) {
        p.u8(0);
    }
    for (qsizetype i = 0; advance > 0 && i < bytes.size(); ++i) {
        p.i16(qint16(advance));
    }
    return p;
}

// The ink of one band left of a column: its box, how far its top leans
// right of its bottom per pixel of height, and how wide it is halfway down.
struct Ink {
    QRect box;
    double lean = 0;
    int middleWidth = 0;
};

bool dark(QRgb pixel)
{
    return qAlpha(pixel) > 128 && qGray(pixel) < 128;
}

Ink inkOfBand(const QImage& image, int band, int columns)
{
    Ink ink;
    const int top = band * kBand;
    for (int y = top; y < top + kBand && y < image.height(); ++y) {
        for (int x = 0; x < std::min(columns, image.width()); ++x) {
            if (dark(image.pixel(x, y))) {
                ink.box |= QRect(x, y, 1, 1);
            }
        }
    }
    if (ink.box.height() < 4) {
        return ink;
    }
    // Mean column of the top and bottom quarters.
    const int quarter = ink.box.height() / 4;
    auto meanColumn = [&](int from, int to) {
        double sum = 0;
        int count = 0;
        for (int y = from; y < to; ++y) {
            for (int x = ink.box.left(); x <= ink.box.right(); ++x) {
                if (dark(image.pixel(x, y))) {
                    sum += x;
                    ++count;
                }
            }
        }
        return count > 0 ? sum / count : 0.0;
    };
    const double upper = meanColumn(ink.box.top(), ink.box.top() + quarter);
    const double lower = meanColumn(ink.box.bottom() + 1 - quarter, ink.box.bottom() + 1);
    ink.lean = (upper - lower) / (ink.box.height() - quarter);
    const int middle = ink.box.center().y();
    int left = INT_MAX;
    int right = INT_MIN;
    for (int x = ink.box.left(); x <= ink.box.right(); ++x) {
        if (dark(image.pixel(x, middle))) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    ink.middleWidth = right >= left ? right - left + 1 : 0;
    return ink;
}

} // namespace

TEST(MetafileSubstituteFace, StandInTakesTheSelectedHeightSlantAndWeight)
{
    // One font a line, each created and selected before its text.
    const Selected fonts[] = {
        {12, 400, false}, {24, 400, false}, {48, 400, false}, {48, 400, true}, {48, 700, false},
    };
    struct Path {
        const char* name;
        quint8 charSet;
        QByteArray bytes; // a glyph of one upright stem
        int advance;      // per byte, as a multiple of the pixel size; 0: none
    };
    const Path paths[] = {
        {"glyph run", 0, "I", 0},
        {"stated advances", 0, "I", 1},
        // The stand-in lacks the sheqel sign: another face draws it, and
        // each character is placed at its advance.
        {"stated advances, a glyph from another face", 177, "I\xA4", 1},
        {"laid out right to left", 177, "\xE5", 0}, // Hebrew vav
    };
    for (const Path& path : paths) {
        WmfBuilder wmf;
        const int height = kBand * int(std::size(fonts));
        wmf.placeable(QRect(0, 0, 160, height), 96).window(0, 0, 160, height);
        wmf.record(wmr::SetBkMode, Params().u16(Transparent));
        for (std::size_t i = 0; i < std::size(fonts); ++i) {
            wmf.record(wmr::CreateFontIndirect, fontRecord(fonts[i], path.charSet)).select(0);
            wmf.record(wmr::ExtTextOut, textRecord(kLeft, int(i) * kBand + 8, path.bytes, path.advance * fonts[i].pixels));
            wmf.record(wmr::DeleteObject, Params().u16(0));
        }
        const std::optional<MetafilePicture> picture = MetafilePicture::fromData(wmf.build());
        ASSERT_TRUE(picture.has_value()) << path.name;
        const QImage image = picture->toImage();
        Ink ink[std::size(fonts)];
        for (std::size_t i = 0; i < std::size(fonts); ++i) {
            // The first glyph alone: it is narrower than nine tenths of
            // the em, where a second glyph would start.
            ink[i] = inkOfBand(image, int(i), kLeft + fonts[i].pixels * 9 / 10);
            ASSERT_GE(ink[i].box.height(), 4) << path.name << " line " << i;
        }
        // Heights in proportion to the selected ones.
        const double twice = double(ink[1].box.height()) / ink[0].box.height();
        const double fourTimes = double(ink[2].box.height()) / ink[0].box.height();
        EXPECT_NEAR(twice, 2.0, 0.4) << path.name;
        EXPECT_NEAR(fourTimes, 4.0, 0.8) << path.name;
        // The italic line leans, the upright one of its height does not.
        EXPECT_GT(ink[3].lean - ink[2].lean, 0.1) << path.name << ": " << ink[2].lean << " then " << ink[3].lean;
        EXPECT_NEAR(ink[3].box.height(), ink[2].box.height(), 4) << path.name;
        // The bold line's stem is wider.
        EXPECT_GT(ink[4].middleWidth, ink[2].middleWidth) << path.name;
    }
}
