#include "platform/picture/jpegreader.h"

#include "platform/picture/exiforientation.h"
#include "platform/picture/imagebufferpool.h"
#include "platform/picture/jpegeighth.h"
#include "platform/picture/jpeggeometry.h"

#include <QtEndian>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

// libjpeg reports errors through error_exit, which by default ends the
// process. Ours jumps back with setjmp/longjmp into one of the step
// functions below. Those functions, and everything libjpeg can jump out of,
// hold only trivially destructible locals, so the jump skips no destructor;
// all state lives in JpegJob, which C++ code outside the jump owns.

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRA; // memory order of 0xAARRGGBB words
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_ARGB;
#endif

constexpr int kRowBatch = 16;
// While a progressive picture loads, a coarser pass is drawn at most this
// often, and never sooner than twice the time the previous pass took, so
// that the extra passes cost little against the decode itself.
constexpr qint64 kPassIntervalMs = 150;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    jpeg_progress_mgr progressMgr;
    char message[JMSG_LENGTH_MAX];
    char firstWarning[JMSG_LENGTH_MAX];
    int warnings;

    const unsigned char* data;
    unsigned long size;

    // Decoding parameters.
    int scaleEighths;
    bool cmyk;
    bool buffered;

    // Output: stored-frame dimensions come from cinfo, the buffer is oriented.
    int orientation;
    unsigned char* dest;
    qsizetype destStride;
    JSAMPARRAY scratch; // rows to turn or convert before they reach dest
    const ProgressCallback* progress;
    const std::atomic<bool>* cancel;
    const QImage* image;
    int pass;
    int lastReported;
    qint64 lastPassMs;
};

void jobErrorExit(j_common_ptr cinfo)
{
    auto* job = reinterpret_cast<JpegJob*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, job->message);
    std::longjmp(job->err.jump, 1);
}

void jobEmitMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings (damaged data); the rest is tracing.
    if (level >= 0) {
        return;
    }
    auto* job = reinterpret_cast<JpegJob*>(cinfo->client_data);
    if (job->warnings == 0) {
        (*cinfo->err->format_message)(cinfo, job->firstWarning);
    }
    ++job->warnings;
    ++cinfo->err->num_warnings;
}

void jobOutputMessage(j_common_ptr) {}

void jobProgress(j_common_ptr cinfo)
{
    auto* job = reinterpret_cast<JpegJob*>(cinfo->client_data);
    if (job->cinfo.input_scan_number > kJpegMaxScans) {
        std::snprintf(job->message, sizeof job->message, "More than %d scans", kJpegMaxScans);
        job->err.pub.msg_code = 0;
        std::longjmp(job->err.jump, 1);
    }
}

qint64 nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Adobe writes CMYK inverted (0 = full ink) and says so with its APP14 marker.
void cmykToRgb32(unsigned char* row, int width, bool inverted)
{
    for (int x = 0; x < width; ++x) {
        unsigned char* p = row + static_cast<qsizetype>(x) * 4;
        int c = p[0];
        int m = p[1];
        int y = p[2];
        int k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const quint32 rgb = qRgb(c * k / 255, m * k / 255, y * k / 255);
        std::memcpy(p, &rgb, sizeof rgb);
    }
}

// Copies one decoded row of stored-frame pixels to where the orientation
// puts it; along a row the target moves by a constant step.
void placeRow(const JpegJob* job, const unsigned char* row, int y)
{
    const int width = static_cast<int>(job->cinfo.output_width);
    const QSize stored(width, static_cast<int>(job->cinfo.output_height));
    const QPoint first = orientedPoint(QPoint(0, y), stored, job->orientation);
    const QPoint second = orientedPoint(QPoint(1, y), stored, job->orientation);
    const qsizetype strideWords = job->destStride / 4;
    const qsizetype step = static_cast<qsizetype>(second.y() - first.y()) * strideWords + (second.x() - first.x());
    auto* target = reinterpret_cast<quint32*>(job->dest) + first.y() * strideWords + first.x();
    for (int x = 0; x < width; ++x) {
        quint32 pixel;
        std::memcpy(&pixel, row + static_cast<qsizetype>(x) * 4, sizeof pixel);
        *target = pixel;
        target += step;
    }
}

void reportProgress(JpegJob* job, int rowsDone) noexcept
{
    const int width = static_cast<int>(job->cinfo.output_width);
    const QSize stored(width, static_cast<int>(job->cinfo.output_height));
    const QRect storedRect(0, job->lastReported, width, rowsDone - job->lastReported);
    const QRect updated = QRect(orientedPoint(storedRect.topLeft(), stored, job->orientation),
                                orientedPoint(storedRect.bottomRight(), stored, job->orientation))
                              .normalized();
    DecodeProgress progress;
    progress.rowsDone = rowsDone;
    progress.rowsTotal = stored.height();
    progress.pass = job->pass;
    progress.updated = updated;
    job->lastReported = rowsDone;
    (*job->progress)(*job->image, progress);
}

// A memory source never suspends; should libjpeg still do so, stop rather
// than spin.
[[noreturn]] void failWithoutProgress(JpegJob* job)
{
    std::snprintf(job->message, sizeof job->message, "Decoder made no progress");
    job->err.pub.msg_code = 0;
    std::longjmp(job->err.jump, 1);
}

// A decode that nobody waits for any more ends between two batches of rows.
void stopIfCancelled(JpegJob* job)
{
    if (job->cancel != nullptr && job->cancel->load(std::memory_order_relaxed)) {
        std::snprintf(job->message, sizeof job->message, "Decode cancelled");
        job->err.pub.msg_code = 0;
        std::longjmp(job->err.jump, 1);
    }
}

// Reads one output pass. libjpeg may jump out of here: no destructors.
void readPass(JpegJob* job)
{
    j_decompress_ptr cinfo = &job->cinfo;
    const int total = static_cast<int>(cinfo->output_height);
    const bool direct = job->scratch == nullptr;
    const int reportEvery = std::max(16, total / 16);
    job->lastReported = 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        stopIfCancelled(job);
        const int first = static_cast<int>(cinfo->output_scanline);
        const int wanted = std::min(kRowBatch, total - first);
        JSAMPROW rows[kRowBatch];
        for (int i = 0; i < wanted; ++i) {
            rows[i] = direct ? job->dest + (first + i) * job->destStride : job->scratch[i];
        }
        const int got = static_cast<int>(jpeg_read_scanlines(cinfo, rows, static_cast<JDIMENSION>(wanted)));
        if (got <= 0) {
            failWithoutProgress(job);
        }
        for (int i = 0; i < got; ++i) {
            if (job->cmyk) {
                cmykToRgb32(rows[i], static_cast<int>(cinfo->output_width), cinfo->saw_Adobe_marker);
            }
            if (!direct) {
                placeRow(job, rows[i], first + i);
            }
        }
        const int done = first + got;
        if (job->progress != nullptr && (done - job->lastReported >= reportEvery || done == total)) {
            reportProgress(job, done);
        }
    }
}

void setUpJob(JpegJob* job)
{
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = jobErrorExit;
    job->err.pub.emit_message = jobEmitMessage;
    job->err.pub.output_message = jobOutputMessage;
    job->cinfo.client_data = job;
    job->progressMgr.progress_monitor = jobProgress;
}

bool stepReadHeader(JpegJob* job)
{
    setUpJob(job);
    if (setjmp(job->err.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&job->cinfo);
    job->cinfo.client_data = job;
    job->cinfo.progress = &job->progressMgr;
    jpeg_mem_src(&job->cinfo, job->data, job->size);
    jpeg_save_markers(&job->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&job->cinfo, TRUE);
    return true;
}

bool stepConfigure(JpegJob* job)
{
    if (setjmp(job->err.jump) != 0) {
        return false;
    }
    j_decompress_ptr cinfo = &job->cinfo;
    job->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = job->cmyk ? JCS_CMYK : kRgb32Space;
    cinfo->scale_num = static_cast<unsigned int>(job->scaleEighths);
    cinfo->scale_denom = 8;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->buffered_image = job->buffered && jpeg_has_multiple_scans(cinfo) ? TRUE : FALSE;
    jpeg_calc_output_dimensions(cinfo);
    if (cinfo->output_components != 4) {
        std::snprintf(job->message, sizeof job->message, "Unsupported colour space");
        job->err.pub.msg_code = 0;
        return false;
    }
    return true;
}

bool stepDecompress(JpegJob* job)
{
    if (setjmp(job->err.jump) != 0) {
        return false;
    }
    j_decompress_ptr cinfo = &job->cinfo;
    jpeg_start_decompress(cinfo);
    if (job->orientation != exif::kUpright) {
        job->scratch = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                   cinfo->output_width * 4, kRowBatch);
    }
    if (!cinfo->buffered_image) {
        readPass(job);
        return true;
    }
    // Buffered-image mode: draw the first scan at once, then a finer pass
    // whenever the input has run for a while, and the final one at the end.
    for (;;) {
        if (job->pass > 0) {
            const qint64 started = nowMs();
            const qint64 interval = std::max(kPassIntervalMs, 2 * job->lastPassMs);
            while (!jpeg_input_complete(cinfo)) {
                stopIfCancelled(job);
                const int status = jpeg_consume_input(cinfo);
                if (status == JPEG_SUSPENDED) {
                    failWithoutProgress(job);
                }
                if (status == JPEG_REACHED_EOI) {
                    break;
                }
                if (status == JPEG_REACHED_SOS && nowMs() - started >= interval) {
                    break;
                }
            }
        }
        const bool finalPass = jpeg_input_complete(cinfo);
        const qint64 passStarted = nowMs();
        jpeg_start_output(cinfo, cinfo->input_scan_number);
        readPass(job);
        jpeg_finish_output(cinfo);
        job->lastPassMs = nowMs() - passStarted;
        if (finalPass) {
            return true;
        }
        ++job->pass;
    }
}

struct JobDeleter {
    void operator()(JpegJob* job) const
    {
        jpeg_destroy_decompress(&job->cinfo); // safe on a never-created (zeroed) object
        delete job;
    }
};
using JobPtr = std::unique_ptr<JpegJob, JobDeleter>;

JobPtr makeJob(const QByteArray& data)
{
    JobPtr job(new JpegJob());
    job->data = reinterpret_cast<const unsigned char*>(data.constData());
    job->size = static_cast<unsigned long>(data.size());
    return job;
}

PictureStatus failureOf(const JpegJob& job)
{
    // libjpeg runs out of room when a progressive file's coefficients do
    // not fit in what the limit leaves.
    const int code = job.err.pub.msg_code;
    const bool memory = code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY;
    return {memory ? PictureFailure::TooLarge : PictureFailure::Damaged, QString::fromLocal8Bit(job.message)};
}

int orientationOf(const JpegJob& job)
{
    for (jpeg_saved_marker_ptr marker = job.cinfo.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6
            && std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            return exifOrientation(marker->data, marker->data_length);
        }
    }
    return exif::kUpright;
}

qint64 rgb32Bytes(QSize size)
{
    return static_cast<qint64>(size.width()) * size.height() * 4;
}

// At one eighth only the DC coefficients count: they are read on every core
// when the picture allows it, from the data or from the file as it goes.
// Else libjpeg decodes it.
jpegeighth::Outcome decodeEighth(JpegJob* job, const JpegDecodeRequest& request, qint64 left, const JpegFileRest* rest)
{
    if (job->scaleEighths != 1 || job->cmyk) {
        return jpegeighth::Outcome::NotTaken;
    }
    jpegeighth::Options options;
    options.cancel = request.cancel;
    options.memoryLimit = left;
    const jpegeighth::RowSink rows = [job](int y, const std::uint32_t* row) {
        placeRow(job, reinterpret_cast<const unsigned char*>(row), y);
    };
    const jpegeighth::Outcome outcome =
        rest != nullptr ? jpegeighth::decodeFile(job->cinfo, job->data, job->size, rest->file,
                                                 static_cast<std::uint64_t>(rest->size), rows, options)
                        : jpegeighth::decode(job->cinfo, job->data, job->size, rows, options);
    if (outcome == jpegeighth::Outcome::Decoded && job->progress != nullptr) {
        job->lastReported = 0;
        reportProgress(job, static_cast<int>(job->cinfo.output_height));
    }
    return outcome;
}

// Decodes data; given the rest, data is the file's start holding the header,
// and only the reading at one eighth is tried: notTaken says it was not.
DecodedPicture decodeWith(const QByteArray& data, const JpegDecodeRequest& request, ImageBufferPool& pool,
                          const JpegFileRest* rest, bool& notTaken)
{
    DecodedPicture result;
    notTaken = false;
    const JobPtr job = makeJob(data);
    if (!stepReadHeader(job.get())) {
        result.status = failureOf(*job);
        notTaken = rest != nullptr;
        return result;
    }
    const QSize stored(static_cast<int>(job->cinfo.image_width), static_cast<int>(job->cinfo.image_height));
    job->orientation = orientationOf(*job);
    if (rgb32Bytes(request.displaySize) > request.memoryLimit) {
        result.status = {PictureFailure::TooLarge, QStringLiteral("Picture needs more memory than allowed")};
        return result;
    }

    const QSize storedDisplay =
        exif::swapsAxes(job->orientation) ? request.displaySize.transposed() : request.displaySize;
    job->scaleEighths = jpegScaleEighths(stored, storedDisplay);
    job->buffered = static_cast<bool>(request.progress);
    if (!stepConfigure(job.get())) {
        result.status = failureOf(*job);
        notTaken = rest != nullptr;
        return result;
    }
    if (rest != nullptr && job->scaleEighths != 1) {
        notTaken = true;
        return result;
    }
    const QSize outStored(static_cast<int>(job->cinfo.output_width), static_cast<int>(job->cinfo.output_height));
    const QSize outOriented = orientedSize(outStored, job->orientation);
    // The limit holds for what is decoded: at a reduced scale a picture far
    // larger than the limit fits in it.
    if (rgb32Bytes(outOriented) > request.memoryLimit) {
        result.status = {PictureFailure::TooLarge, QStringLiteral("Picture needs more memory than allowed")};
        return result;
    }
    // libjpeg's own big arrays (a progressive file's coefficients) share the
    // limit with our output buffer.
    job->cinfo.mem->max_memory_to_use =
        static_cast<long>(std::max<qint64>(1, request.memoryLimit - rgb32Bytes(outOriented)));

    QImage& slot = pool.acquire(outOriented, QImage::Format_RGB32);
    if (slot.isNull()) {
        result.status = {PictureFailure::TooLarge, QStringLiteral("Out of memory for the picture")};
        return result;
    }
    job->dest = slot.bits(); // the pool alone holds it: no copy
    // Holding a copy keeps the pixels alive and the pool off them, should a
    // progress callback start another decode with this decoder.
    const QImage buffer = slot;
    job->destStride = buffer.bytesPerLine();
    job->image = &buffer;
    job->progress = request.progress ? &request.progress : nullptr;
    job->cancel = request.cancel;
    const jpegeighth::Outcome eighth = decodeEighth(job.get(), request, request.memoryLimit - rgb32Bytes(outOriented), rest);
    if (eighth == jpegeighth::Outcome::Cancelled) {
        result.status = {PictureFailure::Damaged, QStringLiteral("Decode cancelled")};
        return result;
    }
    if (eighth == jpegeighth::Outcome::NotTaken && rest != nullptr) {
        notTaken = true;
        return result;
    }
    if (eighth == jpegeighth::Outcome::NotTaken && !stepDecompress(job.get())) {
        result.status = failureOf(*job);
        return result;
    }
    result.damaged = job->warnings > 0;
    if (result.damaged) {
        result.status.detail = QString::fromLocal8Bit(job->firstWarning);
    }
    if (!request.displaySize.isEmpty() && request.displaySize != buffer.size()) {
        result.image = buffer.scaled(request.displaySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        result.image = buffer;
    }
    return result;
}

} // namespace

QSize JpegHeader::orientedSize() const
{
    return ::orientedSize(storedSize, orientation);
}

PictureStatus readJpegHeader(const QByteArray& data, JpegHeader& header)
{
    const JobPtr job = makeJob(data);
    if (!stepReadHeader(job.get())) {
        return failureOf(*job);
    }
    header.storedSize = QSize(static_cast<int>(job->cinfo.image_width), static_cast<int>(job->cinfo.image_height));
    header.orientation = orientationOf(*job);
    header.progressive = job->cinfo.progressive_mode;
    return {};
}

DecodedPicture decodeJpeg(const QByteArray& data, const JpegDecodeRequest& request, ImageBufferPool& pool)
{
    bool notTaken = false;
    return decodeWith(data, request, pool, nullptr, notTaken);
}

std::optional<DecodedPicture> decodeJpegEighthFromFile(const QByteArray& head, const JpegFileRest& rest,
                                                       const JpegDecodeRequest& request, ImageBufferPool& pool)
{
    bool notTaken = false;
    DecodedPicture result = decodeWith(head, request, pool, &rest, notTaken);
    if (notTaken) {
        return std::nullopt;
    }
    return result;
}
