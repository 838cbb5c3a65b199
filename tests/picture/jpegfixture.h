#pragma once

#include <QByteArray>
#include <QImage>

// Pictures made in code for the decoder tests.
namespace fixture {

struct JpegOptions {
    int quality = 90;
    bool progressive = false;
    bool greyscale = false;
    int orientation = 0;      // EXIF orientation to record; 0: no EXIF block
    bool bigEndianExif = false;
    bool subsample = true;    // 4:2:0 chroma, as cameras write it
    int lumaH = 0;            // set: the luma's sampling factors, chroma at one
    int lumaV = 0;
    int restartRows = 0;      // set: a restart marker every so many MCU rows
};

QByteArray encodeJpeg(const QImage& image, const JpegOptions& options = {});

// A JPEG of one colour, encoded a row at a time: sizes whose pixels would
// not fit in memory at once.
QByteArray flatJpeg(int width, int height, QRgb colour);

// The same JPEG with its frame header claiming another size.
QByteArray withFrameSize(QByteArray jpeg, int width, int height);

// A bottom-up 24-bit BMP file header claiming the size, with no pixel data.
QByteArray bmpHeader(int width, int height);

// A picture whose four quadrants have different colours, to follow turns and
// mirrors: red top left, green top right, blue bottom left, white bottom right.
QImage quadrants(int width, int height);

// A photo-like picture: smooth gradients under a grain of the given
// strength (0..255), which sets how much detail the JPEG has to code.
QImage photoLike(int width, int height, int grain = 16);

} // namespace fixture
