// The formats beyond JPEG on pictures made in code with each library's own
// encoder: colours and channel order, the container's or codestream's turn,
// alpha, the reduced decodes and the memory limit.
#include "decodehelpers.h"
#include "formatfixture.h"
#include "jpegfixture.h"
#include "testsupport.h"

#include "platform/picture/picturedecoder.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using picturetest::meanDifference;
using picturetest::near;

namespace {

QByteArray encodeQt(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, format == QByteArrayLiteral("webp") ? 100 : -1)) << format;
    return bytes;
}

struct Made {
    const char* name;
    PictureFormat format;
    std::function<QByteArray(const QImage&)> encode;
};

// Every new decoder path, from the encoders the libraries ship.
const std::vector<Made>& everyFormat()
{
    static const std::vector<Made> made = {
        {"png", PictureFormat::Png, [](const QImage& i) { return encodeQt(i, "png"); }},
        {"gif", PictureFormat::Gif, [](const QImage& i) { return fixture::encodeGif(i); }},
        {"webp", PictureFormat::WebP, [](const QImage& i) { return encodeQt(i, "webp"); }},
        {"tiff", PictureFormat::Tiff, [](const QImage& i) { return encodeQt(i, "tiff"); }},
        {"heic", PictureFormat::Heif, [](const QImage& i) { return fixture::encodeHeif(i); }},
        {"avif", PictureFormat::Heif,
         [](const QImage& i) {
             fixture::HeifOptions av1;
             av1.codec = fixture::HeifCodec::Av1;
             return fixture::encodeHeif(i, av1);
         }},
        {"jxl", PictureFormat::JpegXl, [](const QImage& i) { return fixture::encodeJxl(i); }},
    };
    return made;
}

// Red top left, green top right, blue bottom left, white bottom right.
void expectQuadrants(const QImage& image, const std::string& what)
{
    const int w = image.width();
    const int h = image.height();
    EXPECT_TRUE(near(image.pixel(w / 4, h / 4), qRgb(255, 0, 0))) << what;
    EXPECT_TRUE(near(image.pixel(3 * w / 4, h / 4), qRgb(0, 255, 0))) << what;
    EXPECT_TRUE(near(image.pixel(w / 4, 3 * h / 4), qRgb(0, 0, 255))) << what;
    EXPECT_TRUE(near(image.pixel(3 * w / 4, 3 * h / 4), qRgb(255, 255, 255))) << what;
}

TEST(NewFormats, ColoursLandWhereTheyWereFittedOrNot)
{
    const QImage picture = fixture::quadrants(96, 64);
    for (const Made& made : everyFormat()) {
        PictureDecoder decoder;
        ASSERT_TRUE(decoder.open(made.encode(picture), made.format).ok()) << made.name;
        EXPECT_EQ(decoder.naturalSize(), QSize(96, 64)) << made.name;
        const DecodedPicture natural = decoder.decode();
        ASSERT_TRUE(natural.ok()) << made.name << natural.status.detail.toStdString();
        EXPECT_EQ(natural.image.size(), QSize(96, 64)) << made.name;
        expectQuadrants(natural.image, made.name + std::string(" natural"));
        const DecodedPicture fitted = decoder.decode({30, 20});
        ASSERT_TRUE(fitted.ok()) << made.name;
        EXPECT_EQ(fitted.image.size(), QSize(30, 20)) << made.name;
        expectQuadrants(fitted.image, made.name + std::string(" fitted"));
    }
}

TEST(NewFormats, AnotherFormatsBytesAreRefusedNotGuessed)
{
    // The extension decides the decoder: a PNG named .heic, .jxl or .webp is
    // damaged for them, as a bitmap named .jpg is.
    const QByteArray png = encodeQt(fixture::quadrants(16, 16), "png");
    for (const PictureFormat format : {PictureFormat::Heif, PictureFormat::JpegXl, PictureFormat::WebP,
                                       PictureFormat::Gif, PictureFormat::Tiff}) {
        PictureDecoder decoder;
        const PictureStatus opened = decoder.open(png, format);
        EXPECT_EQ(opened.failure, PictureFailure::Damaged) << static_cast<int>(format);
        EXPECT_FALSE(decoder.decode().ok());
    }
}

TEST(NewFormats, TheContainersTurnIsApplied)
{
    // Orientation 6: stored sideways, turned a quarter clockwise to show.
    // The stored picture is the upright one turned back.
    const QImage upright = fixture::quadrants(64, 96);
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    ASSERT_EQ(stored.size(), QSize(96, 64));
    fixture::HeifOptions heif;
    heif.orientation = 6;
    fixture::JxlOptions jxl;
    jxl.orientation = 6;
    QByteArray tiff;
    {
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(stored));
    }
    const std::tuple<const char*, PictureFormat, QByteArray> files[] = {
        {"heic", PictureFormat::Heif, fixture::encodeHeif(stored, heif)},
        {"jxl", PictureFormat::JpegXl, fixture::encodeJxl(stored, jxl)},
        {"tiff", PictureFormat::Tiff, tiff},
    };
    for (const auto& [name, format, bytes] : files) {
        PictureDecoder decoder;
        ASSERT_TRUE(decoder.open(bytes, format).ok()) << name;
        EXPECT_EQ(decoder.naturalSize(), QSize(64, 96)) << name;
        const DecodedPicture natural = decoder.decode();
        ASSERT_TRUE(natural.ok()) << name;
        expectQuadrants(natural.image, name);
        expectQuadrants(decoder.decode({32, 48}).image, name);
    }
}

TEST(NewFormats, TransparencyIsKept)
{
    // Left half opaque red, right half fully transparent.
    QImage picture(64, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            picture.setPixel(x, y, qRgba(255, 0, 0, 255));
        }
    }
    for (const Made& made : everyFormat()) {
        if (made.format == PictureFormat::Gif) {
            continue; // one colour of the palette is transparent: the corpus has such a GIF
        }
        PictureDecoder decoder;
        ASSERT_TRUE(decoder.open(made.encode(picture), made.format).ok()) << made.name;
        for (const QSize display : {QSize(), QSize(32, 16)}) {
            const DecodedPicture decoded = decoder.decode(display);
            ASSERT_TRUE(decoded.ok()) << made.name;
            const QImage& image = decoded.image;
            ASSERT_TRUE(image.hasAlphaChannel()) << made.name;
            const int w = image.width();
            const int h = image.height();
            EXPECT_GE(qAlpha(image.pixel(w / 4, h / 2)), 240) << made.name;
            EXPECT_TRUE(near(image.pixel(w / 4, h / 2), qRgb(255, 0, 0))) << made.name;
            EXPECT_LE(qAlpha(image.pixel(3 * w / 4, h / 2)), 15) << made.name;
        }
    }
}

TEST(NewFormats, DeclaredSizesBeyondTheLimitAreRefusedBeforeDecoding)
{
    // 600 x 450 needs 1.08 MB: refused under a 1 MB limit, shown under 2 MB.
    const QImage picture = fixture::photoLike(600, 450);
    for (const Made& made : everyFormat()) {
        const QByteArray bytes = made.encode(picture);
        PictureDecoder decoder;
        decoder.setMemoryLimit(qint64(1) << 20);
        EXPECT_EQ(decoder.open(bytes, made.format).failure, PictureFailure::TooLarge) << made.name;
        EXPECT_FALSE(decoder.decode({60, 45}).ok()) << made.name;
        decoder.setMemoryLimit(qint64(2) << 20);
        EXPECT_TRUE(decoder.open(bytes, made.format).ok()) << made.name;
        EXPECT_TRUE(decoder.decode({60, 45}).ok()) << made.name;
    }
}

TEST(NewFormats, AHeifThumbnailServesAFitThatItCovers)
{
    // A red picture whose thumbnail is blue: which one was decoded shows.
    QImage red(640, 480, QImage::Format_RGB32);
    red.fill(qRgb(220, 20, 20));
    QImage blue(320, 240, QImage::Format_RGB32);
    blue.fill(qRgb(20, 20, 220));
    PictureDecoder decoder;
    fixture::HeifOptions options;
    options.thumbnail = blue;
    options.thumbnailBox = 160;
    ASSERT_TRUE(decoder.open(fixture::encodeHeif(red, options), PictureFormat::Heif).ok());
    EXPECT_EQ(decoder.naturalSize(), QSize(640, 480));
    const struct {
        QSize display;
        QRgb colour;
    } cases[] = {
        {{160, 120}, qRgb(20, 20, 220)}, // covered: the thumbnail
        {{80, 60}, qRgb(20, 20, 220)},
        {{161, 121}, qRgb(220, 20, 20)}, // larger than the thumbnail: the picture
        {{}, qRgb(220, 20, 20)},
    };
    for (const auto& c : cases) {
        const DecodedPicture decoded = decoder.decode(c.display);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.image.size(), c.display.isEmpty() ? QSize(640, 480) : c.display);
        EXPECT_TRUE(near(decoded.image.pixel(decoded.image.width() / 2, decoded.image.height() / 2), c.colour))
            << c.display.width();
    }
}

TEST(NewFormats, ReducedDecodesShowTheSamePictureAsTheFullOne)
{
    // An eighth of a JPEG XL comes from its low-resolution pass, a WebP is
    // scaled while it decodes: each must agree with the full decode scaled.
    const QImage picture = fixture::photoLike(640, 480, 8);
    for (const Made& made : everyFormat()) {
        PictureDecoder decoder;
        ASSERT_TRUE(decoder.open(made.encode(picture), made.format).ok()) << made.name;
        const QImage full = decoder.decode().image;
        for (const QSize display : {QSize(80, 60), QSize(320, 240)}) {
            const DecodedPicture reduced = decoder.decode(display);
            ASSERT_TRUE(reduced.ok()) << made.name;
            const QImage reference = full.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(meanDifference(reduced.image, reference), 4.0) << made.name << " " << display.width();
        }
    }
}

// Pictures for Qt's readers are read from their file when decoded, not
// copied into memory when opened: the same pixels as from memory, and a
// file changed in between is refused rather than shown.
TEST(NewFormats, FilesReadWhenDecodedAndRefusedWhenChangedSince)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = fixture::quadrants(96, 64);
    const QImage other = fixture::quadrants(64, 96);
    // Each version gets a modification time of its own, set rather than
    // waited for; a millisecond apart is apart.
    const QDateTime first = QDateTime::fromSecsSinceEpoch(1700000000);
    const auto write = [&first](const QString& path, const QByteArray& bytes, int msLater = 0) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
               file.flush() && file.setFileTime(first.addMSecs(msLater), QFileDevice::FileModificationTime);
    };
    const struct {
        const char* extension;
        QByteArray bytes;
        QByteArray changed;
    } cases[] = {
        {"png", encodeQt(picture, "png"), encodeQt(other, "png")},
        {"tif", encodeQt(picture, "tiff"), encodeQt(other, "tiff")},
        {"bmp", encodeQt(picture, "bmp"), encodeQt(other, "bmp")},
        {"gif", fixture::encodeGif(picture), fixture::encodeGif(other)},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("picture.") + QLatin1String(c.extension));
        ASSERT_TRUE(write(path, c.bytes)) << c.extension;
        PictureDecoder fromFile;
        ASSERT_TRUE(fromFile.open(path).ok()) << c.extension;
        const DecodedPicture shown = fromFile.decode({48, 32});
        ASSERT_TRUE(shown.ok()) << c.extension;
        PictureDecoder fromMemory;
        ASSERT_TRUE(fromMemory.open(c.bytes, pictureFormatForPath(path)).ok()) << c.extension;
        EXPECT_EQ(shown.image, fromMemory.decode({48, 32}).image) << c.extension;

        // Rewritten between opening and decoding: the picture turned (for
        // the bitmap, bytes of the same length), and a file cut short.
        for (const QByteArray& replacement : {c.changed, c.bytes.left(c.bytes.size() / 2)}) {
            ASSERT_TRUE(write(path, c.bytes)) << c.extension;
            PictureDecoder decoder;
            ASSERT_TRUE(decoder.open(path).ok()) << c.extension;
            ASSERT_TRUE(write(path, replacement, 1)) << c.extension;
            const DecodedPicture stale = decoder.decode({48, 32});
            EXPECT_EQ(stale.status.failure, PictureFailure::Unreadable) << c.extension;
            EXPECT_TRUE(stale.image.isNull()) << c.extension;
        }
    }
}

} // namespace
