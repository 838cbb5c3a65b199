/*
 * Decodes one picture on a thread of its own, started by the constructor, so that the pixels may
 * be ready when the view asks. The thread alone writes the result, and take() joins it before
 * reading, so no lock is needed. The file's identity is recorded before decoding and compared
 * after it and again in take(), so pixels of a replaced or altered file are not handed out.
 */
#include "viewer/earlydecode.h"

#include "platform/picture/picturedecoder.h"
#include "platform/picture/pictureformat.h"

#include <QFile>

#include <sys/stat.h>

EarlyDecode::EarlyDecode(const QString& path, QSize bound)
    : m_path(path)
    , m_bound(bound)
    , m_thread([this] { run(); })
{
}

EarlyDecode::~EarlyDecode()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool EarlyDecode::suits(const QString& path)
{
    return isPixelPicture(pictureFormatForPath(path));
}

bool EarlyDecode::decodes(const QString& path) const
{
    const std::optional<FileId> asked = idOf(path);
    const std::optional<FileId> decoded = idOf(m_path);
    // Device and inode alone decide here, so another path to the same file matches; take() also
    // compares size and times.
    return asked && decoded && asked->device == decoded->device && asked->inode == decoded->inode;
}

std::optional<EarlyDecode::FileId> EarlyDecode::idOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    FileId id;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = info.st_size;
    id.modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    id.changedNs = static_cast<long long>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    return id;
}

void EarlyDecode::run()
{
    // Sets the flag on every way out, early returns included, after the results are written.
    struct Finish {
        std::atomic<bool>& flag;
        ~Finish() { flag.store(true, std::memory_order_release); }
    } finish{m_finished};
    const std::optional<FileId> before = idOf(m_path);
    if (!before) {
        return;
    }
    PictureDecoder decoder;
    if (!decoder.open(m_path).ok()) {
        return;
    }
    const QSize natural = decoder.naturalSize();
    // The bound is capped at the natural size, so nothing is enlarged: 4000x3000 in 1000x1000
    // becomes 1000x750. A very thin picture can get a side of zero and is then decoded whole.
    const QSize fitted = natural.scaled(m_bound.boundedTo(natural), Qt::KeepAspectRatio);
    DecodedPicture decoded = decoder.decode(fitted.isEmpty() ? natural : fitted);
    // A file that changed while it was read is not the one decoded.
    if (!decoded.ok() || idOf(m_path) != before) {
        return;
    }
    m_natural = natural;
    m_image = std::move(decoded.image);
    m_id = before;
}

std::optional<QImage> EarlyDecode::take(const QString& path, QSize natural, QSize display)
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Decoded whole, a picture serves any size; reduced, only smaller ones.
    const bool covers = m_image.size() == m_natural ||
                        (m_image.width() >= display.width() && m_image.height() >= display.height());
    if (!m_id || m_image.isNull() || natural != m_natural || display.isEmpty() || !covers || idOf(path) != m_id) {
        return std::nullopt;
    }
    // The image is moved out, so a second call finds it null and returns nothing.
    QImage image = std::exchange(m_image, QImage());
    if (image.size() == display) {
        return image;
    }
    return image.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
