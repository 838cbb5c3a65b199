#pragma once

#include "viewer/showfile.h"

#include <QString>

#include <string>

// What vlm render and vlm print share for an enciphered file: its key from
// the pass phrase, and its plaintext deciphered into memory for the view
// pane, as the program's window does it. No plaintext reaches the disk.
namespace enciphered_input {

// Raised by the deciphering when no usable key could be had; the reason
// was said on standard error.
struct NoKey {
    int status;   // the exit status
};

// The deciphering for viewing::showFile and printjob::printShown: the pass
// phrase is read from passFile's first line, or asked at the terminal, when
// the first enciphered file is met; messages start with label (e.g. "vlm
// render"). Pictures and rich text are read up to limit.
viewing::Decipher decipherWithPassPhrase(const std::string& passFile, const char* label, qint64 limit);

// A message of the program's table as one line of a terminal.
QString oneLine(const QString& message);

} // namespace enciphered_input
