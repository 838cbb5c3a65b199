// Fonts resolved once and kept: the kept font must always be the one the
// record asks for.
#include "metafilebuilder.h"

#include "platform/metafile/fontcache.h"
#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/metafileplayer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <thread>

using namespace metafile;

namespace {

struct LogicalFont {
    int height;
    int weight;
    bool italic;
};

Params fontRecord(quint32 index, const LogicalFont& f)
{
    Params p;
    p.u32(index).i32(f.height).i32(0).i32(0).i32(0).i32(f.weight);
    p.u8(f.italic ? 1 : 0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    p.utf16(QStringLiteral("Liberation Sans")).u16(0).pad4();
    return p;
}

Params textRecord(int x, int y, const QString& s)
{
    Params p;
    p.rect(0, 0, 0, 0).u32(1).f32(0).f32(0).i32(x).i32(y).u32(quint32(s.size())).u32(76).u32(0);
    p.rect(0, 0, 0, 0).u32(0).utf16(s).pad4();
    return p;
}

// "Hg" in each font in turn, each in its own 48 x 32 cell, left to right
// and top to bottom; fonts are created again as pictures do.
QImage playFonts(const std::vector<LogicalFont>& fonts)
{
    EmfBuilder emf;
    emf.record(emr::SetBkMode, Params().u32(Transparent));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        emf.record(emr::ExtCreateFontIndirectW, fontRecord(1, fonts[i])).select(1);
        emf.record(emr::ExtTextOutW, textRecord(int(i % 2) * 48 + 2, int(i / 2) * 32 + 2, QStringLiteral("Hg")));
        emf.select(kStockObjectFlag | SystemFont).record(emr::DeleteObject, Params().u32(1));
    }
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(emf.build());
    return picture ? picture->toImage() : QImage();
}

QImage cell(const QImage& image, int index)
{
    return image.copy((index % 2) * 48, (index / 2) * 32, 48, 32);
}

TEST(FontCache, AFontSelectedAgainIsTheFirstOne)
{
    const LogicalFont regular{-24, 400, false};
    const LogicalFont others[] = {{-24, 700, false}, {-24, 400, true}, {-14, 400, false}};
    for (const LogicalFont& other : others) {
        // Played twice: the second play finds both fonts kept from the first.
        for (int play = 0; play < 2; ++play) {
            const QImage image = playFonts({regular, other, regular, other});
            ASSERT_FALSE(image.isNull());
            EXPECT_NE(cell(image, 0), cell(image, 1)) << other.weight << other.italic << other.height;
            EXPECT_EQ(cell(image, 0), cell(image, 2)) << other.weight << other.italic << other.height;
            EXPECT_EQ(cell(image, 1), cell(image, 3)) << other.weight << other.italic << other.height;
        }
    }
}

TEST(FontCache, SharesAFaceAmongSizesButNotAmongStyles)
{
    FontCache cache;
    GdiFont base;
    base.face = QStringLiteral("Liberation Sans");
    base.height = -30;
    GdiFont smaller = base;
    smaller.height = -12;
    smaller.underline = true;
    GdiFont bold = base;
    bold.weight = 700;
    GdiFont italic = base;
    italic.italic = true;
    GdiFont serif = base;
    serif.face = QStringLiteral("Liberation Serif");

    const auto resolved = cache.resolve(base);
    EXPECT_EQ(cache.resolve(smaller), resolved);
    EXPECT_NE(cache.resolve(bold), resolved);
    EXPECT_NE(cache.resolve(italic), resolved);
    EXPECT_NE(cache.resolve(serif), resolved);
    EXPECT_EQ(cache.size(), 4u);

    // Symbol text arrives decoded to Unicode, which a serif face draws.
    GdiFont symbol = base;
    symbol.face = QStringLiteral("SYMBOL");
    symbol.charSet = 2;
    EXPECT_EQ(cache.resolve(symbol)->font().family(), QStringLiteral("Serif"));

    const SizedFont& sized = resolved->atPixels(20);
    ASSERT_TRUE(sized.raw.isValid());
    EXPECT_EQ(sized.raw.pixelSize(), 20);
    EXPECT_GT(sized.ascent, 0);
}

TEST(FontCache, PlaysTheSameOnAnotherThread)
{
    // Off the main thread the player keeps its fonts to itself.
    const std::vector<LogicalFont> fonts{{-24, 400, false}, {-24, 700, true}};
    const QImage here = playFonts(fonts);
    QImage there;
    bool sharedThere = true;
    std::thread worker([&] {
        sharedThere = FontCache::shared() != nullptr;
        there = playFonts(fonts);
    });
    worker.join();
    EXPECT_NE(FontCache::shared(), nullptr);
    EXPECT_FALSE(sharedThere);
    EXPECT_EQ(here, there);
}

} // namespace
