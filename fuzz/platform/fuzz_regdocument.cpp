#include "platform/registry/regdocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any text that parses must write back to a text that parses to the same
// document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegParseError error;
    const auto doc = RegDocument::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (doc) {
        const auto again = RegDocument::parse(doc->toText(), &error);
        if (!again || !(*again == *doc)) {
            std::abort();
        }
    }
    return 0;
}
