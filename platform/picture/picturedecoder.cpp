#include "platform/picture/picturedecoder.h"

#include "platform/picture/codectable.h"
#include "platform/picture/jpeggeometry.h"
#include "platform/picture/jpegreader.h"
#include "platform/picture/largebuffer.h"
#include "platform/picture/qtpicturereader.h"

#include <QFile>
#include <QImage>

#include <utility>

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

bool isQtFormat(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bitmap:
    case PictureFormat::Icon:
    case PictureFormat::Png:
    case PictureFormat::Gif:
    case PictureFormat::WebP:
    case PictureFormat::Tiff:
        return true;
    default:
        return false;
    }
}

PictureStatus codecsMissing()
{
    return {PictureFailure::NoDecoder, QStringLiteral("The decoders for this format are not installed")};
}

PictureStatus tooLarge()
{
    return {PictureFailure::TooLarge, QStringLiteral("Picture needs more memory than allowed")};
}

// Reads up to limit bytes from the file's current place in one buffer of
// that size (a growing buffer would allocate and copy several times). Given
// an owner, a large read goes into a buffer of its own that out only looks
// at, and the owner keeps it: the owner's buffer of before when nobody else
// holds it and it is large enough (its pages are had already), else a new
// one.
bool readFilePart(QFile& file, qint64 limit, QByteArray& out, QString& error,
                  std::shared_ptr<LargeBuffer>* owner = nullptr)
{
    if (file.isSequential() || limit <= 0) {
        out = file.readAll();
    } else {
        std::shared_ptr<LargeBuffer> large;
        if (owner != nullptr && static_cast<std::size_t>(limit) >= LargeBuffer::kWorthwhile) {
            large = std::move(*owner);
            if (!large || large.use_count() != 1 || large->size() < static_cast<std::size_t>(limit)) {
                large.reset();
                large = LargeBuffer::allocate(static_cast<std::size_t>(limit));
            }
        }
        char* buffer = nullptr;
        if (large) {
            buffer = reinterpret_cast<char*>(large->data());
        } else {
            out = QByteArray(limit, Qt::Uninitialized);
            buffer = out.data();
        }
        qint64 got = 0;
        while (got < limit) {
            const qint64 n = file.read(buffer + got, limit - got);
            if (n <= 0) {
                break;
            }
            got += n;
        }
        if (large) {
            out = QByteArray::fromRawData(buffer, got);
            *owner = std::move(large);
        } else {
            out.truncate(got);
        }
    }
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        out.clear();
        return false;
    }
    return true;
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
    const qint64 size = file.size();
    if (size > m_memoryLimit) {
        m_openStatus = tooLarge();
        return m_openStatus;
    }
    // Qt's readers read a file as they need it: a large TIFF or PNG is not
    // copied into memory first.
    if (isQtFormat(format) && !file.isSequential()) {
        PictureStatus status = readQtPictureHeader(file, format, m_memoryLimit, m_qtHeader);
        if (finishOpen(format, status, m_qtHeader.size).ok()) {
            rememberSource(path, file);
        }
        return m_openStatus;
    }
    // A JPEG's header lies near its start; the rest is read when the picture
    // is decoded, so a display replaced before then costs a few kilobytes.
    if (format == PictureFormat::Jpeg && !file.isSequential() && size > kJpegHeaderPrefix) {
        QString error;
        if (!readFilePart(file, kJpegHeaderPrefix, m_data, error)) {
            m_openStatus = {PictureFailure::Unreadable, error};
            return m_openStatus;
        }
        if (openData(format).ok()) {
            rememberSource(path, file);
            return m_openStatus;
        }
        // The header reaches past the part read, or the file is damaged.
        close();
        file.seek(0);
    }
    QString error;
    if (!readFilePart(file, size, m_data, error)) {
        m_data.clear();
        m_openStatus = {PictureFailure::Unreadable, error};
        return m_openStatus;
    }
    return openData(format);
}

void PictureDecoder::rememberSource(const QString& path, const QFile& file)
{
    if (const std::optional<FileStamp> stamp = FileStamp::ofOpen(file.handle())) {
        m_source = FileSource{path, *stamp};
    }
}

bool PictureDecoder::openSource(QFile& file, PictureStatus& failure) const
{
    file.setFileName(m_source->path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = {PictureFailure::Unreadable, file.errorString()};
        return false;
    }
    // The header already read must still be the file's: one replaced since
    // would be decoded at a size the view was not laid out for.
    if (FileStamp::ofOpen(file.handle()) != m_source->stamp) {
        failure = {PictureFailure::Unreadable, QStringLiteral("The file changed while it was opened")};
        return false;
    }
    return true;
}

PictureStatus PictureDecoder::readRest()
{
    if (!m_source || m_format != PictureFormat::Jpeg) {
        return m_openStatus;
    }
    QFile file;
    QByteArray whole;
    QString error;
    if (!openSource(file, m_openStatus)) {
        m_source.reset();
        return m_openStatus;
    }
    const qint64 size = std::exchange(m_source, std::nullopt)->stamp.size;
    std::shared_ptr<LargeBuffer> owner = std::move(m_spareBuffer);
    if (!readFilePart(file, size, whole, error, &owner)) {
        m_openStatus = {PictureFailure::Unreadable, error};
        return m_openStatus;
    }
    if (whole.size() != size || !file.atEnd() || !whole.startsWith(m_data)) {
        m_openStatus = {PictureFailure::Unreadable, QStringLiteral("The file changed while it was opened")};
        return m_openStatus;
    }
    m_data = std::move(whole);
    m_dataOwner = std::move(owner);
    return m_openStatus;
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
        const CodecTable* codecs = codecTable();
        status = codecs != nullptr ? codecs->readHeifHeader(m_data, m_memoryLimit, header) : codecsMissing();
        size = header.size;
        break;
    }
    case PictureFormat::JpegXl: {
        JxlHeader header;
        const CodecTable* codecs = codecTable();
        status = codecs != nullptr ? codecs->readJxlHeader(m_data, m_memoryLimit, header) : codecsMissing();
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
    return finishOpen(format, status, size);
}

PictureStatus PictureDecoder::finishOpen(PictureFormat format, PictureStatus status, QSize size)
{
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
    if (std::optional<DecodedPicture> streamed = decodeJpegFromFile(displaySize, progress, cancel)) {
        return std::move(*streamed);
    }
    if (!readRest().ok()) {
        DecodedPicture failed;
        failed.status = m_openStatus;
        return failed;
    }
    // A progress callback may open another file with this decoder while the
    // JPEG decodes: the data stays alive through these copies.
    const QByteArray data = m_data;
    const std::shared_ptr<LargeBuffer> dataOwner = m_dataOwner;
    switch (m_format) {
    case PictureFormat::Jpeg:
        return decodeJpeg(data, JpegDecodeRequest{displaySize, m_memoryLimit, progress, cancel}, m_pool);
    case PictureFormat::Bitmap:
    case PictureFormat::Icon:
    case PictureFormat::Png:
    case PictureFormat::Gif:
    case PictureFormat::WebP:
    case PictureFormat::Tiff:
        if (m_source) {
            return decodeQtFile(displaySize);
        }
        return decodeQtPicture(data, m_format, m_qtHeader, m_memoryLimit, displaySize, m_pool);
    case PictureFormat::Heif:
        // Opening found the decoders: the table is there.
        return codecTable()->decodeHeif(data, m_memoryLimit, displaySize);
    case PictureFormat::JpegXl:
        return codecTable()->decodeJxl(data, m_memoryLimit, displaySize);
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

std::optional<DecodedPicture> PictureDecoder::decodeJpegFromFile(QSize displaySize, const ProgressCallback& progress,
                                                                const std::atomic<bool>* cancel)
{
    // Only a decode at one eighth reads the file as it goes: any other
    // leaves the file unopened here. Turning both sizes upright keeps the scale.
    if (m_format != PictureFormat::Jpeg || !m_source || displaySize.isEmpty()
        || jpegScaleEighths(m_naturalSize, displaySize) != 1) {
        return std::nullopt;
    }
    QFile file;
    PictureStatus failure;
    if (!openSource(file, failure)) {
        return std::nullopt;   // reading the rest says why
    }
    // A progress callback may open another file with this decoder.
    const QByteArray head = m_data;
    const FileStamp stamp = m_source->stamp;
    std::optional<DecodedPicture> decoded = decodeJpegEighthFromFile(
        head, JpegFileRest{file.handle(), stamp.size}, JpegDecodeRequest{displaySize, m_memoryLimit, progress, cancel},
        m_pool);
    // What was read must be the file that was opened.
    if (decoded && FileStamp::ofOpen(file.handle()) != stamp) {
        DecodedPicture changed;
        changed.status = {PictureFailure::Unreadable, QStringLiteral("The file changed while it was opened")};
        return changed;
    }
    return decoded;
}

DecodedPicture PictureDecoder::decodeQtFile(QSize displaySize)
{
    DecodedPicture result;
    QFile file;
    if (!openSource(file, result.status)) {
        return result;
    }
    return decodeQtPicture(file, m_format, m_qtHeader, m_memoryLimit, displaySize, m_pool);
}

JpegRegion PictureDecoder::decodeRegion(QRect wanted)
{
    if (!m_openStatus.ok() || m_format != PictureFormat::Jpeg || !readRest().ok()) {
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
    // Kept for the next file read, unless a decode under way still reads it.
    if (m_dataOwner) {
        m_spareBuffer = std::move(m_dataOwner);
    }
    m_source.reset();
    m_naturalSize = QSize();
    m_qtHeader = QtPictureHeader();
    m_metafile.reset();
}

void PictureDecoder::releaseBuffers()
{
    m_pool.release();
    m_spareBuffer.reset();
}
