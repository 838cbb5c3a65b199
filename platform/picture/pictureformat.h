#pragma once

#include <QString>

#include <array>
#include <string_view>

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
    Png,              // png, through Qt's reader
    Gif,              // gif (the first frame), through Qt's reader
    WebP,             // webp (the first frame), through Qt's image format plugins
    Tiff,             // tif, tiff (the first page), through Qt's image format plugins
    Heif,             // heic, heif, avif, through libheif
    JpegXl,           // jxl (the first frame), through libjxl
};

struct PictureExtension {
    std::string_view extension; // lower case, without the dot
    PictureFormat format;
};

// Every extension the picture loader reads, in the order of the image mask:
// the file list's mask, the kind of a path and the loader all read this one
// table, so a format added here is listed, shown and enciphered alike.
inline constexpr std::array<PictureExtension, 15> kPictureExtensions{{
    {"jpg", PictureFormat::Jpeg},
    {"jpeg", PictureFormat::Jpeg},
    {"bmp", PictureFormat::Bitmap},
    {"ico", PictureFormat::Icon},
    {"emf", PictureFormat::EnhancedMetafile},
    {"wmf", PictureFormat::Metafile},
    {"png", PictureFormat::Png},
    {"gif", PictureFormat::Gif},
    {"webp", PictureFormat::WebP},
    {"tif", PictureFormat::Tiff},
    {"tiff", PictureFormat::Tiff},
    {"heic", PictureFormat::Heif},
    {"heif", PictureFormat::Heif},
    {"avif", PictureFormat::Heif},
    {"jxl", PictureFormat::JpegXl},
}};

// The format for a path's extension (after the last dot of the file name),
// compared without regard to letter case.
PictureFormat pictureFormatForPath(const QString& path);

// A picture of pixels, which decodes to an image once (a metafile, by
// contrast, is played at the size it is shown).
bool isPixelPicture(PictureFormat format);

// "*.jpg;*.jpeg;...": one pattern per row of the table, in its order.
QString pictureMask();
