#pragma once

#include <QByteArray>
#include <QImage>

// Pictures made in code with each library's own encoder, for the tests and
// benchmarks of the formats beyond JPEG.
namespace fixture {

enum class HeifCodec { Hevc, Av1 };

struct HeifOptions {
    HeifCodec codec = HeifCodec::Hevc;
    int quality = 90;
    int orientation = 1;   // 1..8 as in EXIF, written as the container's turn and mirror
    int thumbnailBox = 0;  // above 0: a thumbnail scaled into this square...
    QImage thumbnail;      // ...from this picture, or from the picture itself when null
    bool fastest = true;   // the encoder's fastest settings: the tests check decoding
};

// HEIC (or AVIF) of the picture, its alpha kept when it has any.
QByteArray encodeHeif(const QImage& image, const HeifOptions& options = {});

struct JxlOptions {
    int orientation = 1; // 1..8, recorded in the codestream
    float distance = 1.0f; // 0: lossless
    int effort = 3;
};

// JPEG XL of the picture, its alpha kept when it has any.
QByteArray encodeJxl(const QImage& image, const JxlOptions& options = {});

// A GIF of the picture in 256 colours (giflib).
QByteArray encodeGif(const QImage& image);

} // namespace fixture
