/*
 * One worker thread takes paths from the front of the wanted list and derives their keys into the
 * shared cache, while callers replace or empty that list. One mutex guards the list, the pass
 * phrase and the flags, and is let go during a derivation. The same condition variable wakes the
 * worker for new work and waitIdle when work ends.
 */
#include "lib/view/agekeysahead.h"

#include "base/wipe.h"
#include "crypto/agefile.h"
#include "crypto/agekeycache.h"

#include <QFile>

#include <algorithm>
#include <exception>

AgeKeysAhead::AgeKeysAhead(AgeKeyCache& cache)
    : m_cache(cache)
    , m_worker([this] { run(); })
{
}

AgeKeysAhead::~AgeKeysAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_wanted.clear();
        wipePassPhrase();
    }
    m_changed.notify_all();
    // Nothing interrupts a derivation under way, so this join can last as long as one takes; the
    // paths still queued are already dropped.
    m_worker.join();
}

void AgeKeysAhead::want(const QStringList& paths, std::span<const std::uint8_t> passPhrase)
{
    {
        const std::lock_guard lock(m_mutex);
        m_wanted = paths;
        wipePassPhrase();
        // A phrase that fits reuses the buffer just wiped; a longer one gets a new buffer of at
        // least 256 bytes.
        if (passPhrase.size() > m_passPhrase.capacity()) {
            m_passPhrase = SecretBuffer(std::max<std::size_t>(passPhrase.size(), 256));
        }
        std::copy(passPhrase.begin(), passPhrase.end(), m_passPhrase.data());
        m_passPhraseLength = passPhrase.size();
    }
    m_changed.notify_all();
}

void AgeKeysAhead::clear()
{
    {
        const std::lock_guard lock(m_mutex);
        m_wanted.clear();
        wipePassPhrase();
    }
    m_changed.notify_all();
}

void AgeKeysAhead::wipePassPhrase()
{
    if (m_passPhrase.data() != nullptr) {
        secureWipe(m_passPhrase.data(), m_passPhrase.capacity());
    }
    m_passPhraseLength = 0;
}

void AgeKeysAhead::waitIdle()
{
    std::unique_lock lock(m_mutex);
    // An empty list is not enough: run takes the last path off before deriving its key, and m_busy
    // covers that time.
    m_changed.wait(lock, [this] { return m_wanted.isEmpty() && !m_busy; });
}

void AgeKeysAhead::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_wanted.isEmpty(); });
        if (m_stop) {
            return;
        }
        const std::string path = QFile::encodeName(m_wanted.takeFirst()).toStdString();
        // A copy of its own: the pass phrase may change while this derives.
        const std::size_t length = m_passPhraseLength;
        SecretBuffer passPhrase(std::max<std::size_t>(length, 1));
        std::copy(m_passPhrase.data(), m_passPhrase.data() + length, passPhrase.data());
        m_busy = true;
        lock.unlock();
        try {
            deriveAgeFileKey(path, std::span<const std::uint8_t>(passPhrase.data(), length), m_cache);
        } catch (const std::exception&) {
            // Not an age file, not this pass phrase's, unreadable, or no
            // memory for the derivation now: showing the file says so.
        }
        passPhrase.release();
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}
