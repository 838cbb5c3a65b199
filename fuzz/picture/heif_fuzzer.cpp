#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    return 0;
}

// HEIC, HEIF and AVIF through libheif (its HEVC and AV1 decoders behind it),
// pictures up to a megapixel: a larger one takes the fuzzer longer per input
// than it allows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureDecoder decoder;
    decoder.setMemoryLimit(qint64(4) << 20);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    fuzzsupport::decodeBoth(decoder, bytes, PictureFormat::Heif);
    return 0;
}
