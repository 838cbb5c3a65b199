#pragma once

#include <QString>

// vlm's own texts, in one table, reached by name (the window's are in
// resources/strings.h; vlm takes the texts it shares with the window from
// there). Texts with %s, %zu take their details through printf.
enum class VlmText : int {
    // Help.
    ProgramSummary,
    CommandsHeading,
    EncryptSummary,
    DecryptSummary,
    RenderSummary,
    PrintSummary,
    CommandHelpHint,
    HelpOption,
    VersionOption,
    EncryptDescription,
    DecryptDescription,
    CipherEpilogue,
    NewPassPhraseRule,                 // %zu to %zu characters
    OutputOption,
    FormatOption,
    PassFileOption,
    PassFileAskedTwice,
    ForceOption,
    CipherVerboseOption,
    RenderDescription,
    SizeOption,
    FitOption,
    KeepAspectOption,
    ViewPassFileOption,
    RenderVerboseOption,
    PrintDescription,
    FilesArgument,
    CipherFilesArgument,
    RenderFileArgument,
    PngArgument,
    PrintFileArgument,
    PdfArgument,
    CommandArgument,

    // Usage errors, each followed by TryHelp.
    TryHelp,                           // %s the command, e.g. "vlm encrypt"
    UnknownCommand,                    // %s the word given
    NoFileGiven,
    RenderNeedsTwoFiles,
    PrintNeedsTwoFiles,
    BadSize,                           // %d to %d pixels
    UnknownFormat,                     // %s the word given

    // The pass phrase.
    PassPhrasePrompt,
    ConfirmPrompt,
    NoPassPhraseSource,
    NotWindows1252,
    ZeroCharacter,
    NewPassPhraseTooLong,              // %zu the most characters
    KeyLength,                         // %zu to %zu characters

    // Enciphering and deciphering.
    AlreadyExists,                     // %s the result
    EmptySkipped,
    NotCipherName,
    NotRegularFile,
    InterruptedNoResult,
    LooksWrong,
    WrongPassPhrase,
    DamagedFile,

    // Rendering and printing.
    NoSuchFile,
    CannotWritePng,
    CannotWritePdf,
    NotShownKind,
    NotPrintedKind,
    CannotFindSelf,                    // %s the system's reason
    CannotStart,                       // %s the helper, %s the system's reason
    Count
};

const char* vlmText(VlmText id);
QString vlmQText(VlmText id);
