// Pens, brushes and binary raster operations as QPainter sees them.
#include "platform/metafile/gdidevice.h"

#include <cmath>

namespace metafile {

// Reads m_logicalToPainter, so the mapping must be up to date; drawPrimitive sees to that before
// calling.
QPen GdiDevice::makePen() const
{
    const GdiPen& p = m_state.pen;
    const quint32 style = p.style & PsStyleMask;
    if (style == PsNull) {
        return QPen(Qt::NoPen);
    }
    QColor color = p.color;
    // R2Black and R2White have no composition mode of their own in rop2Composition, so they work
    // by replacing the colour, here and in makeBrush.
    if (m_state.rop2 == R2Black) {
        color = Qt::black;
    } else if (m_state.rop2 == R2White) {
        color = Qt::white;
    }
    QPen pen(color);
    const QTransform& full = m_logicalToPainter;
    const qreal scale = std::sqrt(std::fabs(full.determinant()));
    // The scale is the square root of the area factor, an average when the axes differ. A width of
    // 5 at scale 0.1 would be half a pixel, so it becomes a cosmetic line of one pixel.
    const bool cosmetic = p.width <= 0 || p.width * scale < 1.0;
    if (cosmetic) {
        // GDI never draws a line thinner than one device pixel.
        pen.setCosmetic(true);
        pen.setWidthF(1.0);
    } else {
        // Qt refuses (and logs) wider pens; no sound picture needs them.
        pen.setWidthF(std::min<qreal>(p.width, 32767));
    }
    switch (p.style & PsEndcapMask) {
    case PsEndcapSquare:
        pen.setCapStyle(Qt::SquareCap);
        break;
    case PsEndcapFlat:
        pen.setCapStyle(Qt::FlatCap);
        break;
    default:
        pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (p.style & PsJoinMask) {
    case PsJoinBevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    case PsJoinMiter:
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(m_state.miterLimit);
        break;
    default:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
    // Cosmetic dashes keep GDI's pixel lengths; wide ones scale with the width.
    switch (style) {
    // Qt measures dashes in pen widths. A cosmetic pen is 1 wide, so its numbers are pixels, while
    // 3, 1 on a pen 10 wide gives dashes of 30 and gaps of 10.
    case PsDash:
        pen.setDashPattern(cosmetic ? QList<qreal>{18, 6} : QList<qreal>{3, 1});
        break;
    case PsDot:
    case PsAlternate:
        pen.setDashPattern(cosmetic ? QList<qreal>{3, 3} : QList<qreal>{1, 1});
        break;
    case PsDashDot:
        pen.setDashPattern(cosmetic ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1});
        break;
    case PsDashDotDot:
        pen.setDashPattern(cosmetic ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1});
        break;
    case PsUserStyle: {
        QList<qreal> dashes;
        const qreal unit = cosmetic ? 1.0 : p.width;
        for (const qreal dash : p.userDashes) {
            // Converted to pen widths: a dash of 12 on a pen 4 wide becomes 3. The lower bound
            // keeps zero or negative lengths out of the pattern.
            dashes.append(std::max<qreal>(dash / unit, 0.1));
        }
        // Qt expects pairs of dash and gap, so an odd list repeats its last entry: 5, 3, 2 becomes
        // 5, 3, 2, 2. An empty list leaves the line solid.
        if (dashes.size() % 2 == 1) {
            dashes.append(dashes.last());
        }
        if (!dashes.isEmpty()) {
            pen.setDashPattern(dashes);
        }
        break;
    }
    default:
        break;
    }
    return pen;
}

QBrush GdiDevice::makeBrush(const GdiBrush& b) const
{
    QColor color = b.color;
    if (m_state.rop2 == R2Black) {
        color = Qt::black;
    } else if (m_state.rop2 == R2White) {
        color = Qt::white;
    }
    switch (b.style) {
    case BsNull:
        return QBrush(Qt::NoBrush);
    case BsHatched: {
        static constexpr Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                     Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // A hatch number outside 0 to 5 fills solid.
        return QBrush(color, b.hatch >= 0 && b.hatch < 6 ? hatches[b.hatch] : Qt::SolidPattern);
    }
    case BsPattern:
    case BsDibPattern:
    case BsDibPatternPt: {
        if (b.pattern.isNull()) {
            return QBrush(color);
        }
        // Changing the colour table detaches this copy, so the stored brush keeps its own and
        // takes up the text and background colours afresh at each use.
        QImage pattern = b.pattern;
        if (b.monochrome && pattern.colorCount() >= 2) {
            pattern.setColor(0, m_state.textColor.rgb());
            pattern.setColor(1, m_state.bkColor.rgb());
        }
        QBrush brush(pattern);
        // Pattern pixels are reference device pixels, whatever the mapping.
        const QTransform toDevice = logicalToDevice();
        // The painter's logical transform acts on the brush too, and the inverse cancels it. At
        // two device pixels per unit, an 8-pixel pattern covers 4 units, which is 8 device pixels
        // again.
        if (toDevice.isInvertible()) {
            brush.setTransform(toDevice.inverted());
        }
        return brush;
    }
    default:
        return QBrush(color);
    }
}

// The style is masked because the same field holds the cap and join bits.
bool GdiDevice::penIsNull() const
{
    return (m_state.pen.style & PsStyleMask) == PsNull;
}

bool GdiDevice::setRop2Mode()
{
    const std::optional<QPainter::CompositionMode> mode = rop2Composition();
    if (!mode) {
        return false;
    }
    m_painter.setCompositionMode(*mode);
    return true;
}

// Also consulted by directFillTarget, which writes pixels itself only for SourceOver. Operations
// not listed fall back to that mode.
std::optional<QPainter::CompositionMode> GdiDevice::rop2Composition() const
{
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (m_state.rop2) {
    case R2Nop:
        return std::nullopt;
    case R2XorPen:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case R2Not:
        mode = QPainter::RasterOp_NotDestination;
        break;
    case R2MaskPen:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case R2MergePen:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    default:
        break;
    }
    // Without raster operation support the shape is drawn plainly rather than left out.
    if (mode != QPainter::CompositionMode_SourceOver && !m_rasterOps) {
        mode = QPainter::CompositionMode_SourceOver;
    }
    return mode;
}

} // namespace metafile
