/*
 * Holds vlm's help, prompt and error texts in one constant table and hands them out by identifier.
 * An identifier's number is the position of its entry, so a lookup is a plain index without a
 * search. That rests on the table following the enumeration exactly, which is checked while
 * compiling, so a misplaced or missing text stops the build instead of showing a wrong message.
 * vlmText gives the stored characters, and vlmQText wraps the same lookup for Qt callers. Neither
 * fills in placeholders; that is left to the caller.
 */
#include "cli/vlmtexts.h"

#include <array>

namespace {

// The lookup does not read the identifier stored beside the text; it is there so that inOrder can
// compare it with the entry's position.
struct Entry {
    VlmText id;
    // Points at a string literal, which lives as long as the program, so nobody frees it. The
    // number, order and types of its placeholders are a contract with the code that formats it:
    // KeyLength takes two std::size_t values, CannotStart two C strings, the helper before the
    // reason.
    const char* text;
};

// In the order of the identifiers.
constexpr std::array<Entry, std::size_t(VlmText::Count)> kTable = {{
    {VlmText::ProgramSummary, "The command-line companion of Velmora."},
    {VlmText::CommandsHeading, "Commands:"},
    {VlmText::EncryptSummary, "encipher files into .kqf or .age files"},
    {VlmText::DecryptSummary, "decipher .kqf and .age files"},
    {VlmText::RenderSummary, "render a file the viewer shows into a PNG"},
    {VlmText::PrintSummary, "print a file the viewer shows into a PDF"},
    {VlmText::CommandHelpHint, "\"vlm COMMAND --help\" describes one command."},
    {VlmText::HelpOption, "show this help and end"},
    {VlmText::VersionOption, "show the version and end"},
    {VlmText::EncryptDescription, "Encipher each FILE into DIR/NAME.kqf, in the format of Velmora, or with\n"
                                  "--format age into DIR/NAME.age, an age file that any age tool opens."},
    {VlmText::DecryptDescription, "Decipher each FILE.kqf or FILE.age into DIR/FILE. A file that begins as an\n"
                                  "age file is read as one whatever its name; an age file that was damaged\n"
                                  "or changed is refused. A .kqf result keeps the 0 to 7 zero bytes that\n"
                                  "completed the last block; an age result has the exact length."},
    {VlmText::CipherEpilogue, "Empty files are skipped. A result is written under a temporary name and\n"
                              "renamed when complete, so a failure leaves no partial file behind.\n\n"
                              "Exit status: 0 when every file was done or skipped as empty, 1 when any\n"
                              "failed or was refused, 2 for bad usage."},
    {VlmText::NewPassPhraseRule, "The pass phrase has %zu to %zu characters, all of them in Windows-1252."},
    {VlmText::OutputOption, "write the results into DIR (default: each input's folder)"},
    {VlmText::FormatOption, "the format of the files written: kqf (the default; opens in every copy of\n"
                            "Velmora) or age (authenticated; opens with any age tool)"},
    {VlmText::PassFileOption, "read the pass phrase from the first line of FILE; without it the pass phrase "
                              "is asked at the terminal"},
    {VlmText::PassFileAskedTwice, ", twice"},
    {VlmText::ForceOption, "replace results that already exist"},
    {VlmText::CipherVerboseOption, "name each result written"},
    {VlmText::RenderDescription, "Renders what Velmora's view pane shows for FILE in a pane of the given size\n"
                                 "(640x460 unless told) into OUT.png: a picture at natural size or fitted to\n"
                                 "the pane, a text view or a rich-text view."},
    {VlmText::SizeOption, "the pane's size in pixels"},
    {VlmText::FitOption, "fit pictures to the pane (the \"Full screen image\" setting)"},
    {VlmText::KeepAspectOption, "keep a fitted picture's aspect ratio"},
    {VlmText::ViewPassFileOption, "the pass phrase for an enciphered file, on FILE's first line (asked at the "
                                  "terminal, unseen, when not given)"},
    {VlmText::RenderVerboseOption, "let the libraries' warnings through to standard error"},
    {VlmText::PrintDescription, "Prints FILE as Velmora's print command does, into OUT.pdf (A4, 600 dots\n"
                                "per inch): text in Courier New 10 points with the file's path and the\n"
                                "date below it, rich text through its page layout, a picture on one page."},
    {VlmText::FilesArgument, "the files to encipher"},
    {VlmText::CipherFilesArgument, "the .kqf and .age files to decipher"},
    {VlmText::RenderFileArgument, "the file to render"},
    {VlmText::PngArgument, "the PNG to write"},
    {VlmText::PrintFileArgument, "the file to print"},
    {VlmText::PdfArgument, "the PDF to write"},
    {VlmText::CommandArgument, "the command to run, and its arguments"},

    {VlmText::TryHelp, "Try \"%s --help\"."},
    {VlmText::UnknownCommand, "unknown command \"%s\""},
    {VlmText::NoFileGiven, "no file given"},
    {VlmText::RenderNeedsTwoFiles, "give one file to render and one PNG to write"},
    {VlmText::PrintNeedsTwoFiles, "give one file to print and one PDF to write"},
    {VlmText::BadSize, "the size must be WIDTHxHEIGHT, each %d to %d"},
    {VlmText::UnknownFormat, "unknown format \"%s\": give kqf or age"},

    {VlmText::PassPhrasePrompt, "Pass phrase: "},
    {VlmText::ConfirmPrompt, "Confirm pass phrase: "},
    {VlmText::NoPassPhraseSource, "no pass phrase: give --pass-file FILE or run at a terminal"},
    {VlmText::NotWindows1252, "the pass phrase has a character that Windows-1252 cannot encode"},
    {VlmText::ZeroCharacter, "the pass phrase has a zero character"},
    {VlmText::NewPassPhraseTooLong, "the pass phrase must have at most %zu characters"},
    {VlmText::KeyLength, "the pass phrase must have %zu to %zu characters"},

    {VlmText::AlreadyExists, "%s already exists (--force replaces it)"},
    {VlmText::EmptySkipped, "empty, skipped"},
    {VlmText::NotCipherName, "not a .kqf or .age file name"},
    {VlmText::NotRegularFile, "not a regular file"},
    {VlmText::InterruptedNoResult, "interrupted; no result written"},
    {VlmText::LooksWrong, "does not look like its kind; was the pass phrase right?"},
    {VlmText::WrongPassPhrase, "the pass phrase does not open it; nothing written"},
    {VlmText::DamagedFile, "damaged, or changed since it was enciphered; nothing written"},

    {VlmText::NoSuchFile, "no such file"},
    {VlmText::CannotWritePng, "cannot write the PNG"},
    {VlmText::CannotWritePdf, "cannot write the PDF"},
    {VlmText::NotShownKind, "not a kind of file the viewer shows"},
    {VlmText::NotPrintedKind, "not a kind of file the viewer prints"},
    {VlmText::CannotFindSelf, "cannot find where vlm is: %s"},
    {VlmText::CannotStart, "cannot start %s: %s"},
}};

// Stops at the first entry out of place. If EncryptSummary and DecryptSummary, numbers 2 and 3,
// changed places in the table, slot 2 would hold number 3 and the result would be false.
constexpr bool inOrder()
{
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        // The array has Count slots: too many entries do not compile, while too few leave
        // value-initialized ones at the end, with identifier 0 and a null text. The null test also
        // catches an entry written without its text.
        if (std::size_t(kTable[i].id) != i || kTable[i].text == nullptr) {
            return false;
        }
    }
    return true;
}
// A new text needs its identifier and its entry at the same place in both lists, or this fails.
static_assert(inOrder(), "every text, in the order of the identifiers");

} // namespace

// The id must name a text: Count equals the table's size, one past the last entry, and the index
// is not checked at run time.
const char* vlmText(VlmText id)
{
    return kTable[std::size_t(id)].text;
}

// Makes a new QString from the UTF-8 text at each call. Placeholders stay as written, and
// QString::arg does not fill them, since it looks for %1, %2 and so on; a text with details goes
// through printf-style formatting instead.
QString vlmQText(VlmText id)
{
    return QString::fromUtf8(vlmText(id));
}
