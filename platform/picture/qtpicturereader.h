#pragma once

#include "platform/picture/pictureformat.h"
#include "platform/picture/picturetypes.h"

#include <QByteArray>
#include <QSize>

class ImageBufferPool;

// Bitmaps and icons through Qt's image readers, the format forced by the
// extension (never guessed from the content).

struct QtPictureHeader {
    QSize size;
    int imageIndex = 0; // the icon entry shown: the largest, the first of equals
};

// Reads the header (for an icon, every directory entry) and refuses a
// picture whose declared size would need more than memoryLimit bytes.
PictureStatus readQtPictureHeader(const QByteArray& data, PictureFormat format, qint64 memoryLimit,
                                  QtPictureHeader& header);

// Decodes the picture the header chose; with a display size, smooths it to
// exactly that size.
DecodedPicture decodeQtPicture(const QByteArray& data, PictureFormat format, const QtPictureHeader& header,
                               qint64 memoryLimit, QSize displaySize, ImageBufferPool& pool);
