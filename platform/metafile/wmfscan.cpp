/*
 * Reads facts out of Windows Metafile records without playing them. One pass feeds the coordinates
 * of drawing records into a growing box; the other joins the pieces of an enhanced metafile held
 * in comment escapes. Both go through the records in the order given and read parameters with a
 * fresh ByteReader per record, so damage in one record cannot shift the reading of the next. The
 * records hold offsets into data, so both arguments must belong together.
 */
#include "platform/metafile/wmfscan.h"

#include "platform/metafile/bytereader.h"
#include "platform/metafile/gdiconstants.h"

#include <algorithm>
#include <climits>

namespace metafile {
namespace {

constexpr quint16 kMfComment = 0x000F;
constexpr quint32 kWmfComment = 0x43464D57; // "WMFC"
constexpr quint32 kEnhancedMetafileComment = 1;
// 4 signature + 4 type + 4 version + 2 checksum + 4 flags + 4 count + 4 size + 4 remaining + 4
// total = 34 bytes.
constexpr quint16 kPieceHead = 34; // the piece's fields before its bytes

// Skips the 6-byte record header: a 4-byte size and a 2-byte function number. The record must lie
// inside data and be at least 6 bytes long. Its offset and size are in bytes, not in the file's
// 16-bit words.
ByteReader paramsOf(const QByteArray& data, const Record& record)
{
    return ByteReader(data.constData() + record.offset + 6, record.size - 6);
}

// The box starts inside out, so the first point replaces all four sides. Corners may come in
// either order, since each point is compared with all sides.
class Bounds {
public:
    void add(qint16 x, qint16 y)
    {
        m_left = std::min<int>(m_left, x);
        m_top = std::min<int>(m_top, y);
        m_right = std::max<int>(m_right, x);
        m_bottom = std::max<int>(m_bottom, y);
        m_any = true;
    }
    // Parameters in the file's order: y before x.
    void addYX(ByteReader& in)
    {
        const qint16 y = in.i16();
        const qint16 x = in.i16();
        // One check after both reads keeps a cut-off record from adding half a point.
        if (in.ok()) {
            add(x, y);
        }
    }
    // A rectangle stored bottom, right, top, left.
    void addBox(ByteReader& in)
    {
        const qint16 bottom = in.i16();
        const qint16 right = in.i16();
        const qint16 top = in.i16();
        const qint16 left = in.i16();
        if (in.ok()) {
            add(left, top);
            add(right, bottom);
        }
    }
    // Height, width, y, x of a block transfer's destination.
    void addDest(ByteReader& in)
    {
        const qint16 height = in.i16();
        const qint16 width = in.i16();
        const qint16 y = in.i16();
        const qint16 x = in.i16();
        if (in.ok()) {
            add(x, y);
            // Width and height may be negative, which puts the second corner left of or above the
            // first. The sum is made in int and clamped: x 32000 with width 2000 gives 34000, kept
            // as 32767, where a bare cast would wrap to -31536.
            add(qint16(std::clamp(x + width, -32768, 32767)), qint16(std::clamp(y + height, -32768, 32767)));
        }
    }
    // Count points stored x before y.
    void addPoints(ByteReader& in, qint64 count)
    {
        // A point takes 4 bytes, so 3 points need 12. Checking before the loop means a count
        // larger than the record adds no points at all.
        if (count < 0 || !in.has(count * 4)) {
            in.skip(in.remaining() + 1); // fails the reader
            return;
        }
        for (qint64 i = 0; i < count; ++i) {
            const qint16 x = in.i16();
            const qint16 y = in.i16();
            add(x, y);
        }
    }
    std::optional<QRect> rect() const
    {
        if (!m_any) {
            return std::nullopt;
        }
        // QRect counts its bottom right corner as inside: points at x 0 and 100 give a width of
        // 101.
        return QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom));
    }

private:
    int m_left = INT_MAX;
    int m_top = INT_MAX;
    int m_right = INT_MIN;
    int m_bottom = INT_MIN;
    bool m_any = false;
};

} // namespace

// Coordinates are taken as written. Records that move or scale the window fall to the default
// case, and neither pen width nor the extent of text is added.
std::optional<QRect> wmfDrawingBounds(const QByteArray& data, const std::vector<Record>& records)
{
    Bounds bounds;
    for (const Record& record : records) {
        ByteReader in = paramsOf(data, record);
        const auto function = quint16(record.type);
        // Records without a bitmap are three words longer than their fixed
        // parameters say in the function's high byte.
        const bool withBitmap = record.size / 2 != qsizetype(function >> 8) + 3;
        switch (function) {
        case wmr::MoveTo:
        case wmr::LineTo:
            bounds.addYX(in);
            break;
        case wmr::Rectangle:
        case wmr::Ellipse:
            bounds.addBox(in);
            break;
        case wmr::RoundRect:
            // The corner ellipse's height and width come before the box.
            in.skip(4);
            bounds.addBox(in);
            break;
        case wmr::Arc:
        case wmr::Pie:
        case wmr::Chord:
            in.skip(8); // end and start points lie on the box
            bounds.addBox(in);
            break;
        case wmr::SetPixel:
            // The colour comes first.
            in.skip(4);
            bounds.addYX(in);
            break;
        case wmr::Polygon:
        case wmr::Polyline:
            // The reader is passed by reference and the count is read before addPoints starts, so
            // it begins at the first point. A negative count is turned away there.
            bounds.addPoints(in, in.i16());
            break;
        case wmr::PolyPolygon: {
            const quint16 count = in.u16();
            if (!in.ok() || !in.has(qint64(count) * 2)) {
                break;
            }
            // The counts of all polygons come first, then all their points in one run, so the sum
            // is enough. 65535 counts of 65535 make 4294836225, too much for a signed 32-bit
            // number.
            qint64 total = 0;
            for (quint16 i = 0; i < count; ++i) {
                total += in.u16();
            }
            bounds.addPoints(in, total);
            break;
        }
        case wmr::TextOut: {
            const qint16 length = in.i16();
            if (in.ok() && length >= 0) {
                // The string is padded to a whole word: 5 characters take 6 bytes.
                in.skip(length + length % 2);
                bounds.addYX(in);
            }
            break;
        }
        case wmr::ExtTextOut: {
            bounds.addYX(in);
            in.skip(2);
            const quint16 options = in.u16();
            // The rectangle is stored only when one of these options is set; otherwise the text
            // follows at once. The reference point added above counts either way.
            if (in.ok() && (options & (EtoOpaque | EtoClipped))) {
                const qint16 left = in.i16();
                const qint16 top = in.i16();
                const qint16 right = in.i16();
                const qint16 bottom = in.i16();
                if (in.ok()) {
                    bounds.add(left, top);
                    bounds.add(right, bottom);
                }
            }
            break;
        }
        case wmr::PatBlt:
            in.skip(4);
            bounds.addDest(in);
            break;
        case wmr::BitBlt:
        case wmr::StretchBlt:
        case wmr::DibBitBlt:
        case wmr::DibStretchBlt: {
            const bool stretch = function == wmr::StretchBlt || function == wmr::DibStretchBlt;
            // Raster operation, a spare word when there is no bitmap, the source size when
            // stretching, then the source position. A stretch without a bitmap skips 4 + 2 + 4 + 4
            // = 14 bytes.
            in.skip(4 + (withBitmap ? 0 : 2) + (stretch ? 4 : 0) + 4);
            bounds.addDest(in);
            break;
        }
        case wmr::StretchDib:
            // Raster operation, colour usage, source size and source position precede the
            // destination.
            in.skip(4 + 2 + 4 + 4);
            bounds.addDest(in);
            break;
        case wmr::SetDibToDev:
            in.skip(2 + 2 + 2 + 4);
            bounds.addDest(in);
            break;
        default:
            break;
        }
    }
    return bounds.rect();
}

std::optional<QByteArray> wmfEmbeddedEmf(const QByteArray& data, const std::vector<Record>& records)
{
    QByteArray emf;
    quint32 pieces = 0;
    quint32 count = 0;
    quint32 total = 0;
    for (const Record& record : records) {
        if (record.type != wmr::Escape) {
            continue;
        }
        ByteReader in = paramsOf(data, record);
        const quint16 escape = in.u16();
        const quint16 byteCount = in.u16();
        // The lower bound on byteCount also keeps the subtraction of kPieceHead below from going
        // negative.
        if (!in.ok() || escape != kMfComment || byteCount < kPieceHead || !in.has(byteCount)) {
            continue;
        }
        if (in.u32() != kWmfComment) {
            continue; // a comment of another kind
        }
        const quint32 commentType = in.u32();
        in.skip(4 + 2 + 4); // version, checksum (writers differ on it) and flags
        const quint32 pieceCount = in.u32();
        const quint32 pieceSize = in.u32();
        const quint32 remaining = in.u32();
        const quint32 pieceTotal = in.u32();
        if (!in.ok() || commentType != kEnhancedMetafileComment) {
            return std::nullopt;
        }
        // The first piece sets the count and total that later ones must repeat.
        if (pieces == 0) {
            // The whole cannot be larger than the file that carries it.
            if (pieceCount == 0 || pieceTotal == 0 || pieceTotal > quint32(data.size())) {
                return std::nullopt;
            }
            count = pieceCount;
            total = pieceTotal;
            emf.reserve(qsizetype(total));
        }
        const quint32 have = quint32(emf.size());
        // With a total of 20000 and 8192 bytes held, a second piece of 8192 must state 3616
        // remaining. The order matters: pieceSize is compared with what is left first, so the last
        // unsigned subtraction cannot wrap.
        if (pieceCount != count || pieceTotal != total || pieces >= count || pieceSize > quint32(byteCount - kPieceHead)
            || pieceSize > total - have || remaining != total - have - pieceSize) {
            return std::nullopt;
        }
        const uchar* bytes = in.take(pieceSize);
        if (!bytes) {
            return std::nullopt;
        }
        emf.append(reinterpret_cast<const char*>(bytes), qsizetype(pieceSize));
        ++pieces;
    }
    // Catches a file that ends before its last piece, and one that carries no pieces.
    if (pieces == 0 || pieces != count || quint32(emf.size()) != total) {
        return std::nullopt;
    }
    return emf;
}

} // namespace metafile
