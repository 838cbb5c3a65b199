/*
 * Checks the plain calculations made before and after decoding: which decoder a path selects, how
 * far libjpeg may shrink a picture, and where stored pixels land once the EXIF orientation is
 * applied. Each test runs a table of inputs and expected results through a loop, and a failure
 * prints the input, so a new case needs only a new row. Neither files nor decoded pixels are
 * involved.
 */
#include "platform/picture/jpeggeometry.h"
#include "platform/picture/pictureformat.h"

#include <gtest/gtest.h>

namespace {

// Only the last extension of the last path component counts, in any letter case. So
// archive.jpg.kqf and folder.jpg/inside both give None, although .jpg appears in them.
TEST(PictureFormat, ExtensionChoosesTheDecoder)
{
    const struct {
        const char* path;
        PictureFormat format;
    } cases[] = {
        {"photo.jpg", PictureFormat::Jpeg},
        {"/a/b/PHOTO.JPG", PictureFormat::Jpeg},
        {"photo.JpEg", PictureFormat::Jpeg},
        {"picture.bmp", PictureFormat::Bitmap},
        {"app.ICO", PictureFormat::Icon},
        {"drawing.emf", PictureFormat::EnhancedMetafile},
        {"drawing.wmf", PictureFormat::Metafile},
        {"archive.jpg.kqf", PictureFormat::None},
        {"~holiday.jpg", PictureFormat::Jpeg},
        {"shot.PNG", PictureFormat::Png},
        {"anim.gif", PictureFormat::Gif},
        {"web.webp", PictureFormat::WebP},
        {"scan.tif", PictureFormat::Tiff},
        {"scan.TIFF", PictureFormat::Tiff},
        {"phone.heic", PictureFormat::Heif},
        {"phone.HEIF", PictureFormat::Heif},
        {"phone.avif", PictureFormat::Heif},
        {"photo.jxl", PictureFormat::JpegXl},
        {"photo.heic.kqf", PictureFormat::None},
        // the file kind counts these as images, but nothing decodes them
        {"clip.avi", PictureFormat::None},
        {"odd.hei", PictureFormat::None},
        {"odd.jp", PictureFormat::None},
        {"odd.jpe", PictureFormat::None},
        {"odd.e", PictureFormat::None},
        {"odd.", PictureFormat::None},
        {"noextension", PictureFormat::None},
        {"folder.jpg/inside", PictureFormat::None},
        {"", PictureFormat::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pictureFormatForPath(QString::fromUtf8(c.path)), c.format) << c.path;
    }
}

// The result is the smallest n in n/8 whose scaled picture is at least as large as the display in
// both directions, so the picture is never enlarged afterwards unless the display exceeds its full
// size. For 6000 x 4000 into 1200 x 800, 1/8 gives 750 x 500, which is too small, and 2/8 is
// enough.
TEST(JpegScale, SmallestEighthThatStillCoversTheDisplay)
{
    const struct {
        QSize picture;
        // An empty initialiser makes an invalid QSize of -1 x -1, which must select full size and
        // not count as covered by the smallest scale.
        QSize display;
        int eighths;
    } cases[] = {
        {{6000, 4000}, {1200, 800}, 2},  // 1500 x 1000
        {{6000, 4000}, {750, 500}, 1},   // exactly 1/8
        {{6000, 4000}, {751, 500}, 2},
        {{6000, 4000}, {750, 501}, 2},
        {{6000, 4000}, {4500, 3000}, 6},
        {{6000, 4000}, {4501, 3000}, 7},
        {{6000, 4000}, {5999, 3999}, 8},
        {{6000, 4000}, {6000, 4000}, 8},
        {{6000, 4000}, {8000, 100}, 8},  // larger in one direction: full size
        {{6000, 4000}, {}, 8},           // no display size: natural
        {{227, 149}, {29, 19}, 1},       // libjpeg rounds up: 227/8 -> 29, 149/8 -> 19
        {{227, 149}, {30, 19}, 2},
        {{1, 1}, {1, 1}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jpegScaleEighths(c.picture, c.display), c.eighths)
            << c.picture.width() << "x" << c.picture.height() << " into " << c.display.width() << "x"
            << c.display.height();
    }
}

TEST(JpegOrientation, SizeAndCornersFollowTheExifMeaning)
{
    // Where the stored top-left and top-right pixels of a 4 x 2 picture land.
    const struct {
        // Values 1 to 8 are the EXIF orientations; 0 and 9 check both sides of that range.
        int orientation;
        // Orientations 5 to 8 swap width and height, which shows only because the stored picture
        // is not square.
        QSize size;
        QPoint topLeft;
        // With the size known, two corners are enough to tell all eight orientations apart: 2 and
        // 3 both put the top left at x = 3, but only 3 moves it to the lower row.
        QPoint topRight;
    } cases[] = {
        {1, {4, 2}, {0, 0}, {3, 0}},
        {2, {4, 2}, {3, 0}, {0, 0}},
        {3, {4, 2}, {3, 1}, {0, 1}},
        {4, {4, 2}, {0, 1}, {3, 1}},
        {5, {2, 4}, {0, 0}, {0, 3}},
        {6, {2, 4}, {1, 0}, {1, 3}}, // turned clockwise: the top row becomes the right column
        {7, {2, 4}, {1, 3}, {1, 0}},
        {8, {2, 4}, {0, 3}, {0, 0}}, // turned anticlockwise: the top row becomes the left column
        {0, {4, 2}, {0, 0}, {3, 0}}, // out of range: upright
        {9, {4, 2}, {0, 0}, {3, 0}},
    };
    const QSize stored(4, 2);
    for (const auto& c : cases) {
        EXPECT_EQ(orientedSize(stored, c.orientation), c.size) << c.orientation;
        EXPECT_EQ(orientedPoint({0, 0}, stored, c.orientation), c.topLeft) << c.orientation;
        // Points are pixel positions, so the right end of a four-pixel row is 3.
        EXPECT_EQ(orientedPoint({3, 0}, stored, c.orientation), c.topRight) << c.orientation;
    }
}

} // namespace
