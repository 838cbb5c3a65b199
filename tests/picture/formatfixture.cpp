/*
 * Turns a QImage into the bytes of a HEIF or AVIF, JPEG XL or GIF file in memory, so that tests
 * can make their own input. Each encoder first converts the picture to a pixel layout its library
 * takes, then collects the output in a QByteArray: libheif and giflib push theirs through write
 * callbacks, while libjxl fills a buffer that grows on demand. The failures that are checked for
 * give an empty array, so callers should test for that before decoding.
 */
#include "formatfixture.h"

#include <gif_lib.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <vector>

namespace fixture {

namespace {

// The userdata is the QByteArray that encodeHeif hands to heif_context_write; appending keeps the
// output whole however many pieces it comes in.
heif_error heifWrite(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The picture as libheif's interleaved RGB or RGBA plane.
heif_image* heifImage(const QImage& source)
{
    const bool alpha = source.hasAlphaChannel();
    const QImage rgb = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const auto rowBytes = static_cast<std::size_t>(rgb.width()) * (alpha ? 4 : 3);
    // Rows are copied one at a time because the two strides may differ: five RGB pixels are 15
    // bytes, which QImage pads to 16, while libheif chooses its own padding.
    for (int y = 0; y < rgb.height(); ++y) {
        std::memcpy(plane + static_cast<qsizetype>(y) * stride, rgb.constScanLine(y), rowBytes);
    }
    return image;
}

// giflib takes a count other than the length asked for as a failed write. UserData is the array
// given to EGifOpen.
int gifWrite(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

} // namespace

QByteArray encodeHeif(const QImage& image, const HeifOptions& options)
{
    heif_init(nullptr);
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* encoder = nullptr;
    const heif_compression_format format =
        options.codec == HeifCodec::Hevc ? heif_compression_HEVC : heif_compression_AV1;
    // Fails when the libheif in use has no encoder for this format. Nothing but the context is
    // held yet, and its pointer frees it.
    if (heif_context_get_encoder_for_format(context.get(), format, &encoder).code != heif_error_Ok) {
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, options.quality);
    if (options.fastest) {
        if (options.codec == HeifCodec::Hevc) {
            heif_encoder_set_parameter(encoder, "preset", "ultrafast");
        } else {
            heif_encoder_set_parameter_integer(encoder, "speed", 9);
        }
    }
    heif_encoding_options* encoding = heif_encoding_options_alloc();
    // The cast needs options.orientation to use the numbers of heif_orientation, which are the
    // EXIF values 1 to 8.
    encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
    heif_image* picture = heifImage(image);
    heif_image_handle* handle = nullptr;
    QByteArray bytes;
    // On failure bytes stays empty and control still reaches the releases at the end.
    if (heif_context_encode_image(context.get(), picture, encoder, encoding, &handle).code == heif_error_Ok) {
        if (options.thumbnailBox > 0) {
            // libheif scales the thumbnail's source into the box.
            heif_image* source = options.thumbnail.isNull() ? picture : heifImage(options.thumbnail);
            heif_image_handle* thumbnail = nullptr;
            heif_context_encode_thumbnail(context.get(), source, handle, encoder, encoding, options.thumbnailBox,
                                          &thumbnail);
            heif_image_handle_release(thumbnail);
            // Without a thumbnail of its own, source is picture itself, which is released further
            // down; releasing it here too would free it twice.
            if (source != picture) {
                heif_image_release(source);
            }
        }
        // The 1 is the version of the writer interface, which has the write callback as its one
        // function.
        heif_writer writer{1, heifWrite};
        heif_context_write(context.get(), &writer, &bytes);
        heif_image_handle_release(handle);
    }
    heif_image_release(picture);
    heif_encoding_options_free(encoding);
    heif_encoder_release(encoder);
    return bytes;
}

QByteArray encodeJxl(const QImage& image, const JxlOptions& options)
{
    const bool alpha = image.hasAlphaChannel();
    const QImage rgb = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<uint32_t>(rgb.width());
    info.ysize = static_cast<uint32_t>(rgb.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.alpha_bits = alpha ? 8 : 0;
    // JPEG XL counts alpha as an extra channel, apart from the three colour channels, so both its
    // depth and the channel count must be set.
    info.num_extra_channels = alpha ? 1 : 0;
    // Lossless coding needs the original colour profile kept; otherwise libjxl converts the pixels
    // to its own XYB colour space, which does not give them back exactly.
    info.uses_original_profile = options.distance == 0.0f ? JXL_TRUE : JXL_FALSE;
    info.orientation = static_cast<JxlOrientation>(options.orientation);
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS
        || JxlEncoderSetColorEncoding(encoder.get(), &colour) != JXL_ENC_SUCCESS) {
        return {};
    }
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, options.effort);
    if (options.distance == 0.0f) {
        JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    } else {
        JxlEncoderSetFrameDistance(settings, options.distance);
    }
    const std::size_t channels = alpha ? 4 : 3;
    // Packed without row padding, to match the alignment of 0 in the pixel format below. QImage
    // pads its rows to four bytes, so its buffer cannot be passed as it is.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(rgb.width()) * rgb.height() * channels);
    for (int y = 0; y < rgb.height(); ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rgb.width() * channels, rgb.constScanLine(y),
                    static_cast<std::size_t>(rgb.width()) * channels);
    }
    const JxlPixelFormat format{static_cast<uint32_t>(channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS) {
        return {};
    }
    // Tells the encoder that no more frames follow; without it the output loop could not bring the
    // file to its end.
    JxlEncoderCloseInput(encoder.get());
    QByteArray bytes(1 << 16, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        // Worked out afresh on each round, since the resize below may move the buffer. An output
        // of 150000 bytes takes sizes 65536, 131072 and 262144, and is cut to 150000 after the
        // loop.
        auto* next = reinterpret_cast<uint8_t*>(bytes.data()) + used;
        size_t available = static_cast<size_t>(bytes.size() - used);
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &available);
        used = next - reinterpret_cast<uint8_t*>(bytes.data());
        if (status == JXL_ENC_SUCCESS) {
            break;
        }
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            return {};
        }
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(used);
    return bytes;
}

QByteArray encodeGif(const QImage& image)
{
    // ThresholdDither picks the closest palette colour without spreading the error, so flat areas
    // stay flat.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, gifWrite, &error);
    if (gif == nullptr) {
        return {};
    }
    // giflib wants a power of two as the map's size, so the table always has 256 entries and those
    // past the image's palette stay black.
    std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
    for (int i = 0; i < indexed.colorCount() && i < 256; ++i) {
        const QRgb c = indexed.color(i);
        colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                                                static_cast<GifByteType>(qBlue(c))};
    }
    // Qt gives transparency a colour of its own; the graphic control
    // extension names it.
    int transparent = -1;
    // Stays at -1 when no entry is fully transparent; of several, the last one is taken.
    for (int i = 0; i < indexed.colorCount() && i < 256; ++i) {
        if (qAlpha(indexed.color(i)) == 0) {
            transparent = i;
        }
    }
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // giflib keeps its own copy of the map, so map remains ours and is freed below on success and
    // failure alike.
    bool ok = EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) != GIF_ERROR;
    if (ok && transparent >= 0) {
        // The 1 sets the transparency flag, the two zeros are the delay, and the last byte is the
        // index: entry 5 gives {1, 0, 0, 5}. The block applies to the image after it, so it has to
        // precede the image descriptor.
        const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
    }
    // The null map makes the image use the global one from the screen descriptor; false means not
    // interlaced.
    ok = ok && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < indexed.height(); ++y) {
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), indexed.width()) != GIF_ERROR;
    }
    GifFreeMapObject(map);
    // Closing writes the end of the file through gifWrite, so bytes is complete only after this
    // call.
    EGifCloseFile(gif, &error);
    return ok ? bytes : QByteArray();
}

} // namespace fixture
