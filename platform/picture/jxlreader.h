#pragma once

#include "platform/picture/picturetypes.h"

#include <QByteArray>
#include <QSize>

// JPEG XL through libjxl: the first frame (of an animation, as first shown),
// turned as the codestream's orientation says, its alpha kept.

struct JxlHeader {
    QSize size; // upright
};

// Reads the codestream header and refuses a picture whose declared size
// would need more than memoryLimit bytes.
PictureStatus readJxlHeader(const QByteArray& data, qint64 memoryLimit, JxlHeader& header);

// Decodes the picture; with a display size, smooths it to exactly that size.
// A picture shown at an eighth of its size or less stops once its
// low-resolution pass (the DC, one value per 8 x 8 block) is in: the rest
// of the file would add nothing the display can show.
DecodedPicture decodeJxl(const QByteArray& data, qint64 memoryLimit, QSize displaySize);
