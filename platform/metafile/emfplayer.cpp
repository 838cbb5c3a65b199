// Enhanced Metafile records: mapping, device context state, objects and shapes.
#include "platform/metafile/players.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace metafile {
namespace {

// Plays a parsed enhanced metafile onto a painter. playEmf derives the reference device's
// resolution and the area that should fill the target, builds a GdiDevice with that mapping and
// passes the records to EmfPlayer::play in file order, which matters because the device context
// carries state from one record to the next. play sends each record to the handler for its kind,
// and playShape decodes geometry and calls the matching m_dc method. points and polyPoints read
// the coordinate arrays and return nullopt when the record is too short for the counts it states.
std::optional<QPolygonF> points(ByteReader& in, qint64 count, bool small)
{
    const qint64 size = small ? 4 : 8;
    // The size is checked before the polygon is allocated, so a false count cannot cause a huge
    // allocation. In 64 bits even the largest 32-bit count times 8 does not overflow.
    const uchar* bytes = count >= 0 && in.has(count * size) ? in.take(count * size) : nullptr;
    if (!bytes) {
        return std::nullopt;
    }
    QPolygonF polygon(count);
    QPointF* out = polygon.data();
    for (qint64 i = 0; i < count; ++i, bytes += size) {
        // Coordinates are signed and little-endian. Reading through byte pointers also means that
        // the data need not be aligned.
        out[i] = small ? QPointF(qFromLittleEndian<qint16>(bytes), qFromLittleEndian<qint16>(bytes + 2))
                       : QPointF(qFromLittleEndian<qint32>(bytes), qFromLittleEndian<qint32>(bytes + 4));
    }
    return polygon;
}

// Reads the layout shared by the multi-polygon records: 16 bytes of bounds, the number of
// polygons, the total number of points, one count for each polygon, then all points in a row.
std::optional<std::vector<QPolygonF>> polyPoints(ByteReader& in, bool small)
{
    in.skip(16);
    const quint32 count = in.u32();
    const quint32 total = in.u32();
    // Covers both arrays at once, before the counts are allocated: 2 polygons with 7 small points
    // need 2 * 4 + 7 * 4 = 36 bytes.
    if (!in.ok() || !in.has(qint64(count) * 4 + qint64(total) * (small ? 4 : 8))) {
        return std::nullopt;
    }
    std::vector<quint32> counts(count);
    qint64 sum = 0;
    for (quint32& n : counts) {
        n = in.u32();
        sum += n;
    }
    // The total was checked against the record, the single counts were not. With a total of 7,
    // counts of 3 and 5 are refused, while 3 and 3 pass and leave one point unread.
    if (sum > total) {
        return std::nullopt;
    }
    std::vector<QPolygonF> polygons;
    polygons.reserve(count);
    for (const quint32 n : counts) {
        polygons.push_back(*points(in, n, small));
    }
    return polygons;
}


} // namespace

void playEmf(const ParsedMetafile& metafile, QPainter& painter, const QRectF& target)
{
    const EmfHeader& h = metafile.emf;
    // The fallback is 96 pixels per inch, about 3.78 per millimetre, for headers that lack a
    // usable device size.
    QSizeF perMm(96.0 / 25.4, 96.0 / 25.4);
    if (h.device.width() > 0 && h.device.height() > 0 && h.millimetres.width() > 0 && h.millimetres.height() > 0) {
        // A device of 1600 pixels over 400 mm gives 4 pixels per mm, so a frame 10000 units wide,
        // which is 100 mm, becomes 400 pixels.
        perMm = QSizeF(double(h.device.width()) / h.millimetres.width(),
                       double(h.device.height()) / h.millimetres.height());
    }
    // The frame (0.01 mm) in reference device pixels is what fills the target.
    QRectF frame(h.frame.left() * perMm.width() / 100.0, h.frame.top() * perMm.height() / 100.0,
                 (double(h.frame.right()) - h.frame.left()) * perMm.width() / 100.0,
                 (double(h.frame.bottom()) - h.frame.top()) * perMm.height() / 100.0);
    // The bounds' right and bottom edges are inclusive, hence the added 1: 0 to 99 is 100 pixels
    // wide. Subtracting in double keeps far-apart edges from overflowing an integer.
    const QRectF bounds(h.bounds.left(), h.bounds.top(), double(h.bounds.right()) - h.bounds.left() + 1,
                        double(h.bounds.bottom()) - h.bounds.top() + 1);
    // The negated comparisons also catch NaN, which a plain "less than or equal to 0" would let
    // through.
    if (!(frame.width() > 0) || !(frame.height() > 0)) {
        frame = bounds;
    } else if (bounds.width() > 0 && bounds.height() > 0) {
        // Some writers put the frame at the origin while drawing elsewhere;
        // when the drawing lies mostly outside the frame, the frame is
        // moved onto it.
        const QRectF shared = frame.intersected(bounds);
        // Bounds of 200 by 100 cover 20000 square pixels, so the frame moves when less than 5000
        // of them are shared. Only its position changes; its size, and so the scale computed
        // below, stays the same.
        if (shared.width() * shared.height() < 0.25 * bounds.width() * bounds.height()) {
            frame.moveTopLeft(bounds.topLeft());
        }
    }
    // The frame may still be empty if the bounds were used and are empty too. Leaving here keeps
    // the divisions below from dividing by zero.
    if (!(frame.width() > 0) || !(frame.height() > 0) || target.isEmpty()) {
        return;
    }
    GdiDevice::Setup setup;
    setup.target = target;
    setup.devicePixelsPerMm = perMm;
    const double sx = target.width() / frame.width();
    const double sy = target.height() / frame.height();
    // Puts the frame's top left corner on the target's. With a frame at x 100, 400 wide, and a
    // target at x 10, 200 wide, sx is 0.5 and the offset is 10 - 50 = -40, so 100 maps to 10 and
    // 500 to 210. The axes scale independently, so the aspect ratio follows the target.
    setup.deviceToTarget = QTransform(sx, 0, 0, sy, target.x() - frame.x() * sx, target.y() - frame.y() * sy);
    GdiDevice dc(painter, setup);
    EmfPlayer player(metafile, dc);
    for (const Record& record : metafile.records) {
        player.play(record);
    }
}

void EmfPlayer::play(const Record& record)
{
    // The record's offset and size must lie within the metafile's data, as the reader is built
    // straight from them. This reader stays at the start of the record, for handlers such as
    // playObject that look up data by offset.
    const ByteReader whole(m_metafile.data.constData() + record.offset, record.size);
    ByteReader in = whole;
    // Passes over the type and size that open each record, so handlers start at the first field of
    // their own data.
    in.skip(8);
    const quint32 type = record.type;
    switch (type) {
    case emr::PolyBezier:
    case emr::Polygon:
    case emr::Polyline:
    case emr::PolyBezierTo:
    case emr::PolylineTo:
    case emr::PolyPolyline:
    case emr::PolyPolygon:
    case emr::PolyBezier16:
    case emr::Polygon16:
    case emr::Polyline16:
    case emr::PolyBezierTo16:
    case emr::PolylineTo16:
    case emr::PolyPolyline16:
    case emr::PolyPolygon16:
    case emr::MoveToEx:
    case emr::LineTo:
    case emr::Ellipse:
    case emr::Rectangle:
    case emr::RoundRect:
    case emr::Arc:
    case emr::Chord:
    case emr::Pie:
    case emr::ArcTo:
    case emr::AngleArc:
    case emr::SetPixelV:
    case emr::BeginPath:
    case emr::EndPath:
    case emr::CloseFigure:
    case emr::FillPath:
    case emr::StrokeAndFillPath:
    case emr::StrokePath:
    case emr::AbortPath:
    case emr::SelectClipPath:
        playShape(type, in);
        break;
    case emr::SelectObject:
    case emr::CreatePen:
    case emr::CreateBrushIndirect:
    case emr::DeleteObject:
    case emr::ExtCreateFontIndirectW:
    case emr::CreateMonoBrush:
    case emr::CreateDibPatternBrushPt:
    case emr::ExtCreatePen:
        playObject(type, in, whole);
        break;
    case emr::BitBlt:
    case emr::StretchBlt:
    case emr::MaskBlt:
    case emr::SetDiBitsToDevice:
    case emr::StretchDiBits:
    case emr::AlphaBlend:
    case emr::TransparentBlt:
        playBitmap(type, in, whole);
        break;
    case emr::ExtTextOutA:
    case emr::ExtTextOutW:
        playText(type, in, whole);
        break;
    case emr::FillRgn:
    case emr::FrameRgn:
    case emr::InvertRgn:
    case emr::PaintRgn:
    case emr::ExtSelectClipRgn:
        playRegion(type, in);
        break;
    case emr::GradientFill:
        playGradient(in);
        break;
    default:
        // Comments (EMF+ among them) and records without a drawing effect
        // here are passed over by their length.
        playState(type, in);
        break;
    }
}

void EmfPlayer::playShape(quint32 type, ByteReader& in)
{
    switch (type) {
    case emr::PolyBezier:
    case emr::Polygon:
    case emr::Polyline:
    case emr::PolyBezierTo:
    case emr::PolylineTo:
    case emr::PolyBezier16:
    case emr::Polygon16:
    case emr::Polyline16:
    case emr::PolyBezierTo16:
    case emr::PolylineTo16: {
        // The 16-bit record types are numbered above all the 32-bit ones in this group, so one
        // comparison tells the coordinate size.
        const bool small = type >= emr::PolyBezier16;
        in.skip(16);
        const quint32 count = in.u32();
        const std::optional<QPolygonF> pts = points(in, count, small);
        if (!in.ok() || !pts) {
            break;
        }
        // Both groups list their shapes in the same order, so a 16-bit type is moved onto its
        // 32-bit twin by its distance from the first: Polygon16 is one past PolyBezier16 and
        // becomes one past PolyBezier, which is Polygon. A new case in this group must keep that
        // order.
        switch (small ? type - emr::PolyBezier16 + emr::PolyBezier : type) {
        case emr::PolyBezier:
            m_dc.polyBezier(*pts);
            break;
        case emr::Polygon:
            m_dc.polygon(*pts);
            break;
        case emr::Polyline:
            m_dc.polyline(*pts);
            break;
        case emr::PolyBezierTo:
            m_dc.polyBezierTo(*pts);
            break;
        default:
            m_dc.polylineTo(*pts);
            break;
        }
        break;
    }
    case emr::PolyPolyline:
    case emr::PolyPolygon:
    case emr::PolyPolyline16:
    case emr::PolyPolygon16: {
        const auto polygons = polyPoints(in, type == emr::PolyPolyline16 || type == emr::PolyPolygon16);
        if (polygons) {
            type == emr::PolyPolygon || type == emr::PolyPolygon16 ? m_dc.polyPolygon(*polygons)
                                                                   : m_dc.polyPolyline(*polygons);
        }
        break;
    }
    case emr::MoveToEx:
    case emr::LineTo: {
        const QPointF p = point32(in);
        if (in.ok()) {
            type == emr::MoveToEx ? m_dc.moveTo(p) : m_dc.lineTo(p);
        }
        break;
    }
    case emr::Ellipse:
    case emr::Rectangle: {
        const QRectF box = rect32(in);
        if (in.ok()) {
            type == emr::Ellipse ? m_dc.ellipse(box) : m_dc.rectangle(box);
        }
        break;
    }
    case emr::RoundRect: {
        const QRectF box = rect32(in);
        // The corner is stored as two integers like a point, but holds the width and height of the
        // corner ellipse.
        const QPointF corner = point32(in);
        if (in.ok()) {
            m_dc.roundRect(box, QSizeF(corner.x(), corner.y()));
        }
        break;
    }
    case emr::Arc:
    case emr::Chord:
    case emr::Pie:
    case emr::ArcTo: {
        const QRectF box = rect32(in);
        const QPointF start = point32(in);
        const QPointF end = point32(in);
        if (!in.ok()) {
            break;
        }
        // ArcTo has a call of its own because in GDI it continues from the current position, which
        // the other three arcs do not.
        if (type == emr::ArcTo) {
            m_dc.arcTo(box, start, end);
        } else {
            m_dc.arc(box, start, end, type == emr::Arc ? ArcKind::Arc : type == emr::Chord ? ArcKind::Chord : ArcKind::Pie);
        }
        break;
    }
    case emr::AngleArc: {
        const QPointF centre = point32(in);
        const quint32 radius = in.u32();
        const float start = in.f32();
        const float sweep = in.f32();
        // The radius is unsigned in the record; values beyond the signed 32-bit range, and its
        // maximum itself, drop the record.
        if (in.ok() && radius < 0x7FFFFFFF) {
            m_dc.angleArc(centre, radius, start, sweep);
        }
        break;
    }
    case emr::SetPixelV: {
        const QPointF p = point32(in);
        const quint32 color = in.u32();
        if (in.ok()) {
            m_dc.setPixel(p, colorRef(color));
        }
        break;
    }
    // The path records from here to StrokeAndFillPath act on the path held by the device context.
    // None of their data is read, so there is no in.ok() to check.
    case emr::BeginPath:
        m_dc.beginPath();
        break;
    case emr::EndPath:
        m_dc.endPath();
        break;
    case emr::CloseFigure:
        m_dc.closeFigure();
        break;
    case emr::AbortPath:
        m_dc.abortPath();
        break;
    case emr::FillPath:
        m_dc.fillPath();
        break;
    case emr::StrokePath:
        m_dc.strokePath();
        break;
    case emr::StrokeAndFillPath:
        m_dc.strokeAndFillPath();
        break;
    case emr::SelectClipPath: {
        const quint32 mode = in.u32();
        if (in.ok()) {
            m_dc.selectClipPath(int(mode));
        }
        break;
    }
    default:
        break;
    }
}

} // namespace metafile
