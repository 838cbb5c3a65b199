/*
 * Feeds PictureDecoder empty, mislabelled, truncated, oversized and endlessly repeating pictures
 * and checks that it fails with the expected kind of failure or shows what could be decoded. Tests
 * follow one order: set the memory limit if the case needs one, open a path or bytes, then decode
 * at the natural or a display size. A refusal may come from open, judged on the header, or from
 * decode, once the output size and working memory are known; after a failed open, decode must fail
 * too. Several tests reuse one decoder, so its state from an earlier picture is under test as
 * well.
 */
#include "decodehelpers.h"
#include "jpegfixture.h"
#include "testsupport.h"

#include "platform/picture/jpegreader.h"
#include "platform/picture/picturedecoder.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using picturetest::near;

namespace {

// One flat colour, so a pixel that is not red shows at once that its part of the scan was not
// decoded.
QByteArray redJpeg()
{
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    return fixture::encodeJpeg(red);
}

// Offset of the first start-of-scan marker, or -1 when there is none. Compressed data cannot match
// by chance, because JPEG follows an FF byte inside a scan with a zero.
qsizetype startOfScan(const QByteArray& jpeg)
{
    // The explicit length keeps the pattern at exactly the two marker bytes.
    return jpeg.indexOf(QByteArray("\xFF\xDA", 2));
}

TEST(HostilePictures, EmptyFilesFailInEveryDecoder)
{
    QTemporaryDir dir;
    for (const char* name : {"empty.jpg", "empty.jpeg", "empty.bmp", "empty.ico", "empty.emf", "empty.wmf"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        testsupport::writeFile(path, {});
        PictureDecoder decoder;
        const PictureStatus opened = decoder.open(path);
        // An empty file can be read, so it counts as Damaged rather than Unreadable, whichever
        // decoder the extension picks.
        EXPECT_EQ(opened.failure, PictureFailure::Damaged) << name;
        EXPECT_FALSE(decoder.decode().ok()) << name;
        EXPECT_TRUE(decoder.decode().image.isNull()) << name;
    }
}

// The extension alone rules out a decoder: the bytes under the odd name are a valid JPEG. The same
// decoder then opens a missing file, and decode must report that latest failure, not the earlier
// NoDecoder.
TEST(HostilePictures, FilesWithoutADecoderOrThatCannotBeRead)
{
    QTemporaryDir dir;
    const QString odd = dir.filePath("picture.jp");
    testsupport::writeFile(odd, redJpeg());
    PictureDecoder decoder;
    EXPECT_EQ(decoder.open(odd).failure, PictureFailure::NoDecoder);
    EXPECT_EQ(decoder.open(dir.filePath("missing.jpg")).failure, PictureFailure::Unreadable);
    EXPECT_EQ(decoder.decode().status.failure, PictureFailure::Unreadable);
}

TEST(HostilePictures, MislabelledPicturesAreRefusedByTheDecoderTheNameChooses)
{
    QTemporaryDir dir;
    const QByteArray bitmap = testsupport::readFile(testsupport::corpusDir() + "/bmp/bmpsuite_rgb24.bmp");
    // An empty bitmap would be refused as Damaged too, so without this check a missing corpus file
    // would let the bitmap cases pass for the wrong reason.
    ASSERT_FALSE(bitmap.isEmpty());
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"bitmap.jpg", bitmap},
        {"photo.bmp", redJpeg()},
        {"photo.ico", redJpeg()},
        {"bitmap.emf", bitmap},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        testsupport::writeFile(path, c.data);
        PictureDecoder decoder;
        EXPECT_EQ(decoder.open(path).failure, PictureFailure::Damaged) << c.name;
    }
    PictureDecoder decoder;
    // Opens the file the loop left in the directory. The detail shows that the JPEG reader itself
    // rejected the content.
    EXPECT_TRUE(decoder.open(dir.filePath("bitmap.jpg")).detail.contains("Not a JPEG file"));
}

// For the JPEG, an eighth of 60000 is 7500, and 7500 x 7500 x 4 is 225,000,000 bytes: within the
// default limit but far above 8 MiB. The 12000 x 12000 bitmap has no reduced decode and needs
// 576,000,000 bytes. A negative height in a BMP means rows stored top down, so the size has to be
// judged on its absolute value.
TEST(HostilePictures, DeclaredSizesBeyondTheMemoryLimitAreRefusedFromTheHeader)
{
    // A JPEG can decode at 1/8 scale, so its header is refused only when even
    // that would not fit; at its own size the decode is refused.
    const struct {
        const char* what;
        QByteArray data;
        PictureFormat format;
        qint64 limit;
        PictureFailure opened;
        PictureFailure decoded;
    } cases[] = {
        {"JPEG 60000 x 60000", fixture::withFrameSize(redJpeg(), 60000, 60000), PictureFormat::Jpeg,
         PictureDecoder::kDefaultMemoryLimit, PictureFailure::None, PictureFailure::TooLarge},
        {"JPEG 60000 x 60000, 8 MiB", fixture::withFrameSize(redJpeg(), 60000, 60000), PictureFormat::Jpeg,
         qint64(8) << 20, PictureFailure::TooLarge, PictureFailure::TooLarge},
        // Qt's bitmap reader refuses sides this long itself.
        {"BMP 60000 x 60000", fixture::bmpHeader(60000, 60000), PictureFormat::Bitmap,
         PictureDecoder::kDefaultMemoryLimit, PictureFailure::Damaged, PictureFailure::Damaged},
        {"BMP 12000 x 12000", fixture::bmpHeader(12000, 12000), PictureFormat::Bitmap,
         PictureDecoder::kDefaultMemoryLimit, PictureFailure::TooLarge, PictureFailure::TooLarge},
        {"BMP 12000 x -12000", fixture::bmpHeader(12000, -12000), PictureFormat::Bitmap,
         PictureDecoder::kDefaultMemoryLimit, PictureFailure::TooLarge, PictureFailure::TooLarge},
    };
    for (const auto& c : cases) {
        PictureDecoder decoder;
        // Set before open, since open already judges the header against the limit.
        decoder.setMemoryLimit(c.limit);
        EXPECT_EQ(decoder.open(c.data, c.format).failure, c.opened) << c.what;
        EXPECT_EQ(decoder.decode().status.failure, c.decoded) << c.what;
    }
}

// The picture needs 100 x 50 x 4 = 20,000 bytes. A limit of 19,999 must refuse it and 20,000 must
// admit it, which pins the comparison to the exact byte.
TEST(HostilePictures, TheLimitIsWidthTimesHeightTimesFourBytes)
{
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bitmap;
    {
        QBuffer buffer(&bitmap);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "BMP"));
    }
    const QByteArray jpeg = fixture::encodeJpeg(picture);
    for (const auto& [data, format] : {std::pair{jpeg, PictureFormat::Jpeg}, std::pair{bitmap, PictureFormat::Bitmap}}) {
        PictureDecoder decoder;
        decoder.setMemoryLimit(100 * 50 * 4 - 1);
        // Only a JPEG can decode smaller than it is, so only it opens.
        EXPECT_EQ(decoder.open(data, format).ok(), format == PictureFormat::Jpeg);
        // The JPEG opened and is refused here at its natural size; for the bitmap, decode repeats
        // the failure of open.
        EXPECT_EQ(decoder.decode().status.failure, PictureFailure::TooLarge);
        decoder.setMemoryLimit(100 * 50 * 4);
        ASSERT_TRUE(decoder.open(data, format).ok());
        EXPECT_TRUE(decoder.decode().ok());
        // Nor may a display size ask for more.
        EXPECT_EQ(decoder.decode({101, 50}).status.failure, PictureFailure::TooLarge);
    }
}

// The limit is judged on what is decoded: a picture larger than the limit
// shown fitted decodes at a reduced scale and fits.
TEST(HostilePictures, AFittedJpegIsJudgedOnItsReducedDecode)
{
    // The JPEG scales in eighths, and the smallest one covering the display size is what counts.
    // For 690 that is 7/8, or 700 x 700 x 4 = 1,960,000 bytes, one more than that case's limit,
    // although the 690 x 690 result alone would fit. For 400 it is 1/2, just 640,000 bytes.
    const QByteArray photo = fixture::encodeJpeg(fixture::photoLike(800, 800));
    const QByteArray huge = fixture::flatJpeg(12000, 12000, qRgb(40, 90, 160));
    const struct {
        const char* what;
        QByteArray data;
        qint64 limit;
        QSize display;
        bool shows;
    } cases[] = {
        {"800 x 800, 1/8", photo, 800 * 800 * 4 - 1, {100, 100}, true},
        {"800 x 800, 1/2", photo, 800 * 800 * 4 - 1, {400, 400}, true},
        {"800 x 800, 7/8", photo, 700 * 700 * 4 - 1, {690, 690}, false},
        {"800 x 800, natural", photo, 800 * 800 * 4 - 1, {}, false},
        {"12000 x 12000, 1/8", huge, PictureDecoder::kDefaultMemoryLimit, {1500, 1500}, true},
        {"12000 x 12000, natural", huge, PictureDecoder::kDefaultMemoryLimit, {}, false},
    };
    for (const auto& c : cases) {
        PictureDecoder decoder;
        decoder.setMemoryLimit(c.limit);
        ASSERT_TRUE(decoder.open(c.data, PictureFormat::Jpeg).ok()) << c.what;
        const DecodedPicture decoded = decoder.decode(c.display);
        EXPECT_EQ(decoded.ok(), c.shows) << c.what << ": " << decoded.status.detail.toStdString();
        if (c.shows) {
            EXPECT_EQ(decoded.image.size(), c.display) << c.what;
            EXPECT_FALSE(decoded.damaged) << c.what;
        } else {
            EXPECT_EQ(decoded.status.failure, PictureFailure::TooLarge) << c.what;
        }
    }
}

// An EMF 10000 pixels square (100 megapixels at natural size) that fills
// itself red.
QByteArray hugeRedEmf()
{
    QByteArray out;
    // Metafile fields are little-endian, so the low byte goes first whatever the host's byte
    // order.
    const auto u32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i) {
            out.append(char((v >> (8 * i)) & 0xFF));
        }
    };
    const auto rect = [&u32](quint32 l, quint32 t, quint32 r, quint32 b) {
        u32(l);
        u32(t);
        u32(r);
        u32(b);
    };
    u32(1); // header
    u32(88);
    rect(0, 0, 9999, 9999);
    rect(0, 0, 264583, 264583); // 0.01 mm: 10000 pixels at 96 dpi
    u32(0x464D4520);
    u32(0x10000);
    u32(88 + 24 + 12 + 24 + 20);
    u32(5);
    // Handle 0 is reserved for the metafile itself, so a single brush needs a count of 2.
    u32(2); // handles, reserved
    u32(0);
    u32(0);
    u32(0);
    rect(960, 960, 254, 254); // reference device: 96 dpi
    u32(39); // solid red brush 1
    u32(24);
    // Four plain fields here, not a rectangle: handle 1, solid style, colour and hatch. Red sits
    // in the low byte of the colour.
    rect(1, 0, 0x0000FF, 0);
    u32(37); // selected
    u32(12);
    u32(1);
    u32(43); // rectangle over the whole
    u32(24);
    rect(0, 0, 10000, 10000);
    u32(14); // end
    u32(20);
    u32(0);
    u32(16);
    u32(20);
    return out;
}

// A vector picture is drawn at the size shown: a metafile larger than any
// image may be shows fitted, and only its natural size is refused.
TEST(HostilePictures, AFittedMetafileIsJudgedOnTheSizeItIsDrawn)
{
    PictureDecoder decoder;
    // Opening succeeds despite the size, because the metafile can be drawn smaller: 400 x 400
    // takes 640,000 bytes, the natural size 400,000,000.
    ASSERT_TRUE(decoder.open(hugeRedEmf(), PictureFormat::EnhancedMetafile).ok());
    EXPECT_EQ(decoder.naturalSize(), QSize(10000, 10000));
    const DecodedPicture fitted = decoder.decode({400, 400});
    ASSERT_TRUE(fitted.ok()) << fitted.status.detail.toStdString();
    EXPECT_EQ(fitted.image.size(), QSize(400, 400));
    EXPECT_EQ(fitted.image.pixel(200, 200), qRgb(255, 0, 0));
    EXPECT_EQ(decoder.decode().status.failure, PictureFailure::TooLarge);
}

TEST(HostilePictures, ProgressiveCoefficientsCountAgainstTheLimit)
{
    // A progressive file keeps every coefficient (6 bytes a pixel here)
    // besides the 4-byte output; a sequential one needs no such arrays.
    const QImage picture = fixture::photoLike(512, 512);
    // Output takes 1,048,576 bytes, leaving 524,288 for working memory. The progressive file's
    // coefficients alone take 512 x 512 x 6 = 1,572,864, which uses up the whole limit before any
    // output.
    const qint64 limit = 512 * 512 * 4 + 512 * 1024;
    const QByteArray progressive = fixture::encodeJpeg(picture, {.progressive = true, .subsample = false});
    const QByteArray sequential = fixture::encodeJpeg(picture, {.subsample = false});

    PictureDecoder decoder;
    decoder.setMemoryLimit(limit);
    ASSERT_TRUE(decoder.open(progressive, PictureFormat::Jpeg).ok());
    const DecodedPicture refused = decoder.decode();
    EXPECT_EQ(refused.status.failure, PictureFailure::TooLarge);
    // This text comes from libjpeg's memory handling, so it tells a refusal over the coefficient
    // arrays from one over the output size.
    EXPECT_TRUE(refused.status.detail.contains("Backing store")) << refused.status.detail.toStdString();
    ASSERT_TRUE(decoder.open(sequential, PictureFormat::Jpeg).ok());
    EXPECT_TRUE(decoder.decode().ok());
    // With room enough the same progressive bytes decode, so the refusal was about memory and not
    // the file, and it left the decoder usable.
    decoder.setMemoryLimit(PictureDecoder::kDefaultMemoryLimit);
    ASSERT_TRUE(decoder.open(progressive, PictureFormat::Jpeg).ok());
    EXPECT_TRUE(decoder.decode().ok());
}

TEST(HostilePictures, JpegCutShortShowsWhatDecodedAndGreyBelow)
{
    const QByteArray jpeg = redJpeg();
    const qsizetype sos = startOfScan(jpeg);
    ASSERT_GT(sos, 0);
    const qsizetype scanMiddle = sos + (jpeg.size() - sos) / 2;
    const struct {
        const char* what;
        qsizetype length;
        bool decodes;
        bool bottomRed;
    } cases[] = {
        {"nothing", 0, false, false},
        {"start marker only", 2, false, false},
        {"inside the tables", sos / 2, false, false},
        {"right after the scan header", sos + 14, true, false},
        {"half the scan", scanMiddle, true, false},
        {"all but the end marker", jpeg.size() - 2, true, true},
    };
    for (const auto& c : cases) {
        PictureDecoder decoder;
        const QByteArray cut = jpeg.left(c.length);
        const PictureStatus opened = decoder.open(cut, PictureFormat::Jpeg);
        // Called even when open failed: the cases do not fix which of the two steps refuses, just
        // that no image results.
        const DecodedPicture result = decoder.decode();
        EXPECT_EQ(result.ok(), c.decodes) << c.what << ": " << result.status.detail.toStdString();
        if (!c.decodes) {
            EXPECT_TRUE(result.image.isNull()) << c.what;
            continue;
        }
        ASSERT_TRUE(opened.ok());
        EXPECT_TRUE(result.damaged) << c.what;
        EXPECT_EQ(result.image.size(), QSize(64, 64)) << c.what;
        // The last row is the last to be decoded, so it shows whether the scan reached the end.
        // Missing blocks have zero coefficients, which come out as mid grey, 128.
        const QRgb bottom = result.image.pixel(32, 63);
        EXPECT_TRUE(near(bottom, c.bottomRed ? qRgb(255, 0, 0) : qRgb(128, 128, 128), 8)) << c.what;
    }
    // The half-decoded case still shows its top.
    PictureDecoder decoder;
    ASSERT_TRUE(decoder.open(jpeg.left(scanMiddle), PictureFormat::Jpeg).ok());
    EXPECT_TRUE(near(decoder.decode().image.pixel(32, 0), qRgb(255, 0, 0), 8));
}

TEST(HostilePictures, EndlessScansAreCutOff)
{
    // A progressive file whose last scan repeats far beyond any real file:
    // libjpeg only warns about each, so the decoder itself must stop.
    const QByteArray jpeg = fixture::encodeJpeg(fixture::photoLike(16, 16), {.progressive = true});
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(lastScan, 0);
    // From the last scan marker up to the two-byte end marker. Tables defined before that scan
    // stay in force, so the copies remain decodable.
    const QByteArray scan = jpeg.mid(lastScan, jpeg.size() - 2 - lastScan);
    QByteArray hostile = jpeg.left(jpeg.size() - 2);
    for (int i = 0; i < kJpegMaxScans + 10; ++i) {
        hostile += scan;
    }
    hostile += QByteArray("\xFF\xD9", 2);
    // Decoding with and without a progress callback must both stop. Open succeeds, as the extra
    // scans are met later, and the detail ties the failure to the scan count rather than to other
    // damage.
    for (const bool withProgress : {false, true}) {
        PictureDecoder decoder;
        ASSERT_TRUE(decoder.open(hostile, PictureFormat::Jpeg).ok());
        const DecodedPicture result =
            decoder.decode({}, withProgress ? ProgressCallback([](const QImage&, const DecodeProgress&) {}) : ProgressCallback());
        EXPECT_EQ(result.status.failure, PictureFailure::Damaged) << withProgress;
        EXPECT_TRUE(result.status.detail.contains("scans")) << result.status.detail.toStdString();
    }
}

TEST(HostilePictures, TruncatedBitmapShowsNothingOfTheBitmapBefore)
{
    // Both are 127 x 64 one-bit bitmaps; the short one lacks most rows.
    const QByteArray whole = testsupport::readFile(testsupport::corpusDir() + "/bmp/bmpsuite_pal1.bmp");
    const QByteArray shortFile = testsupport::readFile(testsupport::corpusDir() + "/bmp/bmpsuite_shortfile.bmp");
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_FALSE(shortFile.isEmpty());

    // A decoder with no earlier picture gives the reference for what the short file should look
    // like.
    PictureDecoder fresh;
    ASSERT_TRUE(fresh.open(shortFile, PictureFormat::Bitmap).ok());
    const QImage alone = fresh.decode().image;

    PictureDecoder reused;
    ASSERT_TRUE(reused.open(whole, PictureFormat::Bitmap).ok());
    // The temporary picture is released at the end of this statement, which leaves the buffer free
    // for the next decode; holding the image would keep it shared. The pointer is just compared
    // later, never read through.
    const uchar* firstBuffer = reused.decode().image.constBits();
    ASSERT_TRUE(reused.open(shortFile, PictureFormat::Bitmap).ok());
    const QImage afterAnother = reused.decode().image;
    EXPECT_EQ(afterAnother.constBits(), firstBuffer); // the buffer was reused ...
    EXPECT_EQ(afterAnother, alone);                   // ... and cleared first
}

} // namespace
