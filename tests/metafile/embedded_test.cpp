// A WMF that carries an enhanced metafile in its comment escapes, as word
// processors write WMF copies of EMF pictures.
#include "metafilebuilder.h"

#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/metafileplayer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

using namespace metafile;

namespace {

// Checks when the player draws an enhanced metafile carried inside a WMF and when it falls back to
// the WMF's own records. A small EMF is cut into pieces, each piece becomes an escape record, and
// the carrier puts these records ahead of its own drawing. The two pictures differ in colour, so
// one pixel in the left half tells which was played: blue for the EMF, red for the WMF. Spoiling
// happens between cutting and carrying, on the list of pieces.
const QRgb red = qRgb(255, 0, 0);
const QRgb blue = qRgb(0, 0, 255);

// The fields of one piece, which a case may spoil.
struct Piece {
    quint32 identifier = 0x43464D57; // "WMFC"
    quint32 commentType = 1;
    quint32 count = 0;
    quint32 remaining = 0;
    quint32 total = 0;
    QByteArray bytes;
    // Only the stated number changes; the bytes written stay the same. That lets a case state less
    // or more than the record holds.
    int extraByteCount = 0; // added to ByteCount
};

// The fields before the piece's own bytes take 34 bytes, so a piece of 64 states a byte count of
// 98 when extraByteCount is 0.
QByteArray escapeRecord(const Piece& p)
{
    Params data;
    data.u32(p.identifier).u32(p.commentType).u32(0x00010000).u16(0).u32(0);
    data.u32(p.count).u32(quint32(p.bytes.size())).u32(p.remaining).u32(p.total).bytes(p.bytes);
    return Params().u16(0x000F).u16(quint16(data.data().size() + p.extraByteCount)).bytes(data);
}

// The EMF cut into pieces of at most size bytes, each stating what its
// writer would.
std::vector<Piece> cut(const QByteArray& emf, qsizetype size)
{
    std::vector<Piece> pieces;
    for (qsizetype at = 0; at < emf.size(); at += size) {
        Piece p;
        p.bytes = emf.mid(at, size);
        p.total = quint32(emf.size());
        // With 180 bytes cut at 64, the pieces hold 64, 64 and 52 bytes and state 116, 52 and 0
        // remaining.
        p.remaining = quint32(emf.size() - at - p.bytes.size());
        pieces.push_back(p);
    }
    // The count is known only once the cutting is done, so it is filled in by a second pass.
    for (Piece& p : pieces) {
        p.count = quint32(pieces.size());
    }
    return pieces;
}

// A WMF whose own records fill it red; the EMF it carries fills the left
// half blue.
QByteArray carrier(const std::vector<Piece>& pieces)
{
    WmfBuilder wmf;
    wmf.placeable(QRect(0, 0, 96, 96), 96).window(0, 0, 96, 96);
    for (const Piece& p : pieces) {
        wmf.record(wmr::Escape, escapeRecord(p));
    }
    // Created objects take the lowest free slot, so the pen is 0 and the brush 1. Colours are
    // stored with red in the low byte.
    wmf.nullPen().select(0).solidBrush(0x0000FF).select(1).rectangle(0, 0, 200, 200);
    return wmf.build();
}

QByteArray blueLeftHalf()
{
    return EmfBuilder().nullPen().solidBrush(1, 0xFF0000).select(1).rectangle(0, 0, 48, 200).build();
}

QImage play(const QByteArray& data)
{
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(data);
    // An ASSERT cannot be used in a function that returns a value, so a refused file is reported
    // here and yields a null image.
    EXPECT_TRUE(picture.has_value());
    return picture ? picture->toImage() : QImage();
}

TEST(EmbeddedEmf, WholePiecesDrawTheEnhancedPicture)
{
    const QByteArray emf = blueLeftHalf();
    // One piece, three pieces and six. Pieces of 30 bytes end in the middle of 32-bit fields, so
    // the EMF can be read only after joining.
    for (const qsizetype size : {emf.size(), qsizetype(64), qsizetype(30)}) {
        const std::optional<MetafilePicture> picture = MetafilePicture::fromData(carrier(cut(emf, size)));
        ASSERT_TRUE(picture.has_value()) << size;
        EXPECT_EQ(picture->sizePixels(), QSize(96, 96)) << size; // the WMF's own size
        const QImage image = picture->toImage();
        EXPECT_EQ(image.pixel(24, 48), blue) << size;
        EXPECT_EQ(image.pixel(72, 48), 0u) << size; // the WMF records are not played
    }
}

TEST(EmbeddedEmf, PiecesThatDoNotAddUpLeaveTheWmfRecords)
{
    const QByteArray emf = blueLeftHalf();
    struct Case {
        const char* name;
        std::function<void(std::vector<Piece>&)> spoil;
    };
    const Case cases[] = {
        {"a piece missing", [](std::vector<Piece>& p) { p.erase(p.begin() + 1); }},
        {"pieces swapped", [](std::vector<Piece>& p) { std::swap(p[0], p[1]); }},
        {"a piece twice", [](std::vector<Piece>& p) { p.insert(p.begin() + 1, p[1]); }},
        {"remaining bytes wrong", [](std::vector<Piece>& p) { p[1].remaining += 4; }},
        {"count wrong in one piece", [](std::vector<Piece>& p) { p[2].count += 1; }},
        {"count larger than the pieces", [](std::vector<Piece>& p) {
             // The pieces still agree with one another; only counting them shows that one too many
             // is stated.
             for (Piece& piece : p) {
                 piece.count += 1;
             }
         }},
        {"total wrong in one piece", [](std::vector<Piece>& p) { p[1].total += 4; }},
        {"total larger than the file", [](std::vector<Piece>& p) {
             for (Piece& piece : p) {
                 piece.total = 0x7FFFFFF0;
             }
         }},
        {"piece larger than its record", [](std::vector<Piece>& p) { p[1].extraByteCount = -4; }},
        {"byte count past the record", [](std::vector<Piece>& p) { p[1].extraByteCount = 400; }},
        {"another comment type", [](std::vector<Piece>& p) { p[0].commentType = 2; }},
        {"not an emf", [](std::vector<Piece>& p) { p[0].bytes[0] = 9; }},
    };
    for (const Case& c : cases) {
        std::vector<Piece> pieces = cut(emf, 64);
        // The cases reach as far as p[2].
        ASSERT_GE(pieces.size(), 3u);
        c.spoil(pieces);
        const QImage image = play(carrier(pieces));
        EXPECT_EQ(image.pixel(24, 48), red) << c.name;
        EXPECT_EQ(image.pixel(72, 48), red) << c.name;
    }
    // Comments of other writers are passed over.
    std::vector<Piece> pieces = cut(emf, 64);
    // Put between the first and second piece, it must neither end the sequence nor count as part
    // of it.
    Piece other;
    other.identifier = 0x12345678;
    pieces.insert(pieces.begin() + 1, other);
    EXPECT_EQ(play(carrier(pieces)).pixel(24, 48), blue);
}

} // namespace
