// Windows Metafile records: mapping, device context state, objects and shapes.
#include "platform/metafile/players.h"

#include <QtEndian>

namespace metafile {
namespace {

// Rectangles come bottom-right before top-left.
QRectF rectBRTL(ByteReader& in)
{
    // Four separate statements fix the order of the reads. As arguments of one call they could be
    // evaluated in any order, and the sides would change places.
    const qint16 bottom = in.i16();
    const qint16 right = in.i16();
    const qint16 top = in.i16();
    const qint16 left = in.i16();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<QPolygonF> pointsXY(ByteReader& in, qint64 count)
{
    // One check covers the whole list, so the loop below can read the bytes directly. A negative
    // count or a list longer than the rest of the record gives nullopt, with no points taken.
    const uchar* bytes = count >= 0 && in.has(count * 4) ? in.take(count * 4) : nullptr;
    if (!bytes) {
        return std::nullopt;
    }
    QPolygonF polygon(count);
    QPointF* out = polygon.data();
    for (qint64 i = 0; i < count; ++i, bytes += 4) {
        out[i] = QPointF(qFromLittleEndian<qint16>(bytes), qFromLittleEndian<qint16>(bytes + 2));
    }
    return polygon;
}

} // namespace

// Sets up a device context, gives it the header's window and plays the records in file order. The
// order matters, because each record works on the mapping, state and object table that the earlier
// ones left behind.
void playWmf(const ParsedMetafile& metafile, QPainter& painter, const QRectF& target)
{
    if (target.isEmpty()) {
        return;
    }
    // The enhanced picture the file carries is the one its writer drew;
    // the WMF records are a copy of it for older readers.
    if (metafile.embedded) {
        playEmf(*metafile.embedded, painter, target);
        return;
    }
    GdiDevice::Setup setup;
    setup.target = target;
    setup.fixedViewport = true;
    GdiDevice dc(painter, setup);
    const WmfHeader& h = metafile.wmf;
    // A placeable header's box serves as the first window; without one the header's own origin and
    // extent do. SetWindowOrg and SetWindowExt records can still change either.
    if (h.placeable) {
        dc.setWindowOrg(h.box.topLeft());
        // Subtracted as doubles with the sign kept, so a box whose right is less than its left
        // gives a negative width.
        dc.setWindowExt(QSizeF(double(h.box.right()) - h.box.left(), double(h.box.bottom()) - h.box.top()));
    } else {
        dc.setWindowOrg(h.windowOrigin);
        dc.setWindowExt(h.windowExtent);
    }
    WmfPlayer player(metafile, dc);
    for (const Record& record : metafile.records) {
        player.play(record);
    }
}

void WmfPlayer::play(const Record& record)
{
    // Each record gets a reader of its own, so one that is read short or too far does not move the
    // start of the next.
    ByteReader in(m_metafile.data.constData() + record.offset, record.size);
    // The 32-bit size and the 16-bit function number; the groups begin at the first parameter.
    in.skip(6);
    // The groups are tried in turn on the same reader, so a group must not read anything before it
    // answers false. A function that none of them knows is passed over. record.size is in bytes,
    // while playBitmap expects words.
    const auto function = quint16(record.type);
    // Each group answers whether the record was its own.
    playState(function, in) || playShape(function, in) || playObject(function, in)
        || playBitmap(function, in, record.size / 2) || playText(function, in) || playRegion(function, in);
}

bool WmfPlayer::playState(quint16 function, ByteReader& in)
{
    // Simple values are written straight into the current state; mapping, clip and saved states
    // change through the methods of m_dc.
    DcState& s = m_dc.state();
    switch (function) {
    case wmr::SetBkColor:
    case wmr::SetTextColor: {
        const quint32 value = in.u32();
        if (in.ok()) {
            (function == wmr::SetTextColor ? s.textColor : s.bkColor) = colorRef(value);
        }
        return true;
    }
    case wmr::SetBkMode:
    case wmr::SetMapMode:
    case wmr::SetRop2:
    case wmr::SetPolyFillMode:
    case wmr::SetStretchBltMode:
    case wmr::SetTextCharExtra:
    case wmr::SetTextAlign: {
        const quint16 value = in.u16();
        // A record cut short leaves the state as it was.
        if (!in.ok()) {
            return true;
        }
        switch (function) {
        case wmr::SetBkMode:
            s.bkMode = value;
            break;
        case wmr::SetMapMode:
            m_dc.setMapMode(value);
            break;
        case wmr::SetRop2:
            s.rop2 = value;
            break;
        case wmr::SetPolyFillMode:
            s.polyFillMode = value;
            break;
        case wmr::SetStretchBltMode:
            s.stretchMode = value;
            break;
        case wmr::SetTextCharExtra:
            // The spacing is signed: a stored 0xFFFE becomes -2, not 65534.
            s.textCharExtra = qint16(value);
            break;
        // Stands for SetTextAlign. A function added to the outer list needs its own case here, or
        // its value would end up as the text alignment.
        default:
            s.textAlign = value;
            break;
        }
        return true;
    }
    case wmr::SetWindowOrg:
    case wmr::SetWindowExt:
    case wmr::SetViewportOrg:
    case wmr::SetViewportExt:
    case wmr::OffsetWindowOrg:
    case wmr::OffsetViewportOrg: {
        const QPointF p = pointYX(in);
        if (!in.ok()) {
            return true;
        }
        switch (function) {
        case wmr::SetWindowOrg:
            m_dc.setWindowOrg(p);
            break;
        case wmr::SetWindowExt:
            // Extents are stored like points, y first, so x is the width and y the height.
            // Negative values are kept, since they turn an axis round.
            m_dc.setWindowExt(QSizeF(p.x(), p.y()));
            break;
        case wmr::SetViewportOrg:
            m_dc.setViewportOrg(p);
            break;
        case wmr::SetViewportExt:
            m_dc.setViewportExt(QSizeF(p.x(), p.y()));
            break;
        case wmr::OffsetWindowOrg:
            m_dc.offsetWindowOrg(p);
            break;
        default:
            m_dc.offsetViewportOrg(p);
            break;
        }
        return true;
    }
    case wmr::ScaleWindowExt:
    case wmr::ScaleViewportExt: {
        // Denominators come before numerators and y before x, while the calls take x first. The
        // words 2, 1, 4, 3 scale x by 3/4 and y by 1/2.
        const qint16 yDenom = in.i16();
        const qint16 yNum = in.i16();
        const qint16 xDenom = in.i16();
        const qint16 xNum = in.i16();
        if (in.ok()) {
            function == wmr::ScaleWindowExt ? m_dc.scaleWindowExt(xNum, xDenom, yNum, yDenom)
                                            : m_dc.scaleViewportExt(xNum, xDenom, yNum, yDenom);
        }
        return true;
    }
    case wmr::SaveDc:
        m_dc.saveDc();
        return true;
    case wmr::RestoreDc: {
        // Signed, because GDI counts negative values back from the latest saved state: -1 is the
        // last one saved.
        const qint16 which = in.i16();
        if (in.ok()) {
            m_dc.restoreDc(which);
        }
        return true;
    }
    case wmr::ExcludeClipRect:
    case wmr::IntersectClipRect: {
        const QRectF r = rectBRTL(in);
        if (in.ok()) {
            function == wmr::IntersectClipRect ? m_dc.intersectClipRect(r) : m_dc.excludeClipRect(r);
        }
        return true;
    }
    case wmr::OffsetClipRgn: {
        const QPointF p = pointYX(in);
        if (in.ok()) {
            m_dc.offsetClip(p);
        }
        return true;
    }
    default:
        return false;
    }
}

bool WmfPlayer::playShape(quint16 function, ByteReader& in)
{
    switch (function) {
    case wmr::LineTo:
    case wmr::MoveTo: {
        const QPointF p = pointYX(in);
        if (in.ok()) {
            function == wmr::LineTo ? m_dc.lineTo(p) : m_dc.moveTo(p);
        }
        return true;
    }
    case wmr::Arc:
    case wmr::Pie:
    case wmr::Chord: {
        // The end point is stored ahead of the start. Swapping the two would draw the other part
        // of the ellipse.
        const QPointF end = pointYX(in);
        const QPointF start = pointYX(in);
        const QRectF box = rectBRTL(in);
        if (in.ok()) {
            m_dc.arc(box, start, end,
                     function == wmr::Arc ? ArcKind::Arc : function == wmr::Pie ? ArcKind::Pie : ArcKind::Chord);
        }
        return true;
    }
    case wmr::Ellipse:
    case wmr::Rectangle: {
        const QRectF box = rectBRTL(in);
        if (in.ok()) {
            function == wmr::Ellipse ? m_dc.ellipse(box) : m_dc.rectangle(box);
        }
        return true;
    }
    case wmr::RoundRect: {
        // The size of the ellipse that rounds the corners, thus twice the corner radii.
        const qint16 height = in.i16();
        const qint16 width = in.i16();
        const QRectF box = rectBRTL(in);
        if (in.ok()) {
            m_dc.roundRect(box, QSizeF(width, height));
        }
        return true;
    }
    case wmr::SetPixel: {
        const quint32 color = in.u32();
        const QPointF p = pointYX(in);
        if (in.ok()) {
            m_dc.setPixel(p, colorRef(color));
        }
        return true;
    }
    case wmr::Polygon:
    case wmr::Polyline: {
        // Read as signed: a negative count makes pointsXY answer nullopt, and nothing is drawn.
        const qint16 count = in.i16();
        const std::optional<QPolygonF> pts = pointsXY(in, count);
        if (in.ok() && pts) {
            function == wmr::Polygon ? m_dc.polygon(*pts) : m_dc.polyline(*pts);
        }
        return true;
    }
    case wmr::PolyPolygon: {
        const quint16 count = in.u16();
        // The table of counts has to be in the record in full before memory is set aside for it.
        if (!in.ok() || !in.has(qint64(count) * 2)) {
            return true;
        }
        std::vector<quint16> counts(count);
        for (quint16& n : counts) {
            n = in.u16();
        }
        std::vector<QPolygonF> polygons;
        polygons.reserve(count);
        for (const quint16 n : counts) {
            const std::optional<QPolygonF> pts = pointsXY(in, n);
            if (!pts) {
                // One outline cut short drops the whole record; nothing has been drawn yet.
                return true;
            }
            polygons.push_back(*pts);
        }
        // The outlines go in one call because the fill rule works across all of them: an inner
        // outline can cut a hole in an outer one.
        m_dc.polyPolygon(polygons);
        return true;
    }
    default:
        return false;
    }
}

// Creates, selects and deletes the objects that other records name by their index in the table. A
// new object takes the first free slot, so every create record has to store something, even if it
// could not be read. A record that stored nothing would shift the indices of the objects after it,
// and later records would select the wrong ones.
bool WmfPlayer::playObject(quint16 function, ByteReader& in)
{
    ObjectTable& objects = m_dc.objects();
    switch (function) {
    case wmr::SelectObject: {
        const quint16 index = in.u16();
        const GdiObject* object = in.ok() ? objects.get(index) : nullptr;
        // A region is not a drawing tool: selecting one makes it the clip, as in GDI.
        if (object && std::holds_alternative<GdiRegion>(*object)) {
            m_dc.combineClip(m_dc.logicalRectsToTarget(std::get<GdiRegion>(*object).rects), RgnCopy);
        } else if (object) {
            m_dc.selectObject(*object);
        }
        return true;
    }
    case wmr::DeleteObject: {
        const quint16 index = in.u16();
        if (in.ok()) {
            objects.remove(index);
        }
        return true;
    }
    case wmr::CreatePenIndirect: {
        GdiPen pen;
        pen.style = in.u16();
        pen.width = in.i16();
        // The pen's width is stored as a point, of which only x counts; this passes over y.
        in.skip(2);
        pen.color = colorRef(in.u32());
        // A pen that could not be read is replaced by an empty palette, which only holds the slot.
        // Brushes and fonts below do the same.
        objects.putFirstFree(in.ok() ? GdiObject(pen) : GdiObject(GdiPalette{}));
        return true;
    }
    case wmr::CreateBrushIndirect: {
        GdiBrush brush;
        const quint16 style = in.u16();
        brush.color = colorRef(in.u32());
        brush.hatch = in.u16();
        // Only the null and hatched styles are kept. Any other becomes solid, since this record
        // carries no pattern to paint with.
        brush.style = style == BsNull || style == BsHatched ? int(style) : int(BsSolid);
        objects.putFirstFree(in.ok() ? GdiObject(brush) : GdiObject(GdiPalette{}));
        return true;
    }
    case wmr::CreateFontIndirect: {
        GdiFont font;
        font.height = in.i16();
        font.width = in.i16();
        font.escapement = in.i16();
        // Passes over the orientation; the text angle is taken from the escapement.
        in.skip(2);
        font.weight = in.i16();
        font.italic = in.u8() != 0;
        font.underline = in.u8() != 0;
        font.strikeOut = in.u8() != 0;
        // decodeAnsi later chooses the code page by this value, and for set 2 the symbol table by
        // the face name.
        font.charSet = in.u8();
        in.skip(3);
        font.pitchAndFamily = in.u8();
        QByteArray face;
        // The name ends at a zero, after 32 bytes or with the record, whichever comes first.
        // Testing has(1) before each read keeps a name without a closing zero from failing the
        // reader, which would cost the whole font at the check below.
        for (int i = 0; i < 32 && in.has(1); ++i) {
            const char c = char(in.u8());
            if (c == 0) {
                break;
            }
            face.append(c);
        }
        font.face = QString::fromLatin1(face);
        objects.putFirstFree(in.ok() ? GdiObject(font) : GdiObject(GdiPalette{}));
        return true;
    }
    case wmr::CreatePalette:
        // The colours are not read; the palette is there to take its slot.
        objects.putFirstFree(GdiPalette{});
        return true;
    case wmr::CreatePatternBrush:
    case wmr::DibCreatePatternBrush: {
        GdiBrush brush;
        brush.style = BsDibPatternPt;
        brush.color = Qt::black;
        QImage pattern;
        bool monochrome = false;
        if (function == wmr::CreatePatternBrush) {
            // A Bitmap16 header whose bits pointer and 18 reserved bytes
            // stand between it and the pattern bits.
            constexpr qsizetype kHeader = 10;
            // 10 bytes of header, 4 of pointer and 18 reserved make 32, the offset of the pattern
            // bits.
            constexpr qsizetype kBits = 32;
            if (in.has(kBits)) {
                // decodeBitmap16 is given the bits directly after the header, so the two parts are
                // joined without the 22 bytes between them.
                QByteArray joined(in.data() + in.pos(), kHeader);
                joined.append(in.data() + in.pos() + kBits, in.remaining() - kBits);
                ByteReader bitmap(joined.constData(), joined.size());
                if (const auto image = decodeBitmap16(bitmap)) {
                    // joined goes away at the end of this block. The copy gives the pattern pixels
                    // of its own, whatever the decoded image refers to.
                    pattern = image->copy();
                    monochrome = pattern.format() == QImage::Format_Mono;
                }
            }
        } else {
            const quint16 style = in.u16();
            const quint16 usage = in.u16();
            // The pattern is a DIB whatever the style; BS_PATTERN (a
            // bitmap brush turned into one) has explicit colours, and a
            // two-colour one draws in the text and background colours.
            // Old writers' device-dependent bitmaps are read as such.
            const bool bitmapBrush = style == BsPattern;
            const std::optional<Dib> dib =
                in.ok() ? decodePackedDib(in.sub(in.pos(), in.remaining()), !bitmapBrush && usage == 1) : std::nullopt;
            if (dib) {
                pattern = dib->image;
                // Only a bitmap brush gives up its two colours for the text and background
                // colours; a two-colour DIB of another style keeps its own.
                monochrome = bitmapBrush && pattern.format() == QImage::Format_Mono;
            } else if (in.ok() && bitmapBrush) {
                if (const auto image = decodeBitmap16(in)) {
                    pattern = *image;
                    monochrome = pattern.format() == QImage::Format_Mono;
                }
            }
        }
        // Patterns of more than 1048576 pixels are left out: 2048 by 512 just fits. The product is
        // taken in 64 bits so that large sides cannot overflow it. The brush is stored either way,
        // if need be without a pattern.
        if (!pattern.isNull() && qint64(pattern.width()) * pattern.height() <= 1024 * 1024) {
            brush.pattern = pattern;
            brush.monochrome = monochrome;
        }
        objects.putFirstFree(brush);
        return true;
    }
    case wmr::CreateRegion: {
        GdiRegion region;
        in.skip(2 + 2 + 4 + 2);
        const qint16 scans = in.i16();
        // The largest scan's size and the bounding box are not needed, as the rectangles come from
        // the scans themselves.
        in.skip(2 + 8);
        for (qint16 i = 0; i < scans && in.ok(); ++i) {
            const quint16 count = in.u16();
            const qint16 top = in.i16();
            const qint16 bottom = in.i16();
            // A scan's coordinates are followed by its count once more, hence the 2 extra bytes.
            // If the record ends early, the scans read so far still make up the region.
            if (!in.has(qint64(count) * 2 + 2)) {
                break;
            }
            // count is the number of coordinates, two to a span: 4 gives two spans. With an odd
            // count the last coordinate has no partner and is not read here.
            for (quint16 k = 0; k + 1 < count; k += 2) {
                const qint16 left = in.i16();
                const qint16 right = in.i16();
                if (right > left && bottom > top) {
                    // The record's right and bottom lie just outside the span, while QRect's
                    // corners are inside it: left 10 and right 20 become columns 10 to 19.
                    region.rects.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
                }
            }
            // Passes over the repeated count, and with an odd count also the coordinate left
            // unread, so that the next scan starts in the right place.
            in.skip(count % 2 == 1 ? 4 : 2);
        }
        // Stored even when it holds no rectangle, to keep the later indices right.
        objects.putFirstFree(region);
        return true;
    }
    default:
        return false;
    }
}

} // namespace metafile
