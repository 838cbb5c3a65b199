#include "lib/view/encipheredview.h"

#include "crypto/agefile.h"
#include "crypto/blowunit.h"
#include "crypto/cipherfile.h"
#include "resources/constants.h"

#include <QFile>
#include <QFileInfo>

namespace enciphered {

QString temporaryName(const QString& path, const QString& folder)
{
    const QString name = QFileInfo(path).fileName();
    // The extension's length, whatever the last characters are.
    constexpr qsizetype kCut = sizeof kEncipheredExtension - 1;
    return folder + u'~' + name.left(std::max<qsizetype>(0, name.size() - kCut));
}

bool cutShort(const QString& path)
{
    constexpr qint64 kBlock = 8;
    if (path.endsWith(QLatin1String(kAgeExtension), Qt::CaseInsensitive) || QFileInfo(path).size() % kBlock == 0) {
        return false;
    }
    // Only the legacy format comes in whole blocks; an age file's length is
    // its own.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray first = file.read(qint64(kAgeMagicLength));
    return !isAgeFile(std::span(reinterpret_cast<const std::uint8_t*>(first.constData()), std::size_t(first.size())));
}

qsizetype withoutPadding(QByteArrayView bytes)
{
    qsizetype length = bytes.size();
    const qsizetype shortest = std::max<qsizetype>(0, length - 7);
    while (length > shortest && bytes[length - 1] == '\0') {
        --length;
    }
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (utf16 && length % 2 != 0 && length < bytes.size()) {
        ++length;
    }
    return length;
}

QByteArray Deciphered::bytes() const
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(file.bytes.data()), qsizetype(file.length));
}

QByteArrayView Deciphered::textBytes() const
{
    const QByteArrayView all(file.bytes.data(), qsizetype(file.length));
    // A cut text ends where the limit fell, not in padding.
    return file.cut ? all : all.first(withoutPadding(all));
}

namespace {

// The file's own bytes, in place of a deciphering that has no key.
DecipheredFile rawBytes(const QString& path, std::uint64_t limit)
{
    CipherInputFile input(QFile::encodeName(path).toStdString());
    DecipheredFile result;
    result.cut = input.size() > limit;
    const std::size_t wanted = static_cast<std::size_t>(std::min(input.size(), limit));
    result.bytes = SecretBuffer(std::max<std::size_t>(wanted, 1));
    result.length = input.readFully(result.bytes.data(), wanted);
    return result;
}

} // namespace

Deciphered decipher(TCrypto& cipher, const QString& path, const QString& tempFolder, qint64 limit,
                    const CipherFactory& helpers)
{
    Deciphered result;
    result.name = temporaryName(path, tempFolder);
    result.kind = fileKindOf(result.name);
    std::uint64_t readLimit = 0;
    switch (result.kind) {
    case fkText:
        readLimit = std::uint64_t(TextViewLimit);
        break;
    case fkRichText:
    case fkImage:
        readLimit = std::uint64_t(std::max<qint64>(limit, 0));
        break;
    case fkNone:
    case fkEncrypted:
        // Nothing will be shown; the file is still opened, so an unreadable
        // one is reported as for any other kind.
        break;
    }
    try {
        result.file = decipherFileToMemory(cipher, QFile::encodeName(path).toStdString(), readLimit, helpers);
    } catch (const ECipherKeyError&) {
        result.noKey = true;
        result.file = rawBytes(path, readLimit);
    }
    return result;
}

namespace {

std::uint64_t readLimitOf(TFileKind kind, qint64 limit)
{
    switch (kind) {
    case fkText:
        return std::uint64_t(TextViewLimit);
    case fkRichText:
    case fkImage:
        return std::uint64_t(std::max<qint64>(limit, 0));
    case fkNone:
    case fkEncrypted:
        break;
    }
    return 0;
}

Deciphered decipherAge(const QString& path, const ViewKeys& keys, const QString& tempFolder, qint64 limit)
{
    Deciphered result;
    result.name = temporaryName(path, tempFolder);
    result.kind = fileKindOf(result.name);
    if (keys.cache == nullptr) {
        result.wrongPassPhrase = true;
        return result;
    }
    try {
        result.file = decipherAgeFileToMemory(QFile::encodeName(path).toStdString(), keys.agePassPhrase, *keys.cache,
                                              readLimitOf(result.kind, limit));
    } catch (const EAgeError& error) {
        // Only a pass phrase that does not unwrap the key is the person's to
        // mend; every other refusal means the file is not as it was written.
        result.wrongPassPhrase = error.error() == AgeError::WrongPassPhrase;
        result.damaged = !result.wrongPassPhrase;
    } catch (const std::bad_alloc&) {
        // The key derivation's memory could not be had: nothing to show.
        result.damaged = true;
    }
    return result;
}

} // namespace

bool isAgeContent(const QString& path)
{
    CipherInputFile input(QFile::encodeName(path).toStdString());
    std::array<std::uint8_t, kAgeMagicLength> first{};
    const std::size_t got = input.readFully(first.data(), first.size());
    return got == first.size() && isAgeFile(first);
}

Deciphered decipherForViewing(const QString& path, const ViewKeys& keys, const QString& tempFolder, qint64 limit,
                              bool parallel)
{
    if (isAgeContent(path)) {
        return decipherAge(path, keys, tempFolder, limit);
    }
    if (QFileInfo(path).fileName().endsWith(QLatin1String(kAgeExtension), Qt::CaseInsensitive)) {
        Deciphered result;
        result.name = temporaryName(path, tempFolder);
        result.kind = fileKindOf(result.name);
        result.damaged = true;
        return result;
    }
    const std::string_view key = keys.legacyKey;
    TBlowFish cipher;
    cipher.setInputType(TSourceType::SourceByteArray);
    cipher.setCipherMode(TCipherMode::ECBMode);
    cipher.setKey(key);
    // The component lets go of its key whichever way the run ends.
    struct KeyDropped {
        TBlowFish& cipher;
        ~KeyDropped() { cipher.setKey({}); }
    } dropped{cipher};
    CipherFactory helpers;
    if (parallel) {
        helpers = [key] {
            auto helper = std::make_unique<TBlowFish>();
            helper->setKey(key);
            return helper;
        };
    }
    return decipher(cipher, path, tempFolder, limit, helpers);
}

} // namespace enciphered
