#pragma once

#include "cli/vlmtexts.h"
#include "crypto/secretmemory.h"

#include <optional>
#include <stdexcept>
#include <string>

// Where vlm's pass phrase comes from and how it becomes key bytes: never
// from the command line or the environment.
namespace passphrase {

// A pass phrase that cannot be used; the message is for the user.
class PassPhraseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No pass phrase file was given and there is no terminal to ask at.
class NoPassPhraseSource : public PassPhraseError {
public:
    NoPassPhraseSource()
        : PassPhraseError(vlmText(VlmText::NoPassPhraseSource))
    {
    }
};

// The first line of a file without its line end (LF or CR LF) and without
// a UTF-8 byte-order mark. Raises EInOutError when the file cannot be read.
std::string readPassFile(const std::string& path);

// The pass phrase typed at the controlling terminal without echo; asked a
// second time when confirm is set. Raises NoPassPhraseSource when there is
// no terminal, PassPhraseError when the two differ, terminal::Interrupted
// when interrupted.
std::string askAtTerminal(bool confirm);

// The key bytes of a pass phrase: the text is read as UTF-8 (as Windows-1252
// when it is not valid UTF-8) and encoded in Windows-1252, as the program
// does. Nothing when a character has no Windows-1252 code.
std::optional<std::string> keyBytes(const std::string& text);

// What the key is for, which decides how it is asked for and checked.
enum class KeyUse {
    Encipher,   // asked twice; a new pass phrase's length
    Decipher,   // any key the cipher takes
    View,       // anything: a key the cipher cannot use shows what a wrong one shows
};

// The key bytes of the pass phrase, from the first line of passFile or,
// without one, asked at the terminal. Returns 0 with the key, or the exit
// status after saying why not on standard error, the line starting with
// label (e.g. "vlm encrypt"): 1 for a pass phrase that cannot be used, 2
// when there is none to be had, 130 when interrupted.
// Given utf8, the pass phrase's own bytes (UTF-8, which open age files) are
// kept there too, and a pass phrase to view with that has no Windows-1252
// form gives an empty key instead of failing.
int obtainKey(KeyUse use, const std::string& passFile, const char* label, SecretString& key,
              SecretString* utf8 = nullptr);

// The pass phrase of vlm encrypt and decrypt in the forms of both formats:
// the ".kqf" key bytes (Windows-1252) and the UTF-8 bytes of age files,
// each with why it cannot be used for the run's use (empty when it can).
// Which form matters depends on the files, so neither problem ends the run
// here.
struct PassPhraseForms {
    SecretString legacyKey;
    std::string legacyProblem;
    SecretString utf8;
    std::string utf8Problem;
};

// The pass phrase as obtainKey reads it, in both forms. Returns 0, or the
// exit status after saying why not (as obtainKey) when none could be read.
int obtainPassPhraseForms(KeyUse use, const std::string& passFile, const char* label, PassPhraseForms& forms);

} // namespace passphrase
