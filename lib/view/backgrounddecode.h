#pragma once

#include "platform/picture/picturetypes.h"

#include <QImage>
#include <QRect>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class PictureDecoder;

// The whole decode of an opened picture, coded in one scan, at its natural size on a thread of
// its own, so that the window stays responsive (it scrolls what is already
// there) while a large picture decodes. The decoder belongs to the thread
// until the decode is taken or dropped: its owner leaves it alone meanwhile.
class BackgroundDecode {
public:
    // advanced runs on the decoding thread whenever more rows are ready;
    // it must only post to the window's thread.
    BackgroundDecode(PictureDecoder& decoder, std::function<void()> advanced);
    // Stops the decode if it still runs and waits for the thread.
    ~BackgroundDecode();
    BackgroundDecode(const BackgroundDecode&) = delete;
    BackgroundDecode& operator=(const BackgroundDecode&) = delete;

    // The buffer being filled and the part of it (upright coordinates) that
    // holds final pixels; null and empty before the first rows.
    QImage buffer() const;
    QRect done() const;
    bool finished() const { return m_finished.load(std::memory_order_acquire); }

    // Waits for the end of the decode and gives its result.
    DecodedPicture take();

private:
    PictureDecoder& m_decoder;
    std::function<void()> m_advanced;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    mutable std::mutex m_mutex;
    QImage m_buffer;
    QRect m_done;
    DecodedPicture m_result;
    std::thread m_thread;
};
