/*
 * Draws synthetic pictures and encodes them in memory, so decoder tests know exactly what pixels
 * and headers they feed in. A QImage from the drawing functions goes through encodeJpeg, whose
 * options choose sampling, scan type, restarts and an EXIF block; flatJpeg feeds libjpeg directly
 * without an image. Other functions produce headers whose claimed size need not match the data
 * behind them. The calls share no state. Both encoders use libjpeg's standard error manager, whose
 * fatal error handler exits the process, so impossible settings end the test run instead of
 * returning an error.
 */
#include "jpegfixture.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace fixture {

namespace {

// Builds a 32-byte APP1 payload: the 6-byte signature, then a 26-byte TIFF part made of header
// (8), entry count (2), one entry (12) and next-directory offset (4). Offsets inside the TIFF part
// count from its byte order mark, not from the signature.
QByteArray exifBlock(int orientation, bool bigEndian)
{
    // The length is given because the literal contains null bytes; measured as a C string it would
    // end after four characters.
    QByteArray block("Exif\0\0", 6);
    QByteArray tiff(8 + 2 + 12 + 4, '\0');
    auto* t = reinterpret_cast<uchar*>(tiff.data());
    auto put16 = [&](int at, quint16 v) {
        bigEndian ? qToBigEndian(v, t + at) : qToLittleEndian(v, t + at);
    };
    auto put32 = [&](int at, quint32 v) {
        bigEndian ? qToBigEndian(v, t + at) : qToLittleEndian(v, t + at);
    };
    t[0] = t[1] = bigEndian ? 'M' : 'I';
    put16(2, 42);
    put32(4, 8);      // IFD0 right after the header
    put16(8, 1);      // one entry
    put16(10, 0x0112); // Orientation
    put16(12, 3);     // SHORT
    put32(14, 1);     // one value
    // A SHORT sits at the front of the four-byte value field whatever the byte order, and the
    // other two bytes stay zero. Orientation 6 gives 00 06 00 00 big-endian and 06 00 00 00
    // little-endian.
    put16(18, static_cast<quint16>(orientation));
    put32(22, 0);     // no next IFD
    return block + tiff;
}

} // namespace

QByteArray encodeJpeg(const QImage& image, const JpegOptions& options)
{
    const QImage rgb = image.convertToFormat(options.greyscale ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates and grows this buffer itself; the pointer and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = options.greyscale ? 1 : 3;
    cinfo.in_color_space = options.greyscale ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space and overwrite sampling and scan settings, so
    // the space is set before this call and the options are applied after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // The default luma factors of 2x2 against chroma at 1x1 give 4:2:0; 1x1 for luma gives 4:4:4.
    if (!options.greyscale && !options.subsample) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    // Explicit factors come last and so win over subsample. Both must be set: 2 and 1 give 4:2:2.
    if (!options.greyscale && options.lumaH > 0) {
        cinfo.comp_info[0].h_samp_factor = options.lumaH;
        cinfo.comp_info[0].v_samp_factor = options.lumaV;
    }
    cinfo.restart_in_rows = options.restartRows;
    if (options.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between starting the compression and writing the first
    // row.
    if (options.orientation != 0) {
        const QByteArray exif = exifBlock(options.orientation, options.bigEndianExif);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()),
                          static_cast<unsigned int>(exif.size()));
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not release the output buffer, so it is copied here and then
    // freed.
    QByteArray result(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    std::free(out);
    return result;
}

QByteArray flatJpeg(int width, int height, QRgb colour)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One row serves for the whole height, so pixel memory depends on the width alone: 60000
    // pixels need 180,000 bytes.
    std::vector<unsigned char> line(static_cast<size_t>(width) * 3);
    for (size_t x = 0; x < line.size(); x += 3) {
        line[x] = static_cast<unsigned char>(qRed(colour));
        line[x + 1] = static_cast<unsigned char>(qGreen(colour));
        line[x + 2] = static_cast<unsigned char>(qBlue(colour));
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray result(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    std::free(out);
    return result;
}

// Patches its own copy of the data and returns it, or an empty array when no frame header is
// reached.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    // Walk the marker segments to the first start-of-frame.
    qsizetype at = 2;
    // The last byte patched is at + 8, so this bound keeps the writes inside the array.
    while (at + 9 < jpeg.size()) {
        const auto marker = static_cast<uchar>(jpeg[at + 1]);
        const int length = (static_cast<uchar>(jpeg[at + 2]) << 8) | static_cast<uchar>(jpeg[at + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            // Marker (2), length (2) and sample precision (1) come first, so height is at offset 5
            // and width at 7.
            auto* p = reinterpret_cast<uchar*>(jpeg.data() + at + 5);
            qToBigEndian(static_cast<quint16>(height), p);
            qToBigEndian(static_cast<quint16>(width), p + 2);
            return jpeg;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // leads to 20.
        at += 2 + length;
    }
    return {};
}

QByteArray bmpHeader(int width, int height)
{
    QByteArray data(54, '\0');
    auto* p = reinterpret_cast<uchar*>(data.data());
    // BMP rows are padded to four bytes: width 5 needs 15 bytes and takes 16.
    const quint32 rowBytes = (static_cast<quint32>(width) * 3 + 3) / 4 * 4;
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian(static_cast<quint32>(54 + rowBytes * static_cast<quint32>(height)), p + 2);
    qToLittleEndian<quint32>(54, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian(static_cast<qint32>(width), p + 18);
    qToLittleEndian(static_cast<qint32>(height), p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(24, p + 28);
    return data;
}

QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const QRgb colour = bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255))
                                       : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0));
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

QImage photoLike(int width, int height, int grain)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width;
            const double fy = static_cast<double>(y) / height;
            const unsigned hash = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
            // The upper 16 hash bits scale to 0..grain-1 and are then centred: grain 16 gives
            // -8..7, grain 0 gives none. The hash depends only on position, so every run draws the
            // same picture.
            const int noise = static_cast<int>(static_cast<qint64>(hash >> 16) * grain / 65536) - grain / 2;
            const int r = static_cast<int>(120 + 100 * std::sin(6.0 * fx + 2.0 * fy)) + noise;
            const int g = static_cast<int>(110 + 90 * std::cos(4.0 * fy - 3.0 * fx)) + noise;
            const int b = static_cast<int>(100 + 80 * std::sin(9.0 * fx * fy)) + noise;
            // Strong grain leaves the byte range: red can reach 220 + 127 = 347.
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

} // namespace fixture
