/*
 * Reads a list of icon files on one helper thread and hands out icons that can be used before the
 * reading is done. The helper and the icons given out hold the same block of state through a
 * shared pointer. An icon's engine fetches the real icon from that block when it is first drawn or
 * measured, waits if the helper has not reached the file yet, and keeps the result for later
 * calls.
 */
#include "platform/widgets/iconsahead.h"

#include <QHash>
#include <QIconEngine>

#include <condition_variable>
#include <mutex>

// The list of files is set before the helper starts and not changed afterwards, so the helper
// walks it without the lock. The icons and the done flag change only under the mutex.
struct IconsAhead::Shared {
    std::mutex mutex;
    std::condition_variable ready;
    QHash<QString, QIcon> icons;   // those read so far
    QStringList files;
    bool done = false;

    // A listed file is waited for until it is stored or the helper has finished. An unlisted one
    // is read here on the calling thread, as waiting would last until the whole list was read and
    // then find nothing.
    QIcon take(const QString& file)
    {
        std::unique_lock lock(mutex);
        if (!files.contains(file)) {
            // Reading a file takes time, so the lock is given up first and the helper can go on
            // storing icons.
            lock.unlock();
            return QIcon(file);
        }
        ready.wait(lock, [&] { return done || icons.contains(file); });
        return icons.value(file);
    }
};

namespace {

// Stands in for the icon read on the helper thread, and hands every call to
// it once it is there.
class AheadEngine : public QIconEngine {
public:
    AheadEngine(std::shared_ptr<IconsAhead::Shared> shared, QString file)
        : m_shared(std::move(shared)), m_file(std::move(file))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return real().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return real().availableSizes(mode, state);
    }
    // Known without the file: the toolbars ask it while they are built.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("velmora-ahead"); }
    QIconEngine* clone() const override { return new AheadEngine(*this); }

private:
    // The first call may block. A flag records the fetch, not a test for a null icon, so a file
    // that gave no icon is not fetched again. A clone copies flag and icon, so one made after the
    // fetch does not wait.
    QIcon& real()
    {
        if (!m_taken) {
            m_real = m_shared->take(m_file);
            m_taken = true;
        }
        return m_real;
    }

    std::shared_ptr<IconsAhead::Shared> m_shared;
    QString m_file;
    QIcon m_real;
    bool m_taken = false;
};

} // namespace

IconsAhead::IconsAhead(const QStringList& files) : m_shared(std::make_shared<Shared>())
{
    m_shared->files = files;
    // The thread captures the shared pointer, not this object, and so holds the state itself while
    // it runs.
    m_thread = std::thread([shared = m_shared] {
        for (const QString& file : shared->files) {
            // The icon is made before the lock is taken, so that a caller waiting for an earlier
            // file is not held up by this one.
            QIcon icon(file);
            const std::lock_guard lock(shared->mutex);
            shared->icons.insert(file, icon);
            shared->ready.notify_all();
        }
        const std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->ready.notify_all();
    });
}

// A std::thread destroyed while still joinable ends the program, hence the join. Icons given out
// earlier go on working, since their engines keep the state alive.
IconsAhead::~IconsAhead()
{
    m_thread.join();
}

QIcon IconsAhead::icon(const QString& file) const
{
    return QIcon(new AheadEngine(m_shared, file));
}
