#pragma once

#include "crypto/secretmemory.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

class AgeKeyCache;

// Derives the keys of the age files a slide show reaches next, in turn, on a
// thread of its own. Every age file has a salt of its own, so every slide
// needs a derivation of its own (most of a second). Done one slide ahead by
// the picture decoded ahead, a show whose slide delay is barely longer than
// a derivation falls behind at every tick; done by itself, a few slides
// ahead, it keeps ahead. The keys go into the window's cache; a file that is
// not an age file, or that the pass phrase does not open, is passed over
// (showing it says why).
class AgeKeysAhead {
public:
    explicit AgeKeysAhead(AgeKeyCache& cache);
    ~AgeKeysAhead();
    AgeKeysAhead(const AgeKeysAhead&) = delete;
    AgeKeysAhead& operator=(const AgeKeysAhead&) = delete;

    // The files whose keys are wanted, in the order they are wanted, under
    // the pass phrase's UTF-8 bytes; replaces the files wanted before. A
    // derivation already running goes on.
    void want(const QStringList& paths, std::span<const std::uint8_t> passPhrase);
    // Wants nothing more, and wipes the pass phrase.
    void clear();
    // Waits until nothing is wanted or being derived (for tests).
    void waitIdle();

private:
    void run();
    void wipePassPhrase();   // with the mutex held

    AgeKeyCache& m_cache;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_wanted;
    // The pass phrase in secret memory, out of core dumps; wiped whenever
    // replaced or dropped.
    SecretBuffer m_passPhrase;
    std::size_t m_passPhraseLength = 0;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_worker;
};
