// Every metafile of the shared corpus: its natural size, or its refusal.
#include "platform/metafile/metafileplayer.h"

#include "testsupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

struct CorpusCase {
    const char* file;
    QSize size;           // empty: refused as damaged
    bool drawsNothing = false;
};

void PrintTo(const CorpusCase& c, std::ostream* os)
{
    *os << c.file;
}

const CorpusCase kCorpus[] = {
    {"emf/emf2svg_EA-test-file-001.emf", {614, 672}},
    {"emf/emf2svg_bad_not_header.emf", {}},  // header record type is not 1
    {"emf/emf2svg_test-013_R_graph.emf", {554, 663}},
    {"emf/emf2svg_test-034_clipart_smiley.emf", {54, 42}},
    {"emf/emf2svg_test-160_emfplus_paths.emf", {305, 365}},
    {"emf/emf2svg_test-184_emfplus_cyrillic.emf", {960, 720}},
    {"emf/emf2svg_test-185_emfplus_hebrew.emf", {1279, 721}},
    // EMF+ records only, with an empty fallback: a sound but blank picture.
    {"emf/libuemf_test_libuemf_p_ref.emf", {1122, 794}, true},
    {"emf/libuemf_test_libuemf_ref.emf", {1122, 794}},
    {"emf/pillow_drawing.emf", {110, 110}},
    {"emf/poi_61294_corrupt.emf", {}},  // a record claims 4 GB
    {"emf/poi_SimpleEMF_mac.emf", {792, 1121}},
    {"emf/poi_SimpleEMF_windows.emf", {82, 61}},
    {"emf/poi_nested_wmf.emf", {521, 377}},
    {"emf/poi_vector_image.emf", {706, 578}},
    {"emf/poi_wrench.emf", {224, 136}},
    {"emf/rtfjs_image-2.emf", {136, 20}},
    {"emf/wmf2svg_fulltest.emf", {1056, 792}},
    {"wmf/libuemf_test_libuemf_ref.wmf", {1122, 794}},
    {"wmf/pillow_drawing.wmf", {110, 110}},  // header states more words than the file holds
    {"wmf/poi_60677_bitmaps.wmf", {1693, 1143}},
    {"wmf/poi_61338_corrupt.wmf", {}},  // a record runs past the end
    {"wmf/poi_64716_image3.wmf", {445, 520}},
    {"wmf/poi_empty-polygon-close.wmf", {1073, 304}},
    {"wmf/poi_santa.wmf", {181, 194}},
    {"wmf/poi_word_embedded.wmf", {443, 182}},  // not placeable: size from the window extent
    {"wmf/rtfjs_bm0_stretchdib.wmf", {188, 282}},
    {"wmf/rtfjs_car-1.wmf", {744, 657}},
    {"wmf/wmf2svg_fulltest.wmf", {1056, 816}},
    {"wmf/wmf2svg_symbol-font-tables.wmf", {567, 503}},
};

bool anyPainted(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                return true;
            }
        }
    }
    return false;
}

class MetafileCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(MetafileCorpus, PlaysAtNaturalAndFittedSizeOrIsRefused)
{
    const CorpusCase& c = GetParam();
    const QByteArray data = testsupport::readFile(testsupport::corpusDir() + "/" + c.file);
    ASSERT_FALSE(data.isEmpty()) << c.file;
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(data);
    if (c.size.isEmpty()) {
        EXPECT_FALSE(picture.has_value());
        return;
    }
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->sizePixels(), c.size);

    const QImage natural = picture->toImage();
    EXPECT_EQ(natural.size(), c.size);
    EXPECT_EQ(anyPainted(natural), !c.drawsNothing);

    // Fitted to a pane: the whole picture scaled, nothing outside the target.
    const QSize fitted = c.size.scaled(QSize(200, 200), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    EXPECT_EQ(picture->toImage(fitted).size(), fitted);
}

INSTANTIATE_TEST_SUITE_P(Corpus, MetafileCorpus, testing::ValuesIn(kCorpus));

} // namespace
