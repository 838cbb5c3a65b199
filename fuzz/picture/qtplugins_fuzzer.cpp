#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    return 0;
}

// PNG and GIF through Qt's own readers, WebP and TIFF through its image
// format plugins: every input goes to all four, each must refuse the others.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Gif, PictureFormat::WebP, PictureFormat::Tiff}) {
        PictureDecoder decoder;
        decoder.setMemoryLimit(qint64(8) << 20);
        fuzzsupport::decodeBoth(decoder, bytes, format);
    }
    return 0;
}
