#include "platform/picture/picturedecoder.h"

#include "platform/picture/heifreader.h"
#include "platform/picture/jpeggeometry.h"
#include "platform/picture/jpegreader.h"
#include "platform/picture/jxlreader.h"
#include "platform/picture/qtpicturereader.h"

#include <QFile>
#include <QImage>

namespace {

qint64 rgb32Bytes(QSize size)
{
    return static_cast<qint64>(size.width()) * size.height() * 4;
}

// The fewest pixels a decode of the picture can produce.
QSize smallestDecode(PictureFormat format, QSize natural)
{
    switch (format) {
    case PictureFormat::Jpeg:
        return {jpegScaledLength(natural.width(), 1), jpegScaledLength(natural.height(), 1)};
    case PictureFormat::EnhancedMetafile:
    case PictureFormat::Metafile:
        return {1, 1};
    default:
        break;
    }
    return natural;
}

PictureStatus tooLarge()
{
    return {PictureFailure::TooLarge, QStringLiteral("Picture needs more memory than allowed")};
}

} // namespace

void PictureDecoder::setMemoryLimit(qint64 bytes)
{
    m_memoryLimit = bytes;
}

PictureStatus PictureDecoder::open(const QString& path)
{
    close();
    const PictureFormat format = pictureFormatForPath(path);
    if (format == PictureFormat::None) {
        m_openStatus = {PictureFailure::NoDecoder, QStringLiteral("No decoder for this extension")};
        return m_openStatus;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_openStatus = {PictureFailure::Unreadable, file.errorString()};
        return m_openStatus;
    }
    // No picture file is larger than the pixels it holds.
    if (file.size() > m_memoryLimit) {
        m_openStatus = tooLarge();
        return m_openStatus;
    }
    m_data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_data.clear();
        m_openStatus = {PictureFailure::Unreadable, file.errorString()};
        return m_openStatus;
    }
    return openData(format);
}

PictureStatus PictureDecoder::open(const QByteArray& data, PictureFormat format)
{
    close();
    m_data = data;
    return openData(format);
}

PictureStatus PictureDecoder::openData(PictureFormat format)
{
    QSize size;
    PictureStatus status;
    switch (format) {
    case PictureFormat::Jpeg: {
        JpegHeader header;
        status = readJpegHeader(m_data, header);
        size = header.orientedSize();
        break;
    }
    case PictureFormat::Bitmap:
    case PictureFormat::Icon:
    case PictureFormat::Png:
    case PictureFormat::Gif:
    case PictureFormat::WebP:
    case PictureFormat::Tiff:
        status = readQtPictureHeader(m_data, format, m_memoryLimit, m_qtHeader);
        size = m_qtHeader.size;
        break;
    case PictureFormat::Heif: {
        HeifHeader header;
        status = readHeifHeader(m_data, m_memoryLimit, header);
        size = header.size;
        break;
    }
    case PictureFormat::JpegXl: {
        JxlHeader header;
        status = readJxlHeader(m_data, m_memoryLimit, header);
        size = header.size;
        break;
    }
    case PictureFormat::EnhancedMetafile:
    case PictureFormat::Metafile:
        m_metafile = MetafilePicture::fromData(m_data);
        if (m_metafile) {
            size = m_metafile->sizePixels();
        } else {
            status = {PictureFailure::Damaged, QStringLiteral("Not a metafile the player can show")};
        }
        break;
    case PictureFormat::None:
        status = {PictureFailure::NoDecoder, QStringLiteral("No decoder for this extension")};
        break;
    }
    if (status.ok() && size.isEmpty()) {
        status = {PictureFailure::Damaged, QStringLiteral("Picture has no size")};
    }
    // The limit is judged on what a decode can produce: a JPEG shown fitted
    // decodes at as little as 1/8 scale and a metafile plays at the display
    // size, so only a size that no decode could fit in is refused here.
    if (status.ok() && rgb32Bytes(smallestDecode(format, size)) > m_memoryLimit) {
        status = tooLarge();
    }
    if (!status.ok()) {
        close();
        m_openStatus = status;
        return status;
    }
    m_format = format;
    m_naturalSize = size;
    m_openStatus = status;
    return status;
}

DecodedPicture PictureDecoder::decode(QSize displaySize, const ProgressCallback& progress,
                                     const std::atomic<bool>* cancel)
{
    if (!m_openStatus.ok()) {
        DecodedPicture failed;
        failed.status = m_openStatus;
        return failed;
    }
    if (displaySize.isEmpty()) {
        displaySize = QSize();
    }
    // A progress callback may open another file with this decoder while the
    // JPEG decodes: the data stays alive through this copy.
    const QByteArray data = m_data;
    switch (m_format) {
    case PictureFormat::Jpeg:
        return decodeJpeg(data, JpegDecodeRequest{displaySize, m_memoryLimit, progress, cancel}, m_pool);
    case PictureFormat::Bitmap:
    case PictureFormat::Icon:
    case PictureFormat::Png:
    case PictureFormat::Gif:
    case PictureFormat::WebP:
    case PictureFormat::Tiff:
        return decodeQtPicture(data, m_format, m_qtHeader, m_memoryLimit, displaySize, m_pool);
    case PictureFormat::Heif:
        return decodeHeif(data, m_memoryLimit, displaySize);
    case PictureFormat::JpegXl:
        return decodeJxl(data, m_memoryLimit, displaySize);
    case PictureFormat::EnhancedMetafile:
    case PictureFormat::Metafile:
        return decodeMetafile(displaySize);
    case PictureFormat::None:
        break;
    }
    DecodedPicture failed;
    failed.status = {PictureFailure::NoDecoder, QStringLiteral("No decoder for this extension")};
    return failed;
}

JpegRegion PictureDecoder::decodeRegion(QRect wanted) const
{
    if (!m_openStatus.ok() || m_format != PictureFormat::Jpeg) {
        return {};
    }
    return decodeJpegRegion(m_data, wanted, m_memoryLimit);
}

DecodedPicture PictureDecoder::decodeMetafile(QSize displaySize) const
{
    DecodedPicture result;
    const QSize size = displaySize.isEmpty() ? m_naturalSize : displaySize;
    if (!m_metafile) {
        result.status = m_openStatus;
        return result;
    }
    if (rgb32Bytes(size) > m_memoryLimit) {
        result.status = tooLarge();
        return result;
    }
    result.image = m_metafile->toImage(size);
    if (result.image.isNull()) {
        result.status = tooLarge();
    }
    return result;
}

void PictureDecoder::close()
{
    m_format = PictureFormat::None;
    m_openStatus = {PictureFailure::NoDecoder, QStringLiteral("No picture opened")};
    m_data.clear();
    m_naturalSize = QSize();
    m_qtHeader = QtPictureHeader();
    m_metafile.reset();
}

void PictureDecoder::releaseBuffers()
{
    m_pool.release();
}
