#include "jpegfixture.h"

#include "platform/picture/jpegregion.h"
#include "platform/picture/picturedecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

QImage wholeDecode(const QByteArray& jpeg)
{
    PictureDecoder decoder;
    EXPECT_TRUE(decoder.open(jpeg, PictureFormat::Jpeg).ok());
    return decoder.decode().image;
}

} // namespace

// What a view shows first must be exactly what the whole decode gives there,
// or the picture would visibly change when the whole one replaces it.
TEST(JpegRegion, APartHasTheWholeDecodesPixelsForEveryOrientationAndPlace)
{
    const QImage stored = fixture::photoLike(333, 250, 40);
    struct Case {
        int orientation;
        QRect wanted;
    };
    const Case cases[] = {
        {0, {0, 0, 120, 90}},     // the top left corner, as a view first shows it
        {1, {70, 45, 101, 77}},   // inside, off every block edge
        {0, {250, 200, 200, 200}},// over the bottom right edge: clipped
        {3, {0, 0, 120, 90}},
        {6, {0, 0, 120, 90}},
        {6, {33, 150, 90, 61}},
        {8, {17, 99, 150, 40}},
        {5, {0, 0, 64, 64}},
        {7, {100, 10, 50, 80}},
        {2, {5, 5, 40, 40}},
        {4, {200, 100, 60, 60}},
    };
    for (const bool subsample : {true, false}) {
        for (const Case& c : cases) {
            const QByteArray jpeg = fixture::encodeJpeg(stored, {.orientation = c.orientation, .subsample = subsample});
            const std::string what = "orientation " + std::to_string(c.orientation) + " at " + std::to_string(c.wanted.x())
                                   + "," + std::to_string(c.wanted.y()) + (subsample ? " 4:2:0" : " 4:4:4");
            const QImage whole = wholeDecode(jpeg);
            const JpegRegion part = decodeJpegRegion(jpeg, c.wanted, qint64(64) << 20);
            ASSERT_FALSE(part.pixels.isNull()) << what;
            const QRect expected = c.wanted.intersected(whole.rect());
            EXPECT_TRUE(part.placed.contains(expected)) << what;
            EXPECT_EQ(part.pixels.size(), part.placed.size()) << what;
            const QImage shown = part.pixels.copy(expected.translated(-part.placed.topLeft()));
            EXPECT_EQ(shown, whole.copy(expected)) << what;
        }
    }
}

// A part is only worth it where it costs less than the whole: other files
// are left to the whole decode, and nothing bad comes out.
TEST(JpegRegion, FilesThatDoNotDecodeInPartGiveNothing)
{
    const QImage stored = fixture::photoLike(64, 48);
    const QByteArray progressive = fixture::encodeJpeg(stored, {.progressive = true});
    EXPECT_TRUE(decodeJpegRegion(progressive, {0, 0, 32, 32}, qint64(64) << 20).pixels.isNull());
    const QByteArray jpeg = fixture::encodeJpeg(stored);
    EXPECT_TRUE(decodeJpegRegion(jpeg.left(40), {0, 0, 32, 32}, qint64(64) << 20).pixels.isNull());
    EXPECT_TRUE(decodeJpegRegion(jpeg, {100, 100, 32, 32}, qint64(64) << 20).pixels.isNull()) << "outside the picture";
    EXPECT_TRUE(decodeJpegRegion(jpeg, {0, 0, 64, 48}, 1000).pixels.isNull()) << "over the memory limit";
}
