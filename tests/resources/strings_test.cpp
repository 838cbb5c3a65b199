// The message table: the numbered entries keep their numbers and their
// exact texts (misspellings included), and names reach the same texts.
#include "resources/strings.h"

#include <gtest/gtest.h>

namespace {

// One row ties a number, a name and a text together, so both ways of looking up a message are held
// to the same string.
struct Numbered {
    int number;
    Msg name;
    const char* text;
};

// The numbers skip 1, 2, 7, 10 and 13. Those gaps are checked separately below, so a new row with
// one of these numbers also needs that list changed.
const Numbered kNumbered[] = {
    {3, Msg::Completed, "Completed"},
    {4, Msg::FavouritesFullWith, "Favourites is full with "},
    {5, Msg::FavouritesEntries, "entries."},
    {6, Msg::FavouritesDeleteOne, "Please DELETE an entry and try again."},
    {8, Msg::OverwriteFile, "This file already exisit. Overwrite it?"},
    {9, Msg::PictureNotDeciphered, "The picture cannot be decrypted"},
    {11, Msg::RenameOneAtATime, "Only ONE file can be renamed at a time."},
    {12, Msg::RenameFailed, "Error: Unable to rename the file It may already exist,, or be in use by another program."},
    {14, Msg::UnencipheredRecycled, "Warning: Unencrypted file(s) sent to the recycle bin during this session."},
    {15, Msg::EmptyRecycleBin, "Remember to empty the recycle bin to prevent others from restoring these files"},
    {16, Msg::CheckPassPhrase, "Please check your pass phrase"},
    {17, Msg::DeleteIrrevocable, "This action is irrevocable. Continue DELETE?"},
    {18, Msg::SettingDeletesInputs, "Warning: This setting will DELETE all the input files!"},
};

} // namespace

TEST(MessageTable, NumberedEntriesByNumberAndByName)
{
    for (const Numbered& entry : kNumbered) {
        SCOPED_TRACE(entry.number);
        // The argument's type picks the lookup: an int goes by number, a Msg by name.
        EXPECT_EQ(LoadStr(entry.number), QString::fromUtf8(entry.text));
        EXPECT_EQ(LoadStr(entry.name), QString::fromUtf8(entry.text));
    }
    for (int unused : {1, 2, 7, 10, 13}) {
        EXPECT_TRUE(LoadStr(unused).isEmpty()) << unused;
    }
}

TEST(MessageTable, OnlyTheNumberedEntriesHaveNumbers)
{
    // An enumerator's own value must not work as a message number. UnknownPictureFormat has a
    // text, but converted to int it has to give an empty string.
    for (int outside : {-1, 0, 19, int(Msg::UnknownPictureFormat), int(Msg::Count), 1000}) {
        EXPECT_TRUE(LoadStr(outside).isEmpty()) << outside;
    }
    EXPECT_EQ(LoadStr(Msg::UnknownPictureFormat), "Error: Unknown picture format");
    // Count can be passed like a name but stands for no message, so it yields an empty string too.
    EXPECT_TRUE(LoadStr(Msg::Count).isEmpty());
}
