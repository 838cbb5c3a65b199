#pragma once

#include "platform/picture/pictureformat.h"
#include "platform/picture/picturetypes.h"

#include <QByteArray>
#include <QSize>

class ImageBufferPool;
class QIODevice;

// Bitmaps, icons, PNG, GIF, WebP and TIFF through Qt's image readers (the
// last two from Qt's image format plugins), the format forced by the
// extension (never guessed from the content). A TIFF's orientation tag is
// applied.

struct QtPictureHeader {
    QSize size;          // upright
    QSize stored;        // as the file stores it
    bool swapped = false; // the orientation turns the picture by a quarter
    int imageIndex = 0;  // the icon entry shown: the largest, the first of equals
};

// Reads the header (for an icon, every directory entry) and refuses a
// picture whose declared size would need more than memoryLimit bytes.
PictureStatus readQtPictureHeader(const QByteArray& data, PictureFormat format, qint64 memoryLimit,
                                  QtPictureHeader& header);

// Decodes the picture the header chose; with a display size, smooths it to
// exactly that size.
DecodedPicture decodeQtPicture(const QByteArray& data, PictureFormat format, const QtPictureHeader& header,
                               qint64 memoryLimit, QSize displaySize, ImageBufferPool& pool);

// The same, read from a device open for reading (a file, which Qt's readers
// then read as they need it rather than whole).
PictureStatus readQtPictureHeader(QIODevice& device, PictureFormat format, qint64 memoryLimit,
                                  QtPictureHeader& header);
DecodedPicture decodeQtPicture(QIODevice& device, PictureFormat format, const QtPictureHeader& header,
                               qint64 memoryLimit, QSize displaySize, ImageBufferPool& pool);
