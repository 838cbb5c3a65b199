// Bit-field bitmaps: every channel layout decodes to the same colours,
// whichever way the decoder takes.
#include "metafilebuilder.h"

#include "platform/metafile/dib.h"

#include <gtest/gtest.h>

using namespace metafile;

namespace {

// Builds bitmaps of one pixel in memory, decodes them and compares the colour that comes out. A
// case gives the bit depth, the compression value, the channel masks and the raw pixel. The test
// turns these into an info block and a block of bits, which decodeDib gets through two separate
// readers. withAlpha goes straight to the decoder, so the same pixel and masks can be checked with
// and without it.
struct BitFieldCase {
    const char* name;
    int bits;
    quint32 compression; // 3: three masks after the header; 6: four
    std::array<quint32, 4> masks;
    quint32 pixel;
    bool withAlpha;
    // Channels that are not eight bits wide are scaled to 0..255 and rounded: 32 of 63 gives
    // 129.5, so 130, and 512 of 1023 gives 127.6, so 128.
    QRgb expected;
};

TEST(Dib, BitFieldsGiveTheirColours)
{
    const BitFieldCase cases[] = {
        {"usual order", 32, 3, {0xFF0000, 0xFF00, 0xFF, 0}, 0x7F102030, false, qRgb(0x10, 0x20, 0x30)},
        // Blending by the bitmap's alpha takes the byte the masks leave free,
        // as premultiplied colour.
        {"usual order for alpha blending", 32, 3, {0xFF0000, 0xFF00, 0xFF, 0}, 0x7F102030, true,
         qRgba(0x10, 0x20, 0x30, 0x7F)},
        {"with an alpha mask", 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80102030, false,
         qRgba(0x10, 0x20, 0x30, 0x80)},
        {"red and blue swapped", 32, 3, {0xFF, 0xFF00, 0xFF0000, 0}, 0x00102030, false, qRgb(0x30, 0x20, 0x10)},
        {"ten bits a channel", 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0}, (1023u << 20) | (512u << 10) | 0, false,
         qRgb(255, 128, 0)},
        {"5-6-5", 16, 3, {0xF800, 0x07E0, 0x001F, 0}, 0xF800 | (32u << 5) | 1, false, qRgb(255, 130, 8)},
        {"5-5-5 without masks", 16, 0, {}, 0x7C00 | (16u << 5) | 31, false, qRgb(255, 132, 255)},
    };
    for (const BitFieldCase& c : cases) {
        Params info;
        info.u32(40).i32(1).i32(1).u16(1).u16(quint16(c.bits)).u32(c.compression).u32(0).i32(0).i32(0).u32(0).u32(0);
        if (c.compression == 3 || c.compression == 6) {
            for (int i = 0; i < (c.compression == 6 ? 4 : 3); ++i) {
                info.u32(c.masks[std::size_t(i)]);
            }
        }
        Params bits;
        // Bitmap rows fill whole 32-bit words, so a single 16-bit pixel is followed by two bytes
        // of padding.
        if (c.bits == 16) {
            bits.u16(quint16(c.pixel)).u16(0);
        } else {
            bits.u32(c.pixel);
        }
        const std::optional<Dib> dib =
            decodeDib(ByteReader(info.data().constData(), info.data().size()),
                      ByteReader(bits.data().constData(), bits.data().size()), false, c.withAlpha);
        ASSERT_TRUE(dib.has_value()) << c.name;
        EXPECT_EQ(dib->image.pixel(0, 0), c.expected) << c.name << " " << std::hex << dib->image.pixel(0, 0);
    }
}

} // namespace
