#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace rtf {

// What a \pict group says about its data.
struct PictureInfo {
    enum class Type : std::uint8_t { Unknown, Png, Jpeg, Emf, Wmf };
    Type type = Type::Unknown;
    int width = 0;       // \picw: pixels for bitmaps, metafile units otherwise
    int height = 0;      // \pich
    int goalWidth = 0;   // \picwgoal, twips
    int goalHeight = 0;  // \pichgoal, twips
    int scaleX = 100;    // \picscalex, percent
    int scaleY = 100;    // \picscaley, percent
};

struct Picture {
    QImage image;
    QSizeF displaySize; // pixels at 96 dots per inch
};

// Largest side, in pixels, of a picture shown in a document; larger goals in a
// damaged file would only make the layout crawl.
inline constexpr double kMaxPictureSide = 8000.0;

// Turns a picture's data into an image at its display size. PNG and JPEG
// blips decode through Qt; metafiles play through the metafile player, or
// become an empty box of the right size when it does not know them. Returns
// nothing when neither the data nor the group gives a size.
std::optional<Picture> decodePicture(const PictureInfo& info, const QByteArray& data);

} // namespace rtf
