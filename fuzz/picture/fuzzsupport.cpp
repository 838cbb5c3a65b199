#include "fuzzsupport.h"

#include <QGuiApplication>

#include <cstdlib>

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
