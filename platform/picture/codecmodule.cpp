// The module that the program loads for HEIF and JPEG XL pictures.
#include "platform/picture/codectable.h"

extern "C" __attribute__((visibility("default"))) const CodecTable* velmora_codec_table()
{
    return &linkedCodecTable();
}
