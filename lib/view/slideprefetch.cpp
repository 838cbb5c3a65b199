/*
 * Runs one worker thread that decodes a requested picture before it is needed. request() leaves a
 * job in the pending slot, run() moves it to the busy slot and decodes it without the lock, and
 * the outcome lands in the result slot, where take() collects it or waits for it. One mutex guards
 * these slots, the pending keys and the flags, and one condition variable wakes both the worker
 * and a waiting take(). The decoder is used by the worker alone, so it needs no lock.
 */
#include "lib/view/slideprefetch.h"

#include "base/einouterror.h"
#include "base/wipe.h"
#include "lib/view/encipheredview.h"
#include "lib/view/filekind.h"
#include "lib/view/fitting.h"
#include "platform/picture/picturedecoder.h"

#include <QFile>
#include <QFileInfo>

// m_worker is declared last in the class, so the mutex, the slots and the decoder exist before
// run() starts.
SlidePrefetcher::SlidePrefetcher() : m_decoder(std::make_unique<PictureDecoder>()), m_worker([this] { run(); }) {}

SlidePrefetcher::~SlidePrefetcher()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so the worker cannot check its wait condition, miss the flag and
        // then sleep through the notification.
        m_stop = true;
        m_pending.reset();
        secureWipe(m_pendingKey);
        secureWipe(m_pendingAgePassPhrase);
    }
    m_changed.notify_all();
    m_worker.join();
}

bool SlidePrefetcher::decodesAhead(const QString& path)
{
    const QString picture = fileKindOf(path) == fkEncrypted ? enciphered::temporaryName(path, QString()) : path;
    // Metafiles play through shared font caches of the window's thread.
    return isPixelPicture(pictureFormatForPath(picture));
}

std::optional<FileStamp> SlidePrefetcher::stampOf(const QString& path)
{
    std::optional<FileStamp> stamp = FileStamp::of(QFile::encodeName(path).toStdString());
    if (!stamp || !stamp->regular) {
        return std::nullopt;
    }
    return stamp;
}

void SlidePrefetcher::request(const Request& request, const std::string& key, const std::string& agePassPhrase,
                              AgeKeyCache* cache)
{
    {
        const std::lock_guard lock(m_mutex);
        if ((m_result && m_result->request == request) || (m_busy && *m_busy == request)) {
            return;
        }
        m_result.reset();   // at most one picture waits
        m_pending = request;
        secureWipe(m_pendingKey);
        m_pendingKey = key;
        secureWipe(m_pendingAgePassPhrase);
        m_pendingAgePassPhrase = agePassPhrase;
        m_pendingCache = cache;
    }
    // Wakes everyone, because a take() waiting for a request that was just replaced must notice it
    // and give up.
    m_changed.notify_all();
}

std::optional<SlidePrefetcher::Picture> SlidePrefetcher::take(const Request& request)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_result && m_result->request == request) {
            Result result = std::move(*m_result);
            m_result.reset();
            // The stamp check reads the file system, so the lock is dropped first.
            lock.unlock();
            // A file changed since it was decoded is decoded again by the caller.
            if (!result.stamp || result.stamp != stampOf(request.path)) {
                // A file that is gone by now yields no stamp, which also counts as changed.
                return std::nullopt;
            }
            // Still empty if the decode failed.
            return std::move(result.picture);
        }
        const bool coming = (m_busy && *m_busy == request) || (m_pending && *m_pending == request);
        if (!coming) {
            return std::nullopt;
        }
        m_changed.wait(lock);
    }
}

void SlidePrefetcher::clear()
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending.reset();
        secureWipe(m_pendingKey);
        secureWipe(m_pendingAgePassPhrase);
        m_pendingCache = nullptr;
        m_result.reset();
        // Only a flag, as the worker may be using the decoder now; run() frees the buffers if no
        // new job is waiting.
        m_releaseBuffers = true;
    }
    m_changed.notify_all();
}

SlidePrefetcher::Result SlidePrefetcher::decode(const Request& request, std::string& key, std::string& agePassPhrase,
                                                AgeKeyCache* cache)
{
    // Stamped before the file is read, so a change made during the decode shows up as a mismatch
    // in take().
    Result result{request, stampOf(request.path), std::nullopt};
    PictureDecoder& decoder = *m_decoder;
    // An enciphered picture is deciphered into memory here, as the view
    // deciphers one; the plaintext is wiped when this returns.
    enciphered::Deciphered plain;
    if (request.enciphered) {
        try {
            const enciphered::ViewKeys keys{
                key, std::span(reinterpret_cast<const std::uint8_t*>(agePassPhrase.data()), agePassPhrase.size()),
                cache};
            plain = enciphered::decipherForViewing(request.path, keys, QString(), decoder.memoryLimit());
        } catch (const EInOutError&) {
            secureWipe(key);
            secureWipe(agePassPhrase);
            return result;
        }
        secureWipe(key);
        secureWipe(agePassPhrase);
        if (plain.noKey || plain.refused() || plain.kind != fkImage || !decoder.open(plain.bytes(), pictureFormatForPath(plain.name)).ok()) {
            decoder.close();   // it may still look at the plaintext
            return result;
        }
    } else if (!decoder.open(request.path).ok()) {
        return result;
    }
    const QSize natural = decoder.naturalSize();
    QSize display;
    if (request.stretch) {
        display = fitting::fitPicture(request.fill, natural, request.aspect);
        if (display.isEmpty()) {
            decoder.close();
            return result;
        }
    }
    DecodedPicture decoded = decoder.decode(display);
    // Closed while plain still exists, since the decoder may have been opened on its bytes.
    decoder.close();
    if (decoded.ok()) {
        // The pixels stay in the decoder's buffer, which it writes again
        // only once the view has let go of them.
        result.picture = Picture{natural, std::move(decoded.image)};
    }
    return result;
}

void SlidePrefetcher::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_pending.has_value() || m_releaseBuffers; });
        if (m_stop) {
            return;
        }
        // A waiting job cancels the release, since it would need the buffers again at once.
        if (m_releaseBuffers && !m_pending) {
            m_releaseBuffers = false;
            lock.unlock();
            m_decoder->releaseBuffers();
            lock.lock();
            continue;
        }
        m_releaseBuffers = false;
        // Both slots change under one lock, so take() finds the request in one or the other.
        m_busy = std::move(m_pending);
        // A moved-from optional still holds a value, so it has to be emptied explicitly.
        m_pending.reset();
        const Request job = *m_busy;
        std::string key = m_pendingKey;
        secureWipe(m_pendingKey);
        std::string agePassPhrase = m_pendingAgePassPhrase;
        secureWipe(m_pendingAgePassPhrase);
        AgeKeyCache* const cache = m_pendingCache;
        lock.unlock();
        Result result = decode(job, key, agePassPhrase, cache);
        secureWipe(key);
        secureWipe(agePassPhrase);
        lock.lock();
        m_busy.reset();
        // A newer request for another file makes this one stale.
        if (!m_pending || *m_pending == job) {
            if (m_pending && *m_pending == job) {
                m_pending.reset();
            }
            m_result = std::move(result);
        }
        // Sent for failed and dropped results as well; otherwise a take() waiting for this job
        // could sleep on.
        m_changed.notify_all();
    }
}
