// Showing an enciphered picture against showing the same picture in the
// clear, in one run: a 24-megapixel photo-like JPEG (6000 x 4000, about
// 8.5 MB), fitted into a 1280 x 800 view pane with its aspect kept.
//   Plain:      the view pane reads and decodes the file
//   Enciphered: the file is deciphered into memory (one buffer, deciphered
//               in place, parts of it on other cores) and the view pane
//               decodes it from there
// Each reports the process's peak resident memory so far; run the two apart
// (--benchmark_filter) to read each one's own peak.
#include "jpegfixture.h"

#include "crypto/blowunit.h"
#include "lib/view/encipheredview.h"
#include "viewer/viewpane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <sys/resource.h>

namespace {

const QSize kPane(1280, 800);
const std::string kKey = "a pass phrase of some length";

const QString& plainPicture()
{
    static const QString path = [] {
        const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/bench");
        QDir().mkpath(dir);
        const QString file = dir + "/enciphered_view_24mp.jpg";
        if (!QFile::exists(file)) {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly)
                || out.write(fixture::encodeJpeg(fixture::photoLike(6000, 4000, 40), {.quality = 90})) <= 0) {
                std::abort();
            }
        }
        return file;
    }();
    return path;
}

const QString& encipheredPicture()
{
    static const QString path = [] {
        const QString file = plainPicture() + ".kqf";
        if (!QFile::exists(file)) {
            TBlowFish cipher;
            cipher.setKey(kKey);
            cipher.setInputFilePath(QFile::encodeName(plainPicture()).toStdString());
            cipher.setOutputFilePath(QFile::encodeName(file).toStdString());
            cipher.EncipherData(false);
        }
        return file;
    }();
    return path;
}

void reportMemory(benchmark::State& state)
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void Plain(benchmark::State& state)
{
    TViewPane pane;
    pane.resize(kPane);
    const QString& path = plainPicture();
    for (auto _ : state) {
        if (!pane.showPicture(path, true, true).loaded) {
            state.SkipWithError("not shown");
        }
    }
    reportMemory(state);
}

void Enciphered(benchmark::State& state)
{
    TViewPane pane;
    pane.resize(kPane);
    const QString& path = encipheredPicture();
    TBlowFish cipher;
    cipher.setKey(kKey);
    const CipherFactory helpers = [] {
        auto helper = std::make_unique<TBlowFish>();
        helper->setKey(kKey);
        return helper;
    };
    for (auto _ : state) {
        enciphered::Deciphered plain =
            enciphered::decipher(cipher, path, QString(), pane.decoder().memoryLimit(), helpers);
        if (!pane.showPictureBytes(plain.bytes(), PictureFormat::Jpeg, true, true).loaded) {
            state.SkipWithError("not shown");
        }
    }
    reportMemory(state);
}

// The deciphering alone, to see its share.
void DecipherOnly(benchmark::State& state)
{
    const QString& path = encipheredPicture();
    TBlowFish cipher;
    cipher.setKey(kKey);
    for (auto _ : state) {
        const DecipheredFile plain = decipherFileToMemory(cipher, QFile::encodeName(path).toStdString(), 1u << 30);
        benchmark::DoNotOptimize(plain.bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// Wall-clock time: the deciphering uses the other cores while it can.
BENCHMARK(Plain)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(Enciphered)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(DecipherOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
