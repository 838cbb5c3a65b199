/*
 * Encodes small synthetic pictures as JPEG, decodes them through PictureDecoder from memory or
 * from a file, and checks sizes, pixels, progress reports and buffer addresses. A decoder is
 * opened first, which already gives the natural size, then decoded once or several times at a
 * chosen display size. The progress callback is the tests' window into a running decode: it
 * records sizes, rows and pixel addresses, or interferes by opening another picture or rewriting
 * the file. Where exact pixels matter, a second decoder without a callback supplies the expected
 * image, so lossy coding needs no tolerance there.
 */
#include "decodehelpers.h"
#include "jpegfixture.h"

#include "platform/picture/picturedecoder.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using picturetest::meanDifference;
using picturetest::near;
using picturetest::Report;

namespace {

// Four colours that differ from one another by 255 in at least one channel, so JPEG loss cannot
// make one corner pass for another.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);

// Folds a failed open into the returned picture's status, so a caller checks one ok() for both
// steps. The default display is an invalid QSize, which decodes at the natural size. The data is
// opened afresh on every call, so one decoder can be handed different pictures in turn.
DecodedPicture decodeJpegData(PictureDecoder& decoder, const QByteArray& data, QSize display = {},
                              const ProgressCallback& progress = {})
{
    const PictureStatus opened = decoder.open(data, PictureFormat::Jpeg);
    if (!opened.ok()) {
        DecodedPicture failed;
        failed.status = opened;
        return failed;
    }
    return decoder.decode(display, progress);
}

// Colours near the four corners of what the view shows.
struct Corners {
    // The test table fills these by position, so their order matters: a row reads top left, top
    // right, bottom left, bottom right.
    QRgb topLeft;
    QRgb topRight;
    QRgb bottomLeft;
    QRgb bottomRight;
};

void expectCorners(const QImage& image, const Corners& expected, const std::string& what)
{
    // Samples sit a little inside the picture, away from its edges and from the middle where the
    // colours meet and blur. A 96 x 64 image gives an inset of 8 and samples at x 8 and 87, y 8
    // and 55; a 16 x 24 one gives an inset of 1. The inset comes from the width alone and serves
    // both directions.
    const int inset = std::max(1, image.width() / 12);
    const int right = image.width() - 1 - inset;
    const int bottom = image.height() - 1 - inset;
    EXPECT_TRUE(near(image.pixel(inset, inset), expected.topLeft)) << what << " top left";
    EXPECT_TRUE(near(image.pixel(right, inset), expected.topRight)) << what << " top right";
    EXPECT_TRUE(near(image.pixel(inset, bottom), expected.bottomLeft)) << what << " bottom left";
    EXPECT_TRUE(near(image.pixel(right, bottom), expected.bottomRight)) << what << " bottom right";
}

TEST(JpegDecode, ExifOrientationStandsThePictureUprightAtEveryScale)
{
    // The sides differ so that a forgotten swap of width and height shows in the size. Both divide
    // by 8, so a quarter is exactly 24 x 16 with no rounding.
    const QImage stored = fixture::quadrants(96, 64);
    const struct {
        // Orientation 6, for example, turns the stored picture a quarter clockwise: red moves from
        // top left to top right, and blue comes up from bottom left to top left.
        int orientation;
        Corners corners;
    } cases[] = {
        {1, {kRed, kGreen, kBlue, kWhite}},
        {2, {kGreen, kRed, kWhite, kBlue}},
        {3, {kWhite, kBlue, kGreen, kRed}},
        {4, {kBlue, kWhite, kRed, kGreen}},
        {5, {kRed, kBlue, kGreen, kWhite}},
        {6, {kBlue, kRed, kWhite, kGreen}},
        {7, {kWhite, kGreen, kBlue, kRed}},
        {8, {kGreen, kWhite, kRed, kBlue}},
    };
    // The Exif block can be written in either byte order, and the orientation must be read
    // correctly from both.
    for (const bool bigEndian : {false, true}) {
        for (const auto& c : cases) {
            const QByteArray jpeg = fixture::encodeJpeg(stored, {.orientation = c.orientation, .bigEndianExif = bigEndian});
            const std::string what = "orientation " + std::to_string(c.orientation) + (bigEndian ? " MM" : " II");
            PictureDecoder decoder;
            ASSERT_TRUE(decoder.open(jpeg, PictureFormat::Jpeg).ok()) << what;
            // Orientations 5 to 8 exchange the axes, so the natural size is that of the upright
            // picture, not the one stored in the frame header.
            const QSize natural = c.orientation >= 5 ? QSize(64, 96) : QSize(96, 64);
            EXPECT_EQ(decoder.naturalSize(), natural) << what;

            const DecodedPicture full = decoder.decode();
            ASSERT_TRUE(full.ok()) << what;
            EXPECT_EQ(full.image.size(), natural) << what;
            expectCorners(full.image, c.corners, what + " natural size");

            // A quarter of the size: decoded at 2/8 and turned, no smoothing needed.
            std::vector<QSize> decodedSizes;
            // Decodes again without reopening. The recorded sizes show that the callback's image
            // is already turned: for orientation 6 the last one must be 16 x 24, not 24 x 16.
            const DecodedPicture reduced = decoder.decode(
                natural / 4, [&](const QImage& soFar, const DecodeProgress&) { decodedSizes.push_back(soFar.size()); });
            ASSERT_TRUE(reduced.ok()) << what;
            EXPECT_EQ(reduced.image.size(), natural / 4) << what;
            ASSERT_FALSE(decodedSizes.empty());
            EXPECT_EQ(decodedSizes.back(), natural / 4) << what;
            expectCorners(reduced.image, c.corners, what + " quarter size");
        }
    }
}

TEST(JpegDecode, ReducedScaleThenSmoothedToExactlyTheDisplaySize)
{
    const QImage source = fixture::photoLike(227, 149);
    const QByteArray jpeg = fixture::encodeJpeg(source);
    // The expected scale is the smallest number of eighths, rounded up, that covers the display
    // both ways. For 100 x 60, 3/8 gives 86 x 56, which is too small, and 4/8 gives 114 x 75. For
    // 200 x 149, 7/8 would be wide enough but only 131 high, so the whole picture is decoded.
    const struct {
        QSize display;
        QSize decoded; // what libjpeg produces before the smoothing
    } cases[] = {
        {{29, 19}, {29, 19}},    // 1/8 exactly
        {{100, 60}, {114, 75}},  // 4/8
        {{200, 149}, {227, 149}}, // needs the full height
        {{400, 300}, {227, 149}}, // larger than the picture
    };
    for (const auto& c : cases) {
        PictureDecoder decoder;
        QSize decodedSize;
        const DecodedPicture result =
            decodeJpegData(decoder, jpeg, c.display, [&](const QImage& soFar, const DecodeProgress&) { decodedSize = soFar.size(); });
        ASSERT_TRUE(result.ok());
        // Holds the size from the last progress call, which is that of the decode buffer before
        // smoothing; the line below checks the size after it.
        EXPECT_EQ(decodedSize, c.decoded) << c.display.width();
        EXPECT_EQ(result.image.size(), c.display);
        // As good as reading everything and scaling it down.
        const QImage reference = source.scaled(c.display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The bound leaves room for JPEG loss and for smoothing from a reduced decode instead of
        // the full picture, while a shifted or wrongly scaled result should exceed it.
        EXPECT_LT(meanDifference(result.image, reference), 6.0) << c.display.width();
    }
}

TEST(JpegDecode, GreyscaleComesOutGrey)
{
    const QByteArray jpeg = fixture::encodeJpeg(fixture::photoLike(64, 48), {.greyscale = true});
    PictureDecoder decoder;
    const DecodedPicture result = decodeJpegData(decoder, jpeg);
    ASSERT_TRUE(result.ok());
    // One-component files must still come out in the 32-bit format, so that callers need not
    // handle a separate grey one.
    EXPECT_EQ(result.image.format(), QImage::Format_RGB32);
    for (int y = 0; y < result.image.height(); ++y) {
        for (int x = 0; x < result.image.width(); ++x) {
            const QRgb p = result.image.pixel(x, y);
            // A fatal check, so a wrong picture stops at its first bad pixel instead of printing
            // thousands of failures.
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qAlpha(p) == 255) << x << "," << y;
        }
    }
}

TEST(JpegDecode, ProgressReportsEveryRowInOrderAndTheFinalPicture)
{
    const QByteArray jpeg = fixture::encodeJpeg(fixture::photoLike(64, 700));
    PictureDecoder decoder;
    std::vector<DecodeProgress> reports;
    const DecodedPicture result =
        decodeJpegData(decoder, jpeg, {}, [&](const QImage& soFar, const DecodeProgress& progress) {
            // The image has its full size from the first report on; rows not yet decoded are part
            // of it.
            EXPECT_EQ(soFar.size(), QSize(64, 700));
            reports.push_back(progress);
        });
    ASSERT_TRUE(result.ok());
    // With a single report the checks on order and continuity below would prove nothing.
    ASSERT_GE(reports.size(), 2u);
    int previous = 0;
    for (const DecodeProgress& report : reports) {
        EXPECT_EQ(report.pass, 0);
        EXPECT_EQ(report.rowsTotal, 700);
        // Strictly greater, so a report without new rows fails. Together with the rectangle check
        // and the final 700, this makes the updates tile the picture without gap or overlap: a
        // report at 200 followed by one at 500 must carry the rectangle from row 200, 300 rows
        // high.
        EXPECT_GT(report.rowsDone, previous);
        // Each report covers exactly the rows written since the one before.
        EXPECT_EQ(report.updated, QRect(0, previous, 64, report.rowsDone - previous));
        previous = report.rowsDone;
    }
    EXPECT_EQ(previous, 700);

    PictureDecoder plain;
    // Watching the progress must not alter the pixels, so a decode without a callback gives the
    // same image.
    EXPECT_EQ(decodeJpegData(plain, jpeg).image, result.image);
}

TEST(JpegDecode, ProgressiveFileIsDrawnCoarseFirstThenExactly)
{
    const QByteArray jpeg = fixture::encodeJpeg(fixture::photoLike(320, 240), {.progressive = true});
    PictureDecoder decoder;
    std::vector<DecodeProgress> reports;
    const DecodedPicture result =
        decodeJpegData(decoder, jpeg, {}, [&](const QImage&, const DecodeProgress& p) { reports.push_back(p); });
    ASSERT_TRUE(result.ok());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().pass, 0);
    EXPECT_GE(reports.back().pass, 1) << "the first scan should be drawn before the whole file is read";
    // rowsDone starts over with each pass, so the loop tracks both. When the pass goes from 0 to
    // 1, previous must have reached 240 and is then reset, which lets a low row count pass again.
    // Skipped or backward pass numbers fail.
    int pass = 0;
    int previous = 0;
    for (const DecodeProgress& report : reports) {
        if (report.pass != pass) {
            EXPECT_EQ(report.pass, pass + 1);
            EXPECT_EQ(previous, 240) << "a pass ends with its last row";
            pass = report.pass;
            previous = 0;
        }
        EXPECT_GT(report.rowsDone, previous);
        previous = report.rowsDone;
    }
    // The loop checks a pass's end only when the next one begins, so the last pass is checked
    // here.
    EXPECT_EQ(previous, 240);

    // The drawing passes change nothing in the result.
    PictureDecoder plain;
    EXPECT_EQ(decodeJpegData(plain, jpeg).image, result.image);
}

TEST(JpegDecode, ReusesTheBufferOfAPictureNobodyShowsAnyMore)
{
    // Small pictures' pixels come from the heap, large ones' from buffers of
    // their own: both are reused alike and outlive the decoder.
    for (const QSize size : {QSize(320, 200), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        const QByteArray first = fixture::encodeJpeg(fixture::photoLike(size.width(), size.height()));
        const QByteArray second = fixture::encodeJpeg(fixture::quadrants(size.width(), size.height()));
        // Held by pointer so that the decoder can be destroyed midway, while a picture it produced
        // is still in use.
        auto decoder = std::make_unique<PictureDecoder>();

        DecodedPicture shown = decodeJpegData(*decoder, first);
        ASSERT_TRUE(shown.ok());
        // Kept for comparing addresses only, not for reading: the picture is released on the next
        // line. constBits() is used because bits() would detach a shared image and give another
        // address.
        const uchar* firstBuffer = shown.image.constBits();
        shown = DecodedPicture(); // the view lets go of the first picture

        shown = decodeJpegData(*decoder, second);
        ASSERT_TRUE(shown.ok());
        // Both pictures have the same size and format, so the released buffer fits the second one.
        EXPECT_EQ(shown.image.constBits(), firstBuffer);

        // While the view still shows that picture, the next one goes
        // elsewhere and the one shown stays intact.
        const QImage before = shown.image.copy();
        const DecodedPicture next = decodeJpegData(*decoder, first);
        ASSERT_TRUE(next.ok());
        EXPECT_NE(next.image.constBits(), shown.image.constBits());
        // Compared with a deep copy taken before the decode. Plain assignment would share the
        // pixels, and an overwritten buffer would then be compared with itself.
        EXPECT_EQ(shown.image, before);

        // Alternating between the two, nothing new is allocated.
        shown = DecodedPicture();
        // next still holds the other buffer, so the one just released by shown is the one to be
        // taken up again.
        DecodedPicture third = decodeJpegData(*decoder, second);
        EXPECT_EQ(third.image.constBits(), firstBuffer);

        // A picture still shown outlives the decoder and its buffers.
        decoder->releaseBuffers();
        decoder.reset();
        // third and before both come from the second file, so equality means the pixels survived
        // both the release and the decoder's end.
        EXPECT_EQ(third.image, before);
        third.image.setPixel(0, 0, qRgb(1, 2, 3));
        EXPECT_EQ(third.image.pixel(0, 0), qRgb(1, 2, 3));
    }
}

TEST(JpegDecode, AFileDecodingSurvivesItsDecoderOpeningAnotherFromTheProgress)
{
    // A photo of over a megabyte is read into a buffer of its own; another
    // such file opened from the progress callback lets go of the decoder's
    // hold, and must not be read into the buffer still being decoded.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString outerPath = folder.filePath(QStringLiteral("outer.jpg"));
    const QString innerPath = folder.filePath(QStringLiteral("inner.jpg"));
    const QByteArray outer = fixture::encodeJpeg(fixture::photoLike(1600, 1200, 90), {.quality = 98});
    // Guards the premise: a fixture that shrank below a megabyte would pass without reaching the
    // separate buffer.
    ASSERT_GT(outer.size(), 1024 * 1024);
    // Mirroring keeps the file about as large but changes the pixels, so outer data overwritten by
    // inner data shows in the result.
    const QByteArray inner = fixture::encodeJpeg(fixture::photoLike(1600, 1200, 90).mirrored(true, true), {.quality = 98});
    ASSERT_GT(inner.size(), 1024 * 1024);
    for (const auto& [path, bytes] : {std::pair{outerPath, outer}, std::pair{innerPath, inner}}) {
        QFile file(path);
        // The file is closed when it goes out of scope at the end of this round, so its bytes are
        // written out before the decoder opens it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    PictureDecoder decoder;
    ASSERT_TRUE(decoder.open(outerPath).ok());
    int calls = 0;
    const DecodedPicture result = decoder.decode({}, [&](const QImage&, const DecodeProgress&) {
        // Interferes on the first report alone; the later ones let the outer decode run on to its
        // end. A failed ASSERT in here leaves just the callback, not the test.
        if (calls++ == 0) {
            ASSERT_TRUE(decoder.open(innerPath).ok());
            EXPECT_TRUE(decoder.decode().ok());
            // Drops the decoder's own hold on its input while the outer decode is still on the
            // stack, so that decode must keep alive what it needs.
            decoder.close();
        }
    });
    ASSERT_TRUE(result.ok());
    PictureDecoder plain;
    EXPECT_EQ(result.image, decodeJpegData(plain, outer).image);
}

TEST(JpegDecode, ProgressCallbackMayStartAnotherDecode)
{
    // The view repaints from the callback; a resize handled there shows the
    // file again with the same decoder, so the outer decode must survive it.
    const QByteArray outer = fixture::encodeJpeg(fixture::photoLike(64, 400));
    const QByteArray inner = fixture::encodeJpeg(fixture::quadrants(64, 400));
    PictureDecoder decoder;
    ASSERT_TRUE(decoder.open(outer, PictureFormat::Jpeg).ok());
    int nested = 0;
    QImage innerImage;
    // Here the input is in memory and the decoder stays open on the inner picture. Both results
    // are checked, since the two decodes could disturb each other in either direction.
    const DecodedPicture result = decoder.decode({}, [&](const QImage&, const DecodeProgress&) {
        if (nested++ == 0) {
            ASSERT_TRUE(decoder.open(inner, PictureFormat::Jpeg).ok());
            innerImage = decoder.decode().image;
        }
    });
    ASSERT_TRUE(result.ok());
    PictureDecoder plain;
    EXPECT_EQ(result.image, decodeJpegData(plain, outer).image);
    EXPECT_EQ(innerImage, decodeJpegData(plain, inner).image);
}

TEST(JpegDecode, ReducedDecodeBufferIsFreeAgainAtOnce)
{
    const QByteArray jpeg = fixture::encodeJpeg(fixture::photoLike(640, 480));
    PictureDecoder decoder;
    std::vector<const uchar*> buffers;
    const auto record = [&](const QImage& soFar, const DecodeProgress&) { buffers.push_back(soFar.constBits()); };
    // From 640 x 480, 3/8 gives 240 x 180, too small for 300 x 200, so 4/8 is decoded and then
    // smoothed down.
    const DecodedPicture a = decodeJpegData(decoder, jpeg, {300, 200}, record);
    const DecodedPicture b = decodeJpegData(decoder, jpeg, {300, 200}, record);
    ASSERT_TRUE(a.ok() && b.ok());
    // Both pictures are still held, yet the 320 x 240 decode buffer is the
    // same: only the smoothed copies went to the caller.
    EXPECT_EQ(buffers.front(), buffers.back());
    EXPECT_EQ(a.image.size(), QSize(300, 200));
}

// APP2 segments of the largest size put before the frame header, as a
// camera's maker data can: the header then lies far into the file.
QByteArray withLeadingSegments(const QByteArray& jpeg, int count)
{
    QByteArray segments;
    for (int i = 0; i < count; ++i) {
        // The marker FF E2 followed by the length FF FF. The length counts its own two bytes,
        // hence 65533 bytes of filler. A segment takes 65537 bytes in all, so five push the frame
        // header back by 327685.
        segments += QByteArray::fromHex("FFE2FFFF");
        segments += QByteArray(0xFFFF - 2, char('a' + i));
    }
    // The first two bytes are the start-of-image marker, which has to stay in front of the
    // segments.
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// Truncates, so a shorter replacement leaves no tail of the old content. The file closes on
// return, which makes the new content visible to a decoder opened next. A partial write counts as
// failure.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

TEST(JpegFromFile, ShowsSmallLargeAndLateHeaderedFilesAlike)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray small = fixture::encodeJpeg(fixture::quadrants(96, 64));
    const QByteArray large = fixture::encodeJpeg(fixture::photoLike(1200, 900, 96), {.quality = 98});
    ASSERT_GT(large.size(), 300 * 1024) << "the fixture must be larger than the part read at first";
    const struct {
        const char* name;
        QByteArray data;
        QSize size;
    } cases[] = {
        {"small.jpg", small, {96, 64}},
        {"large.jpg", large, {1200, 900}},
        {"late-header.jpg", withLeadingSegments(small, 5), {96, 64}},
        {"large-late-header.jpg", withLeadingSegments(large, 5), {1200, 900}},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(path, c.data));
        PictureDecoder fromFile;
        ASSERT_TRUE(fromFile.open(path).ok()) << c.name;
        // The size is known from opening alone, so the header has to be found even behind the
        // leading segments.
        EXPECT_EQ(fromFile.naturalSize(), c.size) << c.name;
        const DecodedPicture shown = fromFile.decode();
        ASSERT_TRUE(shown.ok()) << c.name << " " << shown.status.detail.toStdString();
        PictureDecoder fromMemory;
        EXPECT_EQ(shown.image, decodeJpegData(fromMemory, c.data).image) << c.name;
        // At one eighth the file is read as the decode goes, not first.
        const QSize eighth((c.size.width() + 7) / 8, (c.size.height() + 7) / 8);
        // A second decode from the same open. The size rounds up as libjpeg does at 1/8: 1200 x
        // 900 becomes 150 x 113, and 96 x 64 becomes 12 x 8.
        const DecodedPicture atEighth = fromFile.decode(eighth);
        ASSERT_TRUE(atEighth.ok()) << c.name << " " << atEighth.status.detail.toStdString();
        EXPECT_EQ(atEighth.image, decodeJpegData(fromMemory, c.data, eighth).image) << c.name << " at one eighth";
    }
}

TEST(JpegFromFile, FileChangedBetweenOpeningAndDecodingFailsInsteadOfShowingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray large = fixture::encodeJpeg(fixture::photoLike(1200, 900, 96), {.quality = 98});
    ASSERT_GT(large.size(), 300 * 1024);
    const struct {
        const char* what;
        QByteArray replacement;
    } cases[] = {
        // Same length, but the header claims another size.
        {"header rewritten", fixture::withFrameSize(large, 900, 1200)},
        {"truncated", large.left(large.size() / 2)},
        {"grown", large + QByteArray(1000, 'x')},
        {"emptied", QByteArray()},
    };
    // Half size reads the whole file first; one eighth reads it as it goes.
    for (const QSize display : {QSize(600, 450), QSize(150, 113)}) {
        for (const auto& c : cases) {
            const QString path = dir.filePath(QStringLiteral("photo.jpg"));
            // Puts the original back first, since the previous round left its replacement at the
            // same path.
            ASSERT_TRUE(writeFile(path, large));
            PictureDecoder decoder;
            ASSERT_TRUE(decoder.open(path).ok()) << c.what;
            ASSERT_TRUE(writeFile(path, c.replacement)) << c.what;
            const DecodedPicture shown = decoder.decode(display);
            EXPECT_FALSE(shown.ok()) << c.what << " at width " << display.width();
            EXPECT_EQ(shown.status.failure, PictureFailure::Unreadable) << c.what << " at width " << display.width();
            // A failed decode must hand over no partly drawn picture either.
            EXPECT_TRUE(shown.image.isNull()) << c.what << " at width " << display.width();
        }
    }
    // Changed while the decode read it: the progress at its end rewrites it.
    {
        const QString path = dir.filePath(QStringLiteral("changing.jpg"));
        ASSERT_TRUE(writeFile(path, large));
        PictureDecoder decoder;
        ASSERT_TRUE(decoder.open(path).ok());
        // The rows come from the original content, yet the decode must still fail: the file has to
        // be checked again after the last progress call, not just before reading. Further calls
        // write the same bytes again and change nothing.
        const DecodedPicture shown = decoder.decode({150, 113}, [&](const QImage&, const DecodeProgress&) {
            ASSERT_TRUE(writeFile(path, fixture::withFrameSize(large, 900, 1200)));
        });
        EXPECT_EQ(shown.status.failure, PictureFailure::Unreadable);
        EXPECT_TRUE(shown.image.isNull());
    }
    // A file removed in between fails the same way.
    const QString path = dir.filePath(QStringLiteral("gone.jpg"));
    ASSERT_TRUE(writeFile(path, large));
    PictureDecoder decoder;
    ASSERT_TRUE(decoder.open(path).ok());
    ASSERT_TRUE(QFile::remove(path));
    // What was read while opening is not enough to show the picture once its file is gone.
    EXPECT_EQ(decoder.decode().status.failure, PictureFailure::Unreadable);
}

} // namespace
