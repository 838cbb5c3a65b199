// Enhanced Metafile records that create, select and delete objects.
#include "platform/metafile/players.h"

namespace metafile {

// Decodes the records that create, select and delete pens, brushes and fonts, and keeps the
// results in the device context's object table under the index each record gives. playObject reads
// that index first, then the fields in file order, and stores a created object only after in.ok()
// has passed and the index is not 0. Font names go through faceName, which hands out the string
// already in m_faces when the name has been met before.
QString EmfPlayer::faceName(QStringView name)
{
    // Pictures create their few fonts again and again: the names are shared.
    for (const QString& known : m_faces) {
        if (known == name) {
            return known;
        }
    }
    QString face = name.toString();
    // Only the first 16 distinct names are remembered, which bounds the linear search above. A
    // later new name is still returned, as a string of its own.
    if (m_faces.size() < 16) {
        m_faces.push_back(face);
    }
    return face;
}

void EmfPlayer::playObject(quint32 type, ByteReader& in, const ByteReader& whole)
{
    ObjectTable& objects = m_dc.objects();
    const quint32 index = in.u32();
    if (!in.ok()) {
        return;
    }
    switch (type) {
    case emr::SelectObject:
        // The flag bit tells stock objects from table entries and is stripped to get the stock
        // number. An index with no object in the table leaves the selection as it was.
        if (index & kStockObjectFlag) {
            m_dc.selectStockObject(index & ~kStockObjectFlag);
        } else if (const GdiObject* object = objects.get(index)) {
            m_dc.selectObject(*object);
        }
        break;
    case emr::DeleteObject:
        objects.remove(index);
        break;
    case emr::CreatePen: {
        GdiPen pen;
        pen.style = in.u32();
        pen.width = in.i32();
        in.skip(4);
        pen.color = colorRef(in.u32());
        if (in.ok() && index != 0) {
            objects.put(index, pen);
        }
        break;
    }
    case emr::ExtCreatePen: {
        in.skip(16); // a pattern bitmap for the pen: drawn in the pen's colour instead
        GdiPen pen;
        pen.style = in.u32();
        const quint32 width = in.u32();
        const quint32 brushStyle = in.u32();
        pen.color = colorRef(in.u32());
        in.skip(4);
        const quint32 entries = in.u32();
        if (!in.ok() || index == 0) {
            break;
        }
        // Only geometric pens keep their width: 20 stays 20.0 for a geometric pen and becomes 0
        // for any other. Widths from 0x7FFFFFFF up also become 0.
        pen.width = (pen.style & PsGeometric) && width < 0x7FFFFFFF ? qreal(width) : 0;
        // The entry count comes from the file, so the loop also stops after 64 dashes or at the
        // end of the record. Dashes read before a short end are kept.
        for (quint32 i = 0; i < entries && i < 64 && in.has(4); ++i) {
            pen.userDashes.append(in.u32());
        }
        // A pen with a null brush paints nothing, so its line style is replaced by the null style
        // while the other style bits stay.
        if (brushStyle == BsNull) {
            pen.style = (pen.style & ~quint32(PsStyleMask)) | PsNull;
        }
        objects.put(index, pen);
        break;
    }
    case emr::CreateBrushIndirect: {
        GdiBrush brush;
        const quint32 style = in.u32();
        brush.color = colorRef(in.u32());
        brush.hatch = int(in.u32() & 0xFF);
        // Any style other than null or hatched falls back to a solid fill in the brush's colour.
        brush.style = style == BsNull || style == BsHatched ? int(style) : BsSolid;
        if (in.ok() && index != 0) {
            objects.put(index, brush);
        }
        break;
    }
    case emr::CreateMonoBrush:
    case emr::CreateDibPatternBrushPt: {
        const quint32 usage = in.u32();
        const quint32 offBmi = in.u32();
        const quint32 cbBmi = in.u32();
        const quint32 offBits = in.u32();
        const quint32 cbBits = in.u32();
        if (!in.ok() || index == 0) {
            break;
        }
        GdiBrush brush;
        brush.style = BsDibPatternPt;
        brush.color = Qt::black;
        // Both offsets count from the start of the record, header included, so they are resolved
        // against whole and not against in, which has already moved on.
        const std::optional<Dib> dib =
            decodeDib(whole.sub(offBmi, cbBmi), whole.sub(offBits, cbBits), usage == 1);
        // The product is taken in 64 bits so that large sides cannot overflow. 1024 by 1024 is the
        // largest square accepted; a larger or undecodable bitmap leaves the pattern unset, but
        // the black brush is still stored so that later selections find it.
        if (dib && qint64(dib->image.width()) * dib->image.height() <= 1024 * 1024) {
            brush.pattern = dib->image;
            brush.monochrome = type == emr::CreateMonoBrush && dib->image.format() == QImage::Format_Mono;
        }
        objects.put(index, brush);
        break;
    }
    case emr::ExtCreateFontIndirectW: {
        GdiFont font;
        font.height = in.i32();
        font.width = in.i32();
        font.escapement = in.i32();
        in.skip(4); // orientation: GDI draws each glyph along the escapement
        font.weight = in.i32();
        font.italic = in.u8() != 0;
        font.underline = in.u8() != 0;
        font.strikeOut = in.u8() != 0;
        font.charSet = in.u8();
        in.skip(3);
        font.pitchAndFamily = in.u8();
        if (!in.ok() || index == 0) {
            break;
        }
        char16_t face[32];
        qsizetype length = 0;
        // The name ends at a zero, after 32 units or with the record, so a name without a
        // terminator fits the array exactly. An empty name is allowed; familyOf in the font cache
        // turns it into a sans serif family.
        while (length < 32 && in.has(2)) {
            const quint16 c = in.u16();
            if (c == 0) {
                break;
            }
            face[length++] = c;
        }
        font.face = faceName(QStringView(face, length));
        objects.put(index, font);
        break;
    }
    default:
        break;
    }
}

} // namespace metafile
