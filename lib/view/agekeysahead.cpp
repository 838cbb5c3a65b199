#include "lib/view/agekeysahead.h"

#include "base/wipe.h"
#include "crypto/agefile.h"
#include "crypto/agekeycache.h"

#include <QFile>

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
        secureWipe(m_passPhrase);
    }
    m_changed.notify_all();
    m_worker.join();
}

void AgeKeysAhead::want(const QStringList& paths, std::span<const std::uint8_t> passPhrase)
{
    {
        const std::lock_guard lock(m_mutex);
        m_wanted = paths;
        secureWipe(m_passPhrase);
        m_passPhrase.assign(reinterpret_cast<const char*>(passPhrase.data()), passPhrase.size());
    }
    m_changed.notify_all();
}

void AgeKeysAhead::clear()
{
    {
        const std::lock_guard lock(m_mutex);
        m_wanted.clear();
        secureWipe(m_passPhrase);
    }
    m_changed.notify_all();
}

void AgeKeysAhead::waitIdle()
{
    std::unique_lock lock(m_mutex);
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
        std::string passPhrase = m_passPhrase;
        m_busy = true;
        lock.unlock();
        try {
            deriveAgeFileKey(path, std::span(reinterpret_cast<const std::uint8_t*>(passPhrase.data()), passPhrase.size()),
                             m_cache);
        } catch (const std::exception&) {
            // Not an age file, not this pass phrase's, unreadable, or no
            // memory for the derivation now: showing the file says so.
        }
        secureWipe(passPhrase);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}
