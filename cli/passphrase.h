#pragma once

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
        : PassPhraseError("no pass phrase: give --pass-file FILE or run at a terminal")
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

} // namespace passphrase
