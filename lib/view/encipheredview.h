#pragma once

#include "crypto/memorydecipher.h"
#include "lib/view/filekind.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <string_view>

class AgeKeyCache;
class TCrypto;

// Showing an enciphered file: it is deciphered into memory and shown by the
// kind of its inner name. The name the deciphered copy would have in the
// temporary folder ("~" and the name less its last four characters) is kept
// as the shown file's name, for its kind; no such file is ever made.
namespace enciphered {

// "~" followed by the file name of path less its last four characters
// (whatever they are), in folder (which ends with a separator, or is empty).
QString temporaryName(const QString& path, const QString& folder);

// How many of the deciphered bytes the text and rich-text views see: the
// zero bytes that pad the last block (at most seven) are dropped; a UTF-16
// text keeps an even length.
qsizetype withoutPadding(QByteArrayView bytes);

// Whether a legacy enciphered file's length is not a whole number of cipher
// blocks: it was cut short, and its last block is deciphered completed with
// zero bytes. An age file is never cut short in this sense.
bool cutShort(const QString& path);

struct Deciphered {
    QString name;          // the temporary name
    TFileKind kind = fkNone;
    DecipheredFile file;
    bool noKey = false;    // nothing could be deciphered: no usable key
    // An age file refused: the pass phrase does not open it, or it is
    // damaged or was changed. Nothing of it may be shown.
    bool wrongPassPhrase = false;
    bool damaged = false;

    bool refused() const { return wrongPassPhrase || damaged; }

    // The bytes for the picture decoders: all of them, padding included.
    // Valid while this object lives; nothing may keep a copy.
    QByteArray bytes() const;
    // The bytes for the text and rich-text views.
    QByteArrayView textBytes() const;
};

// Deciphers the file at path with the cipher, whose key the caller has set.
// Text is read up to the text view's limit, pictures and rich text up to
// limit. Without a usable key the result is as unrelated to the plaintext as
// a wrong pass phrase's: the file's own bytes. Raises EInOutError when the
// file cannot be read.
// Helpers, when given, decipher parts of a large file on other cores.
Deciphered decipher(TCrypto& cipher, const QString& path, const QString& tempFolder, qint64 limit,
                    const CipherFactory& helpers = {});

// The pass phrase in both of its forms: the key bytes of a ".kqf" file
// (Windows-1252) and the bytes of an age file (UTF-8), with the keys derived
// for age files so far.
struct ViewKeys {
    std::string_view legacyKey;
    std::span<const std::uint8_t> agePassPhrase;
    AgeKeyCache* cache = nullptr;   // required for age files
};

// Whether the file at path begins as an age file does. Raises EInOutError
// when it cannot be read.
bool isAgeContent(const QString& path);

// Deciphering for viewing: the one place where an enciphered file's content
// becomes plaintext for the view pane, the printer and the slide show. The
// content decides the format: an age file whatever its name, else a ".kqf"
// file as always; a ".age" file that is not an age file is damaged. No copy
// of the keys is kept once this returns. Helpers on other cores take part in
// a large ".kqf" file when parallel is set. Raises EInOutError as decipher
// does.
Deciphered decipherForViewing(const QString& path, const ViewKeys& keys, const QString& tempFolder, qint64 limit,
                              bool parallel = false);

} // namespace enciphered
