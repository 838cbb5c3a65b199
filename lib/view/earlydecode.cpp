#include "lib/view/earlydecode.h"

#include "lib/view/fitting.h"
#include "platform/picture/picturedecoder.h"
#include "platform/picture/pictureformat.h"

#include <QFile>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

EarlyDecode::EarlyDecode(const QString& path, QSize bound)
    : m_path(path)
    , m_bound(bound)
{
    // The toolkit takes the first thread that asks for its thread object as
    // the program's main thread. Started before the toolkit, the decode must
    // not be that thread: the caller asks first.
    QThread::currentThread();
    const std::optional<FileStamp> stamp = idOf(m_path);
    m_outlasts = stamp && stamp->size >= kDecodeOutlastsTheWindow;
    m_thread = std::thread([this] { run(); });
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
    const std::optional<FileStamp> asked = idOf(path);
    const std::optional<FileStamp> decoded = idOf(m_path);
    return asked && decoded && asked->device == decoded->device && asked->inode == decoded->inode;
}

std::optional<FileStamp> EarlyDecode::idOf(const QString& path)
{
    std::optional<FileStamp> stamp = FileStamp::of(QFile::encodeName(path).toStdString());
    if (!stamp || !stamp->regular) {
        return std::nullopt;
    }
    return stamp;
}

void EarlyDecode::run()
{
    // The window's thread and the X server answering it come first: the
    // picture is needed only once the window is built, and a thread of its
    // own nice level still has a core whenever the window's thread waits.
    // A large picture takes longer to decode than the window to build: it
    // is what the first frame waits for, and runs as the window's thread does.
    if (!m_outlasts) {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    }
    decode();
    std::optional<Aim> aim;
    {
        const std::lock_guard lock(m_mutex);
        m_finished.store(true, std::memory_order_release);
        aim = m_aim;
    }
    if (aim) {
        fitTo(*aim);
    }
}

void EarlyDecode::decode()
{
    const std::optional<FileStamp> before = idOf(m_path);
    if (!before) {
        return;
    }
    PictureDecoder decoder;
    if (!decoder.open(m_path).ok()) {
        return;
    }
    const QSize natural = decoder.naturalSize();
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

void EarlyDecode::aim(QSize fill, bool aspect)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_aim) {
            return;
        }
        m_aim = Aim{fill, aspect};
        if (!finished()) {
            return;   // the decode's thread fits it when done
        }
    }
    // Decoded already: its thread has ended, or is about to.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_thread = std::thread([this, aim = Aim{fill, aspect}] { fitTo(aim); });
}

void EarlyDecode::fitTo(Aim aim)
{
    if (m_image.isNull()) {
        return;
    }
    const QSize display = fitting::fitPicture(aim.fill, m_natural, aim.aspect);
    if (!display.isEmpty() && display != m_image.size() && covers(display)) {
        m_fitted = m_image.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
}

QSize EarlyDecode::fittedSize()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_fitted.size();
}

bool EarlyDecode::covers(QSize display) const
{
    // Decoded whole, a picture serves any size; reduced, only smaller ones.
    return m_image.size() == m_natural ||
           (m_image.width() >= display.width() && m_image.height() >= display.height());
}

std::optional<QImage> EarlyDecode::take(const QString& path, QSize natural, QSize display)
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (!m_id || m_image.isNull() || natural != m_natural || display.isEmpty() || !covers(display) ||
        idOf(path) != m_id) {
        return std::nullopt;
    }
    if (m_fitted.size() == display) {
        return std::exchange(m_fitted, QImage());
    }
    QImage image = std::exchange(m_image, QImage());
    if (image.size() == display) {
        return image;
    }
    return image.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
