/*
 * Checks an EMF or WMF file and walks its records once, noting where each lies in the data so that
 * it can be played later. parseMetafile picks the format from the first four bytes; parseEmf or
 * parseWmf then checks the header, steps from record to record by their stored sizes and works out
 * a natural size in pixels. A broken header, record or size gives nullopt rather than a partial
 * result; only a broken EMF embedded in a WMF is passed over.
 */
#include "platform/metafile/metafileformat.h"

#include "platform/metafile/bytereader.h"
#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/wmfscan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace metafile {
namespace {

constexpr quint32 kEmfSignature = 0x464D4520; // " EMF"
constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
// Just what parseEmf reads: its fields, skips included, end at byte 88 with the height in
// millimetres.
constexpr qsizetype kEmfHeaderMinimum = 88;

// The natural size only has to be a size: what is drawn is judged when it
// is drawn, at the size it is drawn at.
bool sizeIsSane(QSize size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxNaturalSide
           && size.height() <= kMaxNaturalSide;
}

// The sign is dropped, so a frame or box with swapped edges still gives a size. NaN, infinite or
// huge values become 0, which keeps lround within int and counts as no size: parseEmf then tries
// the bounds, and sizeIsSane refuses what is left.
int roundedPixels(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e9) {
        return 0;
    }
    return int(std::lround(std::fabs(value)));
}

// The corners go in as stored, so right() and bottom() give back the file's own numbers. QRect's
// width() would add 1 and work in 32 bits; parseEmf subtracts the edges in 64 bits instead.
QRect readRectL(ByteReader& in)
{
    const qint32 left = in.i32();
    const qint32 top = in.i32();
    const qint32 right = in.i32();
    const qint32 bottom = in.i32();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<ParsedMetafile> parseEmf(const QByteArray& data)
{
    ByteReader in(data.constData(), data.size());
    ParsedMetafile result;
    result.kind = ParsedMetafile::Kind::Emf;
    if (in.u32() != emr::Header) {
        return std::nullopt;
    }
    const quint32 headerSize = in.u32();
    if (headerSize < kEmfHeaderMinimum || headerSize % 4 != 0 || !in.contains(0, headerSize)) {
        return std::nullopt;
    }
    EmfHeader& header = result.emf;
    header.bounds = readRectL(in);
    header.frame = readRectL(in);
    if (in.u32() != kEmfSignature) {
        return std::nullopt;
    }
    in.skip(4 + 4 + 4); // version, byte count, record count: the records themselves are walked
    header.handles = in.u16();
    in.skip(2 + 4 + 4 + 4);
    const qint32 deviceWidth = in.i32();
    const qint32 deviceHeight = in.i32();
    const qint32 mmWidth = in.i32();
    const qint32 mmHeight = in.i32();
    if (!in.ok()) {
        return std::nullopt;
    }
    header.device = QSize(deviceWidth, deviceHeight);
    header.millimetres = QSize(mmWidth, mmHeight);

    // Frame in 0.01 mm at 96 dpi; without a frame, the bounds in device pixels.
    const qint64 frameWidth = qint64(header.frame.right()) - header.frame.left();
    const qint64 frameHeight = qint64(header.frame.bottom()) - header.frame.top();
    QSize size(roundedPixels(frameWidth * 96.0 / 2540.0), roundedPixels(frameHeight * 96.0 / 2540.0));
    if (size.isEmpty() && deviceWidth > 0 && mmWidth > 0 && deviceHeight > 0 && mmHeight > 0) {
        const double dpiX = deviceWidth * 25.4 / mmWidth;
        const double dpiY = deviceHeight * 25.4 / mmHeight;
        // Bounds are inclusive, hence the + 1. A device 1920 pixels and 508 mm wide has 96 dpi, so
        // bounds from 0 to 99 give 100 pixels.
        size = QSize(roundedPixels((qint64(header.bounds.right()) - header.bounds.left() + 1) * 96.0 / dpiX),
                     roundedPixels((qint64(header.bounds.bottom()) - header.bounds.top() + 1) * 96.0 / dpiY));
    }
    if (!sizeIsSane(size)) {
        return std::nullopt;
    }
    result.sizePixels = size;

    qsizetype offset = 0;
    while (offset < data.size()) {
        ByteReader head = in.sub(offset, 8);
        const quint32 type = head.u32();
        const quint32 size32 = head.u32();
        // A record holds at least its own 8 bytes of type and size, so the offset grows each time
        // and the loop ends.
        if (!head.ok() || size32 < 8 || size32 % 4 != 0 || !in.contains(offset, size32)) {
            return std::nullopt;
        }
        if (offset == 0 && size32 != headerSize) {
            return std::nullopt;
        }
        if (offset != 0 && type == emr::Header) {
            return std::nullopt;
        }
        result.records.push_back({type, offset, qsizetype(size32)});
        offset += qsizetype(size32);
        if (type == emr::Eof) {
            break;
        }
    }
    result.data = data;
    return result;
}

std::optional<ParsedMetafile> parseWmf(const QByteArray& data)
{
    ByteReader in(data.constData(), data.size());
    ParsedMetafile result;
    result.kind = ParsedMetafile::Kind::Wmf;
    WmfHeader& header = result.wmf;
    qsizetype start = 0;
    if (in.u32() == kPlaceableKey) {
        header.placeable = true;
        in.skip(2); // handle, always 0 on disk
        const qint16 left = in.i16();
        const qint16 top = in.i16();
        const qint16 right = in.i16();
        const qint16 bottom = in.i16();
        header.box = QRect(QPoint(left, top), QPoint(right, bottom));
        header.unitsPerInch = in.u16();
        // Reserved word and checksum: writers get the checksum wrong often
        // enough that it is not a test of soundness.
        in.skip(4 + 2);
        if (!in.ok() || header.unitsPerInch == 0) {
            return std::nullopt;
        }
        start = 22;
    }
    // The key test has used up four bytes; without a key they belong to the plain header and are
    // read again from 0. With one, that header starts after 4 + 2 + 8 + 2 + 4 + 2 = 22 bytes.
    in.seek(start);
    const quint16 fileType = in.u16();
    const quint16 headerWords = in.u16();
    const quint16 version = in.u16();
    in.skip(4); // total size in words: often wrong, the records are walked instead
    header.objects = in.u16();
    in.skip(4 + 2);
    if (!in.ok() || (fileType != 1 && fileType != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) {
        return std::nullopt;
    }

    bool haveWindowExtent = false;
    bool haveWindowOrigin = false;
    qsizetype offset = in.pos();
    while (offset < data.size()) {
        ByteReader head = in.sub(offset, 6);
        const quint32 words = head.u32();
        const quint16 function = head.u16();
        // Sizes count 16-bit words, and the record head takes 3. The doubling is done in 64 bits,
        // as 0x80000000 words would wrap to 0 in 32.
        if (!head.ok() || words < 3 || !in.contains(offset, qint64(words) * 2)) {
            return std::nullopt;
        }
        const qsizetype bytes = qsizetype(words) * 2;
        if (function == wmr::SetWindowExt || function == wmr::SetWindowOrg) {
            ByteReader params = in.sub(offset + 6, bytes - 6);
            const qint16 y = params.i16();
            const qint16 x = params.i16();
            // The first extent settles the window: origins and extents after it are passed over.
            // Before it, the last origin stands.
            if (params.ok() && function == wmr::SetWindowOrg && !haveWindowExtent) {
                header.windowOrigin = QPoint(x, y);
                haveWindowOrigin = true;
            } else if (params.ok() && function == wmr::SetWindowExt && !haveWindowExtent) {
                header.windowExtent = QSize(x, y);
                haveWindowExtent = true;
            }
        }
        result.records.push_back({function, offset, bytes});
        offset += bytes;
        if (function == wmr::Eof) {
            break;
        }
    }

    QSize size;
    if (header.placeable) {
        const double inch = header.unitsPerInch;
        size = QSize(roundedPixels((qint64(header.box.right()) - header.box.left()) * 96.0 / inch),
                     roundedPixels((qint64(header.box.bottom()) - header.box.top()) * 96.0 / inch));
    } else if (haveWindowExtent) {
        // An extent may be negative to flip an axis; one unit counts as one pixel.
        size = QSize(std::abs(header.windowExtent.width()), std::abs(header.windowExtent.height()));
    } else if (const std::optional<QRect> drawn = wmfDrawingBounds(data, result.records)) {
        // Without a window the records' own coordinates give the picture:
        // from the window origin the file sets, or else from the top left
        // of what it draws, to the far corner of what it draws.
        const bool fromOrigin = haveWindowOrigin && drawn->left() >= header.windowOrigin.x()
                                && drawn->top() >= header.windowOrigin.y();
        const QPoint origin = fromOrigin ? header.windowOrigin : drawn->topLeft();
        header.windowOrigin = origin;
        // With origin (0, 0) set and drawing from (10, 20) to (210, 120) the extent is 210 by 120;
        // with no origin set it is 200 by 100. A flat drawing still gets 1, so a level line has a
        // size.
        header.windowExtent = QSize(std::max(drawn->right() - origin.x(), 1), std::max(drawn->bottom() - origin.y(), 1));
        size = header.windowExtent;
    }

    if (const std::optional<QByteArray> emf = wmfEmbeddedEmf(data, result.records)) {
        if (std::optional<ParsedMetafile> embedded = parseEmf(*emf)) {
            // The WMF's own size comes first, so the picture keeps it even when an EMF is
            // embedded.
            if (!sizeIsSane(size)) {
                size = embedded->sizePixels;
            }
            result.embedded = std::make_shared<const ParsedMetafile>(std::move(*embedded));
        }
    }
    if (!sizeIsSane(size)) {
        return std::nullopt;
    }
    result.sizePixels = size;
    result.data = data;
    return result;
}

} // namespace

// Both limits are needed: 16384 by 4096 is exactly 64 * 1024 * 1024 pixels and passes, while 16384
// by 16384 passes on its sides and fails on area.
bool drawableSize(QSize size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxSide && size.height() <= kMaxSide
           && qint64(size.width()) * size.height() <= kMaxPixels;
}

// A plain WMF of type 1 starts 01 00 09 00, which is 0x00090001 as one number, so the 32-bit read
// does not take it for an EMF header. Data under four bytes goes to parseWmf, which finds no whole
// header in it.
std::optional<ParsedMetafile> parseMetafile(const QByteArray& data)
{
    if (data.size() >= 4 && ByteReader(data.constData(), 4).u32() == emr::Header) {
        return parseEmf(data);
    }
    return parseWmf(data);
}

} // namespace metafile
