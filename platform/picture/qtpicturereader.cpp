#include "platform/picture/qtpicturereader.h"

#include "platform/picture/imagebufferpool.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

const char* formatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Icon:
        return "ico";
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::WebP:
        return "webp";
    case PictureFormat::Tiff:
        return "tiff";
    default:
        return "bmp";
    }
}

QString notReadable(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Icon:
        return QStringLiteral("Not a readable icon");
    case PictureFormat::Bitmap:
        return QStringLiteral("Not a readable bitmap");
    default:
        return QStringLiteral("Not a readable %1 picture").arg(QString::fromLatin1(formatName(format)).toUpper());
    }
}

// A TIFF says how its pixels are to be turned; the reader applies it.
bool swapsAxes(QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

qint64 rgb32Bytes(QSize size)
{
    return static_cast<qint64>(size.width()) * size.height() * 4;
}

// Qt's own allocation limit is process-wide: set ours for one read and put
// the previous one back.
class AllocationLimitScope {
public:
    explicit AllocationLimitScope(qint64 bytes)
        : m_previous(QImageReader::allocationLimit())
    {
        constexpr qint64 mebibyte = qint64(1) << 20;
        QImageReader::setAllocationLimit(static_cast<int>(std::clamp<qint64>((bytes + mebibyte - 1) / mebibyte, 1, INT_MAX)));
    }
    ~AllocationLimitScope() { QImageReader::setAllocationLimit(m_previous); }
    AllocationLimitScope(const AllocationLimitScope&) = delete;
    AllocationLimitScope& operator=(const AllocationLimitScope&) = delete;

private:
    int m_previous;
};

// A reader over a device open for reading, format forced.
struct ForcedReader {
    QImageReader reader;

    ForcedReader(QIODevice& device, PictureFormat format)
    {
        reader.setAutoDetectImageFormat(false);
        reader.setDecideFormatFromContent(false);
        reader.setFormat(formatName(format));
        reader.setDevice(&device);
        reader.setAutoTransform(true);
    }
};

// The data as a device.
struct DataDevice {
    QBuffer buffer;

    explicit DataDevice(const QByteArray& data)
    {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
    }
};

// Qt gives a top-down bitmap's height as negative, as the header stores it.
QSize declaredSize(const QImageReader& reader, PictureFormat format)
{
    const QSize size = reader.size();
    if (format == PictureFormat::Bitmap && size.height() < 0 && size.height() > INT_MIN) {
        return {size.width(), -size.height()};
    }
    return size;
}

PictureStatus tooLarge()
{
    return {PictureFailure::TooLarge, QStringLiteral("Picture needs more memory than allowed")};
}

} // namespace

PictureStatus readQtPictureHeader(const QByteArray& data, PictureFormat format, qint64 memoryLimit,
                                  QtPictureHeader& header)
{
    DataDevice device(data);
    return readQtPictureHeader(device.buffer, format, memoryLimit, header);
}

DecodedPicture decodeQtPicture(const QByteArray& data, PictureFormat format, const QtPictureHeader& header,
                               qint64 memoryLimit, QSize displaySize, ImageBufferPool& pool)
{
    DataDevice device(data);
    return decodeQtPicture(device.buffer, format, header, memoryLimit, displaySize, pool);
}

PictureStatus readQtPictureHeader(QIODevice& device, PictureFormat format, qint64 memoryLimit,
                                  QtPictureHeader& header)
{
    ForcedReader forced(device, format);
    QImageReader& reader = forced.reader;
    if (!reader.canRead()) {
        return {PictureFailure::Damaged, notReadable(format)};
    }
    header = QtPictureHeader();
    // An icon shows its largest entry; of an animation or a document of
    // pages, the first is shown.
    const int count = format == PictureFormat::Icon ? reader.imageCount() : 1;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) {
            break;
        }
        const QSize size = declaredSize(reader, format);
        if (size.isEmpty()) {
            continue;
        }
        if (static_cast<qint64>(size.width()) * size.height()
            > static_cast<qint64>(header.stored.width()) * header.stored.height()) {
            header.stored = size;
            header.imageIndex = i;
        }
    }
    if (header.stored.isEmpty()) {
        return {PictureFailure::Damaged, QStringLiteral("No picture size in the header")};
    }
    header.swapped = swapsAxes(reader.transformation());
    header.size = header.swapped ? header.stored.transposed() : header.stored;
    if (rgb32Bytes(header.size) > memoryLimit) {
        return tooLarge();
    }
    return {};
}

DecodedPicture decodeQtPicture(QIODevice& device, PictureFormat format, const QtPictureHeader& header,
                               qint64 memoryLimit, QSize displaySize, ImageBufferPool& pool)
{
    DecodedPicture result;
    if (rgb32Bytes(displaySize) > memoryLimit) {
        result.status = tooLarge();
        return result;
    }
    ForcedReader forced(device, format);
    QImageReader& reader = forced.reader;
    if (header.imageIndex > 0 && !reader.jumpToImage(header.imageIndex)) {
        result.status = {PictureFailure::Damaged, reader.errorString()};
        return result;
    }
    // The header may lie about the size the pixel data declares (an icon
    // entry of 16 x 16 over a bitmap of 65535 x 65535): Qt's limit guards
    // the allocation the reader really makes.
    const AllocationLimitScope limit(memoryLimit);
    QImage decoded;
    QImage* target = &decoded;
    if (format == PictureFormat::Bitmap) {
        // Qt's bitmap reader fills the buffer it is handed when the shape
        // fits, and leaves the rows a truncated file lacks as they were: so
        // the buffer is cleared first, or they would show an earlier picture.
        const QImage::Format pixelFormat = reader.imageFormat();
        if (pixelFormat == QImage::Format_Invalid || declaredSize(reader, format) != header.size) {
            result.status = {PictureFailure::Damaged, reader.errorString()};
            return result;
        }
        target = &pool.acquire(header.size, pixelFormat);
        if (target->isNull()) {
            result.status = tooLarge();
            return result;
        }
        std::memset(target->bits(), 0, static_cast<std::size_t>(target->sizeInBytes()));
    }
    // Readers that can decode smaller (WebP scales while it decodes) are
    // asked for the display size, in the stored frame: the turn comes after.
    if (!displaySize.isEmpty() && format != PictureFormat::Bitmap && format != PictureFormat::Icon
        && displaySize.width() < header.size.width() && displaySize.height() < header.size.height()
        && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(header.swapped ? displaySize.transposed() : displaySize);
    }
    if (!reader.read(target) || target->isNull()) {
        result.status = {PictureFailure::Damaged, reader.errorString()};
        return result;
    }
    // The caller fitted the picture by the header's size; should the pixel
    // data disagree, it still gets the size it planned for.
    const QSize wanted = displaySize.isEmpty() ? header.size : displaySize;
    if (wanted != target->size()) {
        result.image = target->scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        result.image = *target;
    }
    // Deep pixels (16 bits a channel) are kept in the four bytes a pixel that
    // the memory limit counts with.
    if (result.image.depth() > 32) {
        result.image = result.image.convertToFormat(result.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                   : QImage::Format_RGB32);
    }
    return result;
}
