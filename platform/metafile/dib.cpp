/*
 * Decodes Windows bitmaps from metafile records into QImage. decodeDib reads the header first,
 * because readColors goes on from where readHeader leaves the reader, and then picks a decoder by
 * compression: embedded file, run-length or plain rows. Plain rows pass through RowCopier, whose
 * output has to agree with the format pixelFormat chose. decodePackedDib works out where the bits
 * begin and calls decodeDib, while decodeBitmap16 handles the older layout by itself. A header
 * that fails its checks gives an empty result; run-length data that breaks off keeps the pixels
 * read so far.
 */
#include "platform/metafile/dib.h"

#include <array>
#include <bit>
#include <cstring>

namespace metafile {
namespace {

enum Compression : quint32 { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiJpeg = 4, BiPng = 5,
                             BiAlphaBitfields = 6 };

// The sizes are widened to 64 bits so that products such as width times bitCount cannot overflow.
// A negative height means that the rows are stored top to bottom.
struct DibHeader {
    qint64 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0;
    int bitCount = 0;
    quint32 compression = BiRgb;
    quint32 sizeImage = 0;
    quint32 colorsUsed = 0;
    // A core header has 16-bit sizes and three-byte colours, which readColors and decodePackedDib
    // must both allow for.
    bool core = false;
    std::array<quint32, 4> masks{};
    bool hasMasks = false;
};

// Leaves the reader just past the header and its masks, where the colour table starts; both
// callers depend on that position. Header sizes other than 12 and 40 to 1024 are refused.
std::optional<DibHeader> readHeader(ByteReader& in)
{
    DibHeader h;
    h.headerSize = in.u32();
    if (h.headerSize == 12) {
        h.core = true;
        h.width = in.u16();
        h.height = in.u16();
        in.skip(2);
        h.bitCount = in.u16();
    } else if (h.headerSize >= 40 && h.headerSize <= 1024) {
        h.width = in.i32();
        h.height = in.i32();
        in.skip(2);
        h.bitCount = in.u16();
        h.compression = in.u32();
        h.sizeImage = in.u32();
        in.skip(8);
        h.colorsUsed = in.u32();
        in.skip(4);
        if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
            // The masks end a version 4 or 5 header, or follow a plain one.
            const int count = h.compression == BiAlphaBitfields || h.headerSize >= 56 ? 4 : 3;
            in.seek(40);
            for (int i = 0; i < count; ++i) {
                h.masks[std::size_t(i)] = in.u32();
            }
            h.hasMasks = true;
            // A 40-byte header has its masks behind it, so the colours start at byte 52 or 56,
            // where the reader already stands. A longer header is taken to contain them, and the
            // colours start at its end.
            if (h.headerSize > 40) {
                in.seek(h.headerSize);
            }
        } else {
            in.seek(h.headerSize);
        }
    } else {
        return std::nullopt;
    }
    // Failed reads give zeros and clear ok(), so this one test covers the whole group above.
    // Height may be negative and is bounded on both sides.
    if (!in.ok() || h.width <= 0 || h.height == 0 || h.width > 65535 || h.height > 65535 || h.height < -65535) {
        return std::nullopt;
    }
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    // A bit count of zero is accepted only when the pixels come as a JPEG or PNG file, which
    // states its own.
    case 0:
        if (h.compression == BiJpeg || h.compression == BiPng) {
            break;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
    // Both sizes are at most 65535 here, so the product fits; the limit is applied before
    // decodeRle or decodeRows allocates an image.
    if (h.width * std::abs(h.height) > kMaxBitmapPixels) {
        return std::nullopt;
    }
    return h;
}

// Colour table: RGBQUAD (RGBTRIPLE for core headers) or 16-bit palette
// indexes, which without the playing program's palette fall back to the
// default 16 colours.
QList<QRgb> readColors(ByteReader& in, const DibHeader& h, bool paletteIndexes)
{
    static constexpr QRgb vga[16] = {0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080,
                                     0xff008080, 0xffc0c0c0, 0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00,
                                     0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};
    QList<QRgb> colors;
    if (h.bitCount > 8) {
        return colors;
    }
    const qint64 maxColors = qint64(1) << h.bitCount;
    // Zero asks for the full table, and a larger count is cut to it: with 8 bits, 0 and 300 both
    // give 256 entries. decodePackedDib repeats this rule to find the bits, so the two must change
    // together.
    const qint64 count = h.colorsUsed == 0 || h.colorsUsed > maxColors ? maxColors : h.colorsUsed;
    for (qint64 i = 0; i < count; ++i) {
        if (paletteIndexes) {
            const quint16 index = in.u16();
            colors.append(vga[index % 16]);
        } else {
            const quint8 b = in.u8();
            const quint8 g = in.u8();
            const quint8 r = in.u8();
            if (!h.core) {
                in.u8();
            }
            colors.append(qRgb(r, g, b));
        }
        // A table that breaks off is kept; decodeRle and decodeRows fill the rest with black.
        if (!in.ok()) {
            break;
        }
    }
    return colors;
}

// One colour channel of a bit-field pixel, scaled to eight bits.
class MaskChannel {
public:
    // The mask 0x07E0 gives shift 5 and largest value 63. A zero mask is set apart because
    // countr_zero would return 32, and shifting a 32-bit value by 32 is undefined. m_max is
    // computed from m_shift, so m_shift must stay declared before it.
    explicit MaskChannel(quint32 mask)
        : m_mask(mask), m_shift(mask == 0 ? 0 : std::countr_zero(mask)), m_max(mask == 0 ? 0 : mask >> m_shift)
    {
        // Narrow channels (five or six bits) are scaled through a table
        // rather than a division per pixel.
        m_tabled = m_max > 0 && m_max < 255;
        if (m_tabled) {
            for (quint32 value = 0; value < m_table.size(); ++value) {
                m_table[value] = scale(value);
            }
        }
    }
    quint8 operator()(quint32 pixel) const
    {
        const quint32 value = (pixel & m_mask) >> m_shift;
        if (m_max == 255) {
            return quint8(value);
        }
        if (m_tabled && value <= m_max) {
            return m_table[value];
        }
        return scale(value);
    }

private:
    // Rounds to the nearest value by adding half the divisor: in a five-bit channel 16 becomes (16
    // * 255 + 15) / 31 = 132, and 31 becomes 255. The product is taken in 64 bits because a mask
    // may cover up to 32.
    quint8 scale(quint32 value) const
    {
        return quint8(m_max == 0 ? 0 : (quint64(value) * 255 + m_max / 2) / m_max);
    }

    quint32 m_mask;
    int m_shift;
    quint32 m_max;
    bool m_tabled = false;
    std::array<quint8, 256> m_table{};
};

// Bit fields laid out as QRgb already is (blue, green, red, alpha bytes).
bool qrgbLayout(const std::array<quint32, 4>& masks)
{
    // A missing alpha mask fits too, because copy32 then sets the fourth byte itself.
    return masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF
           && (masks[3] == 0 || masks[3] == 0xFF000000);
}

// Alpha blending takes the colours as premultiplied, and premultiplied
// colours never exceed their alpha.
void clampPremultiplied(QRgb* pixels, int count)
{
    for (int x = 0; x < count; ++x) {
        const QRgb p = pixels[x];
        const int a = qAlpha(p);
        // With alpha 100, a red of 180 becomes 100; pixels that already fit are not written.
        if (qRed(p) > a || qGreen(p) > a || qBlue(p) > a) {
            pixels[x] = qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a);
        }
    }
}

// Plays the run-length codes from the bottom row up. A pair with a non-zero count repeats its
// value; a zero count turns the second byte into an escape: end of row, end of bitmap, a move, or
// a run of literal pixels.
QImage decodeRle(const DibHeader& h, ByteReader& in, const QList<QRgb>& colors)
{
    QImage image(int(h.width), int(std::abs(h.height)), QImage::Format_Indexed8);
    if (image.isNull()) {
        return image;
    }
    // Codes can skip pixels, which then keep index 0.
    image.fill(0);
    QList<QRgb> table = colors;
    // The data can name an index up to 255, so the table is filled to 256 entries whatever its
    // stored length.
    table.resize(256, qRgb(0, 0, 0));
    image.setColorTable(table);
    const bool four = h.compression == BiRle4;
    const int height = image.height();
    const int width = image.width();
    int x = 0;
    int row = 0;
    auto put = [&](int value) {
        // Pixels past the right edge are dropped, yet x still advances, so a later move starts
        // from the position the data counts on.
        if (x < width && row < height) {
            image.scanLine(height - 1 - row)[x] = uchar(value);
        }
        ++x;
    };
    while (in.remaining() >= 2 && row < height) {
        const quint8 count = in.u8();
        const quint8 value = in.u8();
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                // Four-bit runs alternate between the halves of the byte, high half first: value
                // 0x12 with count 3 gives 1, 2, 1.
                put(four ? ((i % 2 == 0) ? value >> 4 : value & 15) : value);
            }
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // The move is relative and goes only right and up the picture; the loop ends once it
            // passes the last row.
            x += in.u8();
            row += in.u8();
        } else if (four) {
            // Absolute run: value pixels, two to a byte, padded to a word.
            quint8 data = 0;
            for (int i = 0; i < value; ++i) {
                if (i % 2 == 0) {
                    data = in.u8();
                }
                put(i % 2 == 0 ? data >> 4 : data & 15);
            }
            // Five pixels take three bytes, an odd number, so a padding byte follows; seven take
            // four and need none. Leaving it unread would shift the codes that follow.
            if (((value + 1) / 2) % 2 == 1) {
                in.u8();
            }
        } else {
            for (int i = 0; i < value; ++i) {
                put(in.u8());
            }
            if (value % 2 == 1) {
                in.u8();
            }
        }
        if (!in.ok()) {
            break;
        }
    }
    return image;
}

// A bitmap stored as a whole JPEG or PNG file; its rows are top to bottom.
std::optional<Dib> decodeEmbedded(const DibHeader& h, const ByteReader& bits)
{
    // Wraps the bytes without copying them, which is enough because fromData decodes them before
    // this function returns.
    const QByteArray encoded = QByteArray::fromRawData(bits.data(), bits.size());
    Dib dib;
    dib.image = QImage::fromData(encoded, h.compression == BiPng ? "PNG" : "JPEG");
    dib.bottomUp = false;
    if (dib.image.isNull()) {
        return std::nullopt;
    }
    return dib;
}

std::optional<Dib> decodeRleDib(const DibHeader& h, ByteReader& bits, const QList<QRgb>& colors)
{
    // Run-length bitmaps are bottom-up, of their own bit count only.
    if ((h.compression == BiRle8 && h.bitCount != 8) || (h.compression == BiRle4 && h.bitCount != 4)
        || h.height < 0) {
        return std::nullopt;
    }
    Dib dib;
    dib.image = decodeRle(h, bits, colors);
    if (dib.image.isNull()) {
        return std::nullopt;
    }
    dib.bottomUp = true;
    return dib;
}

bool hasMaskedPixels(const DibHeader& h)
{
    return h.hasMasks && (h.bitCount == 16 || h.bitCount == 32);
}

// Must match what RowCopier writes: one-bit rows stay packed, four-bit rows are spread to a byte
// per pixel, and 16-bit rows become 32-bit. Premultiplied ARGB32 is chosen only for a 32-bit
// bitmap blended by its own alpha.
QImage::Format pixelFormat(const DibHeader& h, bool withAlpha)
{
    const bool masked = hasMaskedPixels(h);
    if (h.bitCount == 1) {
        return QImage::Format_Mono;
    }
    if (h.bitCount <= 8) {
        return QImage::Format_Indexed8;
    }
    if (h.bitCount == 24) {
        return QImage::Format_BGR888;
    }
    if (h.bitCount == 32 && !masked) {
        return withAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    }
    if (masked && withAlpha && h.bitCount == 32) {
        return QImage::Format_ARGB32_Premultiplied;
    }
    if (masked) {
        return withAlpha || h.masks[3] != 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
    return QImage::Format_RGB32; // 16-bit 5-5-5
}

// The red, green, blue and alpha masks the pixels are read with.
std::array<quint32, 4> channelMasks(const DibHeader& h, bool withAlpha)
{
    const bool masked = hasMaskedPixels(h);
    std::array<quint32, 4> masks = h.masks;
    // Without masks a 16-bit pixel holds five bits per channel, so 0x7C00 is pure red.
    if (h.bitCount == 16 && !masked) {
        masks = {0x7C00, 0x03E0, 0x001F, 0};
    }
    // Blending by the bitmap's own alpha takes it from the byte the colour
    // masks leave free when no mask names it.
    if (masked && withAlpha && h.bitCount == 32 && masks[3] == 0
        && ((masks[0] | masks[1] | masks[2]) & 0xFF000000) == 0) {
        masks[3] = 0xFF000000;
    }
    return masks;
}

// Turns stored rows into the image's rows, by the bitmap's bit count.
class RowCopier {
public:
    RowCopier(const DibHeader& h, bool withAlpha, int width, qint64 stride)
        : m_bitCount(h.bitCount), m_masked(hasMaskedPixels(h)), m_withAlpha(withAlpha), m_width(width),
          m_stride(stride), m_masks(channelMasks(h, withAlpha)), m_red(m_masks[0]), m_green(m_masks[1]),
          m_blue(m_masks[2]), m_alpha(m_masks[3])
    {
    }

    void copy(const uchar* src, uchar* dst, qsizetype bytesPerLine) const
    {
        switch (m_bitCount) {
        case 1:
        case 8:
        case 24:
            // The stored layout is already that of the image format, so the row is copied as it
            // is; the smaller length keeps the copy inside both rows.
            std::memcpy(dst, src, std::size_t(std::min<qint64>(m_stride, bytesPerLine)));
            break;
        case 4:
            for (int x = 0; x < m_width; ++x) {
                dst[x] = (x % 2 == 0) ? src[x / 2] >> 4 : src[x / 2] & 15;
            }
            break;
        case 16:
            copy16(src, reinterpret_cast<QRgb*>(dst));
            break;
        case 32:
            copy32(src, reinterpret_cast<QRgb*>(dst));
            break;
        default:
            break;
        }
    }

private:
    QRgb masked(quint32 pixel) const
    {
        // Without an alpha mask the pixel has to be made opaque here, since the channel of a zero
        // mask returns 0.
        return qRgba(m_red(pixel), m_green(pixel), m_blue(pixel), m_masks[3] ? m_alpha(pixel) : 255);
    }

    void copy16(const uchar* src, QRgb* out) const
    {
        for (int x = 0; x < m_width; ++x) {
            out[x] = masked(quint32(src[2 * x]) | (quint32(src[2 * x + 1]) << 8));
        }
    }

    void copy32(const uchar* src, QRgb* out) const
    {
        if (!m_masked || qrgbLayout(m_masks)) {
            std::memcpy(out, src, std::size_t(m_width) * 4);
            // GDI ignores the fourth byte unless it blends by it.
            const bool opaque = m_masked ? m_masks[3] == 0 : !m_withAlpha;
            if (opaque) {
                for (int x = 0; x < m_width; ++x) {
                    out[x] |= 0xff000000;
                }
            } else if (!m_masked) {
                clampPremultiplied(out, m_width);
            }
        } else {
            for (int x = 0; x < m_width; ++x) {
                quint32 pixel = 0;
                std::memcpy(&pixel, src + 4 * x, 4);
                out[x] = masked(pixel);
            }
        }
        // Covers both branches above for masked pixels; unmasked ones were clamped in their own.
        if (m_masked && m_withAlpha) {
            clampPremultiplied(out, m_width);
        }
    }

    int m_bitCount;
    bool m_masked;
    bool m_withAlpha;
    int m_width;
    qint64 m_stride;
    // Has to be declared before the four channels, which are built from it: members are
    // initialised in the order of declaration.
    std::array<quint32, 4> m_masks;
    MaskChannel m_red;
    MaskChannel m_green;
    MaskChannel m_blue;
    MaskChannel m_alpha;
};

// Uncompressed and bit-field bitmaps: the rows the bits hold, each padded to
// four bytes.
std::optional<Dib> decodeRows(const DibHeader& h, const ByteReader& bits, const QList<QRgb>& colors, bool withAlpha,
                              qint64 scanLines)
{
    const int width = int(h.width);
    const int height = int(std::abs(h.height));
    // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4 words,
    // or 16 bytes.
    const qint64 stride = ((h.width * h.bitCount + 31) / 32) * 4;
    // The bits may hold fewer rows than the header's height. The image is then only that high, and
    // playBitmap counts source rows from this smaller height.
    const qint64 rows = scanLines > 0 ? std::min<qint64>(scanLines, height) : height;
    // The loop below reads through a raw pointer that ByteReader does not guard, so the full
    // extent is checked first.
    if (rows <= 0 || !bits.contains(0, stride * rows)) {
        return std::nullopt;
    }
    QImage image(width, int(rows), pixelFormat(h, withAlpha));
    if (image.isNull()) {
        return std::nullopt;
    }
    if (h.bitCount <= 8) {
        QList<QRgb> table = colors;
        table.resize(h.bitCount == 1 ? 2 : 256, qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    Dib dib;
    dib.bottomUp = h.height > 0;
    const RowCopier copier(h, withAlpha, width, stride);
    const auto* base = reinterpret_cast<const uchar*>(bits.data());
    for (qint64 r = 0; r < rows; ++r) {
        // With 100 rows stored bottom-up, stored row 0 goes to image row 99.
        const int y = dib.bottomUp ? int(rows - 1 - r) : int(r);
        copier.copy(base + r * stride, image.scanLine(y), image.bytesPerLine());
    }
    dib.image = std::move(image);
    return dib;
}

} // namespace

// Both readers are taken by value, so the caller's positions do not move. scanLines and withAlpha
// count only for plain rows; the run-length and embedded decoders do not get them.
std::optional<Dib> decodeDib(ByteReader info, ByteReader bits, bool paletteIndexes, bool withAlpha, qint64 scanLines)
{
    const std::optional<DibHeader> parsed = readHeader(info);
    if (!parsed) {
        return std::nullopt;
    }
    const DibHeader& h = *parsed;
    const QList<QRgb> colors = readColors(info, h, paletteIndexes);
    switch (h.compression) {
    case BiJpeg:
    case BiPng:
        return decodeEmbedded(h, bits);
    case BiRle8:
    case BiRle4:
        return decodeRleDib(h, bits, colors);
    case BiRgb:
    case BiBitfields:
    case BiAlphaBitfields:
        return decodeRows(h, bits, colors, withAlpha, scanLines);
    default:
        return std::nullopt;
    }
}

std::optional<Dib> decodePackedDib(ByteReader packed, bool paletteIndexes, qint64 scanLines)
{
    // A copy measures the header, because decodeDib has to read it again from the start.
    ByteReader probe = packed;
    const std::optional<DibHeader> header = readHeader(probe);
    if (!header) {
        return std::nullopt;
    }
    qint64 colorBytes = 0;
    if (header->bitCount <= 8 && header->bitCount > 0) {
        const qint64 maxColors = qint64(1) << header->bitCount;
        const qint64 count = header->colorsUsed == 0 || header->colorsUsed > maxColors ? maxColors : header->colorsUsed;
        // Must equal what readColors consumes: four bits and no colour count make 16 entries of 4
        // bytes, so after a plain 40-byte header the bits start at 104.
        colorBytes = count * (paletteIndexes ? 2 : (header->core ? 3 : 4));
    }
    const qint64 infoSize = probe.pos() + colorBytes;
    if (!packed.contains(0, infoSize)) {
        return std::nullopt;
    }
    return decodeDib(packed.sub(0, infoSize), packed.sub(infoSize, packed.size() - infoSize), paletteIndexes, false,
                     scanLines);
}

std::optional<QImage> decodeBitmap16(ByteReader& in)
{
    in.skip(2); // type
    const qint16 width = in.i16();
    const qint16 height = in.i16();
    const qint16 widthBytes = in.i16();
    const quint8 planes = in.u8();
    const quint8 bitsPixel = in.u8();
    // Besides the supported depths, this demands rows wide enough for their pixels: 10 pixels of
    // 24 bits need at least 30 bytes.
    if (!in.ok() || width <= 0 || height <= 0 || widthBytes <= 0 || planes != 1
        || (bitsPixel != 1 && bitsPixel != 8 && bitsPixel != 24 && bitsPixel != 32)
        || qint64(widthBytes) * 8 < qint64(width) * bitsPixel) {
        return std::nullopt;
    }
    const qint64 size = qint64(widthBytes) * height;
    // The pixels are copied through a raw pointer, so their whole extent is checked here. The
    // reader itself moves past them only after the image is filled.
    if (!in.has(size)) {
        return std::nullopt;
    }
    const auto* base = reinterpret_cast<const uchar*>(in.data() + in.pos());
    QImage image;
    switch (bitsPixel) {
    case 1:
        image = QImage(width, height, QImage::Format_Mono);
        if (!image.isNull()) {
            image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        }
        break;
    case 8: {
        image = QImage(width, height, QImage::Format_Indexed8);
        QList<QRgb> grey;
        for (int i = 0; i < 256; ++i) {
            grey.append(qRgb(i, i, i));
        }
        if (!image.isNull()) {
            image.setColorTable(grey);
        }
        break;
    }
    case 24:
        image = QImage(width, height, QImage::Format_BGR888);
        break;
    default:
        image = QImage(width, height, QImage::Format_RGB32);
        break;
    }
    if (image.isNull()) {
        return std::nullopt;
    }
    for (int y = 0; y < height; ++y) {
        // Stored rows and image rows may be padded differently, so they are copied one at a time,
        // by the shorter length.
        std::memcpy(image.scanLine(y), base + qint64(y) * widthBytes,
                    std::size_t(std::min<qint64>(widthBytes, image.bytesPerLine())));
    }
    in.skip(size);
    return image;
}

} // namespace metafile
