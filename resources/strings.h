#pragma once

#include <QString>

// The program's messages, in one table, reached by name. Entries 1 to 18
// keep the numbers of the program's numbered string table; the texts after
// them are shown by the window, the view pane and vlm alike. Texts with %1,
// %2, ... take their details through QString::arg.
enum class Msg : int {
    Completed = 3,
    FavouritesFullWith = 4,           // + the number of entries + FavouritesEntries
    FavouritesEntries = 5,
    FavouritesDeleteOne = 6,
    OverwriteFile = 8,
    PictureNotDeciphered = 9,
    RenameOneAtATime = 11,
    RenameFailed = 12,
    UnencipheredRecycled = 14,
    EmptyRecycleBin = 15,
    CheckPassPhrase = 16,
    DeleteIrrevocable = 17,
    SettingDeletesInputs = 18,

    UnknownPictureFormat,
    PictureNoArea,
    UnableToRead,                     // %1 the file, %2 the system's reason
    EncipheredFileDamaged,            // %1 the file
    TextCut,                          // %1 the megabytes shown
    StatusFile,                       // + the file's name
    FilesSelected,                    // %1 selected, %2 in the list
    StoredFolderGone,
    DriveNotAvailable,
    NameEmpty,
    NameWithSeparator,
    NameIsDots,                       // %1 the name
    FolderExists,                     // %1 the name
    FolderNotMade,                    // %1 the name, %2 the system's reason
    ErrorDetails,                     // %1 the error's class, %2 its message
    SettingsDamaged,                  // %1 the file, %2 the line, %3 the fault
    SettingsUnreadable,               // %1 the file, %2 the system's reason
    SettingsUnwritable,               // %1 the file, %2 the system's reason
    BatchProgress,                    // %1 the percentage of the batch
    BatchFileProgress,                // %1 the percentage of the file in hand
    BatchStopping,
    BatchStopped,                     // %1 files done, %2 selected
    BatchLooksWrong,                  // + the files' names, one a line
    PassPhrasesDiffer,
    PassPhraseTooShort,
    PassPhraseCodePage,
    RememberPassPhraseWarning,        // + kJoin + RememberPassPhraseQuestion
    RememberPassPhraseQuestion,
    Aborted,
    SlideShowPaused,
    NoWebBrowser,
    NoDefaultPrinter,
    PassPhraseCount,                  // %1 characters kept, %2 the most
    PassPhraseLimits,                 // %1 the fewest characters, %2 the most
    EncipheredEmpty,                  // %1 the file's name
    EncipheredCutShort,
    CipherFormatNote,
    BatchWrongPassPhrase,             // + the files' names, one a line
    BatchDamagedFile,                 // %1 the file
    Count
};

QString LoadStr(Msg id);

// A numbered entry (1 to 18) by its number; empty for any other number.
QString LoadStr(int id);

// Longer messages are joined from entries with kJoin between them.
inline const QString kJoin = QStringLiteral("\r\n\n");
