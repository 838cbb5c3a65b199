#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace metafile {

// One record of a validated metafile: it lies wholly inside the data.
struct Record {
    quint32 type = 0;
    qsizetype offset = 0;
    qsizetype size = 0;
};

struct EmfHeader {
    QRect bounds;       // device units, inclusive
    QRect frame;        // 0.01 mm, inclusive
    QSize device;       // reference device in pixels
    QSize millimetres;  // reference device in millimetres
    quint32 handles = 0;
};

struct WmfHeader {
    bool placeable = false;
    QRect box;          // placeable bounding box, logical units
    int unitsPerInch = 0;
    quint16 objects = 0;
    QPoint windowOrigin;
    QSize windowExtent; // first window extent the records set, if any
};

struct ParsedMetafile {
    enum class Kind { Emf, Wmf };
    Kind kind = Kind::Emf;
    QByteArray data;
    std::vector<Record> records;
    QSize sizePixels;
    EmfHeader emf;
    WmfHeader wmf;
};

// Pictures larger than this are refused rather than allocated.
constexpr int kMaxSide = 16384;
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

// Checks the header and walks every record, refusing data whose header is
// wrong, whose records run past the end or are shorter than a record head,
// or whose size is empty or absurd. Data that simply stops at a record
// boundary without an end record is kept: what is there is sound.
std::optional<ParsedMetafile> parseMetafile(const QByteArray& data);

} // namespace metafile
