#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

// A part of a JPEG at its natural size, for showing what a view sees of a
// large picture before the whole of it is decoded. libjpeg decodes only the
// rows and the column range asked for (whole blocks), so the cost follows
// the part, not the picture, for pictures coded in one scan.

struct JpegRegion {
    QImage pixels;   // upright; null when the part cannot be decoded this way
    QRect placed;    // where pixels sit in the upright picture; covers the wanted rectangle
};

// The pixels of wanted (upright coordinates, clipped to the picture), the
// same as those of a whole decode at the natural size. Gives a null picture
// for progressive or CMYK files, damaged data and parts over memoryLimit
// bytes: the caller decodes the whole picture instead.
JpegRegion decodeJpegRegion(const QByteArray& data, QRect wanted, qint64 memoryLimit);
