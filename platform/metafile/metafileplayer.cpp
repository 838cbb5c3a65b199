/*
 * Wraps a parsed metafile in a value that is cheap to copy and can be drawn. fromData fills the
 * Data block once; after that it is const and shared between copies, so the other methods only
 * read it. toImage draws through play, which picks the EMF or WMF player by kind.
 */
#include "platform/metafile/metafileplayer.h"

#include "platform/metafile/metafileformat.h"
#include "platform/metafile/players.h"

#include <QImage>
#include <QPainter>

struct MetafilePicture::Data {
    metafile::ParsedMetafile parsed;
};

MetafilePicture::MetafilePicture(std::shared_ptr<const Data> data) : d(std::move(data)) {}
MetafilePicture::MetafilePicture(const MetafilePicture&) = default;
MetafilePicture& MetafilePicture::operator=(const MetafilePicture&) = default;
// Moving leaves the source with a null d, which the size and drawing methods dereference: give it
// a new value before using it again.
MetafilePicture::MetafilePicture(MetafilePicture&&) noexcept = default;
MetafilePicture& MetafilePicture::operator=(MetafilePicture&&) noexcept = default;
MetafilePicture::~MetafilePicture() = default;

std::optional<MetafilePicture> MetafilePicture::fromData(const QByteArray& data)
{
    std::optional<metafile::ParsedMetafile> parsed = metafile::parseMetafile(data);
    if (!parsed) {
        return std::nullopt;
    }
    auto shared = std::make_shared<Data>();
    shared->parsed = std::move(*parsed);
    return MetafilePicture(std::move(shared));
}

QSize MetafilePicture::sizePixels() const
{
    return d->parsed.sizePixels;
}

// Stays false for a WMF with an embedded EMF, so play hands that to playWmf.
bool MetafilePicture::isEnhanced() const
{
    return d->parsed.kind == metafile::ParsedMetafile::Kind::Emf;
}

void MetafilePicture::play(QPainter& painter, const QRectF& target) const
{
    if (!painter.isActive() || !target.isValid()) {
        return;
    }
    if (isEnhanced()) {
        metafile::playEmf(d->parsed, painter, target);
    } else {
        metafile::playWmf(d->parsed, painter, target);
    }
}

QImage MetafilePicture::toImage(QSize size) const
{
    // One zero side is enough: 100 by 0 gives the natural size, not an image 100 wide.
    if (size.isEmpty()) {
        size = sizePixels();
    }
    if (!metafile::drawableSize(size)) {
        return QImage();
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return image;
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    play(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}
