/*
 * Gives names to the numbers found in EMF and WMF records, so that the code playing them can
 * switch on names. The two record sets live in namespaces of their own, while the modes, styles
 * and raster codes are shared by both formats. The values are the stored ones and must not be
 * renumbered; several also serve as ranges, bit masks or combined fields, as noted at each enum.
 */
#pragma once

#include <QtGlobal>

// Record types and GDI constants as the metafile formats store them.
namespace metafile {

namespace emr {
// The numbers have gaps, such as 23 and 48 to 53, so a switch needs a default. The records from
// PolyBezier16 to PolyPolygon16 follow the order of their wide forms, 83 higher: Polygon is 3 and
// Polygon16 is 86.
enum : quint32 {
    Header = 1, PolyBezier = 2, Polygon = 3, Polyline = 4, PolyBezierTo = 5, PolylineTo = 6,
    PolyPolyline = 7, PolyPolygon = 8, SetWindowExtEx = 9, SetWindowOrgEx = 10, SetViewportExtEx = 11,
    SetViewportOrgEx = 12, SetBrushOrgEx = 13, Eof = 14, SetPixelV = 15, SetMapperFlags = 16,
    SetMapMode = 17, SetBkMode = 18, SetPolyFillMode = 19, SetRop2 = 20, SetStretchBltMode = 21,
    SetTextAlign = 22, SetTextColor = 24, SetBkColor = 25, OffsetClipRgn = 26, MoveToEx = 27,
    SetMetaRgn = 28, ExcludeClipRect = 29, IntersectClipRect = 30, ScaleViewportExtEx = 31,
    ScaleWindowExtEx = 32, SaveDc = 33, RestoreDc = 34, SetWorldTransform = 35,
    ModifyWorldTransform = 36, SelectObject = 37, CreatePen = 38, CreateBrushIndirect = 39,
    DeleteObject = 40, AngleArc = 41, Ellipse = 42, Rectangle = 43, RoundRect = 44, Arc = 45,
    Chord = 46, Pie = 47, LineTo = 54, ArcTo = 55, SetArcDirection = 57, SetMiterLimit = 58,
    BeginPath = 59, EndPath = 60, CloseFigure = 61, FillPath = 62, StrokeAndFillPath = 63,
    StrokePath = 64, FlattenPath = 65, WidenPath = 66, SelectClipPath = 67, AbortPath = 68,
    GdiComment = 70, FillRgn = 71, FrameRgn = 72, InvertRgn = 73, PaintRgn = 74,
    ExtSelectClipRgn = 75, BitBlt = 76, StretchBlt = 77, MaskBlt = 78, PlgBlt = 79,
    SetDiBitsToDevice = 80, StretchDiBits = 81, ExtCreateFontIndirectW = 82, ExtTextOutA = 83,
    ExtTextOutW = 84, PolyBezier16 = 85, Polygon16 = 86, Polyline16 = 87, PolyBezierTo16 = 88,
    PolylineTo16 = 89, PolyPolyline16 = 90, PolyPolygon16 = 91, CreateMonoBrush = 93,
    CreateDibPatternBrushPt = 94, ExtCreatePen = 95, AlphaBlend = 114, TransparentBlt = 116,
    GradientFill = 118,
};
} // namespace emr

namespace wmr {
// Many names also occur in emr with other values (SaveDc is 0x001E here and 33 there), so keep the
// namespace prefix where they are used.
enum : quint16 {
    Eof = 0x0000, SetBkColor = 0x0201, SetBkMode = 0x0102, SetMapMode = 0x0103, SetRop2 = 0x0104,
    SetPolyFillMode = 0x0106, SetStretchBltMode = 0x0107, SetTextCharExtra = 0x0108,
    SetTextColor = 0x0209, SetWindowOrg = 0x020B, SetWindowExt = 0x020C, SetViewportOrg = 0x020D,
    SetViewportExt = 0x020E, OffsetWindowOrg = 0x020F, ScaleWindowExt = 0x0410,
    OffsetViewportOrg = 0x0211, ScaleViewportExt = 0x0412, LineTo = 0x0213, MoveTo = 0x0214,
    ExcludeClipRect = 0x0415, IntersectClipRect = 0x0416, Arc = 0x0817, Ellipse = 0x0418,
    Pie = 0x081A, Rectangle = 0x041B, RoundRect = 0x061C, PatBlt = 0x061D, SaveDc = 0x001E,
    SetPixel = 0x041F, OffsetClipRgn = 0x0220, TextOut = 0x0521, BitBlt = 0x0922,
    StretchBlt = 0x0B23, Polygon = 0x0324, Polyline = 0x0325, Escape = 0x0626, RestoreDc = 0x0127,
    FillRegion = 0x0228, FrameRegion = 0x0429, InvertRegion = 0x012A, PaintRegion = 0x012B,
    SelectClipRegion = 0x012C, SelectObject = 0x012D, SetTextAlign = 0x012E, Chord = 0x0830,
    ExtTextOut = 0x0A32, SetDibToDev = 0x0D33, PolyPolygon = 0x0538, DibBitBlt = 0x0940,
    DibStretchBlt = 0x0B41, DibCreatePatternBrush = 0x0142, StretchDib = 0x0F43,
    DeleteObject = 0x01F0, CreatePalette = 0x00F7, CreatePatternBrush = 0x01F9,
    CreatePenIndirect = 0x02FA, CreateFontIndirect = 0x02FB, CreateBrushIndirect = 0x02FC,
    CreateRegion = 0x06FF,
};
} // namespace wmr

// setMapMode accepts the range from MmText to MmAnisotropic, which relies on these values being
// contiguous.
enum MapMode { MmText = 1, MmLoMetric = 2, MmHiMetric = 3, MmLoEnglish = 4, MmHiEnglish = 5, MmTwips = 6,
               MmIsotropic = 7, MmAnisotropic = 8 };

// Not interchangeable with Qt::BGMode, where transparent is 0 and opaque is 1; convert by
// comparison, not by a cast.
enum BkMode { Transparent = 1, Opaque = 2 };
// Qt::FillRule numbers differ too: 1 is Alternate here but WindingFill in Qt.
enum PolyFill { Alternate = 1, Winding = 2 };

// The value less one is a truth table indexed by 2 * pen bit + destination bit. R2XorPen gives 6,
// binary 0110, which is set where exactly one of the two bits is.
enum Rop2 { R2Black = 1, R2Not = 6, R2XorPen = 7, R2MaskPen = 9, R2Nop = 11, R2CopyPen = 13,
            R2MergePen = 15, R2White = 16 };

// Compare after masking, not bit by bit: TaCenter (6) contains the TaRight bit and TaBaseline (24)
// contains TaBottom. Zero under a mask means left or top.
enum TextAlign : quint32 { TaUpdateCp = 1, TaRight = 2, TaCenter = 6, TaHorizontalMask = 6, TaBottom = 8,
                           TaBaseline = 24, TaVerticalMask = 24, TaRtlReading = 256 };

// Independent flags that may be combined, unlike the values of the style enums.
enum ExtTextOption : quint32 { EtoOpaque = 2, EtoClipped = 4, EtoGlyphIndex = 0x10, EtoPdy = 0x2000 };

// Packed fields: line style in the lowest four bits, end cap under 0xF00, join under 0xF000, then
// the geometric flag. 0x12201 is a geometric dashed pen with flat caps and mitred joins. Line
// styles are numbers, not flags: PsDashDot (3) is not a test for PsDash.
enum PenStyle : quint32 { PsSolid = 0, PsDash = 1, PsDot = 2, PsDashDot = 3, PsDashDotDot = 4, PsNull = 5,
                          PsInsideFrame = 6, PsUserStyle = 7, PsAlternate = 8, PsStyleMask = 0xF,
                          PsEndcapSquare = 0x100, PsEndcapFlat = 0x200, PsEndcapMask = 0xF00,
                          PsJoinBevel = 0x1000, PsJoinMiter = 0x2000, PsJoinMask = 0xF000,
                          PsGeometric = 0x10000 };

enum BrushStyle { BsSolid = 0, BsNull = 1, BsHatched = 2, BsPattern = 3, BsDibPattern = 5, BsDibPatternPt = 6 };

// In combineClip, RgnCopy without a region removes the clip, while the other modes without one
// change nothing.
enum RegionMode { RgnAnd = 1, RgnOr = 2, RgnXor = 3, RgnDiff = 4, RgnCopy = 5 };

// Bits 16 to 23 hold the result for pattern 0xF0, source 0xCC and destination 0xAA. SrcErase is
// 0xCC & ~0xAA = 0x44. The code is compared whole, low word included.
enum Rop : quint32 {
    SrcCopy = 0x00CC0020, SrcPaint = 0x00EE0086, SrcAnd = 0x008800C6, SrcInvert = 0x00660046,
    SrcErase = 0x00440328, NotSrcCopy = 0x00330008, NotSrcErase = 0x001100A6, MergeCopy = 0x00C000CA,
    MergePaint = 0x00BB0226, PatCopy = 0x00F00021, PatPaint = 0x00FB0A09, PatInvert = 0x005A0049,
    DstInvert = 0x00550009, Blackness = 0x00000042, Whiteness = 0x00FF0062,
};

// GDI's stock objects, selected by index with the high bit set (EMF).
constexpr quint32 kStockObjectFlag = 0x80000000;
// selectStockObject expects the bare index: with kStockObjectFlag still set, no case matches and
// nothing is selected.
enum StockObject { WhiteBrush = 0, LtGrayBrush = 1, GrayBrush = 2, DkGrayBrush = 3, BlackBrush = 4,
                   NullBrush = 5, WhitePen = 6, BlackPen = 7, NullPen = 8, OemFixedFont = 10,
                   AnsiFixedFont = 11, AnsiVarFont = 12, SystemFont = 13, DeviceDefaultFont = 14,
                   DefaultPalette = 15, SystemFixedFont = 16, DefaultGuiFont = 17, DcBrush = 18, DcPen = 19 };

} // namespace metafile
