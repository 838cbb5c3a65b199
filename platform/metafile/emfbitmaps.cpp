// Enhanced Metafile records: bitmaps, text, regions and gradients.
#include "platform/metafile/players.h"
#include "platform/metafile/textcodes.h"

#include <QtEndian>

namespace metafile {
namespace {

// Where a record keeps its bitmap: the offsets count from the start of the span passed as whole,
// not from the reader's position. A usage of 1 means that the colour table holds palette indexes.
struct BitmapSource {
    quint32 usage = 0;
    quint32 offBmi = 0;
    quint32 cbBmi = 0;
    quint32 offBits = 0;
    quint32 cbBits = 0;
};

// Reads the order with usage first. StretchDiBits and SetDiBitsToDevice put it last, so playBitmap
// reads their fields itself.
BitmapSource readSource(ByteReader& in)
{
    BitmapSource s;
    s.usage = in.u32();
    s.offBmi = in.u32();
    s.cbBmi = in.u32();
    s.offBits = in.u32();
    s.cbBits = in.u32();
    return s;
}

// A zero header size means that the record carries no bitmap. A header range outside the span
// gives a failed, empty reader, whose zero size readHeader then refuses.
std::optional<Dib> decode(const ByteReader& whole, const BitmapSource& s, bool alpha = false, qint64 scans = 0)
{
    if (s.cbBmi == 0) {
        return std::nullopt;
    }
    return decodeDib(whole.sub(s.offBmi, s.cbBmi), whole.sub(s.offBits, s.cbBits), s.usage == 1, alpha, scans);
}

// An empty list is a valid region without area, while no value means that the data is malformed;
// playRegion skips the record only for the latter.
std::optional<std::vector<QRect>> readRegion(ByteReader in)
{
    in.skip(8); // header size and type
    const quint32 count = in.u32();
    in.skip(4 + 16);
    // Tested before reserve, so the count cannot ask for more rectangles than the data holds.
    if (!in.ok() || !in.has(qint64(count) * 16)) {
        return std::nullopt;
    }
    std::vector<QRect> rects;
    rects.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const qint32 left = in.i32();
        const qint32 top = in.i32();
        const qint32 right = in.i32();
        const qint32 bottom = in.i32();
        if (right > left && bottom > top) {
            // The stored right and bottom edges are exclusive, while QRect's corner points are
            // inclusive: left 10 and right 20 become columns 10 to 19.
            rects.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
        }
    }
    return rects;
}

QImage withTransparentColor(const QImage& image, QRgb transparent)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque on both sides of the comparison, so that only red, green and blue
    // decide a match.
    transparent |= 0xFF000000;
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if ((line[x] | 0xFF000000) == transparent) {
                line[x] = 0;
            }
        }
    }
    return result;
}

// Where the mask is set the source shows; elsewhere the destination stays.
QImage withMask(const QImage& image, const QImage& mask, QPoint maskOrigin)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    const QImage monochrome = mask.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const int my = y + maskOrigin.y();
        for (int x = 0; x < result.width(); ++x) {
            const int mx = x + maskOrigin.x();
            // Pixels beyond the mask's edges count as not set and become transparent. The
            // threshold splits a black and white mask in the middle.
            const bool set = my >= 0 && my < monochrome.height() && mx >= 0 && mx < monochrome.width()
                             && qGray(monochrome.pixel(mx, my)) > 127;
            if (!set) {
                line[x] = 0;
            }
        }
    }
    return result;
}

} // namespace

// Reads the fixed fields in their stored order through in, and fetches the bitmap by offset from
// whole. The two record types handled first have a layout of their own; the others share the
// second half.
void EmfPlayer::playBitmap(quint32 type, ByteReader& in, const ByteReader& whole)
{
    in.skip(16); // bounds
    if (type == emr::StretchDiBits || type == emr::SetDiBitsToDevice) {
        const qint32 xDest = in.i32();
        const qint32 yDest = in.i32();
        const qint32 xSrc = in.i32();
        const qint32 ySrc = in.i32();
        const qint32 cxSrc = in.i32();
        const qint32 cySrc = in.i32();
        BitmapSource source;
        source.offBmi = in.u32();
        source.cbBmi = in.u32();
        source.offBits = in.u32();
        source.cbBits = in.u32();
        source.usage = in.u32();
        quint32 rop = SrcCopy;
        // SetDiBitsToDevice has no destination size and does not scale, so the source size stands
        // unless StretchDiBits overrides it.
        qint64 cxDest = cxSrc;
        qint64 cyDest = cySrc;
        qint64 startScan = 0;
        qint64 scans = 0;
        if (type == emr::StretchDiBits) {
            rop = in.u32();
            cxDest = in.i32();
            cyDest = in.i32();
        } else {
            startScan = in.u32();
            scans = in.u32();
        }
        if (!in.ok()) {
            return;
        }
        const QRectF dest(xDest, yDest, qreal(cxDest), qreal(cyDest));
        const std::optional<Dib> dib = decode(whole, source, false, scans);
        if (!dib) {
            // A record without a bitmap still passes its raster operation on with an empty image;
            // one whose bitmap cannot be decoded draws nothing.
            if (source.cbBmi == 0) {
                m_dc.drawBitmap(dest, QImage(), QRectF(), rop);
            }
            return;
        }
        // Bottom-up bitmaps count source rows from the last one.
        const qint64 rows = dib->image.height();
        // For StretchDiBits with 100 rows, ySrc 10 and cySrc 20 the top is 100 - 10 - 20 = 70.
        // SetDiBitsToDevice may carry only a band of the bitmap, so startScan shifts the count:
        // band 40 of 20 rows with ySrc 40 and cySrc 20 gives 0.
        const qint64 top = dib->bottomUp ? (type == emr::SetDiBitsToDevice ? startScan + rows : rows) - ySrc - cySrc
                                         : ySrc - (type == emr::SetDiBitsToDevice ? startScan : 0);
        m_dc.drawBitmap(dest, dib->image, QRectF(xSrc, qreal(top), cxSrc, cySrc), rop);
        return;
    }

    const qint32 xDest = in.i32();
    const qint32 yDest = in.i32();
    const qint32 cxDest = in.i32();
    const qint32 cyDest = in.i32();
    const quint32 rop = in.u32();
    const qint32 xSrc = in.i32();
    const qint32 ySrc = in.i32();
    in.skip(24 + 4); // source transform and background colour
    const BitmapSource source = readSource(in);
    // BitBlt and MaskBlt store no source size, as they do not scale. Reading one for MaskBlt would
    // swallow its mask position.
    qint32 cxSrc = cxDest;
    qint32 cySrc = cyDest;
    if (type != emr::BitBlt && type != emr::MaskBlt) {
        cxSrc = in.i32();
        cySrc = in.i32();
    }
    if (!in.ok()) {
        return;
    }
    const QRectF dest(xDest, yDest, cxDest, cyDest);
    const QRectF src(xSrc, ySrc, cxSrc, cySrc);
    // For AlphaBlend this field holds blend settings instead of a raster operation: the top byte
    // selects the bitmap's own alpha, and the byte below is the constant alpha.
    const bool alpha = type == emr::AlphaBlend && ((rop >> 24) & 0xFF) == 1;
    const std::optional<Dib> dib = decode(whole, source, alpha);
    if (!dib) {
        // Without a source these two can still paint with the raster operation alone.
        if (source.cbBmi == 0 && (type == emr::BitBlt || type == emr::StretchBlt)) {
            m_dc.patBlt(dest, rop);
        }
        return;
    }
    switch (type) {
    case emr::AlphaBlend:
        m_dc.alphaBlend(dest, dib->image, src, quint8((rop >> 16) & 0xFF));
        break;
    case emr::TransparentBlt:
        // TransparentBlt keeps the transparent colour in the field that holds the raster operation
        // elsewhere.
        m_dc.drawBitmap(dest, withTransparentColor(dib->image, colorRef(rop).rgb()), src, SrcCopy);
        break;
    case emr::MaskBlt: {
        const qint32 xMask = in.i32();
        const qint32 yMask = in.i32();
        const BitmapSource maskSource = readSource(in);
        const std::optional<Dib> mask = in.ok() ? decode(whole, maskSource) : std::nullopt;
        // withMask walks the whole image, not just the source rectangle, so the origin is a
        // difference: with xSrc 10 and xMask 3 it is -7, and image column 10 meets mask column 3.
        const QImage shown = mask ? withMask(dib->image, mask->image, QPoint(xMask - xSrc, yMask - ySrc))
                                  : dib->image;
        m_dc.drawBitmap(dest, shown, src, mask ? SrcCopy : (rop & 0x00FFFFFF));
        break;
    }
    default:
        m_dc.drawBitmap(dest, dib->image, src, rop);
        break;
    }
}

void EmfPlayer::playText(quint32 type, ByteReader& in, const ByteReader& whole)
{
    in.skip(16 + 4 + 8); // bounds, graphics mode, scales
    // The run is a member reused from record to record, so what this record may leave out has to
    // be cleared first.
    TextRun& run = m_run;
    run.dx.clear();
    run.rect.reset();
    const qint32 x = in.i32();
    const qint32 y = in.i32();
    run.reference = QPointF(x, y);
    const quint32 count = in.u32();
    const quint32 offString = in.u32();
    run.options = in.u32();
    if (!(run.options & 0x100)) { // the rectangle is left out with ETO_NO_RECT
        const qint32 left = in.i32();
        const qint32 top = in.i32();
        const qint32 right = in.i32();
        const qint32 bottom = in.i32();
        // A rectangle without width or height is treated as absent.
        if (right != left && bottom != top) {
            run.rect = QRectF(QPointF(left, top), QPointF(right, bottom));
        }
    }
    const quint32 offDx = in.u32();
    if (!in.ok()) {
        return;
    }
    const bool wide = type == emr::ExtTextOutW;
    ByteReader chars = whole.sub(offString, qint64(count) * (wide ? 2 : 1));
    // Both tests come before the text is resized: the characters must lie inside the span, and the
    // count may not pass 1048576.
    if (!chars.ok() || count > 0x100000) {
        return;
    }
    if (run.options & EtoGlyphIndex) {
        // Glyph numbers of a font that is not here: only the background.
        run.options &= ~quint32(EtoClipped);
        run.text.resize(0);
    } else if (wide) {
        run.text.resize(count);
        QChar* out = run.text.data();
        const uchar* units = chars.take(qint64(count) * 2);
        for (quint32 i = 0; i < count; ++i, units += 2) {
            out[i] = QChar(qFromLittleEndian<quint16>(units));
        }
    } else {
        run.text = m_dc.decodeAnsi(QByteArray(chars.data(), chars.size()));
    }
    // With EtoPdy each advance is a pair, horizontal then vertical. Only the first is kept, and
    // the second is skipped below.
    const qint64 stride = (run.options & EtoPdy) ? 8 : 4;
    ByteReader dx = offDx != 0 ? whole.sub(offDx, qint64(count) * stride) : ByteReader();
    // ANSI advances are stored one per byte, so they fit only when each byte became one character.
    // If 4 bytes decode to 2 characters, the run goes out without advances, as it does when their
    // range lies outside the span.
    if (dx.ok() && offDx != 0 && count > 0 && (wide || characterCount(run.text) == qsizetype(count))) {
        run.dx.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            run.dx.push_back(dx.i32());
            if (stride == 8) {
                dx.skip(4);
            }
        }
        // The advances are one per character here, while a QString counts UTF-16 units, and a
        // character outside the basic plane takes two.
        if (!wide) {
            spreadAdvancesOverUnits(run.text, run.dx);
        }
    }
    m_dc.textOut(run);
}

// The pointer leads into the object held by the table, so use it before the table changes. Null
// also stands for an object that is not a brush; playRegion then skips the fill or frame.
const GdiBrush* EmfPlayer::brushAt(quint32 index) const
{
    if (index & kStockObjectFlag) {
        return nullptr;
    }
    const GdiObject* object = m_dc.objects().get(index);
    return object ? std::get_if<GdiBrush>(object) : nullptr;
}

void EmfPlayer::playRegion(quint32 type, ByteReader& in)
{
    if (type == emr::ExtSelectClipRgn) {
        const quint32 size = in.u32();
        const quint32 mode = in.u32();
        if (!in.ok()) {
            return;
        }
        // A size of zero means that no region follows, which differs from a region without
        // rectangles: combineClip gets no value instead of an empty region.
        if (size == 0) {
            m_dc.combineClip(std::nullopt, int(mode));
            return;
        }
        const auto rects = readRegion(in.sub(in.pos(), size));
        if (rects) {
            m_dc.combineClip(m_dc.deviceRectsToTarget(*rects), int(mode));
        }
        return;
    }
    in.skip(16);
    const quint32 size = in.u32();
    quint32 brushIndex = 0;
    QSizeF stroke;
    if (type == emr::FillRgn || type == emr::FrameRgn) {
        brushIndex = in.u32();
    }
    if (type == emr::FrameRgn) {
        const qint32 w = in.i32();
        const qint32 h = in.i32();
        stroke = QSizeF(w, h);
    }
    if (!in.ok()) {
        return;
    }
    // The region is confined to its stated size, and a size that runs past the record gives a
    // failed reader, which readRegion refuses.
    const auto rects = readRegion(in.sub(in.pos(), size));
    if (!rects) {
        return;
    }
    const QRegion region = m_dc.deviceRectsToTarget(*rects);
    // For records that name no brush the index is still 0, and the result of this lookup goes
    // unused.
    const GdiBrush* brush = brushAt(brushIndex);
    switch (type) {
    case emr::FillRgn:
        if (brush) {
            m_dc.fillRegion(region, *brush);
        }
        break;
    case emr::FrameRgn:
        if (brush) {
            m_dc.frameRegion(region, *brush, stroke);
        }
        break;
    case emr::InvertRgn:
        m_dc.invertRegion(region);
        break;
    default:
        m_dc.fillRegion(region, m_dc.state().brush);
        break;
    }
}

void EmfPlayer::playGradient(ByteReader& in)
{
    in.skip(16);
    const quint32 vertexCount = in.u32();
    const quint32 shapeCount = in.u32();
    const quint32 mode = in.u32();
    // The vertices are known to be present before memory is reserved for them.
    if (!in.ok() || !in.has(qint64(vertexCount) * 16)) {
        return;
    }
    std::vector<std::pair<QPointF, QColor>> vertices;
    vertices.reserve(vertexCount);
    for (quint32 i = 0; i < vertexCount; ++i) {
        const qint32 x = in.i32();
        const qint32 y = in.i32();
        // Colours have 16 bits per channel and the high byte is kept: 0xFF00 becomes 255.
        const int r = in.u16() >> 8;
        const int g = in.u16() >> 8;
        const int b = in.u16() >> 8;
        in.skip(2);
        vertices.emplace_back(QPointF(x, y), QColor(r, g, b));
    }
    const bool triangles = mode == 2;
    // The count alone is not trusted to end the loop: it also stops when too few bytes remain for
    // another shape.
    for (quint32 i = 0; i < shapeCount && in.has(triangles ? 12 : 8); ++i) {
        const quint32 a = in.u32();
        const quint32 b = in.u32();
        // Rectangles have no third corner; index 0 passes the range test below whenever the first
        // two do.
        const quint32 c = triangles ? in.u32() : 0;
        // The shape's indexes are all read by now, so skipping it leaves the reader at the next
        // one.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
            continue;
        }
        if (triangles) {
            // Flat fill in the mean colour: close to the shaded original.
            const QColor& ca = vertices[a].second;
            const QColor& cb = vertices[b].second;
            const QColor& cc = vertices[c].second;
            // Corners of pure red, green and blue give 85 in each channel.
            const QColor mean((ca.red() + cb.red() + cc.red()) / 3, (ca.green() + cb.green() + cc.green()) / 3,
                              (ca.blue() + cb.blue() + cc.blue()) / 3);
            m_dc.fillPolygonFlat(QPolygonF{vertices[a].first, vertices[b].first, vertices[c].first}, mean);
        } else {
            // Mode 1 runs the gradient from top to bottom, mode 0 from left to right.
            m_dc.gradientRect(QRectF(vertices[a].first, vertices[b].first), vertices[a].second, vertices[b].second,
                              mode == 1);
        }
    }
}

} // namespace metafile
