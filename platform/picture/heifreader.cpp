/*
 * Reads HEIF pictures with libheif, either just the size or the pixels as a QImage. Both ways
 * start in openPrimary, which parses the data and finds the primary picture, and both hold the
 * picture's size against the caller's memory limit. Decoding may take a stored thumbnail instead
 * when that is large enough for the display size. The pixels pass to Qt without a copy, and
 * ownership of the libheif image moves with them.
 */
#include "platform/picture/heifreader.h"

#include <libheif/heif.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion bytes, too much for an int.
qint64 rgb32Bytes(QSize size)
{
    return static_cast<qint64>(size.width()) * size.height() * 4;
}

PictureStatus tooLarge()
{
    return {PictureFailure::TooLarge, QStringLiteral("Picture needs more memory than allowed")};
}

PictureStatus damaged(const heif_error& error)
{
    return {PictureFailure::Damaged, QString::fromUtf8(error.message != nullptr ? error.message : "")};
}

// libheif loads its decoders once for the process.
void initialiseOnce()
{
    static const bool done = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)done;
}

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

// The file's boxes and its primary picture. The data is read in place, so
// it must outlive the context.
struct Opened {
    // Members are destroyed in reverse order, so the handle is released before its context.
    Context context;
    Handle primary;
    PictureStatus status;
};

// Callers must check status before using primary, which is null after a failure.
Opened openPrimary(const QByteArray& data, qint64 memoryLimit)
{
    initialiseOnce();
    Opened opened;
    opened.context.reset(heif_context_alloc());
    if (!opened.context) {
        opened.status = tooLarge();
        return opened;
    }
    // libheif's bound is a side: it allows side x side pixels.
    const double pixels = static_cast<double>(memoryLimit) / 4;
    // A limit of 400000000 bytes allows 100000000 pixels, so a side of 10000. The cap of 1 << 30
    // keeps a huge limit within int. This bounds libheif's own work; the callers compare the real
    // size with the limit afterwards.
    heif_context_set_maximum_image_size_limit(opened.context.get(),
                                              static_cast<int>(std::min(std::sqrt(pixels), double(1 << 30))));
    heif_error error = heif_context_read_from_memory_without_copy(opened.context.get(), data.constData(),
                                                                  static_cast<size_t>(data.size()), nullptr);
    if (error.code != heif_error_Ok) {
        opened.status = error.code == heif_error_Memory_allocation_error ? tooLarge() : damaged(error);
        return opened;
    }
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(opened.context.get(), &primary);
    // Taken over before the error check, so that a handle is released on each path.
    opened.primary.reset(primary);
    if (error.code != heif_error_Ok || !opened.primary) {
        opened.status = damaged(error);
    }
    return opened;
}

QSize sizeOf(const heif_image_handle* handle)
{
    return {heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)};
}

// The smallest thumbnail that covers the display size, or none.
Handle coveringThumbnail(heif_image_handle* primary, QSize natural, QSize display)
{
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    // An implausibly long list is passed over, and the full picture is decoded instead.
    if (count <= 0 || count > 64) {
        return {};
    }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    Handle best;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[static_cast<std::size_t>(i)], &thumbnail).code != heif_error_Ok) {
            continue;
        }
        Handle candidate(thumbnail);
        // The cross products may differ by the picture's longer side, which leaves room for
        // rounding. For 4000 x 3000, a 320 x 240 thumbnail differs by 0 and 320 x 241 by 4000,
        // both accepted; 320 x 242 differs by 8000 and is refused.
        const QSize size = sizeOf(thumbnail);
        // A thumbnail of another shape (cropped, or not turned like the
        // picture) would show something else.
        const bool sameShape = std::abs(static_cast<qint64>(size.width()) * natural.height()
                                        - static_cast<qint64>(size.height()) * natural.width())
                            <= static_cast<qint64>(std::max(natural.width(), natural.height()));
        // Covering both sides means the thumbnail is only ever scaled down. One as wide as the
        // picture itself would save nothing.
        if (!sameShape || size.width() < display.width() || size.height() < display.height()
            || size.width() >= natural.width()) {
            continue;
        }
        // The candidates share one shape, so comparing widths is enough to find the smallest.
        if (!best || size.width() < sizeOf(best.get()).width()) {
            best = std::move(candidate);
        }
    }
    return best;
}

// QImage calls this when the last image sharing the pixels goes away.
void releaseHeifImage(void* image)
{
    heif_image_release(static_cast<heif_image*>(image));
}

} // namespace

PictureStatus readHeifHeader(const QByteArray& data, qint64 memoryLimit, HeifHeader& header)
{
    const Opened opened = openPrimary(data, memoryLimit);
    if (!opened.status.ok()) {
        return opened.status;
    }
    // The size is stored before the checks, so header.size is also filled in when the memory check
    // below answers TooLarge.
    header.size = sizeOf(opened.primary.get());
    if (header.size.isEmpty()) {
        return {PictureFailure::Damaged, QStringLiteral("Picture has no size")};
    }
    if (rgb32Bytes(header.size) > memoryLimit) {
        return tooLarge();
    }
    return {};
}

// An empty displaySize asks for the natural size. Otherwise the result has exactly displaySize,
// with the proportions left to the caller.
DecodedPicture decodeHeif(const QByteArray& data, qint64 memoryLimit, QSize displaySize)
{
    DecodedPicture result;
    Opened opened = openPrimary(data, memoryLimit);
    if (!opened.status.ok()) {
        result.status = opened.status;
        return result;
    }
    const QSize natural = sizeOf(opened.primary.get());
    // Both sizes count: the natural one may have to be decoded in full, and the display one is
    // what scaling allocates. An unset QSize of -1 x -1 comes to just 4 bytes here.
    if (natural.isEmpty() || rgb32Bytes(natural) > memoryLimit || rgb32Bytes(displaySize) > memoryLimit) {
        result.status = natural.isEmpty() ? PictureStatus{PictureFailure::Damaged, QStringLiteral("Picture has no size")}
                                          : tooLarge();
        return result;
    }
    heif_image_handle* source = opened.primary.get();
    // Declared outside the block because source may point into it until decoding is done.
    Handle thumbnail;
    if (!displaySize.isEmpty()) {
        thumbnail = coveringThumbnail(source, natural, displaySize);
        if (thumbnail) {
            source = thumbnail.get();
        }
    }
    // Asked of the picture that is really decoded, which may be the thumbnail.
    const bool alpha = heif_image_handle_has_alpha_channel(source) != 0;
    heif_image* decodedImage = nullptr;
    // Four bytes a pixel whether or not there is alpha: Qt smooths RGBX
    // pixels as they are, where three-byte pixels would be copied first.
    const heif_error error =
        heif_decode_image(source, &decodedImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    Image image(decodedImage);
    if (error.code != heif_error_Ok || !image) {
        result.status = error.code == heif_error_Memory_allocation_error ? tooLarge() : damaged(error);
        return result;
    }
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // A stride shorter than a row would let QImage read past the plane. Only the primary picture
    // must match natural, since a thumbnail has its own size.
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4
        || (source == opened.primary.get() && QSize(width, height) != natural)) {
        result.status = {PictureFailure::Damaged, QStringLiteral("Decoded picture does not match its header")};
        return result;
    }
    // The decoded plane is shown in place; the picture lets go of it.
    heif_image* const plane = image.release();
    // From here releaseHeifImage frees the plane, not the smart pointer. The early returns above
    // still relied on that pointer, so the release must come after the checks.
    const QImage view(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888,
                      releaseHeifImage, plane);
    const QSize wanted = displaySize.isEmpty() ? natural : displaySize;
    if (wanted != view.size()) {
        // Scaling makes an image with its own pixels, so the decoded plane is freed when view goes
        // out of scope.
        result.image = view.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // Qt draws these pixels as they are: no copy of a picture this size.
        result.image = view;
    }
    // A null image, such as scaling gives when it cannot allocate, is reported as a lack of
    // memory.
    if (result.image.isNull()) {
        result.status = tooLarge();
    }
    return result;
}
