/*
 * Writes small EMF and WMF files byte by byte for the tests. Params collects little-endian fields;
 * a builder wraps such a block in a record head, stores it, and joins the stored records behind a
 * file header in build. The drawing helpers all go through record, which is where sizes are
 * computed and padding is added. Parameters are not checked, so tests can write false ones.
 * Records keep the order of the calls, so an object must be created before it is selected, and
 * selected before the shape that uses it.
 */
#include "metafilebuilder.h"

#include "platform/metafile/gdiconstants.h"

#include <cstring>

using namespace metafile;

Params& Params::u8(quint8 v)
{
    m_data.append(char(v));
    return *this;
}

Params& Params::u16(quint16 v)
{
    // Low byte first; u32 builds on this, so 0x11223344 is stored as 44 33 22 11.
    return u8(quint8(v & 0xFF)).u8(quint8(v >> 8));
}

Params& Params::u32(quint32 v)
{
    return u16(quint16(v & 0xFFFF)).u16(quint16(v >> 16));
}

Params& Params::f32(float v)
{
    quint32 bits = 0;
    // Copying the bits keeps the exact pattern, NaN included.
    std::memcpy(&bits, &v, sizeof bits);
    return u32(bits);
}

Params& Params::bytes(const QByteArray& b)
{
    m_data.append(b);
    return *this;
}

Params& Params::utf16(const QString& text)
{
    // Writes no terminator and no length; callers add what their record needs.
    for (const QChar c : text) {
        u16(c.unicode());
    }
    return *this;
}

Params& Params::pad4()
{
    // Alignment counts from the start of this block, not of the file. It holds for the file too as
    // long as what precedes the block is a multiple of four.
    while (m_data.size() % 4 != 0) {
        u8(0);
    }
    return *this;
}

EmfBuilder& EmfBuilder::record(quint32 type, const QByteArray& params)
{
    Params padded;
    padded.bytes(params).pad4(); // EMF records are whole 32-bit words
    Params r;
    // The size counts the 8-byte head and the padding: a rectangle with 16 bytes of parameters
    // states 24.
    r.u32(type).u32(quint32(8 + padded.data().size())).bytes(padded);
    m_records.push_back(r.data());
    return *this;
}

QByteArray EmfBuilder::build(bool withEof) const
{
    // Works on a copy, so the end record is not kept and the builder can be extended or built
    // again.
    std::vector<QByteArray> records = m_records;
    if (withEof) {
        records.push_back(Params().u32(emr::Eof).u32(20).u32(0).u32(16).u32(20).data());
    }
    // The header is 88 bytes long, and it counts in both the file size and the number of records.
    qsizetype total = 88;
    for (const QByteArray& r : records) {
        total += r.size();
    }
    Params header;
    header.u32(emr::Header).u32(88);
    header.rect(0, 0, 95, 95);
    // The edges are written as QRect reports them, where right and bottom are inclusive.
    header.rect(m_frame.left(), m_frame.top(), m_frame.right(), m_frame.bottom());
    header.u32(0x464D4520).u32(0x10000).u32(quint32(total)).u32(quint32(records.size() + 1));
    header.u16(64).u16(0).u32(0).u32(0).u32(0);
    // 960 pixels over 254 mm, which is 10 inches.
    header.i32(960).i32(960).i32(254).i32(254); // 96 dpi reference device
    QByteArray out = header.data();
    for (const QByteArray& r : records) {
        out.append(r);
    }
    return out;
}

EmfBuilder& EmfBuilder::solidBrush(quint32 index, quint32 colorRef)
{
    return record(emr::CreateBrushIndirect, Params().u32(index).u32(BsSolid).u32(colorRef).u32(0));
}

EmfBuilder& EmfBuilder::select(quint32 index)
{
    return record(emr::SelectObject, Params().u32(index));
}

EmfBuilder& EmfBuilder::rectangle(int left, int top, int right, int bottom)
{
    return record(emr::Rectangle, Params().rect(left, top, right, bottom));
}

EmfBuilder& EmfBuilder::nullPen()
{
    // Stock objects need no creation and no table slot, so this already selects the pen.
    return select(kStockObjectFlag | NullPen);
}

EmfBuilder& EmfBuilder::font(quint32 index, const QString& face, int pixels, quint8 charSet, bool underline,
                             bool strikeOut)
{
    Params p;
    // A negative height asks for the height of the characters rather than of the line cell.
    p.u32(index).i32(-pixels).i32(0).i32(0).i32(0).i32(400);
    p.u8(0).u8(underline ? 1 : 0).u8(strikeOut ? 1 : 0).u8(charSet).u8(0).u8(0).u8(0).u8(0);
    p.utf16(face).u16(0).pad4();
    return record(emr::ExtCreateFontIndirectW, p);
}

EmfBuilder& EmfBuilder::textW(int x, int y, const QString& text, int advance)
{
    // The advances follow the text, rounded up to four bytes: three characters take 6 bytes,
    // padded to 8, so the advances start at 84. Zero means that none are given.
    const quint32 offDx = advance > 0 ? quint32(76 + (text.size() * 2 + 3) / 4 * 4) : 0;
    Params p;
    p.rect(0, 0, 0, 0).u32(1).f32(0).f32(0).i32(x).i32(y).u32(quint32(text.size())).u32(76).u32(0);
    p.rect(0, 0, 0, 0).u32(offDx).utf16(text).pad4();
    for (qsizetype i = 0; advance > 0 && i < text.size(); ++i) {
        p.i32(advance);
    }
    return record(emr::ExtTextOutW, p);
}

WmfBuilder& WmfBuilder::record(quint16 function, const QByteArray& params)
{
    QByteArray p = params;
    if (p.size() % 2 == 1) {
        p.append('\0');
    }
    Params r;
    // WMF sizes count 16-bit words, three of them for the head, so a rectangle with four
    // parameters states 7.
    r.u32(quint32(3 + p.size() / 2)).u16(function).bytes(p);
    m_records.push_back(r.data());
    return *this;
}

QByteArray WmfBuilder::build(bool withEof) const
{
    std::vector<QByteArray> records = m_records;
    if (withEof) {
        records.push_back(Params().u32(3).u16(wmr::Eof).data());
    }
    // The header's 9 words are counted, but the placeable header in front of them is not.
    qsizetype words = 9;
    qsizetype largest = 3;
    for (const QByteArray& r : records) {
        words += r.size() / 2;
        largest = std::max<qsizetype>(largest, r.size() / 2);
    }
    Params out;
    if (m_placeable) {
        out.u32(0x9AC6CDD7).u16(0);
        // QRect's right and bottom are inclusive, so one is added: a box 96 wide from 0 is written
        // as 0 to 96.
        out.i16(qint16(m_box.left())).i16(qint16(m_box.top())).i16(qint16(m_box.right() + 1)).i16(qint16(m_box.bottom() + 1));
        out.u16(quint16(m_inch)).u32(0).u16(0);
    }
    out.u16(1).u16(9).u16(0x0300).u32(quint32(words)).u16(64).u32(quint32(largest)).u16(0);
    for (const QByteArray& r : records) {
        out.bytes(r);
    }
    return out.data();
}

WmfBuilder& WmfBuilder::window(int x, int y, int width, int height)
{
    // WMF records store their arguments in reverse, so y goes before x and height before width.
    record(wmr::SetWindowOrg, Params().i16(qint16(y)).i16(qint16(x)));
    return record(wmr::SetWindowExt, Params().i16(qint16(height)).i16(qint16(width)));
}

WmfBuilder& WmfBuilder::solidBrush(quint32 colorRef)
{
    return record(wmr::CreateBrushIndirect, Params().u16(BsSolid).u32(colorRef).u16(0));
}

WmfBuilder& WmfBuilder::select(quint16 index)
{
    return record(wmr::SelectObject, Params().u16(index));
}

WmfBuilder& WmfBuilder::nullPen()
{
    // WMF has no stock objects: this pen takes a table slot and still has to be selected, unlike
    // the EMF one.
    return record(wmr::CreatePenIndirect, Params().u16(PsNull).i16(0).i16(0).u32(0));
}

WmfBuilder& WmfBuilder::rectangle(int left, int top, int right, int bottom)
{
    return record(wmr::Rectangle, Params().i16(qint16(bottom)).i16(qint16(right)).i16(qint16(top)).i16(qint16(left)));
}

WmfBuilder& WmfBuilder::font(const QString& face, int pixels, quint8 charSet)
{
    Params p;
    p.i16(qint16(-pixels)).i16(0).i16(0).i16(0).i16(400);
    p.u8(0).u8(0).u8(0).u8(charSet).u8(0).u8(0).u8(0).u8(0);
    p.bytes(face.toLatin1()).u8(0);
    return record(wmr::CreateFontIndirect, p);
}

WmfBuilder& WmfBuilder::textOut(int x, int y, const QByteArray& bytes)
{
    Params p;
    p.i16(qint16(bytes.size())).bytes(bytes);
    // The padding belongs between the text and the coordinates, which must start on a whole word;
    // the stated length leaves it out. Three characters give 2 + 3 + 1 + 4 = 10 bytes.
    if (bytes.size() % 2 == 1) {
        p.u8(0);
    }
    return record(wmr::TextOut, p.i16(qint16(y)).i16(qint16(x)));
}
