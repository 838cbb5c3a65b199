/*
 * Decodes the part of a single-scan JPEG that covers a rectangle given in upright coordinates, and
 * returns it upright together with the place it fills. decodeJpegRegion maps the rectangle into
 * the stored frame, widens it, has libjpeg decode just that window, and turns the pixels if
 * needed. The step functions share one RegionJob and must run in the order stepHeader, stepStart,
 * stepRows, as each builds on the libjpeg state left by the one before. Failures give an empty
 * JpegRegion.
 */
#include "platform/picture/jpegregion.h"

#include "platform/picture/exiforientation.h"
#include "platform/picture/jpeggeometry.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

#include <jpeglib.h>

// As in the whole-picture reader, libjpeg's errors jump back into the step
// functions, which hold only trivially destructible locals.

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// These bytes read as one 32-bit word 0xAARRGGBB, the layout of QImage::Format_RGB32, so libjpeg
// can write its rows straight into the image.
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_ARGB;
#endif

// Fancy upsampling and block edges make the outermost pixels of a cropped
// decode differ from a whole decode; this many more on each side keep the
// wanted ones exact.
constexpr int kMargin = 16;

// Lives on the heap, so values written before a longjmp are still valid after it, which changed
// locals of a step function would not be.
struct RegionJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    int orientation;
    // The stored rows and columns decoded.
    JDIMENSION left;
    // jpeg_crop_scanline changes left and width in place, so the values after stepStart are the
    // ones that count.
    JDIMENSION width;
    JDIMENSION top;
    // Exclusive: one past the last row decoded.
    JDIMENSION bottom;
    unsigned char* dest;
    qsizetype stride;
};

// libjpeg requires that error_exit does not return. The jump goes to the latest setjmp, so each
// step sets its own before it calls into the decoder: the frame of an earlier step is gone by
// then.
void regionErrorExit(j_common_ptr cinfo)
{
    std::longjmp(static_cast<RegionJob*>(cinfo->client_data)->jump, 1);
}

void regionSilence(j_common_ptr) {}

int orientationOf(const jpeg_decompress_struct& cinfo)
{
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
        // APP1 also carries other data such as XMP, so the Exif prefix decides. The length test
        // comes first to keep memcmp inside the segment.
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            return exifOrientation(marker->data, marker->data_length);
        }
    }
    return exif::kUpright;
}

// The orientation that turns an upright point back into the stored frame.
int inverseOrientation(int orientation)
{
    // The two quarter turns undo each other. Half turns, mirrorings and both diagonal flips are
    // their own inverse.
    switch (exif::normalised(orientation)) {
    case exif::kRotated90:
        return exif::kRotated270;
    case exif::kRotated270:
        return exif::kRotated90;
    default:
        return exif::normalised(orientation);
    }
}

// The rectangle covering the turned corners (QRect::normalized() would
// count the turned corners' pixels out).
QRect mapRect(QRect rect, QSize frame, int orientation)
{
    // Opposite corners stay opposite, but may swap sides. Mirrored in a frame 100 wide, x 0..9
    // becomes 99..90, and min and max make that 90..99, still 10 columns.
    const QPoint a = orientedPoint(rect.topLeft(), frame, orientation);
    const QPoint b = orientedPoint(rect.bottomRight(), frame, orientation);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

bool stepHeader(RegionJob* job, const QByteArray& data)
{
    job->cinfo.err = jpeg_std_error(&job->err);
    job->err.error_exit = regionErrorExit;
    job->err.output_message = regionSilence;
    if (setjmp(job->jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&job->cinfo);
    job->cinfo.client_data = job;
    // The source points into data without a copy, so data must stay alive until the last row is
    // read.
    jpeg_mem_src(&job->cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    // Must come before jpeg_read_header, which otherwise drops APP1. The limit is above the
    // longest payload a segment can have, so it is kept whole.
    jpeg_save_markers(&job->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&job->cinfo, TRUE);
    job->orientation = orientationOf(job->cinfo);
    return true;
}

// Starts the decode with the settings of a whole decode at the natural size
// and narrows it to the stored columns; false when the file is not one
// that decodes in part cheaply.
bool stepStart(RegionJob* job, long memoryLimit)
{
    if (setjmp(job->jump) != 0) {
        return false;
    }
    j_decompress_ptr cinfo = &job->cinfo;
    // With several scans, all of them must be read before a row is final, which loses the gain of
    // a partial decode. libjpeg does not convert CMYK or YCCK to RGB.
    if (cinfo->progressive_mode || jpeg_has_multiple_scans(cinfo) || cinfo->jpeg_color_space == JCS_CMYK
        || cinfo->jpeg_color_space == JCS_YCCK) {
        return false;
    }
    cinfo->out_color_space = kRgb32Space;
    cinfo->scale_num = 1;
    cinfo->scale_denom = 1;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->mem->max_memory_to_use = memoryLimit;
    jpeg_start_decompress(cinfo);
    // The rows in dest are laid out for four bytes a pixel.
    if (cinfo->output_components != 4) {
        return false;
    }
    // Allowed only between the start and the first row. left moves down to a block edge and width
    // grows by as much: with blocks 16 wide, left 100 and width 50 become 96 and 54.
    jpeg_crop_scanline(cinfo, &job->left, &job->width);
    return true;
}

bool stepRows(RegionJob* job)
{
    if (setjmp(job->jump) != 0) {
        return false;
    }
    j_decompress_ptr cinfo = &job->cinfo;
    if (job->top > 0 && jpeg_skip_scanlines(cinfo, job->top) != job->top) {
        return false;
    }
    while (cinfo->output_scanline < job->bottom) {
        // output_scanline counts from the top of the picture, dest from row top: with top 200,
        // scanline 200 goes to row 0.
        JSAMPROW row = job->dest + static_cast<qsizetype>(cinfo->output_scanline - job->top) * job->stride;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            return false;
        }
    }
    return true;
}

// Frees libjpeg's memory before the job that holds cinfo. This also works on a decode stopped
// midway, so no step has to finish it.
struct JobDeleter {
    void operator()(RegionJob* job) const
    {
        jpeg_destroy_decompress(&job->cinfo);
        delete job;
    }
};

} // namespace

JpegRegion decodeJpegRegion(const QByteArray& data, QRect wanted, qint64 memoryLimit)
{
    const std::unique_ptr<RegionJob, JobDeleter> job(new RegionJob());
    if (!stepHeader(job.get(), data)) {
        return {};
    }
    const QSize stored(static_cast<int>(job->cinfo.image_width), static_cast<int>(job->cinfo.image_height));
    const QSize upright = orientedSize(stored, job->orientation);
    wanted = wanted.intersected(QRect(QPoint(0, 0), upright));
    if (wanted.isEmpty()) {
        return {};
    }
    // The margin is added in the stored frame, where the block edges lie. The second clip drops it
    // where the picture ends.
    const QRect storedWanted = mapRect(wanted, upright, inverseOrientation(job->orientation))
                                   .adjusted(-kMargin, -kMargin, kMargin, kMargin)
                                   .intersected(QRect(QPoint(0, 0), stored));
    job->left = static_cast<JDIMENSION>(storedWanted.left());
    job->width = static_cast<JDIMENSION>(storedWanted.width());
    job->top = static_cast<JDIMENSION>(storedWanted.top());
    job->bottom = static_cast<JDIMENSION>(storedWanted.bottom() + 1);
    // The extra 2 * kMargin columns leave room for the crop's growth, at most 31 columns as a
    // block group is at most 32 wide. A window of 132 by 132 counts as 164 * 132 * 4 = 86592
    // bytes.
    const qint64 bytes = qint64(storedWanted.width() + 2 * kMargin) * storedWanted.height() * 4;
    if (bytes > memoryLimit || !stepStart(job.get(), static_cast<long>(std::max<qint64>(1, memoryLimit - bytes)))) {
        return {};
    }
    // The columns grew to whole blocks.
    const QRect decoded(static_cast<int>(job->left), storedWanted.top(), static_cast<int>(job->width),
                        storedWanted.height());
    // Can be made only now, as stepStart settles the final width.
    QImage part(decoded.size(), QImage::Format_RGB32);
    if (part.isNull()) {
        return {};
    }
    job->dest = part.bits();
    job->stride = part.bytesPerLine();
    if (!stepRows(job.get())) {
        return {};
    }
    JpegRegion region;
    region.placed = mapRect(decoded, stored, job->orientation);
    if (exif::normalised(job->orientation) == exif::kUpright) {
        region.pixels = part;
        return region;
    }
    QImage turned(region.placed.size(), QImage::Format_RGB32);
    if (turned.isNull()) {
        return {};
    }
    // Turning within the part's own frame is enough, since placed already holds the offset in the
    // whole picture.
    for (int y = 0; y < part.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(part.constScanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            const QPoint to = orientedPoint(QPoint(x, y), part.size(), job->orientation);
            reinterpret_cast<quint32*>(turned.scanLine(to.y()))[to.x()] = row[x];
        }
    }
    region.pixels = turned;
    return region;
}
