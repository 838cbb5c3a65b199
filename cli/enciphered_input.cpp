#include "cli/enciphered_input.h"

#include "cli/ioerror.h"
#include "cli/passphrase.h"
#include "cli/terminal.h"
#include "crypto/blowunit.h"
#include "crypto/wipe.h"
#include "platform/einouterror.h"
#include "platform/picture/pictureformat.h"
#include "resources/strings.h"
#include "viewer/encipheredview.h"
#include "viewer/filekind.h"
#include "viewer/viewpane.h"

#include <QFile>

#include <cstdio>
#include <optional>

namespace enciphered_input {

int setKey(TBlowFish& cipher, const std::string& passFile, const char* label)
{
    std::string text;
    // An interrupted prompt gives the terminal its echo back.
    terminal::catchInterrupts();
    try {
        text = passFile.empty() ? passphrase::askAtTerminal(false) : passphrase::readPassFile(passFile);
    } catch (const EInOutError& e) {
        std::fprintf(stderr, "%s: %s\n", label, ioerror::describe(e, passFile).c_str());
        return 1;
    } catch (const passphrase::NoPassPhraseSource& e) {
        std::fprintf(stderr, "%s: %s\n", label, e.what());
        return 2;
    } catch (const terminal::Interrupted&) {
        return 130;
    }
    std::optional<std::string> key = passphrase::keyBytes(text);
    secureWipe(text);
    if (!key) {
        std::fprintf(stderr, "%s: the pass phrase has a character that Windows-1252 cannot encode\n", label);
        return 1;
    }
    // A key the cipher cannot use shows what a wrong pass phrase shows.
    cipher.setKey(*key);
    secureWipe(*key);
    return 0;
}

QString pictureNotDeciphered()
{
    return LoadStr(Msg::PictureNotDeciphered) + QStringLiteral(". ") + LoadStr(Msg::CheckPassPhrase);
}

QString showEnciphered(TViewPane& pane, TCrypto& cipher, const QString& path, bool fit, bool keepAspect)
{
    enciphered::Deciphered plain;
    try {
        plain = enciphered::decipher(cipher, path, QString(), pane.decoder().memoryLimit());
    } catch (const EInOutError& e) {
        return QString::fromLocal8Bit(ioerror::describe(e, QFile::encodeName(path).toStdString()));
    }
    switch (plain.kind) {
    case fkText:
        pane.showTextBytes(plain.textBytes(), plain.file.cut);
        return {};
    case fkRichText:
        pane.showRichTextBytes(plain.textBytes());
        return {};
    case fkImage:
        if (plain.noKey
            || !pane.showPictureBytes(plain.bytes(), pictureFormatForPath(plain.name), fit, keepAspect).loaded) {
            return pictureNotDeciphered();
        }
        return {};
    case fkNone:
    case fkEncrypted:
        break;
    }
    return QStringLiteral("not a kind of file the viewer shows");
}

} // namespace enciphered_input
