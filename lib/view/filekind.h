#pragma once

#include <QString>

// Text files larger than this are shown up to it, with a note.
inline constexpr qint64 TextViewLimit = qint64(16) << 20;

// The kind of a path by its extension.
enum TFileKind { fkNone = 0, fkText = 1, fkRichText = 2, fkImage = 3, fkEncrypted = 4 };

// One pattern per picture extension the loader reads, joined by semicolons,
// in the order jpg, jpeg, bmp, ico, emf, wmf, then png, gif, webp, tif, tiff,
// heic, heif, avif, jxl (the loader's table of formats).
extern const QString ImageMask;

// Later tests override earlier ones. The image test is a substring test of
// the mask, so every dotted prefix of an image extension (".jp", ".e", a
// lone ".") counts as an image; stored habits rely on it.
TFileKind fileKindOf(const QString& path);
