// Arbitrary bytes as an enciphered file (".kqf") through the program's
// viewing path (viewing::showFile, as the window and vlm take it):
// deciphered into memory from the file, then handed to the view pane's
// decoders by the kind of the inner name.
//
// The first byte chooses the inner name's kind, whether the rest is the
// plaintext (enciphered here first, so that the decoders see structured
// input) or the file's bytes as they are (damaged lengths, wrong keys), and
// the pane's fitting settings.

#include "crypto/agekeycache.h"
#include "crypto/blowunit.h"
#include "lib/view/encipheredview.h"
#include "viewer/showfile.h"
#include "viewer/viewpane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::string_view kKey = "fuzzing pass phrase";

struct World {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<TViewPane> pane;
};

// Never destroyed: at exit, Qt's own globals may already be gone.
World& world()
{
    static World* const w = new World;
    return *w;
}

bool writeAll(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

} // namespace

// Fontconfig keeps the patterns of the fonts it matched until the process
// ends, through frames the leak checker cannot follow; not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_enciphered_view";
    static char* argv[] = {name, nullptr};
    // Broken files make Qt's readers complain; that is the point here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    World& w = world();
    w.app = std::make_unique<QApplication>(argc, argv);
    w.folder = std::make_unique<QTemporaryDir>();
    if (!w.folder->isValid()) {
        std::abort();
    }
    w.pane = std::make_unique<TViewPane>();
    w.pane->resize(320, 240);
    w.pane->decoder().setMemoryLimit(qint64(16) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::array<const char*, 8> kNames = {"photo.jpg", "scan.bmp",  "icon.ico",     "notes.txt",
                                                      "letter.rtf", "chart.emf", "drawing.wmf", "PHOTO.JPEG"};
    if (size == 0) {
        return 0;
    }
    World& w = world();
    const std::uint8_t selector = data[0];
    const QString folder = w.folder->path() + u'/';
    const QString path = folder + QString::fromLatin1(kNames[selector % kNames.size()]) + QStringLiteral(".kqf");
    const bool asPlaintext = (selector & 0x08) == 0;
    if (asPlaintext) {
        const QString plainPath = folder + QStringLiteral("plain");
        if (!writeAll(plainPath, data + 1, size - 1)) {
            return 0;
        }
        TBlowFish cipher;
        cipher.setKey(kKey);
        cipher.setInputFilePath(QFile::encodeName(plainPath).toStdString());
        cipher.setOutputFilePath(QFile::encodeName(path).toStdString());
        cipher.EncipherData(false);
    } else if (!writeAll(path, data + 1, size - 1)) {
        return 0;
    }

    viewing::ShowOptions options;
    options.stretch = (selector & 0x10) != 0;
    options.aspect = (selector & 0x20) != 0;
    options.tempFolder = folder;
    // A key that does not fit is as possible as a wrong one.
    const std::string_view key = (selector & 0x40) != 0 ? std::string_view("short") : kKey;
    static AgeKeyCache ageKeys;
    options.decipher = [key, &folder](const QString& file) {
        const enciphered::ViewKeys keys{key, std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
                                        &ageKeys};
        enciphered::Deciphered plain = enciphered::decipherForViewing(file, keys, folder, qint64(16) << 20);
        if (plain.file.length > plain.file.bytes.capacity()) {
            std::abort();
        }
        return plain;
    };
    viewing::showFile(*w.pane, path, options);
    w.pane->clearAll();
    return 0;
}
