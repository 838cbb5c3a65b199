#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    return 0;
}

// JPEG XL through libjxl, whole and from its low-resolution pass. libjxl
// works in floating point, several times slower than the other decoders:
// pictures above half a megapixel are refused at the header, so that each
// run stays within the fuzzer's time for one input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureDecoder decoder;
    decoder.setMemoryLimit(qint64(2) << 20);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    fuzzsupport::decodeBoth(decoder, bytes, PictureFormat::JpegXl);
    return 0;
}
