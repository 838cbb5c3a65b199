// The formats beyond JPEG, each fitted into a 1280 x 800 pane (aspect kept:
// 1200 x 800) from a 24-megapixel photo-like picture (6000 x 4000), against
// the library's own plain full decode followed by Qt's smooth scale, in the
// same run. The files are made once into the build folder with each
// library's own encoder: Qt's writers (PNG, WebP, TIFF), giflib (GIF),
// libheif with x265 (HEIC, with a phone's 320-pixel thumbnail, and a second
// file whose thumbnail covers the pane) and with libaom (AVIF), libjxl.
//
// Counters: peakMB is the most memory resident during the timed runs above
// what was resident before them (VmHWM, reset before each benchmark, less
// VmRSS then); allThreadsCpuMs is the processor time of all the process's
// threads for one picture, which a loaded machine changes less than the
// time on the clock; the natural* pair shows the file decoded at its full
// size.
#include "formatfixture.h"
#include "jpegfixture.h"

#include "platform/picture/picturedecoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>

#include <benchmark/benchmark.h>
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/resizable_parallel_runner.h>
#include <jxl/resizable_parallel_runner_cxx.h>
#include <libheif/heif.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const QSize kPane(1280, 800);
const QSize kPicture(6000, 4000);

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "set-up failed: %s\n", what);
    std::abort();
}

const QImage& photo()
{
    static const QImage image = fixture::photoLike(kPicture.width(), kPicture.height(), 16);
    return image;
}

QByteArray writeQt(const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(photo())) {
        fail(format);
    }
    return bytes;
}

QString makeOnce(const QString& name, const std::function<QByteArray()>& make)
{
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/bench");
    QDir().mkpath(dir);
    const QString path = dir + "/" + name;
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "making %s\n", qPrintable(name));
        QFile file(path + ".part");
        const QByteArray bytes = make();
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) <= 0 || !file.flush()) {
            fail("write");
        }
        file.close();
        QFile::rename(path + ".part", path);
    }
    return path;
}

QByteArray heif(fixture::HeifCodec codec, int thumbnailBox)
{
    fixture::HeifOptions options;
    options.codec = codec;
    options.quality = 80;
    options.thumbnailBox = thumbnailBox;
    options.fastest = true;
    return fixture::encodeHeif(photo(), options);
}

// The files, in the order of the benchmarks' format argument.
enum Sample { Png, Gif, WebP, Tiff, Heic, HeicLargeThumbnail, Avif, Jxl, Count };

const std::vector<QString>& samples()
{
    static const std::vector<QString> paths = {
        makeOnce("formats_24mp.png", [] { return writeQt("png", 50); }),
        makeOnce("formats_24mp.gif", [] { return fixture::encodeGif(photo()); }),
        makeOnce("formats_24mp.webp", [] { return writeQt("webp", 85); }),
        makeOnce("formats_24mp.tif", [] { return writeQt("tiff", 0); }),
        makeOnce("formats_24mp.heic", [] { return heif(fixture::HeifCodec::Hevc, 320); }),
        makeOnce("formats_24mp_thumb1536.heic", [] { return heif(fixture::HeifCodec::Hevc, 1536); }),
        makeOnce("formats_24mp.avif", [] { return heif(fixture::HeifCodec::Av1, 0); }),
        makeOnce("formats_24mp.jxl",
                 [] {
                     fixture::JxlOptions options;
                     options.distance = 1.5f;
                     return fixture::encodeJxl(photo(), options);
                 }),
    };
    return paths;
}

// A line of /proc/self/status in MB.
double statusMb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
        }
    }
    return -1;
}

// Processor time of every thread of the process, in ms: the decoders run
// threads of their own, which the benchmark's own CPU time leaves out.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
         + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Peak resident memory from here on, above what was resident before.
struct PeakMemory {
    PeakMemory()
    {
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        base = statusMb("VmRSS:");
    }
    double peakAboveBaseMb() const { return statusMb("VmHWM:") - base; }
    double base = 0;
};

QSize fittedSize()
{
    return kPicture.scaled(kPane, Qt::KeepAspectRatio);
}

void ours(benchmark::State& state, bool fitted)
{
    const QString& path = samples()[static_cast<std::size_t>(state.range(0))];
    const PeakMemory peak;
    const double cpuBefore = processCpuMs();
    QImage shown;
    for (auto _ : state) {
        PictureDecoder decoder;
        if (!decoder.open(path).ok()) {
            state.SkipWithError("open failed");
            break;
        }
        const DecodedPicture picture = decoder.decode(fitted ? fittedSize() : QSize());
        if (!picture.ok()) {
            state.SkipWithError("decode failed");
            break;
        }
        shown = picture.image;
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.counters["width"] = shown.width();
    state.counters["peakMB"] = peak.peakAboveBaseMb();
    state.counters["allThreadsCpuMs"] = (processCpuMs() - cpuBefore) / static_cast<double>(state.iterations());
}

// Scaled (or, unscaled, copied) before libheif's image goes.
QImage heifPlain(const QByteArray& data, bool fitted)
{
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    QImage result;
    if (heif_context_read_from_memory_without_copy(context, data.constData(), static_cast<size_t>(data.size()), nullptr)
                .code
            == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok
        && heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
               == heif_error_Ok) {
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const QImage view(plane, heif_image_get_width(image, heif_channel_interleaved),
                          heif_image_get_height(image, heif_channel_interleaved), stride, QImage::Format_RGB888);
        result = fitted ? view.scaled(kPane, Qt::KeepAspectRatio, Qt::SmoothTransformation) : view.copy();
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return result;
}

QImage jxlPlain(const QByteArray& data)
{
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    const JxlResizableParallelRunnerPtr runner = JxlResizableParallelRunnerMake(nullptr);
    JxlDecoderSetParallelRunner(decoder.get(), JxlResizableParallelRunner, runner.get());
    JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
    JxlDecoderCloseInput(decoder.get());
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    QImage image;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlDecoderGetBasicInfo(decoder.get(), &info);
            JxlResizableParallelRunnerSetThreads(runner.get(),
                                                 JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            image = QImage(static_cast<int>(info.xsize), static_cast<int>(info.ysize), QImage::Format_RGBA8888);
            JxlDecoderSetImageOutBuffer(decoder.get(), &format, image.bits(), static_cast<size_t>(image.sizeInBytes()));
        } else if (status == JXL_DEC_FULL_IMAGE) {
            return image;
        } else {
            return {};
        }
    }
}

// The library's own full decode, as a program would call it without the
// picture loader, then Qt's smooth scale.
void peer(benchmark::State& state, bool fitted)
{
    const int which = static_cast<int>(state.range(0));
    const QString& path = samples()[static_cast<std::size_t>(which)];
    const PeakMemory peak;
    const double cpuBefore = processCpuMs();
    QImage shown;
    for (auto _ : state) {
        QImage full;
        const bool heif = which == Heic || which == HeicLargeThumbnail || which == Avif;
        if (heif || which == Jxl) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray data = file.readAll();
            full = heif ? heifPlain(data, fitted) : jxlPlain(data);
        } else {
            QImageReader reader(path);
            full = reader.read();
        }
        if (full.isNull()) {
            state.SkipWithError("decode failed");
            break;
        }
        shown = fitted && !heif ? full.scaled(kPane, Qt::KeepAspectRatio, Qt::SmoothTransformation) : full;
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.counters["width"] = shown.width();
    state.counters["peakMB"] = peak.peakAboveBaseMb();
    state.counters["allThreadsCpuMs"] = (processCpuMs() - cpuBefore) / static_cast<double>(state.iterations());
}

void fittedOurs(benchmark::State& state) { ours(state, true); }
void fittedPeer(benchmark::State& state) { peer(state, true); }
void naturalOurs(benchmark::State& state) { ours(state, false); }
void naturalPeer(benchmark::State& state) { peer(state, false); }

void formats(benchmark::internal::Benchmark* b)
{
    // 0 png, 1 gif, 2 webp, 3 tiff, 4 heic, 5 heic with a 1536-pixel thumbnail, 6 avif, 7 jxl
    for (int i = 0; i < Count; ++i) {
        b->Arg(i);
    }
    b->ArgName("format")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
}

BENCHMARK(fittedOurs)->Apply(formats);
BENCHMARK(fittedPeer)->Apply(formats);
BENCHMARK(naturalOurs)->Apply(formats);
BENCHMARK(naturalPeer)->Apply(formats);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    heif_init(nullptr);
    for (int i = 0; i < Count; ++i) {
        std::fprintf(stderr, "format %d: %s\n", i, qPrintable(samples()[static_cast<std::size_t>(i)]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
