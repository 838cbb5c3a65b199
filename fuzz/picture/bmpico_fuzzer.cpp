#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    return 0;
}

// Every input goes to both readers: each must refuse the other's files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const PictureFormat format : {PictureFormat::Bitmap, PictureFormat::Icon}) {
        PictureDecoder decoder;
        decoder.setMemoryLimit(qint64(8) << 20);
        fuzzsupport::decodeBoth(decoder, bytes, format);
    }
    return 0;
}
