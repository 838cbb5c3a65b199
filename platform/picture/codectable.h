#pragma once

#include "platform/picture/heifreader.h"
#include "platform/picture/jxlreader.h"

// The decoders of HEIF (HEIC, AVIF) and JPEG XL, whose libraries are large:
// the program loads them from a module of its own the first time such a
// picture is opened, so that every start does not pay for them. Tools and
// tests have them linked in.
struct CodecTable {
    static constexpr int kVersion = 1;
    int version = kVersion;
    PictureStatus (*readHeifHeader)(const QByteArray&, qint64, HeifHeader&) = nullptr;
    DecodedPicture (*decodeHeif)(const QByteArray&, qint64, QSize) = nullptr;
    PictureStatus (*readJxlHeader)(const QByteArray&, qint64, JxlHeader&) = nullptr;
    DecodedPicture (*decodeJxl)(const QByteArray&, qint64, QSize) = nullptr;
};

// The decoders, or null when they cannot be loaded.
const CodecTable* codecTable();

// The table with the decoders linked in: what the module hands over.
const CodecTable& linkedCodecTable();
