#include "platform/metafile/metafileplayer.h"

#include <QImage>
#include <QPainter>

// Placeholder until the player lands: no data is recognised yet.
struct MetafilePicture::Data {
    QSize size;
};

MetafilePicture::MetafilePicture(std::shared_ptr<const Data> data) : d(std::move(data)) {}
MetafilePicture::MetafilePicture(const MetafilePicture&) = default;
MetafilePicture& MetafilePicture::operator=(const MetafilePicture&) = default;
MetafilePicture::MetafilePicture(MetafilePicture&&) noexcept = default;
MetafilePicture& MetafilePicture::operator=(MetafilePicture&&) noexcept = default;
MetafilePicture::~MetafilePicture() = default;

std::optional<MetafilePicture> MetafilePicture::fromData(const QByteArray&)
{
    return std::nullopt;
}

QSize MetafilePicture::sizePixels() const
{
    return d->size;
}

void MetafilePicture::play(QPainter&, const QRectF&) const {}

QImage MetafilePicture::toImage(QSize size) const
{
    if (size.isEmpty()) {
        size = sizePixels();
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    play(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}
