#include "resources/strings.h"

#include <array>

namespace {

// Entries without a text are unused by the program.
constexpr std::array<const char*, 19> kTable = {
    nullptr,
    "",
    "",
    "Completed",
    "Favourites is full with ",
    "entries.",
    "Please DELETE an entry and try again.",
    "",
    "This file already exisit. Overwrite it?",
    "The picture cannot be decrypted",
    "",
    "Only ONE file can be renamed at a time.",
    "Error: Unable to rename the file It may already exist,, or be in use by another program.",
    "",
    "Warning: Unencrypted file(s) sent to the recycle bin during this session.",
    "Remember to empty the recycle bin to prevent others from restoring these files",
    "Please check your pass phrase",
    "This action is irrevocable. Continue DELETE?",
    "Warning: This setting will DELETE all the input files!",
};

} // namespace

QString LoadStr(int id)
{
    if (id <= 0 || id >= int(kTable.size())) {
        return {};
    }
    return QString::fromUtf8(kTable[size_t(id)]);
}
