/*
 * Turns the arguments of vlm encrypt or vlm decrypt into a CipherOptions. One flag, encipher,
 * selects the label, the help texts and whether a format can be chosen. CommandLine does the
 * parsing and may end the command with a status; only after that are the values copied, and the
 * format and the file list checked here. On a usage error options may be partly filled, so callers
 * use it only when no status comes back.
 */
#include "cli/cipher_options.h"

#include "cli/commandline.h"
#include "crypto/passphraserule.h"

namespace {

QString passFileHelp(bool encipher)
{
    return vlmQText(VlmText::PassFileOption) + (encipher ? vlmQText(VlmText::PassFileAskedTwice) : QString());
}

QString epilogue(bool encipher)
{
    QString text;
    if (encipher) {
        // The table text is a printf format that must take the two limits in this order, smallest
        // first.
        text = QString::asprintf(vlmText(VlmText::NewPassPhraseRule), passphraserule::kMinNew, passphraserule::kMaxNew)
               + u'\n';
    }
    return text + vlmQText(VlmText::CipherEpilogue);
}

} // namespace

std::optional<int> parseCipherOptions(bool encipher, int argc, char** argv, CipherOptions& options)
{
    const QString output = QStringLiteral("output");
    const QString passFile = QStringLiteral("pass-file");
    const QString force = QStringLiteral("force");
    const QString verbose = QStringLiteral("verbose");
    const QString format = QStringLiteral("format");
    CommandLine line(encipher ? "vlm encrypt" : "vlm decrypt",
                     encipher ? QStringLiteral("[OPTION]... FILE...") : QStringLiteral("[OPTION]... FILE.kqf..."),
                     vlmQText(encipher ? VlmText::EncryptDescription : VlmText::DecryptDescription),
                     {
                         {{QStringLiteral("o"), output}, vlmQText(VlmText::OutputOption), QStringLiteral("DIR")},
                         {passFile, passFileHelp(encipher), QStringLiteral("FILE")},
                         {{QStringLiteral("f"), force}, vlmQText(VlmText::ForceOption)},
                         {{QStringLiteral("v"), verbose}, vlmQText(VlmText::CipherVerboseOption)},
                     });
    // Declared for encrypt only: on decrypt the parser rejects it as unknown, and the reading of
    // its value below has the same guard.
    if (encipher) {
        line.addOption({format, vlmQText(VlmText::FormatOption), QStringLiteral("kqf|age"), QStringLiteral("kqf")});
    }
    line.addArgument(encipher ? QStringLiteral("FILE") : QStringLiteral("FILE.kqf"),
                     vlmQText(encipher ? VlmText::FilesArgument : VlmText::CipherFilesArgument),
                     encipher ? QStringLiteral("FILE...") : QStringLiteral("FILE.kqf..."));
    line.setEpilogue(epilogue(encipher));
    if (const std::optional<int> status = line.parse(argc, argv)) {
        return status;
    }
    options.encipher = encipher;
    // An option not given yields an empty string, here and for the pass phrase file.
    options.outputFolder = line.value(output);
    options.passFile = line.value(passFile);
    options.force = line.isSet(force);
    options.verbose = line.isSet(verbose);
    options.files = line.arguments();
    if (encipher) {
        const std::string name = line.value(format);
        // "kqf", also the value when the option is absent, keeps the default set in CipherOptions.
        // The comparison is exact, so "AGE" is a usage error.
        if (name == "age") {
            options.format = batch::Format::Age;
        } else if (name != "kqf") {
            return line.usageError(QString::asprintf(vlmText(VlmText::UnknownFormat), name.c_str()));
        }
    }
    // Checked last, so a bad format is reported ahead of a missing file.
    if (options.files.empty()) {
        return line.usageError(vlmQText(VlmText::NoFileGiven));
    }
    return std::nullopt;
}
