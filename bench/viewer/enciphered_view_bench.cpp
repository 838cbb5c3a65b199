// Showing an enciphered picture against showing the same picture in the
// clear, in one run: a 24-megapixel photo-like JPEG (6000 x 4000, about
// 8.5 MB), fitted into a 1280 x 800 view pane with its aspect kept.
//   Plain:      the view pane reads and decodes the file
//   Enciphered: the file is deciphered into memory (one buffer, deciphered
//               in place, parts of it on other cores) and the view pane
//               decodes it from there
//   Age:        the same photo as an age file, its key already derived and
//               in the window's cache (a photo seen before, or one of a
//               batch just written), shown the way the window shows it
//   AgainstPlain: plain and enciphered shown in turn by the window's path,
//               with the ratio of their times
// Each reports the process's peak resident memory so far; run the two apart
// (--benchmark_filter) to read each one's own peak.
#include "jpegfixture.h"

#include "crypto/agefile.h"
#include "crypto/agekeycache.h"
#include "crypto/blowunit.h"
#include "crypto/secretmemory.h"
#include "lib/view/encipheredview.h"
#include "viewer/showfile.h"
#include "viewer/viewpane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <span>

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

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The window's cache of derived age keys, shared by every case here.
AgeKeyCache& ageKeys()
{
    static AgeKeyCache cache;
    return cache;
}

// The photo as an age file at the usual work factor.
const QString& agePicture()
{
    static const QString path = [] {
        const QString file = plainPicture() + ".age";
        if (!QFile::exists(file)) {
            AgeWriter writer(bytesOf(kKey), kAgeDefaultWorkFactor, &ageKeys());
            writer.encipherFile(QFile::encodeName(plainPicture()).toStdString(), QFile::encodeName(file).toStdString());
        }
        return file;
    }();
    return path;
}

// How the window shows a file: through viewing::showFile, an enciphered one
// deciphered by decipherForViewing with the window's keys, fitted to the
// pane with its aspect kept.
viewing::ShowOptions windowOptions(TViewPane& pane)
{
    viewing::ShowOptions options;
    options.stretch = true;
    options.aspect = true;
    options.decipher = [&pane](const QString& path) {
        const enciphered::ViewKeys keys{kKey, bytesOf(kKey), &ageKeys()};
        return enciphered::decipherForViewing(path, keys, QString(), pane.decoder().memoryLimit(), true);
    };
    return options;
}

bool shown(TViewPane& pane, const QString& path, const viewing::ShowOptions& options)
{
    const viewing::Shown result = viewing::showFile(pane, path, options);
    return result.error.isEmpty() && result.kind == fkImage;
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

// The age photo once its key is in the cache: no key derivation in the
// loop, which derivations_in_loop confirms. Its peak memory includes the
// one derivation before the loop (256 MiB, given back).
void Age(benchmark::State& state)
{
    TViewPane pane;
    pane.resize(kPane);
    const QString& path = agePicture();
    const viewing::ShowOptions options = windowOptions(pane);
    if (!shown(pane, path, options)) {   // derives the key unless a run before did
        state.SkipWithError("not shown");
        return;
    }
    const std::uint64_t derived = ageKeys().derivations();
    for (auto _ : state) {
        if (!shown(pane, path, options)) {
            state.SkipWithError("not shown");
        }
    }
    state.counters["derivations_in_loop"] = double(ageKeys().derivations() - derived);
    reportMemory(state);
}

// Plain and enciphered in turn in one pane, timed apart: the ratio of the
// two is what the goal is judged on, and taking them in turn exposes both to
// the same load. Argument 0 is the ".kqf" file, 1 the age file (its key
// cached).
void AgainstPlain(benchmark::State& state)
{
    TViewPane pane;
    pane.resize(kPane);
    const QString& enciphered = state.range(0) == 0 ? encipheredPicture() : agePicture();
    const viewing::ShowOptions options = windowOptions(pane);
    if (!shown(pane, enciphered, options) || !shown(pane, plainPicture(), options)) {
        state.SkipWithError("not shown");
        return;
    }
    const std::uint64_t derived = ageKeys().derivations();
    using Clock = std::chrono::steady_clock;
    Clock::duration plainTime{};
    Clock::duration encipheredTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool plainShown = shown(pane, plainPicture(), options);
        const Clock::time_point between = Clock::now();
        const bool encipheredShown = shown(pane, enciphered, options);
        encipheredTime += Clock::now() - between;
        plainTime += between - start;
        if (!plainShown || !encipheredShown) {
            state.SkipWithError("not shown");
        }
    }
    const double n = double(state.iterations());
    const double plainMs = std::chrono::duration<double, std::milli>(plainTime).count() / n;
    const double encipheredMs = std::chrono::duration<double, std::milli>(encipheredTime).count() / n;
    state.counters["plain_ms"] = plainMs;
    state.counters["enciphered_ms"] = encipheredMs;
    state.counters["enciphered_over_plain"] = encipheredMs / plainMs;
    state.counters["derivations_in_loop"] = double(ageKeys().derivations() - derived);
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
BENCHMARK(Age)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(AgainstPlain)->ArgName("age")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // As the program starts: scrypt's table in secret memory of large pages,
    // which makes a derivation about twice as fast.
    secretmemory::keepOpenSslWorkBuffersSecret();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
