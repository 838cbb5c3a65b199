/*
 * Runs one decode on its own thread and shares it under a mutex: the rows so far while it runs,
 * the result at its end. A call of advanced follows each change, telling the owner to look again.
 */
#include "lib/view/backgrounddecode.h"

#include "platform/picture/picturedecoder.h"

BackgroundDecode::BackgroundDecode(PictureDecoder& decoder, std::function<void()> advanced)
    : m_decoder(decoder), m_advanced(std::move(advanced))
{
    m_thread = std::thread([this] {
        const ProgressCallback progress = [this](const QImage& soFar, const DecodeProgress& step) {
            {
                // Rows come once, in order: a picture coded in one scan.
                const std::lock_guard lock(m_mutex);
                // The first report's image is kept; later reports only widen m_done, relying on
                // the decoder to go on filling that same buffer.
                if (m_buffer.isNull()) {
                    m_buffer = soFar;
                }
                m_done = m_done.united(step.updated);
            }
            m_advanced();
        };
        DecodedPicture result = m_decoder.decode(QSize(), progress, &m_cancel);
        {
            const std::lock_guard lock(m_mutex);
            m_result = std::move(result);
            m_buffer = QImage();
        }
        // Set after the result is stored, so whoever sees finished finds it in place.
        m_finished.store(true, std::memory_order_release);
        m_advanced();
    });
}

BackgroundDecode::~BackgroundDecode()
{
    m_cancel.store(true);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

QImage BackgroundDecode::buffer() const
{
    const std::lock_guard lock(m_mutex);
    return m_buffer;
}

QRect BackgroundDecode::done() const
{
    const std::lock_guard lock(m_mutex);
    return m_done;
}

DecodedPicture BackgroundDecode::take()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
    const std::lock_guard lock(m_mutex);
    return std::move(m_result);
}
