/*
 * Takes a file to the pane: it settles the name and kind, deciphers if needed, and calls the pane
 * method for that kind. Plain files are passed on by path, enciphered ones as bytes in memory.
 * Failures the pane or the deciphering reports come back as text in the result, while exceptions
 * from deciphering pass through to the caller.
 */
#include "viewer/showfile.h"

#include "platform/picture/pictureformat.h"
#include "resources/strings.h"
#include "viewer/viewpane.h"

#include <QDir>

#include <optional>

namespace viewing {

QString pictureNotDeciphered()
{
    return LoadStr(Msg::PictureNotDeciphered) + kJoin + LoadStr(Msg::CheckPassPhrase);
}

QString fileDamaged(const QString& path)
{
    return LoadStr(Msg::EncipheredFileDamaged).arg(QDir::toNativeSeparators(path));
}

Shown showFile(TViewPane& pane, const QString& path, const ShowOptions& options)
{
    const bool enciphered = fileKindOf(path) == fkEncrypted;
    // The plaintext lives here and is wiped when this returns.
    enciphered::Deciphered plain;
    // A slide show may have deciphered and decoded this picture already.
    std::optional<SlidePrefetcher::Picture> ahead;
    Shown shown;
    if (enciphered) {
        // The inner name is worked out before any deciphering, because its kind decides whether a
        // picture decoded ahead can be asked for. If one is found, the deciphering is skipped.
        plain.name = enciphered::temporaryName(path, options.tempFolder);
        plain.kind = fileKindOf(plain.name);
        if (plain.kind == fkImage) {
            ahead = pane.takeDecodedAhead(path, options.stretch, options.aspect);
        }
        if (!ahead && options.decipher) {
            plain = options.decipher(path);
        }
    }
    // Read after the step above, since deciphering replaces the whole of plain, its name included.
    shown.name = enciphered ? plain.name : path;
    shown.kind = fileKindOf(shown.name);
    if (plain.refused()) {
        // An age file says what is wrong with it before any of it is shown,
        // whatever its kind.
        shown.error = plain.wrongPassPhrase ? pictureNotDeciphered() : fileDamaged(path);
        plain.file.bytes.release();
        return shown;
    }
    switch (shown.kind) {
    case fkText:
        if (enciphered) {
            pane.showTextBytes(plain.textBytes(), plain.file.cut);
        } else {
            shown.error = pane.showText(path);
        }
        break;
    case fkRichText:
        if (enciphered) {
            pane.showRichTextBytes(plain.textBytes());
        } else {
            shown.error = pane.showRichText(path);
        }
        break;
    case fkImage: {
        // Called once, ahead of every route below, so a fallback from one route to another does
        // not announce the picture twice.
        if (options.pictureStarts) {
            options.pictureStarts();
        }
        const bool stretch = options.stretch;
        const bool aspect = options.aspect;
        TViewPane::PictureResult result;
        if (ahead) {
            result = pane.showDecoded(*ahead, stretch, aspect, options.swapped);
            // The decoded picture is dropped whether or not the pane accepted it; the routes below
            // do not use it.
            ahead.reset();
            if (!result.loaded && options.decipher) {
                // Decoded for a pane of another size: deciphered now instead.
                plain = options.decipher(path);
            }
        }
        // Reached with nothing loaded yet: a plain file goes by path, deferred if asked, and an
        // enciphered one by its bytes, unless there was no key.
        if (!result.loaded && !enciphered) {
            result = options.deferPictures ? pane.requestPicture(path, stretch, aspect, options.swapped)
                                           : pane.showPicture(path, stretch, aspect, options.swapped);
        } else if (!result.loaded && !plain.noKey) {
            result = pane.showPictureBytes(plain.bytes(), pictureFormatForPath(plain.name), stretch, aspect,
                                           options.swapped);
        }
        if (!result.loaded) {
            // An enciphered picture that fails most likely had the wrong pass phrase, so its
            // message says so; a plain one is reported as an unknown format.
            shown.error = enciphered ? pictureNotDeciphered() : LoadStr(Msg::UnknownPictureFormat);
        }
        break;
    }
    case fkNone:
    case fkEncrypted:
        break;
    }
    // By now the pane calls that read the plaintext have returned, so it can be released.
    plain.file.bytes.release();
    return shown;
}

} // namespace viewing
