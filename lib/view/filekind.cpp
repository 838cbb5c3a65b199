/*
 * Sorts a path into a kind by its last extension, in lower case, without looking at the content.
 */
#include "lib/view/filekind.h"

#include "platform/picture/pictureformat.h"
#include "resources/constants.h"

#include <QFileInfo>

const QString ImageMask = pictureMask();

TFileKind fileKindOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    TFileKind result = fkNone;
    if (ext == QStringLiteral(".txt")) {
        result = fkText;
    }
    if (ext == QStringLiteral(".rtf")) {
        result = fkRichText;
    }
    // Any mask contains the empty string, so without the first test a name with no dot would count
    // as an image.
    if (!ext.isEmpty() && ImageMask.contains(ext)) {
        result = fkImage;
    }
    if (ext == QLatin1String(kEncipheredExtension) || ext == QLatin1String(kAgeExtension)) {
        result = fkEncrypted;
    }
    return result;
}
