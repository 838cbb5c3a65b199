#pragma once

#include "platform/picture/picturetypes.h"

#include <QByteArray>
#include <QSize>

// HEIC, HEIF and AVIF through libheif: the primary picture, turned and
// mirrored as the container says (irot, imir), its alpha kept.

struct HeifHeader {
    QSize size; // upright
};

// Reads the boxes and refuses a picture whose declared size would need
// more than memoryLimit bytes. libheif is told the same bound, so that it
// refuses larger tiles and grids before it allocates them.
PictureStatus readHeifHeader(const QByteArray& data, qint64 memoryLimit, HeifHeader& header);

// Decodes the primary picture, or, when a display size is given and the
// file holds a thumbnail at least that large, the smallest such thumbnail;
// with a display size, smooths the result to exactly that size.
DecodedPicture decodeHeif(const QByteArray& data, qint64 memoryLimit, QSize displaySize);
