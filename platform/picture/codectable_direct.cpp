// Programs that link the decoders in use them as they are.
#include "platform/picture/codectable.h"

const CodecTable* codecTable()
{
    return &linkedCodecTable();
}
