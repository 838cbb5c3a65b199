#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

#include <memory>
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
    QSize windowExtent; // first window extent the records set, or the extent of what the records draw
};

struct ParsedMetafile {
    enum class Kind { Emf, Wmf };
    Kind kind = Kind::Emf;
    QByteArray data;
    std::vector<Record> records;
    QSize sizePixels;
    EmfHeader emf;
    WmfHeader wmf;
    // WMF: the enhanced metafile that its comment records carry whole,
    // drawn in place of the WMF records.
    std::shared_ptr<const ParsedMetafile> embedded;
};

// Images larger than this are refused rather than allocated. A vector
// picture is judged by the size it is drawn at, not by its natural size.
constexpr int kMaxSide = 16384;
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
// A natural size beyond this on either side is taken as damage.
constexpr int kMaxNaturalSide = 1 << 20;

// True when an image of this size may be drawn.
bool drawableSize(QSize size);

// Checks the header and walks every record, refusing data whose header is
// wrong, whose records run past the end or are shorter than a record head,
// or whose size is empty or absurd. Data that simply stops at a record
// boundary without an end record is kept: what is there is sound.
std::optional<ParsedMetafile> parseMetafile(const QByteArray& data);

} // namespace metafile
