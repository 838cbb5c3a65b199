#include "platform/picture/pictureformat.h"

#include <QFileInfo>

PictureFormat pictureFormatForPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return PictureFormat::None;
    }
    const QString extension = name.mid(dot + 1).toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) {
        return PictureFormat::Jpeg;
    }
    if (extension == QLatin1String("bmp")) {
        return PictureFormat::Bitmap;
    }
    if (extension == QLatin1String("ico")) {
        return PictureFormat::Icon;
    }
    if (extension == QLatin1String("emf")) {
        return PictureFormat::EnhancedMetafile;
    }
    if (extension == QLatin1String("wmf")) {
        return PictureFormat::Metafile;
    }
    return PictureFormat::None;
}
