/*
 * Tests a decoder that starts on a picture when constructed with a path and a bounding size, and
 * hands the result over later. Each test writes its own pictures into a temporary folder, builds
 * the decoder, may aim it at a pane size, and then calls take with the path, the picture's natural
 * size and the wanted display size. A picture comes back only if file and natural size match and
 * the decoded pixels suffice for the display size; otherwise take gives nullopt and the caller has
 * to decode for itself.
 */
#include "lib/view/earlydecode.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The suffix of name picks the format. A failed save is reported with EXPECT, since ASSERT cannot
// be used in a function that returns a value.
QString savePicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

TEST(EarlyDecode, GivesThePictureAtTheDisplaySizeWhenItCoversIt)
{
    QTemporaryDir dir;
    const QString path = savePicture(dir, "photo.jpg", {1600, 1200}, Qt::blue);
    // 1600x1200 fitted into 640x460 is limited by the height and decodes to 613x460. So 448x336
    // and 613x460 are covered, while 800x600 would need enlarging and is refused.
    const struct {
        const char* what;
        QSize natural;
        QSize display;
        bool given;
    } cases[] = {
        {"smaller than decoded", {1600, 1200}, {448, 336}, true},
        {"exactly the bound", {1600, 1200}, {613, 460}, true},
        {"larger than decoded", {1600, 1200}, {800, 600}, false},
        {"another natural size", {1200, 1600}, {448, 336}, false},
        {"nothing to show", {1600, 1200}, {}, false},
    };
    for (const auto& c : cases) {
        EarlyDecode early(path, {640, 460});
        const std::optional<QImage> image = early.take(path, c.natural, c.display);
        ASSERT_EQ(image.has_value(), c.given) << c.what;
        if (image) {
            EXPECT_EQ(image->size(), c.display) << c.what;
            // JPEG is lossy, so the blue is checked against a threshold and not for equality.
            EXPECT_EQ(QColor(image->pixel(image->width() / 2, image->height() / 2)).blue() > 200, true) << c.what;
        }
    }
}

// Aimed at the pane once the window is laid out, the picture is fitted there
// beside the main thread, whether its decode had ended by then or not; the
// first aim counts, and another display size is still served.
TEST(EarlyDecode, AimedAtThePaneItFitsThePictureBeforeItIsTaken)
{
    QTemporaryDir dir;
    const QString path = savePicture(dir, "photo.jpg", {1600, 1200}, Qt::blue);
    for (const bool decodedFirst : {true, false}) {
        EarlyDecode early(path, {640, 460});
        // Waiting makes aim meet a finished decode; without the wait it may arrive while the
        // decode still runs.
        if (decodedFirst) {
            while (!early.finished()) {
                std::this_thread::yield();
            }
        }
        early.aim({466, 405}, true);
        early.aim({200, 100}, true);
        // The width limits: 466 * 1200 / 1600 = 349.5, cut to 349. Had the second aim counted, the
        // height of 100 would have given 133x100.
        EXPECT_EQ(early.fittedSize(), QSize(466, 349)) << decodedFirst;
        const std::optional<QImage> image = early.take(path, {1600, 1200}, {466, 349});
        ASSERT_TRUE(image.has_value()) << decodedFirst;
        EXPECT_EQ(image->size(), QSize(466, 349));
        EXPECT_GT(QColor(image->pixel(233, 174)).blue(), 200);
    }
    EarlyDecode stretched(path, {640, 460});
    // Without keeping the aspect the picture fills the whole pane.
    stretched.aim({466, 405}, false);
    EXPECT_EQ(stretched.fittedSize(), QSize(466, 405));
    const std::optional<QImage> other = stretched.take(path, {1600, 1200}, {400, 300});
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->size(), QSize(400, 300));
}

TEST(EarlyDecode, APictureDecodedWholeServesAnySize)
{
    QTemporaryDir dir;
    const QString path = savePicture(dir, "small.png", {60, 40}, Qt::red);
    EarlyDecode early(path, {640, 460});
    // 60x40 lies within the bound, so no pixels were dropped in decoding and even a tenfold
    // enlargement is served.
    const std::optional<QImage> image = early.take(path, {60, 40}, {600, 400});
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(600, 400));
}

TEST(EarlyDecode, KnowsItsFileByAnyNameAndNotAChangedOne)
{
    QTemporaryDir dir;
    const QString path = savePicture(dir, "photo.jpg", {320, 240}, Qt::red);
    // Same size and colour as photo.jpg, so only the file's identity can tell them apart.
    const QString other = savePicture(dir, "other.jpg", {320, 240}, Qt::red);
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.jpg")));

    EarlyDecode early(path, {640, 460});
    EXPECT_TRUE(early.decodes(path));
    EXPECT_TRUE(early.decodes(dir.filePath("link.jpg")));
    EXPECT_TRUE(early.decodes(dir.filePath("./photo.jpg")));
    EXPECT_FALSE(early.decodes(other));
    EXPECT_FALSE(early.decodes(dir.filePath("missing.jpg")));

    // Replaced after its decode: the same name, other pixels.
    ASSERT_EQ(early.take(QString(), {}, {}), std::nullopt);
    savePicture(dir, "photo.jpg", {320, 240}, Qt::green);
    // Natural size and display size would both be acceptable here, so neither explains the
    // refusal.
    EXPECT_EQ(early.take(path, {320, 240}, {160, 120}), std::nullopt);
}

TEST(EarlyDecode, TakesPicturesOfPixelsOnlyAndSurvivesAFileItCannotRead)
{
    EXPECT_TRUE(EarlyDecode::suits("a.jpg"));
    EXPECT_TRUE(EarlyDecode::suits("a.png"));
    EXPECT_FALSE(EarlyDecode::suits("a.wmf"));
    EXPECT_FALSE(EarlyDecode::suits("a.emf"));
    EXPECT_FALSE(EarlyDecode::suits("a.txt"));
    // The last suffix decides, so an enciphered picture is not taken in spite of its inner ".jpg".
    EXPECT_FALSE(EarlyDecode::suits("a.jpg.kqf"));

    QTemporaryDir dir;
    QFile garbage(dir.filePath("garbage.jpg"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(5000, 'x'));
    garbage.close();
    // Content that is no picture, a path without a file, and a folder: each ends in nullopt.
    for (const QString& path : {dir.filePath("garbage.jpg"), dir.filePath("missing.jpg"), dir.path()}) {
        EarlyDecode early(path, {640, 460});
        EXPECT_EQ(early.take(path, {320, 240}, {160, 120}), std::nullopt) << path.toStdString();
    }
}

} // namespace
