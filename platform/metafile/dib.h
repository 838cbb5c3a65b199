#pragma once

#include "platform/metafile/bytereader.h"

#include <QImage>

#include <optional>

namespace metafile {

struct Dib {
    QImage image;          // rows top to bottom
    bool bottomUp = true;  // as stored: source rectangles count from the last row
};

// Bitmaps larger than this are not drawn.
constexpr qint64 kMaxBitmapPixels = 16LL * 1024 * 1024;

// A device-independent bitmap from its BITMAPINFO (header and colours) and
// its bits. paletteIndexes: the colour table holds 16-bit palette indexes.
// withAlpha keeps a 32-bit bitmap's fourth byte as premultiplied alpha.
// scanLines, when positive, is how many rows the bits hold.
std::optional<Dib> decodeDib(ByteReader info, ByteReader bits, bool paletteIndexes, bool withAlpha = false,
                             qint64 scanLines = 0);

// A DIB whose colours and bits follow its header in one span (WMF).
std::optional<Dib> decodePackedDib(ByteReader packed, bool paletteIndexes, qint64 scanLines = 0);

// WMF's old device-dependent bitmap (Bitmap16); in is left after its bits.
std::optional<QImage> decodeBitmap16(ByteReader& in);

} // namespace metafile
