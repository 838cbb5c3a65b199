/*
 * Builds a small TrueType font in memory, in which each requested code shows the same square, and
 * keeps it registered with Qt while an object lives. The tables are written first, as big-endian
 * fields through Be. The directory then needs their checksums, lengths and offsets, and the table
 * bodies follow in the same order, padded to four bytes. Offsets and padding must agree, or the
 * directory points into the wrong table.
 */
#include "symbolface.h"

#include <QFontDatabase>

#include <algorithm>
#include <map>

namespace rtftest {

namespace {

// Big-endian fields, as TrueType stores them.
class Be {
public:
    Be& u16(int v)
    {
        // The masks let callers pass negative values, which are stored as two's complement.
        m_data.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
        return *this;
    }
    Be& u32(quint32 v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
    Be& zeros(int n)
    {
        m_data.append(n, '\0');
        return *this;
    }
    Be& bytes(const QByteArray& b)
    {
        m_data.append(b);
        return *this;
    }
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

constexpr int kEm = 1000;

// A square filling most of the em, drawn clockwise as outer contours are.
QByteArray squareGlyph()
{
    Be g;
    g.u16(1).u16(100).u16(0).u16(900).u16(700); // one contour and its box
    g.u16(3).u16(0);                            // its last point; no instructions
    g.bytes(QByteArray(4, '\x01'));             // four points on the curve, long deltas
    // Each delta counts from the point before: x runs 100, 100, 900, 900 and y 0, 700, 700, 0.
    for (const int dx : {100, 0, 800, 0}) {
        g.u16(dx & 0xFFFF);
    }
    for (const int dy : {0, 700, 0, -700}) {
        g.u16(dy & 0xFFFF);
    }
    return g.data();
}

// Format 4 map of each code to glyph 1, under the symbol encoding (3, 0).
QByteArray symbolCmap(QList<quint16> codes)
{
    std::sort(codes.begin(), codes.end());
    codes.append(0xFFFF); // the closing segment every format 4 map has
    const int segments = int(codes.size());
    int searchRange = 2;
    int selector = 0;
    // Finds the largest power of two within the segment count, doubled. Two codes and the closing
    // segment make 3, so searchRange is 4, selector 1 and the remainder 6 - 4 = 2.
    while (searchRange * 2 <= segments * 2) {
        searchRange *= 2;
        ++selector;
    }
    Be sub;
    sub.u16(4).u16(16 + 8 * segments).u16(0);
    sub.u16(segments * 2).u16(searchRange).u16(selector).u16(segments * 2 - searchRange);
    for (const quint16 code : codes) {
        sub.u16(code);
    }
    sub.u16(0);
    for (const quint16 code : codes) {
        sub.u16(code);
    }
    for (const quint16 code : codes) {
        // A glyph is code plus delta modulo 65536. F041 gets 0FC0, which adds up to 1, the square;
        // FFFF gets 1 and lands on 0, the missing glyph.
        sub.u16(code == 0xFFFF ? 1 : (1 - code) & 0xFFFF);
    }
    // Zero range offsets make the delta alone decide the glyph.
    sub.zeros(2 * segments);
    return Be().u16(0).u16(1).u16(3).u16(0).u32(12).bytes(sub.data()).data();
}

QByteArray nameTable(const QByteArray& family)
{
    const std::pair<int, QByteArray> names[] = {{1, family}, {2, "Regular"}, {4, family}, {6, family}};
    Be records;
    Be strings;
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (const char c : text) {
            utf16.append('\0').append(c);
        }
        // The text's offset is the length of strings so far, so the record must be written before
        // the text is appended.
        records.u16(3).u16(1).u16(0x409).u16(id).u16(int(utf16.size())).u16(int(strings.data().size()));
        strings.bytes(utf16);
    }
    const int count = int(std::size(names));
    return Be().u16(0).u16(count).u16(6 + 12 * count).bytes(records.data()).bytes(strings.data()).data();
}

quint32 checksum(QByteArray table)
{
    // Pads a copy, so the sum can read whole four-byte words while the caller's table keeps its
    // true length.
    table.append((4 - table.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        sum += (quint32(quint8(table[i])) << 24) | (quint32(quint8(table[i + 1])) << 16)
               | (quint32(quint8(table[i + 2])) << 8) | quint32(quint8(table[i + 3]));
    }
    return sum;
}

} // namespace

QByteArray symbolEncodedFace(const QByteArray& family, const QList<quint16>& codes)
{
    const int glyphs = 2; // the empty missing glyph and the square
    const QByteArray square = squareGlyph();
    std::map<QByteArray, QByteArray> tables; // sorted by tag, as the directory must be
    tables["cmap"] = symbolCmap(codes);
    tables["glyf"] = square;
    tables["head"] = Be().u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0x000B).u16(kEm)
                         .zeros(16).u16(100).u16(0).u16(900).u16(700)
                         .u16(0).u16(8).u16(2).u16(0).u16(0).data();
    tables["hhea"] = Be().u32(0x00010000).u16(800).u16(-200 & 0xFFFF).u16(0).u16(kEm)
                         .u16(0).u16(100).u16(900).u16(1).u16(0).u16(0).zeros(8).u16(0).u16(glyphs).data();
    tables["hmtx"] = Be().u16(kEm).u16(0).u16(kEm).u16(100).data();
    // Short offsets count in units of two bytes. Glyph 0 starts and ends at 0 and is empty; the
    // square's 34 bytes end at 17.
    tables["loca"] = Be().u16(0).u16(0).u16(int(square.size() / 2)).data();
    tables["maxp"] = Be().u32(0x00010000).u16(glyphs).u16(4).u16(1).u16(0).u16(0).u16(2).zeros(16).data();
    tables["name"] = nameTable(family);
    tables["post"] = Be().u32(0x00030000).u32(0).u16(-100 & 0xFFFF).u16(50).zeros(20).data();

    const int count = int(tables.size());
    Be font;
    // 128 and 3 suit 8 to 15 tables: the largest power of two is 8, and 8 x 16 = 128. The nine
    // here leave 16.
    font.u32(0x00010000).u16(count).u16(128).u16(3).u16(count * 16 - 128);
    quint32 offset = 12 + 16 * quint32(count);
    for (const auto& [tag, table] : tables) {
        font.bytes(tag).u32(checksum(table)).u32(offset).u32(quint32(table.size()));
        // The directory records the true length, but the next table starts after the padding: 34
        // bytes take up 36.
        offset += quint32((table.size() + 3) / 4 * 4);
    }
    for (const auto& [tag, table] : tables) {
        font.bytes(table).zeros(int((4 - table.size() % 4) % 4));
    }
    return font.data();
}

InstalledFace::InstalledFace(const QByteArray& face) : m_id(QFontDatabase::addApplicationFontFromData(face)) {}

InstalledFace::~InstalledFace()
{
    // Qt returns -1 when it cannot load a font, and then there is nothing to remove.
    if (m_id >= 0) {
        QFontDatabase::removeApplicationFont(m_id);
    }
}

} // namespace rtftest
