#include "platform/metafile/metafileplayer.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>

// Qt keeps fontconfig patterns and its own painting caches in memory that
// the leak checker cannot follow through their frames (built without frame
// pointers), and reports them now and then. Allocations made in the
// player's own code have no frame of these libraries and stay checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_metafile";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return 0;
}

// Parses, then plays into a small image: the records run whatever the
// picture's stated size, and the image stays cheap.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(bytes);
    if (!picture) {
        return 0;
    }
    const QSize natural = picture->sizePixels();
    if (natural.isEmpty()) {
        std::abort(); // a picture that parses always has a size
    }
    const QSize small = natural.scaled(QSize(160, 160), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QImage image = picture->toImage(small);
    if (image.size() != small) {
        std::abort();
    }
    return 0;
}
