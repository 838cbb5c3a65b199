/*
 * Fills one constant table of decoder functions on first call.
 */
#include "platform/picture/codectable.h"

const CodecTable& linkedCodecTable()
{
    static const CodecTable table{CodecTable::kVersion, readHeifHeader, decodeHeif, readJxlHeader, decodeJxl};
    return table;
}
