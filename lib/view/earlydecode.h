#pragma once

#include "base/filestamp.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

// A picture named on the command line, decoded on a thread of its own while
// the window is still being built, at a size that covers any place the window
// can give it. The view takes it instead of decoding the file again, if the
// file is still the one decoded.
class EarlyDecode {
public:
    // Starts decoding path to fit within bound (the screen).
    EarlyDecode(const QString& path, QSize bound);
    // Waits for the thread.
    ~EarlyDecode();
    EarlyDecode(const EarlyDecode&) = delete;
    EarlyDecode& operator=(const EarlyDecode&) = delete;

    // Files from this size on take longer to decode than the window takes
    // to be built.
    static constexpr qint64 kDecodeOutlastsTheWindow = 4 << 20;

    // Whether this decode takes longer than the window's building, and so
    // is what the first frame waits for.
    bool outlastsTheWindow() const { return m_outlasts; }

    // Whether a file name is worth decoding early: a picture of pixels (a
    // metafile is better drawn at the size shown).
    static bool suits(const QString& path);

    // Whether path names the file being decoded (as it is now on disk).
    bool decodes(const QString& path) const;

    // Whether the decode has ended, well or not: take() would wait at most
    // for the fitting that aim() asked for.
    bool finished() const { return m_finished.load(std::memory_order_acquire); }

    // The pane's fill area, once the window is laid out: the picture is
    // fitted to it beside the main thread (once decoded), so that take()
    // finds it at the size shown. The first aim counts.
    void aim(QSize fill, bool aspect);
    // The size the picture was fitted to beside, empty if none; waits for
    // the thread. For tests.
    QSize fittedSize();

    // The picture at exactly display, when path names the very file decoded
    // (same file, unchanged since), its natural size is natural and what was
    // decoded covers display both ways or is the whole picture. Waits for
    // the decode to end.
    std::optional<QImage> take(const QString& path, QSize natural, QSize display);

private:
    struct Aim {
        QSize fill;
        bool aspect = true;
    };
    // The stamp of the plain file path names; none for anything else.
    static std::optional<FileStamp> idOf(const QString& path);
    void run();
    void decode();
    void fitTo(Aim aim);
    bool covers(QSize display) const;

    const QString m_path;
    const QSize m_bound;
    bool m_outlasts = false;   // set before the thread starts
    std::optional<FileStamp> m_id;   // set by the thread: the file as it was decoded
    QSize m_natural;
    QImage m_image;
    QImage m_fitted;              // m_image fitted to the aim, when aimed
    std::mutex m_mutex;           // orders the aim against the decode's end
    std::optional<Aim> m_aim;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
