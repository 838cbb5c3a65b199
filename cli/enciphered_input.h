#pragma once

#include <QString>

#include <string>

class TBlowFish;
class TCrypto;
class TViewPane;

// What vlm render and vlm print share for an enciphered file: its key from
// the pass phrase, and its plaintext shown in the view pane straight from
// memory, as the program's window shows it. No plaintext reaches the disk.
namespace enciphered_input {

// The pass phrase, from the file or asked at the terminal, as the cipher's
// key. Returns 0, or the exit status after saying why not on standard error,
// each line starting with label (e.g. "vlm render").
int setKey(TBlowFish& cipher, const std::string& passFile, const char* label);

// The text, rich text or picture of the enciphered file at path, shown in
// the pane by the kind of its inner name. Returns what went wrong, or an
// empty text.
QString showEnciphered(TViewPane& pane, TCrypto& cipher, const QString& path, bool fit, bool keepAspect);

// The message for a picture that did not decode after deciphering: most
// likely the wrong pass phrase.
QString pictureNotDeciphered();

} // namespace enciphered_input
