#include "fuzzsupport.h"

#include <QGuiApplication>

#include <cstdlib>

// Leaks of the libraries behind the decoders, not ours:
// - libheif's AV1 decoder wrapper hands damaged AV1 data to dav1d and, when
//   dav1d refuses it, drops its reference without releasing it (40 bytes per
//   damaged AVIF);
// - GLib: two blocks of about 2 KB that it allocated once in a long run and
//   that the input which showed them did not show again (found after 18,000
//   HEIF inputs). Neither library has frame pointers, so the reports' stacks
//   end in them and their names are the narrowest match.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdav1d.so\nleak:libglib-2.0.so\n";
}

namespace fuzzsupport {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        // Qt's readers complain about every broken file; that is the point here.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

void decodeBoth(PictureDecoder& decoder, const QByteArray& data, PictureFormat format)
{
    if (!decoder.open(data, format).ok()) {
        return;
    }
    const QSize natural = decoder.naturalSize();
    int reports = 0;
    const DecodedPicture full = decoder.decode({}, [&](const QImage& soFar, const DecodeProgress& progress) {
        // The buffer handed out must cover every row it reports.
        if (soFar.isNull() || progress.rowsDone > progress.rowsTotal || !soFar.rect().contains(progress.updated)) {
            std::abort();
        }
        ++reports;
    });
    if (full.ok() && full.image.size() != natural) {
        std::abort();
    }
    const QSize reduced = (natural / 3).expandedTo(QSize(1, 1));
    const DecodedPicture small = decoder.decode(reduced);
    if (small.ok() && small.image.size() != reduced) {
        std::abort();
    }
    // An eighth or less: the decoders' shortest ways (JPEG XL's low-resolution
    // pass, a HEIF thumbnail, libjpeg's smallest scale).
    const QSize tiny = (natural / 9).expandedTo(QSize(1, 1));
    const DecodedPicture least = decoder.decode(tiny);
    if (least.ok() && least.image.size() != tiny) {
        std::abort();
    }
}

} // namespace fuzzsupport
