#pragma once

#include "lib/view/encipheredview.h"
#include "lib/view/filekind.h"

#include <QString>

#include <functional>

class TViewPane;

// The one path from a file to what the view pane shows: the window, `vlm
// render`, `vlm print` and the fuzzer all come through here, so that every
// kind of file (plain or enciphered) is shown the same way.
namespace viewing {

// Deciphers an enciphered file for viewing (see enciphered::decipherForViewing);
// the caller holds the key. Raises EInOutError when the file cannot be read.
using Decipher = std::function<enciphered::Deciphered(const QString& path)>;

struct ShowOptions {
    bool stretch = false;   // fit pictures to the pane
    bool aspect = true;     // keep a fitted picture's aspect ratio
    // A plain picture's pixels decoded once the event loop is reached, and
    // only if no other file is shown first (the window); else at once.
    bool deferPictures = false;
    // The folder that an enciphered file's inner name is placed in.
    QString tempFolder;
    Decipher decipher;
    // Called before a picture's controls are swapped, and once they are
    // (the window freezes its drawing in between).
    std::function<void()> pictureStarts;
    std::function<void()> swapped;
};

struct Shown {
    // The name shown under: the path, or an enciphered file's inner name.
    QString name;
    TFileKind kind = fkNone;   // the kind of name
    QString error;             // what went wrong, for the user; empty when shown

    // A kind the pane has no view for (nothing was shown).
    bool nothingToShow() const { return kind == fkNone || kind == fkEncrypted; }
};

// Shows the file at path in the pane by its kind, an enciphered file by the
// kind of its inner name, from memory. Raises EInOutError when an
// enciphered file cannot be read.
Shown showFile(TViewPane& pane, const QString& path, const ShowOptions& options);

// The message for a picture that did not decode after deciphering: most
// likely the wrong pass phrase.
QString pictureNotDeciphered();

// The message for an enciphered file that is damaged or was changed.
QString fileDamaged(const QString& path);

} // namespace viewing
