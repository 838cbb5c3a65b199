/*
 * Reads the size of a JPEG XL picture, or decodes its first frame into a QImage, through libjxl.
 * Both entry points go through startDecoder and then readInfo, which checks the size against the
 * memory limit before pixels are allocated. decodeJxl then answers the decoder's events one by one
 * until the buffer holds what is needed, and scales it to the display size. The decoder reads the
 * caller's bytes in place, so they must stay unchanged during the call.
 */
#include "platform/picture/jxlreader.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/resizable_parallel_runner.h>
#include <jxl/resizable_parallel_runner_cxx.h>

#include <QImage>
#include <QThread>

#include <algorithm>

namespace {

// Widened before multiplying: 50000 by 50000 pixels come to 10000000000 bytes, beyond 32 bits.
qint64 rgb32Bytes(QSize size)
{
    return static_cast<qint64>(size.width()) * size.height() * 4;
}

// Also used when an allocation fails, so the caller sees one kind of failure for both.
PictureStatus tooLarge()
{
    return {PictureFailure::TooLarge, QStringLiteral("Picture needs more memory than allowed")};
}

PictureStatus damaged(const char* why)
{
    return {PictureFailure::Damaged, QString::fromLatin1(why)};
}

// Orientations 5 to 8 turn the picture by a quarter.
QSize uprightSize(const JxlBasicInfo& info)
{
    // Clamped so that a side beyond the range of int cannot turn negative in the cast.
    const QSize stored(static_cast<int>(std::min<uint32_t>(info.xsize, INT32_MAX)),
                       static_cast<int>(std::min<uint32_t>(info.ysize, INT32_MAX)));
    return info.orientation >= JXL_ORIENT_TRANSPOSE ? stored.transposed() : stored;
}

// Runs the decoder over the whole input up to the basic information.
PictureStatus startDecoder(JxlDecoder* decoder, const QByteArray& data, int events)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const auto length = static_cast<size_t>(data.size());
    // The values below JXL_SIG_CODESTREAM are too few bytes and a wrong signature. Bare
    // codestreams and container files both pass.
    if (JxlSignatureCheck(bytes, length) < JXL_SIG_CODESTREAM) {
        return damaged("Not a JPEG XL file");
    }
    if (JxlDecoderSubscribeEvents(decoder, events) != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(decoder, bytes, length) != JXL_DEC_SUCCESS) {
        return damaged("The decoder refused its set-up");
    }
    // Says that no more bytes will follow, which helps the decoder tell a complete file from one
    // cut short.
    JxlDecoderCloseInput(decoder);
    return {};
}

// Must be the first to process input after startDecoder, as it takes the first event to be the
// basic information.
PictureStatus readInfo(JxlDecoder* decoder, qint64 memoryLimit, JxlBasicInfo& info)
{
    // The basic information is the first event of every file.
    const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
    if (status == JXL_DEC_NEED_MORE_INPUT) {
        return damaged("File ends inside the picture header");
    }
    if (status != JXL_DEC_BASIC_INFO || JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS) {
        return damaged("Damaged picture header");
    }
    const QSize size = uprightSize(info);
    if (size.isEmpty()) {
        return damaged("Picture has no size");
    }
    // 4000 by 3000 pixels need 48000000 bytes; a limit of exactly that still passes.
    return rgb32Bytes(size) > memoryLimit ? tooLarge() : PictureStatus{};
}

} // namespace

PictureStatus readJxlHeader(const QByteArray& data, qint64 memoryLimit, JxlHeader& header)
{
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder) {
        return tooLarge();
    }
    // With this one event subscribed no frame is decoded. The memory limit still applies, so a
    // picture too large to decode already fails here, and header is left untouched on failure.
    PictureStatus status = startDecoder(decoder.get(), data, JXL_DEC_BASIC_INFO);
    JxlBasicInfo info{};
    if (status.ok()) {
        status = readInfo(decoder.get(), memoryLimit, info);
    }
    if (status.ok()) {
        header.size = uprightSize(info);
    }
    return status;
}

DecodedPicture decodeJxl(const QByteArray& data, qint64 memoryLimit, QSize displaySize)
{
    DecodedPicture result;
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    const JxlResizableParallelRunnerPtr runner = JxlResizableParallelRunnerMake(nullptr);
    if (!decoder || !runner
        || JxlDecoderSetParallelRunner(decoder.get(), JxlResizableParallelRunner, runner.get()) != JXL_DEC_SUCCESS) {
        result.status = tooLarge();
        return result;
    }
    result.status = startDecoder(decoder.get(), data, JXL_DEC_BASIC_INFO | JXL_DEC_FRAME_PROGRESSION | JXL_DEC_FULL_IMAGE);
    JxlBasicInfo info{};
    if (result.status.ok()) {
        result.status = readInfo(decoder.get(), memoryLimit, info);
    }
    if (!result.status.ok()) {
        return result;
    }
    const QSize natural = uprightSize(info);
    // An unset QSize is -1 by -1 and comes to 4 bytes, no more than the smallest picture readInfo
    // let through, so it passes.
    if (rgb32Bytes(displaySize) > memoryLimit) {
        result.status = tooLarge();
        return result;
    }
    // No more threads than the picture size merits or the machine offers, and at least one from
    // the machine's side.
    const auto threads = std::min<uint32_t>(
        JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize),
        static_cast<uint32_t>(std::max(1, QThread::idealThreadCount())));
    JxlResizableParallelRunnerSetThreads(runner.get(), threads);
    // Both sides must be small enough: 4000 by 3000 shown at 500 by 375 qualifies, at 501 by 375
    // it does not, since 501 * 8 = 4008.
    const bool eighth = !displaySize.isEmpty() && displaySize.width() * 8 <= natural.width()
                     && displaySize.height() * 8 <= natural.height();
    JxlDecoderSetProgressiveDetail(decoder.get(), kDC);

    // Four bytes a pixel, as Qt keeps them; without alpha the decoder fills
    // the fourth byte opaque.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // The three formats share the byte order R, G, B, A and differ only in how Qt takes the fourth
    // byte.
    const QImage::Format qtFormat = info.alpha_bits == 0   ? QImage::Format_RGBX8888
                                  : info.alpha_premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                             : QImage::Format_RGBA8888;
    QImage buffer;
    bool done = false;
    // Each call resumes where the last one stopped and returns the next event. The buffer request
    // comes before the frame's pixels, so later events normally find a buffer.
    while (!done) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        switch (status) {
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t needed = 0;
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) != JXL_DEC_SUCCESS
                || static_cast<qint64>(needed) != rgb32Bytes(natural)) {
                result.status = damaged("Frame does not match the picture header");
                return result;
            }
            buffer = QImage(natural, qtFormat);
            // The alignment of 0 in format means rows without padding, so Qt's rows must be
            // exactly four bytes a pixel too.
            if (buffer.isNull() || buffer.bytesPerLine() != natural.width() * 4) {
                result.status = tooLarge();
                return result;
            }
            // The decoder writes straight into the image's memory, so buffer must not be replaced
            // or copied on write while decoding goes on.
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, buffer.bits(),
                                            static_cast<size_t>(buffer.sizeInBytes()))
                != JXL_DEC_SUCCESS) {
                result.status = damaged("The decoder refused the picture buffer");
                return result;
            }
            break;
        }
        case JXL_DEC_FRAME_PROGRESSION:
            // The low-resolution pass, drawn to full size, is all an eighth
            // of the picture can show.
            if (eighth && !buffer.isNull() && JxlDecoderGetIntendedDownsamplingRatio(decoder.get()) >= 8
                && JxlDecoderFlushImage(decoder.get()) == JXL_DEC_SUCCESS) {
                done = true;
            }
            break;
        case JXL_DEC_FULL_IMAGE:
            // Of an animation, the first frame as first shown.
            done = !buffer.isNull();
            break;
        case JXL_DEC_NEED_MORE_INPUT:
            result.status = damaged("File ends inside the picture");
            return result;
        // The decoder has reached the end of the file; without a buffer no frame ever asked for
        // one.
        case JXL_DEC_SUCCESS:
            if (buffer.isNull()) {
                result.status = damaged("File holds no picture");
                return result;
            }
            done = true;
            break;
        case JXL_DEC_ERROR:
        // Events that were not subscribed to are not expected, so they count as damage instead of
        // looping on.
        default:
            result.status = damaged("Damaged picture data");
            return result;
        }
    }
    const QSize wanted = displaySize.isEmpty() ? natural : displaySize;
    // The buffer has the natural size even after an early stop, so the eighth case is scaled down
    // here as well.
    if (wanted != buffer.size()) {
        result.image = buffer.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // Qt draws these pixels as they are: no copy of a picture this size.
        result.image = buffer;
    }
    // scaled() gives a null image when it cannot allocate the result.
    if (result.image.isNull()) {
        result.status = tooLarge();
    }
    return result;
}
