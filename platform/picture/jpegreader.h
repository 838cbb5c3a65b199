#pragma once

#include "platform/picture/picturetypes.h"

#include <QByteArray>
#include <QSize>

#include <atomic>
#include <optional>

class ImageBufferPool;

// JPEG through libjpeg's decompression interface. A damaged file gives a
// failure, never an exit of the process; warnings (a file cut short) do not
// fail a decode and mark the picture damaged.

struct JpegHeader {
    QSize storedSize;    // as coded in the frame header
    int orientation = 1; // EXIF, 1..8
    bool progressive = false;

    QSize orientedSize() const;
};

// Reads the header only.
PictureStatus readJpegHeader(const QByteArray& data, JpegHeader& header);

struct JpegDecodeRequest {
    QSize displaySize;         // oriented; empty: natural size
    qint64 memoryLimit = 0;    // bytes for the picture: output buffer plus libjpeg's big arrays
    ProgressCallback progress; // may be empty
    const std::atomic<bool>* cancel = nullptr; // set: the decode stops with a failure, soon
};

// Decodes at the smallest libjpeg scale that still covers the display size,
// into a buffer of the pool, turns the picture upright and, when a display
// size is given, smooths it to exactly that size.
DecodedPicture decodeJpeg(const QByteArray& data, const JpegDecodeRequest& request, ImageBufferPool& pool);

// The rest of a JPEG whose start was read: its open file and its size.
struct JpegFileRest {
    int file = -1;
    qint64 size = 0;
};

// At one eighth, with only the file's start read (the header within it): the
// DC values are read from the file as each core goes, with no copy of the
// whole file. Empty when the picture is not decoded that way, and then the
// caller reads the file and calls decodeJpeg. The file must not change
// meanwhile: the caller checks it did not.
std::optional<DecodedPicture> decodeJpegEighthFromFile(const QByteArray& head, const JpegFileRest& rest,
                                                       const JpegDecodeRequest& request, ImageBufferPool& pool);

// Most scans a progressive file may have; more is a hostile file that would
// keep the decoder busy for minutes.
constexpr int kJpegMaxScans = 500;
