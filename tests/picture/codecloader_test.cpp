// The program's HEIF and JPEG XL decoders come from their module, loaded
// the first time such a picture is opened and not before.
#include "platform/picture/codectable.h"
#include "platform/picture/picturedecoder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Looks for the name anywhere in the paths of the files mapped into this process, so "libheif"
// also finds a file name with a version behind it.
bool mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(CodecLoader, LoadsTheDecodersOnlyWhenAPictureNeedsThem)
{
    const QString corpus = QStringLiteral(VELMORA_CORPUS_DIR);
    ASSERT_TRUE(QFile::exists(corpus + "/heic/pillowheif_pug.heic")) << "the shared corpus is not at " << VELMORA_CORPUS_DIR;
    // These checks must run before the first open below, and hold only while nothing else in this
    // process has loaded the codecs.
    EXPECT_FALSE(mapped("libheif")) << "loaded at start";
    EXPECT_FALSE(mapped("libjxl")) << "loaded at start";
    EXPECT_FALSE(mapped("velmora-codecs.so"));

    PictureDecoder decoder;
    for (const char* name : {"heic/pillowheif_pug.heic", "jxl/jxlconf_bench_oriented_brg.jxl"}) {
        ASSERT_TRUE(decoder.open(corpus + "/" + name).ok()) << name;
        const DecodedPicture picture = decoder.decode(QSize(64, 64));
        ASSERT_TRUE(picture.ok()) << name << ": " << picture.status.detail.toStdString();
        // The first picture is 4032 x 3024, so a square result shows that the size asked for wins
        // over the picture's own proportions.
        EXPECT_EQ(picture.image.size(), QSize(64, 64)) << name;
    }
    // Asked again after both pictures, the same names must now be found, which also proves that
    // the earlier misses were not misspelt names.
    EXPECT_TRUE(mapped("velmora-codecs.so"));
    EXPECT_TRUE(mapped("libheif"));
    EXPECT_TRUE(mapped("libjxl"));
    ASSERT_NE(codecTable(), nullptr);
    EXPECT_EQ(codecTable()->version, CodecTable::kVersion);
}

} // namespace
