#pragma once

#include "platform/metafile/gdiconstants.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <set>
#include <variant>
#include <vector>

namespace metafile {

struct GdiPen {
    quint32 style = PsSolid; // style, end cap and join bits
    qreal width = 0;         // logical units; 0 is one device pixel
    QColor color = Qt::black;
    QList<qreal> userDashes; // logical units, for the user style
};

struct GdiBrush {
    int style = BsSolid;
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
    bool monochrome = false; // a two-colour pattern drawn in the text and background colours
};

struct GdiFont {
    QString face;
    qint32 height = 0;
    qint32 width = 0;
    qint32 escapement = 0; // tenths of a degree, counterclockwise
    qint32 weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    quint8 charSet = 0;
    quint8 pitchAndFamily = 0;
};

// Every field alike: the same logical font.
bool sameLogicalFont(const GdiFont& a, const GdiFont& b);

// A region as the metafile states it: rectangles in the units of its
// format (device units for EMF, logical units for WMF).
struct GdiRegion {
    std::vector<QRect> rects;
};

struct GdiPalette {};

using GdiObject = std::variant<std::monostate, GdiPen, GdiBrush, GdiFont, GdiRegion, GdiPalette>;

// The metafile's handle table. Indexes are bounded; WMF's rule of taking the
// lowest free slot is kept in logarithmic time so that long files stay fast.
class ObjectTable {
public:
    static constexpr quint32 kMaxObjects = 65535;

    bool put(quint32 index, GdiObject object);
    // WMF: the lowest free index; false when the table is full.
    bool putFirstFree(GdiObject object);
    const GdiObject* get(quint32 index) const;
    void remove(quint32 index);

private:
    std::vector<GdiObject> m_objects;
    std::set<quint32> m_free;
    quint32 m_next = 0;
};

} // namespace metafile
