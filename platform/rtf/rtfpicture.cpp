/*
 * Turns a picture's data and the sizes its group gives into an image plus the size to show it at.
 * decodePicture picks a decoder by type, and displaySize settles the size from the goal, the
 * image's own size or the group's plain size, in that order. Where the data does not decode but a
 * size is known, placeholder supplies a grey box. The image's pixel size and the display size are
 * separate and may differ.
 */
#include "platform/rtf/rtfpicture.h"

#include "platform/metafile/metafileplayer.h"

#include <QPainter>

#include <algorithm>

namespace rtf {

namespace {

constexpr double kPixelsPerTwip = 96.0 / 1440.0;
constexpr double kPixelsPerHimetric = 96.0 / 2540.0;
// Also caps the pixels of rendered metafiles; at four bytes a pixel, 2048 by 2048 takes 16 MiB.
constexpr int kMaxPlaceholderSide = 2048;

double clampSide(double side)
{
    return std::clamp(side, 1.0, kMaxPictureSide);
}

// Size the picture is shown at: its goal size when the writer gave one, else
// its own size, scaled by \picscalex and \picscaley.
QSizeF displaySize(const PictureInfo& info, QSize natural)
{
    double w = 0;
    double h = 0;
    if (info.goalWidth > 0 && info.goalHeight > 0) {
        w = info.goalWidth * kPixelsPerTwip;
        h = info.goalHeight * kPixelsPerTwip;
    } else if (!natural.isEmpty()) {
        w = natural.width();
        h = natural.height();
    } else if (info.width > 0 && info.height > 0) {
        const bool metafile = info.type == PictureInfo::Type::Emf || info.type == PictureInfo::Type::Wmf;
        const double factor = metafile ? kPixelsPerHimetric : 1.0;
        w = info.width * factor;
        h = info.height * factor;
    } else {
        // An invalid size counts as empty, which is how decodePicture sees that no size is known.
        return {};
    }
    // A goal of 2880 twips is 192 pixels, and a scale of 50 makes that 96. Zero or negative scales
    // count as 100 percent, and enlargement stops at 100 times.
    const double sx = info.scaleX > 0 ? std::min(info.scaleX, 10000) / 100.0 : 1.0;
    const double sy = info.scaleY > 0 ? std::min(info.scaleY, 10000) / 100.0 : 1.0;
    return QSizeF(clampSide(w * sx), clampSide(h * sy));
}

QImage placeholder(QSizeF size)
{
    const QSize pixels(std::clamp(qRound(size.width()), 1, kMaxPlaceholderSide),
                       std::clamp(qRound(size.height()), 1, kMaxPlaceholderSide));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    painter.setPen(QColor(160, 160, 160));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, so
    // without the adjustment the right and bottom edges would fall outside the image.
    painter.drawRect(QRect(QPoint(0, 0), pixels).adjusted(0, 0, -1, -1));
    return image;
}

} // namespace

std::optional<Picture> decodePicture(const PictureInfo& info, const QByteArray& data)
{
    switch (info.type) {
    case PictureInfo::Type::Png:
    case PictureInfo::Type::Jpeg: {
        const char* format = info.type == PictureInfo::Type::Png ? "PNG" : "JPEG";
        QImage image = QImage::fromData(data, format);
        // A failed decode has an empty size, so without a goal displaySize falls back on \picw and
        // \pich.
        const QSizeF size = displaySize(info, image.size());
        if (size.isEmpty()) {
            return std::nullopt;
        }
        if (image.isNull()) {
            image = placeholder(size);
        }
        return Picture{image, size};
    }
    case PictureInfo::Type::Emf:
    case PictureInfo::Type::Wmf: {
        const std::optional<MetafilePicture> metafile = MetafilePicture::fromData(data);
        const QSizeF size = displaySize(info, metafile ? metafile->sizePixels() : QSize());
        if (size.isEmpty()) {
            return std::nullopt;
        }
        if (!metafile) {
            return Picture{placeholder(size), size};
        }
        const QSize pixels(std::clamp(qRound(size.width()), 1, kMaxPlaceholderSide),
                           std::clamp(qRound(size.height()), 1, kMaxPlaceholderSide));
        return Picture{metafile->toImage(pixels), size};
    }
    case PictureInfo::Type::Unknown:
        break;
    }
    const QSizeF size = displaySize(info, QSize());
    if (size.isEmpty()) {
        return std::nullopt;
    }
    return Picture{placeholder(size), size};
}

} // namespace rtf
