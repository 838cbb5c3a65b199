#include "fuzzsupport.h"

// libheif's AV1 decoder wrapper hands damaged AV1 data to dav1d and, when
// dav1d refuses it, drops its reference to the data without releasing it:
// 40 bytes per damaged AVIF, the library's own. The report's stack ends in
// dav1d, which has no frame pointers.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdav1d.so\n";
}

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
