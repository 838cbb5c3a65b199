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
        {"png/imgpng_exoplanet_3840x2160.png", {Outcome::Decodes, {3840, 2160}}},
        {"png/imgpng_kodim23.png", {Outcome::Decodes, {768, 512}}},
        // IHDR claims 4294967295 x 536883232 with an invalid depth and colour pair.
        {"png/imgpng_x_issue230.1_huge_ihdr.png", {Outcome::RefusedAtOpen, {}}},
        // Cut off inside its image data.
        {"png/pillow_truncated_image.png", {Outcome::RefusedAtDecode, {640, 480}}},
        {"png/pngsuite_basi6a08.png", {Outcome::Decodes, {32, 32}}},
        {"png/pngsuite_basn0g16.png", {Outcome::Decodes, {32, 32}}},
        {"png/pngsuite_basn3p08.png", {Outcome::Decodes, {32, 32}}},
        {"png/pngsuite_basn6a08.png", {Outcome::Decodes, {32, 32}}},
        {"png/pngsuite_basn6a16.png", {Outcome::Decodes, {32, 32}}},
        {"png/pngsuite_g03n2c08.png", {Outcome::Decodes, {32, 32}}},
        {"png/pngsuite_tbbn3p08.png", {Outcome::Decodes, {32, 32}}},
        // The image data's checksum is wrong.
        {"png/pngsuite_xcsn0g01.png", {Outcome::RefusedAtDecode, {32, 32}}},
        {"gif/irs_interlaced.gif", {Outcome::Decodes, {32, 32}}},
        {"gif/irs_zero-loop-count.gif", {Outcome::RefusedAtOpen, {}}},
        {"gif/pillow_chi.gif", {Outcome::Decodes, {320, 240}}},
        {"gif/pillow_decompression_bomb.gif", {Outcome::RefusedAtDecode, {32, 32}}},
        {"gif/pillow_dispose_bgnd.gif", {Outcome::Decodes, {100, 100}}},
        {"gif/pillow_hopper.gif", {Outcome::Decodes, {128, 128}}},
        {"gif/pillow_transparent.gif", {Outcome::Decodes, {200, 150}}},
        {"webp/imagesize_invalid-vp8x.webp", {Outcome::RefusedAtOpen, {}}},
        {"webp/irs_anim.webp", {Outcome::Decodes, {200, 200}}},
        // Colour indices past its palette: libwebp reads them as black, never past the palette.
        {"webp/libwebp_bad_palette_index.webp", {Outcome::Decodes, {128, 128}}},
        {"webp/libwebp_lossless1.webp", {Outcome::Decodes, {1000, 307}}},
        {"webp/libwebp_lossy_alpha1.webp", {Outcome::Decodes, {1000, 307}}},
        {"webp/libwebp_test.webp", {Outcome::Decodes, {128, 128}}},
        {"webp/pillow_flower2.webp", {Outcome::Decodes, {300, 225}}},
        {"tiff/irs_rgb-3c-16b.tiff", {Outcome::Decodes, {157, 151}}},
        // Three fax pages: the first is shown.
        {"tiff/pillow_g4-multi.tiff", {Outcome::Decodes, {3307, 4677}}},
        {"tiff/pillow_hopper.tif", {Outcome::Decodes, {128, 128}}},
        {"tiff/pillow_hopper_lzw.tif", {Outcome::Decodes, {128, 128}}},
        {"tiff/pillow_multipage.tiff", {Outcome::Decodes, {10, 10}}},
        // The directory is cut short and claims 303169682 samples a pixel.
        {"tiff/pillow_oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", {Outcome::RefusedAtOpen, {}}},
        {"tiff/pillow_tiff_adobe_deflate.tif", {Outcome::Decodes, {278, 374}}},
        {"tiff/pillow_tiff_strip_ycbcr_jpeg_2x2_sampling.tif", {Outcome::Decodes, {480, 360}}},
        {"tiff/pillow_tiff_tiled_cmyk_jpeg.tif", {Outcome::Decodes, {100, 100}}},
        {"heic/libheif_example.heic", {Outcome::Decodes, {1280, 854}}},
        // 4032 x 3024 stored, turned a quarter by the container.
        {"heic/pillowheif_arrow.heic", {Outcome::Decodes, {3024, 4032}}},
        // Garbled after the file type box: no meta box.
        {"heic/pillowheif_corrupted.heic", {Outcome::RefusedAtOpen, {}}},
        {"heic/pillowheif_pug.heic", {Outcome::Decodes, {4032, 3024}}},
        {"heic/pillowheif_RGBA_10__128x128.heif", {Outcome::Decodes, {128, 128}}},
        // Its image data runs past the end of the file.
        {"heic/pillowheif_truncated.heic", {Outcome::RefusedAtOpen, {}}},
        // 512 x 256 stored, turned a quarter; alpha turned alike.
        {"avif/libavif_abc_color_irot_alpha_irot.avif", {Outcome::Decodes, {256, 512}}},
        // An image sequence: libheif shows its still primary item.
        {"avif/libavif_colors-animated-8bpc.avif", {Outcome::Decodes, {150, 150}}},
        {"avif/libavif_cosmos1650_yuv444_10bpc_p3pq.avif", {Outcome::Decodes, {1024, 428}}},
        {"avif/libavif_kodim23_yuv420_8bpc.avif", {Outcome::Decodes, {768, 512}}},
        {"avif/libavif_sofa_grid1x5_420.avif", {Outcome::Decodes, {1024, 770}}},
        // Its grid names the fifth tile twice and the first not at all: every
        // reference is a tile of the right size, so it shows, fourth row
        // repeated.
        {"avif/libavif_sofa_grid1x5_420_dimg_repeat.avif", {Outcome::Decodes, {1024, 770}}},
        {"avif/libheif_example.avif", {Outcome::Decodes, {800, 533}}},
        {"jxl/jxlconf_alpha_premultiplied.jxl", {Outcome::Decodes, {1024, 1024}}},
        {"jxl/jxlconf_animation_spline.jxl", {Outcome::Decodes, {320, 320}}},
        // Stored 500 x 606, turned by its orientation.
        {"jxl/jxlconf_bench_oriented_brg.jxl", {Outcome::Decodes, {606, 500}}},
        {"jxl/jxlconf_patches_lossless.jxl", {Outcome::Decodes, {1600, 1096}}},
        // A fuzzer's input: a 1 x 2012070 header over a frame header libjxl refuses.
        {"jxl/jxltd_oss-fuzz-djxl-5858549672050688.jxl", {Outcome::RefusedAtDecode, {1, 2012070}}},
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

INSTANTIATE_TEST_SUITE_P(Folders, CorpusPictures,
                         testing::Values("jpeg", "bmp", "ico", "png", "gif", "webp", "tiff", "heic", "avif", "jxl"));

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

TEST(CorpusTransparency, IsKeptForTheViewToDrawOver)
{
    // Transparent and translucent pixels stay so, fitted or not: the view
    // pane's background shows through them.
    for (const char* name : {"png/pngsuite_basn6a08.png", "png/pngsuite_tbbn3p08.png", "gif/pillow_transparent.gif",
                             "webp/libwebp_lossless1.webp", "heic/pillowheif_RGBA_10__128x128.heif",
                             "avif/libavif_abc_color_irot_alpha_irot.avif", "jxl/jxlconf_alpha_premultiplied.jxl"}) {
        PictureDecoder decoder;
        ASSERT_TRUE(decoder.open(testsupport::corpusDir() + "/" + name).ok()) << name;
        for (const QSize display : {QSize(), decoder.naturalSize() / 2}) {
            const QImage image = decoder.decode(display).image;
            ASSERT_TRUE(image.hasAlphaChannel()) << name;
            int seeThrough = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    seeThrough += qAlpha(image.pixel(x, y)) < 250 ? 1 : 0;
                }
            }
            EXPECT_GT(seeThrough, image.width() * image.height() / 20) << name;
        }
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
