#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    return 0;
}

// HEIC, HEIF and AVIF through libheif (its HEVC and AV1 decoders behind it).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureDecoder decoder;
    decoder.setMemoryLimit(qint64(8) << 20);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    fuzzsupport::decodeBoth(decoder, bytes, PictureFormat::Heif);
    return 0;
}
