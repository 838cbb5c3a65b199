// Plays each corpus metafile into an image at its natural size and, in the
// same run, decodes a JPEG of the same pixel count with libjpeg.
#include "platform/metafile/metafileplayer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// Registers two benchmarks for each corpus file that can be opened and parsed: play/ draws the
// metafile, jpeg/ decodes a generated JPEG of the same dimensions. registerCorpus prepares the
// metafile bytes and the JPEG before anything is timed and stores them with the registrations.
// libjpeg reports fatal errors through a callback, which jumps back into decodeJpeg and makes it
// return false.
struct JpegError {
    // Has to stay the first member: onJpegError casts a pointer to it into a pointer to the whole
    // struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info)
{
    // libjpeg does not expect error_exit to return, and its default handler ends the process, so
    // control leaves by a jump.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// A photograph-like picture (gradients and noise), so that the JPEG is not
// trivially compressible.
QByteArray makeJpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The seed is fixed and unsigned overflow wraps, so a given size always yields the
            // same picture.
            seed = seed * 1103515245 + 12345;
            // Takes bits 16 to 20, a value from 0 to 31; the low bits of such a generator repeat
            // after very short periods.
            const int noise = int((seed >> 16) & 31);
            // The mask wraps instead of clamping: at x = 990 of 1000 the gradient is 252, and
            // noise of 20 gives 272, stored as 16.
            line[x] = qRgb((x * 255 / size.width() + noise) & 255, (y * 255 / size.height() + noise) & 255,
                           ((x + y) + noise) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

bool decodeJpeg(const QByteArray& bytes, std::vector<unsigned char>& pixels)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    // Must precede jpeg_create_decompress, which can already report errors. jpeg_std_error fills
    // in the default handlers, so error_exit is replaced after it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    // Returns 0 when first reached and 1 after a jump. No object with a destructor may be created
    // between here and the last library call, as the jump would skip its destructor.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output dimensions are settled only by jpeg_start_decompress, so the stride cannot be
    // computed earlier.
    const std::size_t stride = std::size_t(info.output_width) * info.output_components;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which both moves this pointer on and ends
        // the loop.
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

void playMetafile(benchmark::State& state, const QByteArray& data)
{
    // Parsed once outside the loop, so only clearing the image and playing the picture are timed.
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(data);
    if (!picture) {
        state.SkipWithError("refused");
        return;
    }
    const QSize size = picture->sizePixels();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clears what the previous iteration drew, so each one starts from the same image.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        picture->play(painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["pixels"] = double(size.width()) * size.height();
}

void decodeSameSizeJpeg(benchmark::State& state, const QByteArray& jpeg)
{
    // Kept across iterations, so after the first decode the resize needs no new allocation.
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        if (!decodeJpeg(jpeg, pixels)) {
            state.SkipWithError("jpeg");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

void registerCorpus()
{
    for (const char* folder : {"emf", "wmf"}) {
        const QDir dir(QStringLiteral(VELMORA_CORPUS_DIR "/") + QLatin1String(folder));
        // Sorted by name, so the benchmarks keep the same order between runs.
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray data = file.readAll();
            const std::optional<MetafilePicture> picture = MetafilePicture::fromData(data);
            if (!picture) {
                continue; // damaged on purpose: nothing to time
            }
            const std::string label = name.toStdString();
            benchmark::RegisterBenchmark(("play/" + label).c_str(), playMetafile, data)->Unit(benchmark::kMillisecond);
            // The JPEG is encoded here, at registration, even if a command-line filter later
            // leaves the benchmark out.
            benchmark::RegisterBenchmark(("jpeg/" + label).c_str(), decodeSameSizeJpeg, makeJpeg(picture->sizePixels()))
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first. A value already set by the user is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    registerCorpus();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
