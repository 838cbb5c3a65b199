#pragma once

#include "base/filestamp.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Decodes the picture that a slide show will show next while the current one
// is on screen, on a thread of its own, so that the next tick only hands the
// pixels over. It holds at most one decoded picture; asking for another file
// drops it, and a picture whose file changed since it was decoded is never
// handed out. JPEG, bitmap and icon files only, plain or enciphered: an
// enciphered one is deciphered into memory with the key that came with its
// request, and its plaintext and the key are wiped once it is decoded.
class AgeKeyCache;
class PictureDecoder;

class SlidePrefetcher {
public:
    // What the view pane would decode: the file, and for a picture fitted
    // to the pane, the pane's fill size and whether the aspect is kept.
    struct Request {
        QString path;
        bool stretch = false;
        bool aspect = true;
        QSize fill;
        bool enciphered = false;   // path is an enciphered file
        bool operator==(const Request&) const = default;
    };
    struct Picture {
        QSize natural;
        QImage image;   // at the display size the request gives
    };

    SlidePrefetcher();
    ~SlidePrefetcher();
    SlidePrefetcher(const SlidePrefetcher&) = delete;
    SlidePrefetcher& operator=(const SlidePrefetcher&) = delete;

    // Whether the file is of a kind decoded ahead (for an enciphered file,
    // by its inner name).
    static bool decodesAhead(const QString& path);

    // Starts decoding ahead; the latest request wins. An enciphered file
    // comes with the key to decipher it, which is wiped after use, and for
    // an age file with the pass phrase's UTF-8 bytes (wiped too) and the
    // window's cache of derived keys, so that the next slide's key is
    // derived here while the current one shows.
    void request(const Request& request, const std::string& key = {}, const std::string& agePassPhrase = {},
                 AgeKeyCache* cache = nullptr);
    // The picture for exactly this request, waiting while it is being
    // decoded; nothing when another file was asked for, or it failed.
    std::optional<Picture> take(const Request& request);
    // Forgets everything, waiting for nothing, and lets the worker free its
    // pixel buffers.
    void clear();

private:
    struct Result {
        Request request;
        std::optional<FileStamp> stamp;   // none: not a plain file
        std::optional<Picture> picture;   // empty: the decode failed
    };
    static std::optional<FileStamp> stampOf(const QString& path);
    Result decode(const Request& request, std::string& key, std::string& agePassPhrase, AgeKeyCache* cache);
    void run();

    // The worker's own decoder, kept from one picture to the next: its two
    // pixel buffers are reused, so a show of pictures of one size touches no
    // fresh memory (fresh pages cost more than the decoding on a loaded
    // machine). Used by the worker thread only.
    std::unique_ptr<PictureDecoder> m_decoder;
    bool m_releaseBuffers = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Request> m_pending;
    std::string m_pendingKey;   // the key of the pending request
    std::string m_pendingAgePassPhrase;
    AgeKeyCache* m_pendingCache = nullptr;
    std::optional<Request> m_busy;
    std::optional<Result> m_result;
    bool m_stop = false;
    std::thread m_worker;
};
