#pragma once

#include <QString>

// The decoder a picture file gets, chosen by its extension alone, as the
// view pane's loader does: the content is never sniffed, so a bitmap named
// .jpg goes to the JPEG decoder and is refused there.
enum class PictureFormat {
    None,             // no decoder for this extension
    Jpeg,             // jpg, jpeg
    Bitmap,           // bmp
    Icon,             // ico
    EnhancedMetafile, // emf
    Metafile,         // wmf
};

// The format for a path's extension (after the last dot of the file name),
// compared without regard to letter case.
PictureFormat pictureFormatForPath(const QString& path);
