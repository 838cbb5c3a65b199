#pragma once

#include "platform/picture/imagebufferpool.h"
#include "platform/picture/largebuffer.h"
#include "platform/picture/jpegregion.h"
#include "platform/picture/pictureformat.h"
#include "platform/picture/picturetypes.h"
#include "platform/picture/qtpicturereader.h"

#include "base/filestamp.h"
#include "platform/metafile/metafileplayer.h"

#include <QByteArray>
#include <memory>
#include <QFile>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <atomic>
#include <optional>

// The view pane's picture loader. It lives as long as the view and works in
// two steps: open() reads a file's header and gives the natural size, which
// the view needs to fit the picture; decode() then produces the pixels for
// the size the view will show.
//
// Nothing here throws or ends the process on bad data: every failure comes
// back as a status. The decoder is used from one thread at a time.
class PictureDecoder {
public:
    static constexpr qint64 kDefaultMemoryLimit = qint64(512) << 20;

    // A decode whose width x height x 4 bytes exceeds the limit is refused
    // (TooLarge). What is decoded counts, not the picture's own size: a JPEG
    // fitted to a small pane decodes at a reduced scale and a metafile plays
    // at the display size. open() refuses a picture already when even its
    // smallest decode would not fit (a bitmap or icon decodes whole).
    void setMemoryLimit(qint64 bytes);
    qint64 memoryLimit() const { return m_memoryLimit; }

    // Reads the file's header. The decoder is chosen by the extension; an
    // extension without one fails without reading the file. A large JPEG is
    // read only as far as its header here and whole by the first decode;
    // pictures for Qt's readers are read from the file as the reader needs
    // them. Either decode fails if the file has changed in between.
    PictureStatus open(const QString& path);
    // The same for data already in memory, with the format given.
    PictureStatus open(const QByteArray& data, PictureFormat format);

    // The picture's own size, upright (a JPEG's EXIF orientation applied);
    // empty unless the last open() succeeded.
    QSize naturalSize() const { return m_naturalSize; }
    PictureFormat format() const { return m_format; }

    // The pixels of the opened picture at exactly displaySize (the natural
    // size when empty). A JPEG shown smaller than it is decodes at a reduced
    // scale and is smoothed to the display size; metafiles are played at it.
    // WebP decodes at the display size, HEIF from a thumbnail that covers it
    // and JPEG XL from its low-resolution pass when that is enough.
    // Only the JPEG decoder reports progress.
    //
    // The image may share its pixels with a buffer of this decoder, which is
    // written again only once the caller has let go of every copy of it:
    // drop the picture you no longer show and the next one of the same size
    // reuses its memory.
    // A decode given cancel stops soon after it is set, with a failure.
    DecodedPicture decode(QSize displaySize = {}, const ProgressCallback& progress = {},
                          const std::atomic<bool>* cancel = nullptr);

    // A part of the opened JPEG at the natural size (upright coordinates),
    // decoded alone; null for other formats and files that do not decode in
    // part (see decodeJpegRegion).
    JpegRegion decodeRegion(QRect wanted);

    // Forgets the opened file (the buffers stay for the next picture).
    void close();
    // Frees the pixel buffers too, e.g. when the view is cleared.
    void releaseBuffers();

private:
    // The part of a JPEG read at open(); enough for nearly every header.
    static constexpr qint64 kJpegHeaderPrefix = 256 * 1024;
    PictureStatus openData(PictureFormat format);
    PictureStatus finishOpen(PictureFormat format, PictureStatus status, QSize size);
    DecodedPicture decodeQtFile(QSize displaySize);
    // Reads the rest of a file opened in part; the open status otherwise.
    PictureStatus readRest();
    // A JPEG shown at one eighth, read from its file as it decodes: empty
    // when it is not read that way.
    std::optional<DecodedPicture> decodeJpegFromFile(QSize displaySize, const ProgressCallback& progress,
                                                     const std::atomic<bool>* cancel);
    DecodedPicture decodeMetafile(QSize displaySize) const;

    qint64 m_memoryLimit = kDefaultMemoryLimit;
    PictureFormat m_format = PictureFormat::None;
    PictureStatus m_openStatus{PictureFailure::NoDecoder, QStringLiteral("No picture opened")};
    QByteArray m_data;
    // What m_data looks at when it was read into a buffer of its own, and
    // such a buffer kept from the file before.
    std::shared_ptr<LargeBuffer> m_dataOwner;
    std::shared_ptr<LargeBuffer> m_spareBuffer;
    // The file a picture is read from again when decoded (the rest of a
    // JPEG; a picture for Qt's readers, whole), as it was when opened.
    struct FileSource {
        QString path;
        FileStamp stamp;   // of the file whose header was read
    };
    std::optional<FileSource> m_source;
    // Opens the source for reading if it is unchanged since open().
    bool openSource(QFile& file, PictureStatus& failure) const;
    void rememberSource(const QString& path, const QFile& file);
    QSize m_naturalSize;
    QtPictureHeader m_qtHeader;
    std::optional<MetafilePicture> m_metafile;
    ImageBufferPool m_pool;
};
