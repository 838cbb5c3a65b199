#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    return 0;
}

// JPEG XL through libjxl, whole and from its low-resolution pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureDecoder decoder;
    decoder.setMemoryLimit(qint64(8) << 20);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    fuzzsupport::decodeBoth(decoder, bytes, PictureFormat::JpegXl);
    return 0;
}
