#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>

#include <memory>
#include <optional>

class QImage;
class QPainter;

// A parsed Enhanced Metafile or Windows Metafile (placeable or not), ready to
// be played onto any QPainter. Parsing never throws: damaged data gives no
// picture.
class MetafilePicture {
public:
    // Recognises the format from the data itself (EMF header, placeable WMF
    // key, or a plain WMF header). Returns nothing when the data is not a
    // sound metafile.
    static std::optional<MetafilePicture> fromData(const QByteArray& data);

    // The picture's size in pixels at 96 dots per inch, as the viewer shows it
    // at natural size.
    QSize sizePixels() const;

    // Draws the whole picture scaled into target.
    void play(QPainter& painter, const QRectF& target) const;

    // True for an Enhanced Metafile, false for a Windows Metafile.
    bool isEnhanced() const;

    // Convenience: the picture drawn into an image of the given size (its own
    // size when size is empty), on a transparent background. A null image
    // when that size is beyond what may be drawn (64 megapixels, 16384 on a
    // side), whatever the picture's own size.
    QImage toImage(QSize size = {}) const;

    MetafilePicture(const MetafilePicture&);
    MetafilePicture& operator=(const MetafilePicture&);
    MetafilePicture(MetafilePicture&&) noexcept;
    MetafilePicture& operator=(MetafilePicture&&) noexcept;
    ~MetafilePicture();

private:
    struct Data;
    explicit MetafilePicture(std::shared_ptr<const Data> d);
    std::shared_ptr<const Data> d;
};
