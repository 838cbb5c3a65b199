// What records draw: mapping, objects, device context stack, clipping,
// paths, bitmaps and text, checked on pixels of hand-made metafiles.
#include "metafilebuilder.h"

#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/gdidevice.h"
#include "platform/metafile/metafileplayer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace metafile;

namespace {

// Brushes take COLORREF values while QImage::pixel gives QRgb, whose red sits at the other end. So
// kRed, 0x0000FF, and red, 0xFFFF0000, are the same colour, and passing one where the other
// belongs swaps red and blue.
constexpr quint32 kRed = 0x0000FF;   // COLORREF 0x00BBGGRR
constexpr quint32 kGreen = 0x00FF00;
constexpr quint32 kBlue = 0xFF0000;
const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb blue = qRgb(0, 0, 255);
// A pixel nothing was drawn on is fully transparent and reads as 0. Painted black is qRgb(0, 0,
// 0), which is 0xFF000000, so the two stay distinct in the checks.
constexpr QRgb none = 0;

// Parses the bytes and renders them at natural size. gtest's ASSERT macros need a function
// returning void, so a failed parse is recorded with EXPECT and a null image goes back to the
// caller.
QImage play(const QByteArray& data)
{
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(data);
    EXPECT_TRUE(picture.has_value());
    return picture ? picture->toImage() : QImage();
}

TEST(EmfPlayback, AnisotropicMappingPlacesTheWindowOnTheViewport)
{
    // Window 1000 x 1000 with y growing upwards, onto the 96-pixel viewport.
    const QImage image = play(EmfBuilder()
                                  .record(emr::SetMapMode, Params().u32(MmAnisotropic))
                                  .record(emr::SetWindowOrgEx, Params().i32(0).i32(1000))
                                  .record(emr::SetWindowExtEx, Params().i32(1000).i32(-1000))
                                  .record(emr::SetViewportExtEx, Params().i32(96).i32(96))
                                  .nullPen()
                                  .solidBrush(1, kRed)
                                  .select(1)
                                  .rectangle(0, 0, 500, 500)
                                  .build());
    // x = 250 * 96 / 1000 = 24 and y = (250 - 1000) * 96 / -1000 = 72. The rectangle as a whole
    // covers columns 0 to 48 and rows 48 to 96.
    EXPECT_EQ(image.pixel(24, 72), red); // logical (250, 250): lower left
    EXPECT_EQ(image.pixel(72, 24), none);
    // This corner would be red if the negative window extent did not flip y.
    EXPECT_EQ(image.pixel(24, 24), none);
}

TEST(EmfPlayback, WorldTransformScalesAndResets)
{
    EmfBuilder emf;
    emf.nullPen().solidBrush(1, kRed).select(1);
    // The six floats are the matrix, the last number is the mode: 4 sets the matrix, 1 further
    // down goes back to identity.
    emf.record(emr::ModifyWorldTransform, Params().f32(4).f32(0).f32(0).f32(4).f32(0).f32(0).u32(4));
    emf.rectangle(0, 0, 10, 10); // 40 x 40 pixels
    emf.record(emr::ModifyWorldTransform, Params().f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(1));
    // Under the scale of 4 this rectangle would start at pixel 320, outside the picture, so blue
    // at (85, 85) shows that the reset took effect.
    emf.solidBrush(2, kBlue).select(2).rectangle(80, 80, 90, 90);
    const QImage image = play(emf.build());
    EXPECT_EQ(image.pixel(35, 35), red);
    EXPECT_EQ(image.pixel(45, 45), none);
    EXPECT_EQ(image.pixel(85, 85), blue);
}

TEST(EmfPlayback, ObjectsStockObjectsAndDeletion)
{
    EmfBuilder emf;
    emf.nullPen().solidBrush(1, kRed).select(1).rectangle(0, 0, 20, 20);
    // With the null pen still selected there is no outline either, so this rectangle leaves its
    // pixels transparent.
    emf.select(kStockObjectFlag | NullBrush).rectangle(20, 0, 40, 20);   // not filled
    emf.select(kStockObjectFlag | BlackBrush).rectangle(40, 0, 60, 20);
    // The black brush is current when object 1 goes away. Selecting the dead index afterwards must
    // change nothing, neither bringing red back nor leaving the device without a brush.
    emf.record(emr::DeleteObject, Params().u32(1)).select(1).rectangle(60, 0, 80, 20); // deleted: black stays
    // The top bit is clear, so this counts as a table index and not as a stock object. The lookup
    // has to be bounded, and the selection stays as it was.
    emf.select(0x7FFFFFFF).rectangle(0, 40, 20, 60); // beyond any table
    const QImage image = play(emf.build());
    EXPECT_EQ(image.pixel(10, 10), red);
    EXPECT_EQ(image.pixel(30, 10), none);
    EXPECT_EQ(image.pixel(50, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(70, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(10, 50), qRgb(0, 0, 0));
}

// WMF create records carry no index, so a later select depends on the player numbering objects as
// Windows does. A wrong slot after a deletion would shift the brushes of the rest of the picture.
TEST(WmfPlayback, NewObjectsTakeTheLowestFreeIndex)
{
    WmfBuilder wmf;
    wmf.nullPen().select(0);                     // pen: 0
    wmf.solidBrush(kRed).solidBrush(kGreen);     // 1, 2
    wmf.record(wmr::DeleteObject, Params().u16(1));
    wmf.solidBrush(kBlue);                       // takes 1 again
    // Blue here means the freed slot was used again. Had the new brush gone to the end of the
    // table as 3, index 1 would be empty and this square not blue.
    wmf.select(1).rectangle(0, 0, 48, 48);
    wmf.select(2).rectangle(48, 0, 96, 48);
    wmf.select(999).rectangle(0, 48, 48, 96); // no such object: green stays
    const QImage image = play(wmf.build());
    EXPECT_EQ(image.pixel(24, 24), blue);
    EXPECT_EQ(image.pixel(72, 24), green);
    EXPECT_EQ(image.pixel(24, 72), green);
}

TEST(WmfPlayback, WindowMapsOntoThePictureEvenFlipped)
{
    WmfBuilder wmf;
    wmf.placeable(QRect(0, 0, 96, 96), 96);
    // No viewport is given, so the window spreads over the whole placeable box. Logical y = 1000
    // is the top row and y = 0 the bottom, which puts the rectangle from 0 to 500 in the lower
    // left quarter.
    wmf.window(0, 1000, 1000, -1000); // y up, like the clip art of old
    wmf.nullPen().select(0).solidBrush(kRed).select(1).rectangle(0, 0, 500, 500);
    const QImage image = play(wmf.build());
    EXPECT_EQ(image.pixel(24, 72), red);
    EXPECT_EQ(image.pixel(24, 24), none);
    EXPECT_EQ(image.pixel(72, 72), none);
}

TEST(EmfPlayback, SaveAndRestoreBringBackObjectsAndClip)
{
    EmfBuilder emf;
    emf.nullPen().solidBrush(1, kRed).solidBrush(2, kGreen).select(1);
    // The state saved here has the red brush and no clip. Both are changed before the restore, so
    // one pixel can tell about both: green would mean the brush was kept, transparent that the
    // clip was.
    emf.record(emr::SaveDc);
    emf.select(2).record(emr::IntersectClipRect, Params().rect(0, 0, 10, 10));
    emf.record(emr::RestoreDc, Params().i32(-1));
    // The only saved state is already used up. A relative depth beyond the stack must leave the
    // current state alone.
    emf.record(emr::RestoreDc, Params().i32(-5)); // nothing saved: ignored
    emf.rectangle(0, 0, 96, 96);
    const QImage image = play(emf.build());
    EXPECT_EQ(image.pixel(50, 50), red); // red brush, no clip
}

TEST(EmfPlayback, ClippingRectanglesAndRegions)
{
    // Each builder holds just its clip records. The loop appends the same full-size red rectangle,
    // so what differs between the images comes from the clip.
    struct Case {
        const char* name;
        EmfBuilder clip;
        QPoint inside;
        QPoint outside;
    };
    // Region data: a 32-byte header with its own size, the type, one rectangle, 16 bytes of
    // rectangles and the bounds, then the rectangle itself, 48 bytes in all.
    const QByteArray region = Params().u32(32).u32(1).u32(1).u32(16).rect(0, 0, 48, 48).rect(0, 0, 48, 48);
    std::vector<Case> cases;
    cases.push_back({"intersect", EmfBuilder().record(emr::IntersectClipRect, Params().rect(0, 0, 48, 48)),
                     {10, 10}, {60, 60}});
    cases.push_back({"exclude", EmfBuilder().record(emr::ExcludeClipRect, Params().rect(0, 0, 48, 48)),
                     {60, 60}, {10, 10}});
    cases.push_back({"region copy",
                     EmfBuilder().record(emr::ExtSelectClipRgn, Params().u32(quint32(region.size())).u32(RgnCopy).bytes(region)),
                     {10, 10}, {60, 60}});
    // A copy with no region data removes the clip, so the single pixel left by the first record
    // opens up to the whole picture. Nothing is outside then, and the negative point tells the
    // loop to skip that check.
    cases.push_back({"region reset",
                     EmfBuilder()
                         .record(emr::IntersectClipRect, Params().rect(0, 0, 1, 1))
                         .record(emr::ExtSelectClipRgn, Params().u32(0).u32(RgnCopy)),
                     {60, 60}, {-1, -1}});
    for (Case& c : cases) {
        c.clip.nullPen().solidBrush(1, kRed).select(1).rectangle(0, 0, 96, 96);
        const QImage image = play(c.clip.build());
        EXPECT_EQ(image.pixel(c.inside), red) << c.name;
        if (c.outside.x() >= 0) {
            EXPECT_EQ(image.pixel(c.outside), none) << c.name;
        }
    }
}

TEST(EmfPlayback, PathIsFilledAndClosed)
{
    EmfBuilder emf;
    emf.nullPen().solidBrush(1, kRed).select(1);
    emf.record(emr::BeginPath).record(emr::MoveToEx, Params().i32(0).i32(0));
    // The leading rectangle is the record's bounds, followed by the point count. The lines start
    // from the current position, so MoveToEx supplies the first corner of the triangle (0, 0),
    // (96, 0), (0, 96).
    emf.record(emr::PolylineTo16, Params().rect(0, 0, 96, 96).u32(2).i16(96).i16(0).i16(0).i16(96));
    emf.record(emr::CloseFigure).record(emr::EndPath).record(emr::FillPath, Params().rect(0, 0, 96, 96));
    emf.rectangle(90, 90, 96, 96); // after the path, shapes draw again
    const QImage image = play(emf.build());
    EXPECT_EQ(image.pixel(20, 20), red);
    // The slanted side is x + y = 96: (20, 20) lies inside it, (80, 80) well outside.
    EXPECT_EQ(image.pixel(80, 80), none);
    EXPECT_EQ(image.pixel(93, 93), red);
}

// A 2 x 2 bitmap whose rows, top to bottom, are red green / blue white,
// stored bottom-up in each depth.
QByteArray dib2x2(int bits)
{
    Params p;
    // A positive height means rows are stored from the bottom up. Compression 3 says that colour
    // masks follow the header, which only the 16-bit form uses here.
    p.u32(40).i32(2).i32(2).u16(1).u16(quint16(bits)).u32(bits == 16 ? 3 : 0).u32(0).i32(0).i32(0);
    p.u32(bits <= 8 ? (1u << bits) : 0).u32(0);
    if (bits == 16) {
        p.u32(0xF800).u32(0x07E0).u32(0x001F); // 5-6-5 masks
    }
    if (bits <= 8) {
        const quint32 palette[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF}; // RGBQUAD as B,G,R,0
        // The table must have as many entries as the header declares, 2, 16 or 256, because the
        // pixels start right after it. Entries past the fourth are black and no pixel refers to
        // them.
        for (int i = 0; i < (1 << bits); ++i) {
            p.u32(i < 4 ? palette[i] : 0);
        }
    }
    // Palette: 0 red, 1 green, 2 blue, 3 white.
    auto row = [&](int a, int b, QRgb ca, QRgb cb) {
        Params r;
        switch (bits) {
        case 1:
            // The leftmost pixel is in the highest bit: indices 1, 0 give 0x80 and 0, 1 give 0x40.
            // At 4 bits it is the high half, so 2, 3 give 0x23.
            r.u8(quint8((a << 7) | (b << 6)));
            break;
        case 4:
            r.u8(quint8((a << 4) | b));
            break;
        case 8:
            r.u8(quint8(a)).u8(quint8(b));
            break;
        case 16:
            for (const QRgb c : {ca, cb}) {
                r.u16(quint16(((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3)));
            }
            break;
        case 24:
            for (const QRgb c : {ca, cb}) {
                r.u8(quint8(qBlue(c))).u8(quint8(qGreen(c))).u8(quint8(qRed(c)));
            }
            break;
        default:
            for (const QRgb c : {ca, cb}) {
                r.u8(quint8(qBlue(c))).u8(quint8(qGreen(c))).u8(quint8(qRed(c))).u8(0); // fourth byte ignored
            }
            break;
        }
        // DIB rows end on a four-byte boundary. At 24 bits two pixels take six bytes and the row
        // eight; without the padding the second row would be read from the wrong place.
        r.pad4();
        return r.data();
    };
    if (bits == 1) {
        p.bytes(row(1, 0, 0, 0)).bytes(row(0, 1, 0, 0)); // bottom row first
    } else {
        p.bytes(row(2, 3, blue, qRgb(255, 255, 255))).bytes(row(0, 1, red, green)); // bottom row first
    }
    return p.data();
}

TEST(EmfPlayback, StretchDiBitsDrawsEveryDepthRightWayUp)
{
    for (const int bits : {1, 4, 8, 16, 24, 32}) {
        const QByteArray dib = dib2x2(bits);
        // Bytes before the pixels: 52 at 16 bits with its three masks, 48 at 1 bit with two
        // palette entries, 1064 at 8 bits with 256.
        const quint32 headerAndColors = 40 + (bits == 16 ? 12 : 0) + (bits <= 8 ? 4u << bits : 0);
        // Offsets count from the start of the record: 8 bytes of type and size, then the 72 bytes
        // of fixed fields written below. Adding a field there means changing this number.
        const quint32 offBmi = 8 + 72;
        Params p;
        p.rect(0, 0, 96, 96).i32(0).i32(0).i32(0).i32(0).i32(2).i32(2);
        p.u32(offBmi).u32(headerAndColors).u32(offBmi + headerAndColors).u32(quint32(dib.size()) - headerAndColors);
        p.u32(0).u32(SrcCopy).i32(96).i32(96).bytes(dib);
        const QImage image = play(EmfBuilder().record(emr::StretchDiBits, p).build());
        if (bits == 1) {
            // Two colours: red green over green red.
            EXPECT_EQ(image.pixel(24, 24), red) << bits;
            EXPECT_EQ(image.pixel(72, 24), green) << bits;
            EXPECT_EQ(image.pixel(24, 72), green) << bits;
            continue;
        }
        // Each source pixel is stretched to 48 x 48, so the checks read the middle of each
        // quarter, away from the seams.
        EXPECT_EQ(image.pixel(24, 24), red) << bits;
        EXPECT_EQ(image.pixel(72, 24), green) << bits;
        EXPECT_EQ(image.pixel(24, 72), blue) << bits;
        EXPECT_EQ(image.pixel(72, 72), qRgb(255, 255, 255)) << bits;
    }
}

TEST(EmfPlayback, BitBltWithoutBitmapPaintsThePattern)
{
    EmfBuilder emf;
    emf.solidBrush(1, kGreen).select(1);
    Params p;
    p.rect(0, 0, 96, 96).i32(0).i32(0).i32(48).i32(48).u32(PatCopy).i32(0).i32(0);
    // After the identity source transform, the zero offsets and sizes say there is no source
    // bitmap, so the raster operation has only the brush to work with.
    p.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    emf.record(emr::BitBlt, p);
    // 0xAA0029 leaves the destination as it is (EMF+ writers use it).
    Params keep = p;
    QByteArray noOp = keep.data();
    // Byte 32 of the parameters holds the raster operation, after 16 bytes of bounds and four
    // 32-bit fields. Byte 16 is the destination x, moved to 48 so that this blit lies beside the
    // first.
    noOp.replace(32, 4, Params().u32(0x00AA0029).data());
    noOp.replace(16, 4, Params().i32(48).data());
    emf.record(emr::BitBlt, noOp);
    const QImage image = play(emf.build());
    EXPECT_EQ(image.pixel(24, 24), green);
    EXPECT_EQ(image.pixel(72, 72), none);
}

TEST(EmfPlayback, EmfPlusCommentsAndUnknownRecordsArePassedOver)
{
    EmfBuilder emf;
    emf.record(emr::GdiComment, Params().u32(16).bytes("EMF+").u32(0x4001).u32(0xFFFFFFFF));
    emf.record(250, Params().u32(0xDEADBEEF).u32(0xFFFFFFFF));
    // Drawn after both records, so red shows that playback went on past them.
    emf.nullPen().solidBrush(1, kRed).select(1).rectangle(0, 0, 96, 96);
    EXPECT_EQ(play(emf.build()).pixel(48, 48), red);
}

int darkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // A transparent pixel also has grey value 0, so without the alpha test the empty
            // background would count as ink.
            if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 100) {
                ++count;
            }
        }
    }
    return count;
}

TEST(EmfPlayback, TextLandsAtItsReferenceAndUpdatesThePosition)
{
    Params font;
    font.u32(1).i32(-30).i32(0).i32(0).i32(0).i32(400).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    font.utf16(QStringLiteral("Liberation Sans")).u16(0);
    font.pad4();
    auto text = [](int x, int y, const QString& s) {
        Params p;
        // 76 is the offset of the string from the start of the record: 8 bytes of header plus the
        // 68 written before it. The last zero on the next line stands where the offset of an
        // advance array would be.
        p.rect(0, 0, 0, 0).u32(1).f32(0).f32(0).i32(x).i32(y).u32(quint32(s.size())).u32(76).u32(0);
        p.rect(0, 0, 0, 0).u32(0).utf16(s).pad4();
        return p;
    };
    EmfBuilder emf;
    emf.record(emr::ExtCreateFontIndirectW, font).select(1);
    emf.record(emr::SetBkMode, Params().u32(Transparent));
    emf.record(emr::SetTextAlign, Params().u32(TaBaseline | TaUpdateCp));
    // With TaUpdateCp the text starts at the current position, and the (0, 0) in the text records
    // is not used. The baseline is therefore row 40.
    emf.record(emr::MoveToEx, Params().i32(4).i32(40));
    emf.record(emr::ExtTextOutW, text(0, 0, QStringLiteral("HH")));
    emf.record(emr::ExtTextOutW, text(0, 0, QStringLiteral("HH"))); // follows the first run
    const QImage image = play(emf.build());
    EXPECT_GT(darkPixels(image, QRect(4, 18, 36, 22)), 40);    // first run, above the baseline
    // Were the position not advanced, both runs would overlap at x = 4 and this area would stay
    // empty.
    EXPECT_GT(darkPixels(image, QRect(50, 18, 40, 22)), 40);   // second run
    EXPECT_EQ(darkPixels(image, QRect(0, 44, 96, 52)), 0);     // nothing below the baseline
}

TEST(GdiText, AnsiTextFollowsTheFontCodePage)
{
    // The device needs a painter to exist, but nothing is drawn: the test only sets the font state
    // and decodes bytes.
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    GdiDevice::Setup setup;
    setup.target = QRectF(0, 0, 4, 4);
    GdiDevice dc(painter, setup);
    struct Case {
        quint8 charSet;
        QString face;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {0, "Arial", "caf\xe9 \x80", QStringLiteral(u"café €")},
        {204, "Arial", "\xcf\xf0\xe8", QStringLiteral(u"При")},
        {161, "Arial", "\xe1\xe2", QStringLiteral(u"αβ")},
        {2, "Symbol", "abp\xa5", QStringLiteral(u"αβπ∞")},
    };
    for (const Case& c : cases) {
        dc.state().font.charSet = c.charSet;
        dc.state().font.face = c.face;
        EXPECT_EQ(dc.decodeAnsi(c.bytes), c.expected) << int(c.charSet);
    }
}

} // namespace

namespace {

TEST(WmfPlayback, ViewportRecordsWorkInsideThePicture)
{
    // A viewport as large as the window, then moved by a quarter of it.
    WmfBuilder wmf;
    wmf.placeable(QRect(0, 0, 96, 96), 96);
    wmf.window(0, 0, 1000, 1000);
    wmf.record(wmr::SetViewportOrg, Params().i16(0).i16(0));
    wmf.record(wmr::SetViewportExt, Params().i16(1000).i16(1000));
    // WMF stores y before x, so this moves 500 across and 250 down. These are viewport units, 1000
    // to the picture's 96 pixels: 500 * 96 / 1000 = 48 and 250 * 96 / 1000 = 24.
    wmf.record(wmr::OffsetViewportOrg, Params().i16(250).i16(500));
    wmf.nullPen().select(0).solidBrush(kRed).select(1).rectangle(0, 0, 250, 250);
    const QImage image = play(wmf.build());
    // The rectangle is 24 pixels wide and now covers columns 48 to 72 and rows 24 to 48, with this
    // point in its middle. The next check reads the middle of where it would be without the move.
    EXPECT_EQ(image.pixel(60, 36), red);  // moved right by 48 and down by 24
    EXPECT_EQ(image.pixel(12, 12), none);
}

} // namespace
