#include "decodehelpers.h"
#include "testsupport.h"

#include "platform/metafile/metafileplayer.h"
#include "platform/picture/picturedecoder.h"

#include <QDir>
#include <QImageReader>

#include <gtest/gtest.h>

#include <map>

using picturetest::meanDifference;

namespace {

enum class Outcome {
    Decodes,
    DecodesDamaged, // shown, with the damage reported
    RefusedAtOpen,
    RefusedAtDecode,
};

struct Expectation {
    Outcome outcome;
    QSize size; // natural size when it opens
};

// Every picture of the shared corpus and what becomes of it.
const std::map<QString, Expectation>& expectations()
{
    static const std::map<QString, Expectation> table = {
        // The frame header opens (3 x 62728); the scan names a component the frame lacks.
        {"jpeg/irs_oss-fuzz-36829.jpeg", {Outcome::RefusedAtDecode, {3, 62728}}},
        {"jpeg/irs_progressive_cat.jpg", {Outcome::Decodes, {320, 240}}},
        {"jpeg/ljt_monkey12.jpg", {Outcome::RefusedAtOpen, {}}}, // 12-bit samples
        {"jpeg/ljt_testimgari.jpg", {Outcome::Decodes, {227, 149}}},
        {"jpeg/ljt_testorig.jpg", {Outcome::Decodes, {227, 149}}},
        {"jpeg/pillow_hopper_gray.jpg", {Outcome::Decodes, {128, 128}}},
        {"jpeg/pillow_hopper_orientation_6.jpg", {Outcome::Decodes, {128, 128}}},
        {"jpeg/pillow_hopper_orientation_8.jpg", {Outcome::Decodes, {128, 128}}},
        {"jpeg/pillow_sample_cmyk.jpg", {Outcome::Decodes, {100, 100}}},
        {"jpeg/pillow_truncated_jpeg.jpg", {Outcome::DecodesDamaged, {100, 100}}},
        {"bmp/bmpsuite_pal1.bmp", {Outcome::Decodes, {127, 64}}},
        {"bmp/bmpsuite_pal4rle.bmp", {Outcome::Decodes, {127, 64}}},
        {"bmp/bmpsuite_pal8os2.bmp", {Outcome::Decodes, {127, 64}}},
        {"bmp/bmpsuite_pal8rle.bmp", {Outcome::Decodes, {127, 64}}},
        {"bmp/bmpsuite_pal8topdown.bmp", {Outcome::Decodes, {127, 64}}},
        {"bmp/bmpsuite_reallybig.bmp", {Outcome::RefusedAtOpen, {}}}, // 3000000 x 2000000
        {"bmp/bmpsuite_rgb16-565.bmp", {Outcome::Decodes, {127, 64}}},
        {"bmp/bmpsuite_rgb24.bmp", {Outcome::Decodes, {127, 64}}},
        {"bmp/bmpsuite_rgba32.bmp", {Outcome::Decodes, {127, 64}}},
        // Qt's reader takes the rows that are there; the rest stays blank.
        {"bmp/bmpsuite_shortfile.bmp", {Outcome::Decodes, {127, 64}}},
        // Icons show their largest entry.
        {"ico/irs_Bad_smile-incorrect-image-length.ico", {Outcome::Decodes, {32, 32}}},
        {"ico/irs_bmp-24bpp-mask.ico", {Outcome::Decodes, {32, 32}}},
        {"ico/irs_multiple_entries_different_bit_depth.ico", {Outcome::Decodes, {48, 48}}},
        {"ico/irs_png-32bpp-alpha.ico", {Outcome::Decodes, {32, 32}}},
        {"ico/irs_smile.ico", {Outcome::Decodes, {32, 32}}},
        {"ico/pillow_black_and_white.ico", {Outcome::Decodes, {16, 16}}},
        // The 16 x 16 entry is read at its directory size, not its bitmap's 65535 x 65535.
        {"ico/pillow_decompression_bomb.ico", {Outcome::Decodes, {16, 16}}},
        {"ico/pillow_hopper_256x256.ico", {Outcome::Decodes, {256, 256}}},
        {"ico/pillow_pillow.ico", {Outcome::Decodes, {256, 256}}},
        {"ico/pillow_python.ico", {Outcome::Decodes, {48, 48}}},
    };
    return table;
}

class CorpusPictures : public testing::TestWithParam<const char*> {};

TEST_P(CorpusPictures, EveryFileDecodesOrIsRefusedAsListed)
{
    const QDir dir(testsupport::corpusDir() + "/" + GetParam());
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString& file : files) {
        const QString key = QString::fromLatin1(GetParam()) + "/" + file;
        const auto found = expectations().find(key);
        ASSERT_NE(found, expectations().end()) << "not in the table: " << key.toStdString();
        const Expectation& expected = found->second;
        const std::string what = key.toStdString();

        PictureDecoder decoder;
        const PictureStatus opened = decoder.open(dir.filePath(file));
        if (expected.outcome == Outcome::RefusedAtOpen) {
            EXPECT_FALSE(opened.ok()) << what;
            EXPECT_FALSE(decoder.decode().ok()) << what;
            continue;
        }
        ASSERT_TRUE(opened.ok()) << what << ": " << opened.detail.toStdString();
        EXPECT_EQ(decoder.naturalSize(), expected.size) << what;
        const DecodedPicture result = decoder.decode();
        if (expected.outcome == Outcome::RefusedAtDecode) {
            EXPECT_FALSE(result.ok()) << what;
            EXPECT_TRUE(result.image.isNull()) << what;
            continue;
        }
        ASSERT_TRUE(result.ok()) << what << ": " << result.status.detail.toStdString();
        EXPECT_EQ(result.damaged, expected.outcome == Outcome::DecodesDamaged) << what;
        EXPECT_EQ(result.image.size(), expected.size) << what;

        // Fitted display: exactly the size asked for.
        const QSize half = (expected.size / 2).expandedTo({1, 1});
        EXPECT_EQ(decoder.decode(half).image.size(), half) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, CorpusPictures, testing::Values("jpeg", "bmp", "ico"));

TEST(CorpusJpeg, PixelsAgreeWithQtsOwnJpegReader)
{
    // An independent reading of the same files (colour conversion, CMYK
    // inversion, EXIF orientation): ours must not differ visibly.
    for (const char* name : {"irs_progressive_cat.jpg", "ljt_testimgari.jpg", "ljt_testorig.jpg", "pillow_hopper_gray.jpg",
                             "pillow_hopper_orientation_6.jpg", "pillow_hopper_orientation_8.jpg",
                             "pillow_sample_cmyk.jpg", "pillow_truncated_jpeg.jpg"}) {
        const QString path = testsupport::corpusDir() + "/jpeg/" + name;
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage reference = reader.read();
        ASSERT_FALSE(reference.isNull()) << name;

        PictureDecoder decoder;
        ASSERT_TRUE(decoder.open(path).ok()) << name;
        const DecodedPicture ours = decoder.decode();
        ASSERT_TRUE(ours.ok()) << name;
        EXPECT_LT(meanDifference(ours.image, reference), 1.0) << name;
    }
}

TEST(CorpusMetafiles, GoThroughTheMetafilePlayer)
{
    // Whatever the player makes of a file, the view gets the same: its size
    // and a picture, or the failure.
    for (const char* folder : {"emf", "wmf"}) {
        const QDir dir(testsupport::corpusDir() + "/" + folder);
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        ASSERT_FALSE(files.isEmpty()) << "no corpus in " << dir.path().toStdString();
        int shown = 0;
        for (const QString& file : files) {
            const QByteArray data = testsupport::readFile(dir.filePath(file));
            const std::optional<MetafilePicture> played = MetafilePicture::fromData(data);
            PictureDecoder decoder;
            const PictureStatus opened = decoder.open(dir.filePath(file));
            const bool playable = played.has_value() && !played->sizePixels().isEmpty();
            ASSERT_EQ(opened.ok(), playable) << file.toStdString();
            shown += playable ? 1 : 0;
            if (playable) {
                EXPECT_EQ(decoder.naturalSize(), played->sizePixels());
                EXPECT_EQ(decoder.decode({40, 30}).image.size(), QSize(40, 30));
            } else {
                EXPECT_TRUE(decoder.decode().image.isNull());
            }
        }
        // Most of the corpus is made of real pictures: a reader that refuses
        // everything must not pass as agreeing with the player.
        EXPECT_GT(shown, files.size() / 2) << folder;
    }
}

} // namespace
