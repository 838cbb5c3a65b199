// The view pane's picture path against Qt's own reader, on a 24-megapixel
// photo-like JPEG (6000 x 4000, quality 90, 4:2:0, about 8.5 MB) made once
// into the build folder. Compare the pairs within one run:
//   Fitted*:  shown fitted into a 1280 x 800 pane, aspect kept (1200 x 800)
//   Natural*: shown at natural size, two such files in turn, the view holding
//             the previous picture until the next one is ready
#include "jpegfixture.h"

#include "platform/picture/picturedecoder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

const QSize kPane(1280, 800);

// Two different pictures of the same size.
const std::array<QString, 2>& pictures()
{
    static const std::array<QString, 2> paths = [] {
        const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/bench");
        QDir().mkpath(dir);
        std::array<QString, 2> made{dir + "/picture_24mp_a.jpg", dir + "/picture_24mp_b.jpg"};
        for (int i = 0; i < 2; ++i) {
            if (QFile::exists(made[i])) {
                continue;
            }
            QImage photo = fixture::photoLike(6000, 4000, 40);
            if (i == 1) {
                photo = photo.mirrored(true, false);
            }
            QFile file(made[i]);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(fixture::encodeJpeg(photo, {.quality = 90})) <= 0) {
                std::abort();
            }
        }
        return made;
    }();
    return paths;
}

void fittedOurs(benchmark::State& state)
{
    PictureDecoder decoder;
    QImage shown;
    for (auto _ : state) {
        if (!decoder.open(pictures()[0]).ok()) {
            state.SkipWithError("open failed");
            break;
        }
        const QSize fitted = decoder.naturalSize().scaled(kPane, Qt::KeepAspectRatio);
        const DecodedPicture picture = decoder.decode(fitted);
        shown = picture.image;
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.counters["width"] = shown.width();
}

void fittedQtReader(benchmark::State& state)
{
    QImage shown;
    for (auto _ : state) {
        QImageReader reader(pictures()[0]);
        const QImage full = reader.read();
        shown = full.scaled(kPane, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.counters["width"] = shown.width();
}

void naturalOurs(benchmark::State& state)
{
    PictureDecoder decoder;
    QImage shown;
    int next = 0;
    for (auto _ : state) {
        if (!decoder.open(pictures()[next]).ok()) {
            state.SkipWithError("open failed");
            break;
        }
        const DecodedPicture picture = decoder.decode();
        shown = picture.image; // the previous picture is let go only now
        benchmark::DoNotOptimize(shown.constBits());
        next = 1 - next;
    }
}

void naturalQtReader(benchmark::State& state)
{
    QImage shown;
    int next = 0;
    for (auto _ : state) {
        QImageReader reader(pictures()[next]);
        const QImage picture = reader.read();
        shown = picture;
        benchmark::DoNotOptimize(shown.constBits());
        next = 1 - next;
    }
}

// Even iteration counts, so that both files are shown equally often.
BENCHMARK(fittedOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(fittedQtReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(naturalOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(naturalQtReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    pictures(); // made before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
