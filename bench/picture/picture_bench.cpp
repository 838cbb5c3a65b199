// The view pane's picture path against Qt's own reader, on a 24-megapixel
// photo-like JPEG (6000 x 4000, quality 90, 4:2:0, about 8.5 MB) made once
// into the build folder. Compare the pairs within one run:
//   Fitted*:  shown fitted into a 1280 x 800 pane, aspect kept (1200 x 800)
//   Natural*: shown at natural size, two such files in turn, the view holding
//             the previous picture until the next one is ready
//   Progressive*: the same picture coded progressively, at natural size, with
//             and without drawing the coarse passes while it decodes
//   Small*:   shown fitted into the first run's pane (464 x 336), which both
//             decode at one eighth; /0 the 4:2:0 photo, /1 the same in 4:4:4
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

QString makeOnce(const QString& name, bool mirrored, bool progressive, bool subsample = true)
{
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/bench");
    QDir().mkpath(dir);
    const QString path = dir + "/" + name;
    if (!QFile::exists(path)) {
        QImage photo = fixture::photoLike(6000, 4000, 40);
        if (mirrored) {
            photo = photo.mirrored(true, false);
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(fixture::encodeJpeg(photo, {.quality = 90, .progressive = progressive, .subsample = subsample})) <= 0) {
            std::abort();
        }
    }
    return path;
}

// Two different pictures of the same size.
const std::array<QString, 2>& pictures()
{
    static const std::array<QString, 2> paths{makeOnce("picture_24mp_a.jpg", false, false),
                                              makeOnce("picture_24mp_b.jpg", true, false)};
    return paths;
}

const QString& progressivePicture()
{
    static const QString path = makeOnce("picture_24mp_progressive.jpg", false, true);
    return path;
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

const QSize kFirstPane(464, 336);

const QString& smallPicture(bool full)
{
    if (!full) {
        return pictures()[0];
    }
    static const QString fullChroma = makeOnce("picture_24mp_444.jpg", false, false, false);
    return fullChroma;
}

void smallOurs(benchmark::State& state)
{
    smallPicture(true);   // made before any row is timed
    PictureDecoder decoder;
    QImage shown;
    for (auto _ : state) {
        if (!decoder.open(smallPicture(state.range(0) != 0)).ok()) {
            state.SkipWithError("open failed");
            break;
        }
        shown = decoder.decode(decoder.naturalSize().scaled(kFirstPane, Qt::KeepAspectRatio)).image;
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.counters["width"] = shown.width();
}

// As the smallest Qt program showing a photo does it.
void smallQtReader(benchmark::State& state)
{
    QImage shown;
    for (auto _ : state) {
        QImageReader reader(smallPicture(state.range(0) != 0));
        reader.setScaledSize(reader.size().scaled(kFirstPane, Qt::KeepAspectRatio));
        shown = reader.read();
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

void progressive(benchmark::State& state)
{
    const bool drawing = state.range(0) != 0;
    PictureDecoder decoder;
    QImage shown;
    int passes = 0;
    const ProgressCallback draw = [&](const QImage&, const DecodeProgress& progress) { passes = progress.pass + 1; };
    for (auto _ : state) {
        if (!decoder.open(progressivePicture()).ok()) {
            state.SkipWithError("open failed");
            break;
        }
        shown = decoder.decode({}, drawing ? draw : ProgressCallback()).image;
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.counters["passes"] = passes;
}

// Even iteration counts, so that both files are shown equally often.
BENCHMARK(fittedOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(fittedQtReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(smallOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(smallQtReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(naturalOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(naturalQtReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(progressive)->ArgName("drawing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    pictures(); // made before any timing
    progressivePicture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
