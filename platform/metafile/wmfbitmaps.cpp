// Windows Metafile records: bitmaps, text and regions.
#include "platform/metafile/players.h"
#include "platform/metafile/textcodes.h"

namespace metafile {
namespace {

// Plays the bitmap, text and region records of a Windows Metafile on the device context m_dc.
// playBitmap, playText and playRegion answer false for a function that is not theirs, so that
// WmfPlayer::play can go on to the next group, and true for their own, even when the record is cut
// short and draws nothing. Fields have to be read in the order the record stores them, mostly the
// reverse of the GDI call's arguments, and the reader is checked before anything is drawn.
struct BltFields {
    quint32 rop = SrcCopy;
    QRectF source;
    QRectF dest;
};

// The parameters that BitBlt-like records share, read from the end of the
// record's fixed part backwards.
BltFields readBlt(ByteReader& in, bool stretch, bool withBitmap)
{
    BltFields f;
    f.rop = in.u32();
    if (!withBitmap) {
        in.skip(2); // reserved word of the bitmap-less form
    }
    qint16 srcHeight = 0;
    qint16 srcWidth = 0;
    // Only the stretching records carry a source size, and it stands ahead of the source position.
    if (stretch) {
        srcHeight = in.i16();
        srcWidth = in.i16();
    }
    const qint16 ySrc = in.i16();
    const qint16 xSrc = in.i16();
    const qint16 height = in.i16();
    const qint16 width = in.i16();
    const qint16 yDest = in.i16();
    const qint16 xDest = in.i16();
    // Without stretching the copy is one to one, so the source takes the destination's size.
    if (!stretch) {
        srcHeight = height;
        srcWidth = width;
    }
    // Sizes keep their signs here; negative ones are passed on as they are.
    f.source = QRectF(xSrc, ySrc, srcWidth, srcHeight);
    f.dest = QRectF(xDest, yDest, width, height);
    return f;
}

} // namespace

bool WmfPlayer::playBitmap(quint16 function, ByteReader& in, qsizetype recordWords)
{
    // The high byte of the function number counts the parameter words of the form without a
    // bitmap, and 3 more words hold the record's size and function. With a high byte of 9, a
    // record of exactly 12 words has no bitmap.
    const bool withBitmap = recordWords != qsizetype(function >> 8) + 3;
    switch (function) {
    case wmr::PatBlt: {
        const quint32 rop = in.u32();
        const qint16 height = in.i16();
        const qint16 width = in.i16();
        const qint16 y = in.i16();
        const qint16 x = in.i16();
        if (in.ok()) {
            m_dc.patBlt(QRectF(x, y, width, height), rop);
        }
        return true;
    }
    case wmr::BitBlt:
    case wmr::StretchBlt:
    case wmr::DibBitBlt:
    case wmr::DibStretchBlt: {
        const bool stretch = function == wmr::StretchBlt || function == wmr::DibStretchBlt;
        const BltFields f = readBlt(in, stretch, withBitmap);
        if (!in.ok()) {
            return true;
        }
        // With no source to copy, the destination is painted through the raster operation alone,
        // as for PatBlt.
        if (!withBitmap) {
            m_dc.patBlt(f.dest, f.rop);
            return true;
        }
        QImage image;
        // The two older records hold a Bitmap16, the Dib ones a packed DIB in the rest of the
        // record. If decoding fails the image stays null and nothing is drawn.
        if (function == wmr::BitBlt || function == wmr::StretchBlt) {
            if (const auto bitmap = decodeBitmap16(in)) {
                image = *bitmap;
            }
        } else if (const auto dib = decodePackedDib(in.sub(in.pos(), in.remaining()), false)) {
            image = dib->image;
        }
        if (!image.isNull()) {
            m_dc.drawBitmap(f.dest, image, f.source, f.rop);
        }
        return true;
    }
    case wmr::StretchDib:
    case wmr::SetDibToDev: {
        // SetDibToDev has no raster operation and stays a plain copy; StretchDib has no scan range
        // and leaves both values at 0.
        quint32 rop = SrcCopy;
        qint64 startScan = 0;
        qint64 scans = 0;
        quint16 usage = 0;
        qint16 srcHeight = 0;
        qint16 srcWidth = 0;
        if (function == wmr::StretchDib) {
            rop = in.u32();
            usage = in.u16();
            srcHeight = in.i16();
            srcWidth = in.i16();
        } else {
            usage = in.u16();
            scans = in.u16();
            startScan = in.u16();
        }
        const qint16 ySrc = in.i16();
        const qint16 xSrc = in.i16();
        const qint16 destHeight = in.i16();
        const qint16 destWidth = in.i16();
        const qint16 yDest = in.i16();
        const qint16 xDest = in.i16();
        if (!in.ok()) {
            return true;
        }
        // This record states a single size, which serves source and destination alike.
        if (function == wmr::SetDibToDev) {
            srcHeight = destHeight;
            srcWidth = destWidth;
        }
        // SetDIBitsToDevice holds only the stated scan lines.
        const std::optional<Dib> dib = decodePackedDib(in.sub(in.pos(), in.remaining()), usage == 1, scans);
        if (!dib) {
            return true;
        }
        // Bottom-up bitmaps count source rows from the last one.
        const qint64 rows = dib->image.height();
        // Gives the first source row counted from the top of the decoded image. Bottom-up with 100
        // rows, startScan 0, ySrc 10 and srcHeight 20 gives 0 + 100 - 10 - 20 = 70, so rows 70 to
        // 89 are drawn. Top-down with startScan 40 and ySrc 50 starts at row 10.
        const qint64 top = dib->bottomUp ? startScan + rows - ySrc - srcHeight : ySrc - startScan;
        m_dc.drawBitmap(QRectF(xDest, yDest, destWidth, destHeight), dib->image,
                        QRectF(xSrc, qreal(top), srcWidth, srcHeight), rop);
        return true;
    }
    default:
        return false;
    }
}

bool WmfPlayer::playText(quint16 function, ByteReader& in)
{
    TextRun run;
    if (function == wmr::TextOut) {
        const qint16 length = in.i16();
        // The string is padded to an even length and the reference point's 4 bytes follow: a
        // length of 5 needs 5 + 1 + 4 = 10 bytes.
        if (!in.ok() || length < 0 || !in.has(length + (length % 2) + 4)) {
            return true;
        }
        const QByteArray bytes(in.data() + in.pos(), length);
        in.skip(length + (length % 2));
        run.reference = pointYX(in);
        run.text = m_dc.decodeAnsi(bytes);
        m_dc.textOut(run);
        return true;
    }
    if (function != wmr::ExtTextOut) {
        return false;
    }
    run.reference = pointYX(in);
    const qint16 length = in.i16();
    run.options = in.u16();
    // The rectangle is present only with one of these options; read without them, it would swallow
    // the start of the string. Unlike other boxes it comes left and top first.
    if (run.options & (EtoOpaque | EtoClipped)) {
        const qint16 left = in.i16();
        const qint16 top = in.i16();
        const qint16 right = in.i16();
        const qint16 bottom = in.i16();
        run.rect = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    if (!in.ok() || length < 0 || !in.has(length)) {
        return true;
    }
    const QByteArray bytes(in.data() + in.pos(), length);
    // An odd string may end the record without its pad byte, so that byte is skipped only when it
    // is there.
    in.skip(length + (length % 2 == 1 && in.has(length + 1) ? 1 : 0));
    run.text = m_dc.decodeAnsi(bytes);
    // Advances are per byte; they only fit when each byte is one character.
    if (length > 0 && in.has(qint64(length) * 2) && characterCount(run.text) == length) {
        for (qint16 i = 0; i < length; ++i) {
            run.dx.push_back(in.i16());
        }
        // A symbol of two units passed the test above as one character, but needs an advance for
        // each unit.
        spreadAdvancesOverUnits(run.text, run.dx);
    }
    m_dc.textOut(run);
    return true;
}

const GdiRegion* WmfPlayer::regionAt(quint16 index) const
{
    const GdiObject* object = m_dc.objects().get(index);
    // Null both when the table gives no object and when the object is of another kind.
    return object ? std::get_if<GdiRegion>(object) : nullptr;
}

bool WmfPlayer::playRegion(quint16 function, ByteReader& in)
{
    switch (function) {
    case wmr::FillRegion:
    case wmr::FrameRegion: {
        const quint16 regionIndex = in.u16();
        const quint16 brushIndex = in.u16();
        // Only FrameRegion goes on with the frame's height and width after the two indices.
        const qint16 height = function == wmr::FrameRegion ? in.i16() : 0;
        const qint16 width = function == wmr::FrameRegion ? in.i16() : 0;
        const GdiRegion* region = in.ok() ? regionAt(regionIndex) : nullptr;
        const GdiObject* brush = in.ok() ? m_dc.objects().get(brushIndex) : nullptr;
        if (region && brush && std::holds_alternative<GdiBrush>(*brush)) {
            // Region objects keep their rectangles as read from the file; they are converted at
            // each use.
            const QRegion target = m_dc.logicalRectsToTarget(region->rects);
            function == wmr::FillRegion ? m_dc.fillRegion(target, std::get<GdiBrush>(*brush))
                                        : m_dc.frameRegion(target, std::get<GdiBrush>(*brush), QSizeF(width, height));
        }
        return true;
    }
    case wmr::InvertRegion:
    case wmr::PaintRegion:
    case wmr::SelectClipRegion: {
        const quint16 regionIndex = in.u16();
        const GdiRegion* region = in.ok() ? regionAt(regionIndex) : nullptr;
        if (!region) {
            // Here an index without a region has a meaning: the clip is set from no region at all,
            // as SelectClipRgn does with a null handle. The other two records then do nothing.
            if (in.ok() && function == wmr::SelectClipRegion) {
                m_dc.combineClip(std::nullopt, RgnCopy);
            }
            return true;
        }
        const QRegion target = m_dc.logicalRectsToTarget(region->rects);
        if (function == wmr::InvertRegion) {
            m_dc.invertRegion(target);
        } else if (function == wmr::PaintRegion) {
            // PaintRegion uses the selected brush, where FillRegion names its own.
            m_dc.fillRegion(target, m_dc.state().brush);
        } else {
            m_dc.combineClip(target, RgnCopy);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace metafile
