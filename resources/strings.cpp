/*
 * Holds the program's message texts in one table and returns them by identifier. The identifier's
 * number is the index of its row, so a lookup needs no search. A check at compile time keeps rows
 * and identifiers in step, and the lookup relies on it. Callers use either the identifier or, for
 * the first rows only, a plain number, which is converted and passed to the same lookup.
 */
#include "resources/strings.h"

#include <array>

namespace {

// The identifier is repeated in each row so that inOrder() can compare it with the row's position;
// the lookup itself does not read it.
struct Entry {
    Msg id;
    const char* text;
};

// Makes an identifier from a bare number, for rows whose number has no text in use. Such a row
// still has to be there: without at(7), every later row would move up by one and the order check
// would fail.
constexpr Msg at(int n)
{
    return Msg(n);
}

// In the order of the identifiers; numbered entries without a text are
// unused by the program.
constexpr std::array<Entry, size_t(Msg::Count)> kTable = {{
    {at(0), ""},
    {at(1), ""},
    {at(2), ""},
    {Msg::Completed, "Completed"},
    {Msg::FavouritesFullWith, "Favourites is full with "},
    {Msg::FavouritesEntries, "entries."},
    {Msg::FavouritesDeleteOne, "Please DELETE an entry and try again."},
    {at(7), ""},
    {Msg::OverwriteFile, "This file already exisit. Overwrite it?"},
    {Msg::PictureNotDeciphered, "The picture cannot be decrypted"},
    {at(10), ""},
    {Msg::RenameOneAtATime, "Only ONE file can be renamed at a time."},
    {Msg::RenameFailed, "Error: Unable to rename the file It may already exist,, or be in use by another program."},
    {at(13), ""},
    {Msg::UnencipheredRecycled, "Warning: Unencrypted file(s) sent to the recycle bin during this session."},
    {Msg::EmptyRecycleBin, "Remember to empty the recycle bin to prevent others from restoring these files"},
    {Msg::CheckPassPhrase, "Please check your pass phrase"},
    {Msg::DeleteIrrevocable, "This action is irrevocable. Continue DELETE?"},
    {Msg::SettingDeletesInputs, "Warning: This setting will DELETE all the input files!"},

    {Msg::UnknownPictureFormat, "Error: Unknown picture format"},
    {Msg::PictureNoArea, "The picture has no area"},
    {Msg::UnableToRead, "Unable to read the file \"%1\": %2"},
    {Msg::EncipheredFileDamaged, "The file \"%1\" is damaged or was changed, and cannot be deciphered"},
    {Msg::TextCut, "\n[... only the first %1 MB are shown]"},
    {Msg::StatusFile, "File: "},
    {Msg::FilesSelected, "%1 files selected of %2"},
    {Msg::StoredFolderGone, "The stored Folder is no longer available."},
    {Msg::DriveNotAvailable, "That Drive is not available."},
    {Msg::NameEmpty, "Please enter a name."},
    {Msg::NameWithSeparator, "A name cannot contain \"/\". Please enter a name without it."},
    {Msg::NameIsDots, "\"%1\" cannot be used as a name."},
    {Msg::FolderExists, "\"%1\" already exists."},
    {Msg::FolderNotMade, "Unable to make the folder \"%1\": %2"},
    {Msg::ErrorDetails, "Sorry, but an eror has occured.\r\rError details are:- \rClass name: %1\r"
                        "Message: %2\r\rThe program will now terminate."},
    {Msg::SettingsDamaged, "The settings file \"%1\" is damaged at line %2: %3.\r\r"
                           "Velmora will run on its first-run settings and leave the file as it is, "
                           "so that it can be repaired."},
    {Msg::SettingsUnreadable, "The settings file \"%1\" cannot be read: %2.\r\r"
                              "Velmora will run on its first-run settings and leave the file as it is."},
    {Msg::SettingsUnwritable, "The settings file \"%1\" cannot be written: %2.\r\r"
                              "Velmora will keep this run's settings in memory and not try to save them again."},
    {Msg::BatchProgress, "%1% completed"},
    {Msg::BatchFileProgress, " (%1% of this file)"},
    {Msg::BatchStopping, " - stopping after this file"},
    {Msg::BatchStopped, "Stopped: %1 of %2 files done"},
    {Msg::BatchLooksWrong, "These files do not look like their kind after deciphering; the pass phrase may be "
                           "wrong. Their enciphered files were kept:"},
    {Msg::PassPhrasesDiffer, "The Pass Phrases do not match. Try again."},
    {Msg::PassPhraseTooShort, "The Pass Phrase must be at least 10 characters. Please try again."},
    {Msg::PassPhraseCodePage, "The Pass Phrase may only use the characters of the Windows-1252 character set. "
                              "Please try again."},
    {Msg::RememberPassPhraseWarning, "Warning: This action will allow others to view your files if they get "
                                     "physical control of your system."},
    {Msg::RememberPassPhraseQuestion, "Are you sure that you want to remember your PassPhrase?"},
    {Msg::Aborted, "Aborted"},
    {Msg::SlideShowPaused, "Slide show paused, press ENTER to continue"},
    {Msg::NoWebBrowser, "Unable to run your Web browser"},
    {Msg::NoDefaultPrinter, "There is no default printer currently selected"},
    {Msg::PassPhraseCount, "%1/%2"},
    {Msg::PassPhraseLimits, "The Pass Phrase must be %1 to %2 characters. Characters typed after the %2th are "
                            "not kept."},
    {Msg::EncipheredEmpty, "The file \"%1\" is empty: there is nothing to decrypt."},
    {Msg::EncipheredCutShort, "Warning: This file is damaged (cut short); its last bytes cannot be decrypted."},
    {Msg::CipherFormatNote, ".kqf: opens in every copy of this program; .age: authenticated, opens with any age tool"},
    {Msg::BatchWrongPassPhrase, "The pass phrase does not open these files; nothing was written for them and they "
                                "were kept:"},
    {Msg::BatchDamagedFile, "The file \"%1\" is damaged or was changed since it was enciphered; nothing was "
                            "written for it."},
}};

// Walks the table at compile time and compares each row's identifier with its index. Swapping the
// rows for 8 and 9, for example, gives false at index 8. The array's length is fixed by
// Msg::Count, so rows left out at the end are filled with identifier 0 and a null text and are
// caught as well, while a row too many does not compile.
constexpr bool inOrder()
{
    for (size_t i = 0; i < kTable.size(); ++i) {
        if (kTable[i].id != Msg(int(i)) || kTable[i].text == nullptr) {
            return false;
        }
    }
    return true;
}
// A build that stops here means that a row was added, dropped or moved without the same change to
// the identifiers. Change both together, as a shifted table would return the wrong message.
static_assert(inOrder(), "every identifier has its text, in order");

// The last number that the integer form of LoadStr() accepts; it belongs to the warning about
// deleting the input files. Later rows are reached through their identifier only.
constexpr int kNumbered = 18;

} // namespace

// An enum value can be made from a number outside the table, and Msg::Count itself is one past the
// last row, so the index is checked and such a value gives an empty string. Markers such as %1
// come back unfilled, and the caller has to put the values in.
QString LoadStr(Msg id)
{
    const int n = int(id);
    if (n < 0 || n >= int(kTable.size())) {
        return {};
    }
    return QString::fromUtf8(kTable[size_t(n)].text);
}

// Accepts 1 to 18 only. 19 gives an empty string although the table has a row there, and so does
// 0.
QString LoadStr(int id)
{
    if (id < 1 || id > kNumbered) {
        return {};
    }
    // The conversion to Msg selects the other overload; passing the plain number would call this
    // function again without end.
    return LoadStr(Msg(id));
}
