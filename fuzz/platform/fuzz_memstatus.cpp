#include "platform/memstatus.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Whatever the text, the parse ends, and what it finds is plausible.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto status = memstatus::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (status && size < 4) {
        std::abort();
    }
    return 0;
}
