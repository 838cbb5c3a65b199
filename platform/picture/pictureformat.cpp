/*
 * Looks formats up in kPictureExtensions and builds the file mask from that same table.
 */
#include "platform/picture/pictureformat.h"

#include <QFileInfo>

PictureFormat pictureFormatForPath(const QString& path)
{
    // Directories are cut off first: the dot in "a.b/c" starts no extension.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return PictureFormat::None;
    }
    // "x.tar.PNG" gives "png"; "x." gives an empty string, which matches no row.
    const QString extension = name.mid(dot + 1).toLower();
    for (const PictureExtension& row : kPictureExtensions) {
        if (extension == QLatin1String(row.extension.data(), static_cast<qsizetype>(row.extension.size()))) {
            return row.format;
        }
    }
    return PictureFormat::None;
}

bool isPixelPicture(PictureFormat format)
{
    // A format added to the enum counts as pixels unless it is excluded here.
    return format != PictureFormat::None && format != PictureFormat::EnhancedMetafile &&
           format != PictureFormat::Metafile;
}

QString pictureMask()
{
    QString mask;
    for (const PictureExtension& row : kPictureExtensions) {
        if (!mask.isEmpty()) {
            mask += QLatin1Char(';');
        }
        mask += QLatin1String("*.") + QLatin1String(row.extension.data(), static_cast<qsizetype>(row.extension.size()));
    }
    return mask;
}
