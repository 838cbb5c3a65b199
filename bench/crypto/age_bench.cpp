// vlm against the age tool on age files under a pass phrase, in one run, on
// the same files: enciphering (vlm encrypt --format age / age -p) and
// deciphering (vlm decrypt / age -d) of a 1 GiB file and of a 1 MiB one.
// Both write at work factor 18, which each row checks in what was written.
// Each row reports both wall times, vlm's over age's, and vlm's peak
// resident memory; the small file shows whether that peak grows with the
// file's size. The "Time" column is vlm's.
//
// The large rows run twice: on the disk of the build tree, and in memory
// (/dev/shm). vlm syncs what it writes before it calls the run done (a batch
// may then remove its input) and age does not, so on a disk slower than the
// cipher the first row measures the device; the second measures the work.

#include "ageterminal.h"
#include "childrun.h"

#include "crypto/agefile.h"
#include "crypto/ageformat.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kPassPhrase = "age benchmark pass phrase";

// The inputs, made once per benchmark process in the build tree and removed
// at its end: they are large, and only this run needs them.
class BenchFiles {
public:
    explicit BenchFiles(const fs::path& under)
        : m_folder(under / ("crypto-age-bench-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_folder / "out");
        std::ofstream(m_folder / "pass") << kPassPhrase << '\n';
    }
    ~BenchFiles()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;

    fs::path path(const std::string& name) const { return m_folder / name; }

    // Random bytes (they do not compress), made on first use.
    fs::path input(std::size_t mebibytes) const
    {
        const fs::path file = path("input" + std::to_string(mebibytes) + ".bin");
        if (!fs::exists(file)) {
            std::ofstream out(file, std::ios::binary);
            std::mt19937_64 generator(mebibytes);
            std::vector<std::uint64_t> block(1 << 17);
            for (std::size_t written = 0; written < (mebibytes << 20); written += block.size() * 8) {
                for (auto& word : block) {
                    word = generator();
                }
                out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
            }
        }
        return file;
    }

private:
    fs::path m_folder;
};

enum Where { OnDisk = 0, InMemory = 1 };

const BenchFiles& filesIn(Where where)
{
    if (where == InMemory) {
        static const BenchFiles inMemory("/dev/shm");
        return inMemory;
    }
    static const BenchFiles onDisk(fs::path(VELMORA_BINARY_DIR) / "bench");
    return onDisk;
}

// The work factor an age file asks for; 0 when its header does not read.
int workFactorOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> head(4096);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    try {
        return agefmt::scryptStanzaOf(agefmt::parseHeader(head)).workFactor;
    } catch (const EAgeError&) {
        return 0;
    }
}

// The age tool at a pseudo-terminal, answering its prompts; wall time, or a
// negative one when it failed.
double runAge(const std::vector<std::string>& args)
{
    const auto started = std::chrono::steady_clock::now();
    agetest::AgeAtTerminal age(args);
    if (age.run(kPassPhrase) != 0) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The figures of one row, summed over its iterations.
struct Sums {
    double vlm = 0;
    double age = 0;
    long peakKiB = 0;

    void report(benchmark::State& state, std::size_t mebibytes) const
    {
        const double n = static_cast<double>(state.iterations());
        state.counters["vlm_s"] = vlm / n;
        state.counters["age_s"] = age / n;
        state.counters["vlm_over_age"] = age > 0 ? vlm / age : 0;
        state.counters["vlm_peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(mebibytes << 20));
    }
};

// vlm's run, timed for the row, its peak kept.
bool measureVlm(benchmark::State& state, const std::vector<std::string>& argv, Sums& sums)
{
    const ChildRun run = runChild(argv);
    if (!run.ok) {
        state.SkipWithError("vlm failed");
        return false;
    }
    state.SetIterationTime(run.seconds);
    sums.vlm += run.seconds;
    sums.peakKiB = std::max(sums.peakKiB, run.peakKiB);
    return true;
}

bool measureAge(benchmark::State& state, const std::vector<std::string>& args, Sums& sums)
{
    const double seconds = runAge(args);
    if (seconds < 0) {
        state.SkipWithError("age failed");
        return false;
    }
    sums.age += seconds;
    return true;
}

// One run of each; either goes first in turn, so that neither always finds
// the other's output still being written back.
bool measureInTurn(benchmark::State& state, bool ageFirst, const std::vector<std::string>& vlm,
                   const std::vector<std::string>& age, Sums& sums)
{
    if (ageFirst && !measureAge(state, age, sums)) {
        return false;
    }
    if (!measureVlm(state, vlm, sums)) {
        return false;
    }
    return ageFirst || measureAge(state, age, sums);
}

void BM_AgeEncrypt(benchmark::State& state)
{
    const std::size_t mebibytes = static_cast<std::size_t>(state.range(0));
    const BenchFiles& files = filesIn(static_cast<Where>(state.range(1)));
    const fs::path in = files.input(mebibytes);
    const fs::path out = files.path("out");
    const fs::path byVlm = out / (in.filename().string() + ".age");
    const fs::path byAge = out / "by-age.age";
    const std::vector<std::string> vlm = {VLM_PATH, "encrypt", "--format", "age", "--force", "--pass-file",
                                          files.path("pass").string(), "-o", out.string(), in.string()};
    const std::vector<std::string> age = {"-p", "-o", byAge.string(), in.string()};
    Sums sums;
    int vlmFactor = 0;
    int ageFactor = 0;
    bool ageFirst = true;
    for (auto _ : state) {
        ageFirst = !ageFirst;
        if (!measureInTurn(state, ageFirst, vlm, age, sums)) {
            return;
        }
        vlmFactor = workFactorOf(byVlm);
        ageFactor = workFactorOf(byAge);
        fs::remove(byVlm);
        fs::remove(byAge);
    }
    if (vlmFactor != kAgeDefaultWorkFactor || ageFactor != kAgeDefaultWorkFactor) {
        state.SkipWithError("not both at work factor 18");
        return;
    }
    state.counters["work_factor"] = vlmFactor;
    sums.report(state, mebibytes);
}

void BM_AgeDecrypt(benchmark::State& state)
{
    const std::size_t mebibytes = static_cast<std::size_t>(state.range(0));
    const BenchFiles& files = filesIn(static_cast<Where>(state.range(1)));
    const fs::path in = files.input(mebibytes);
    const fs::path out = files.path("out");
    // The file both read, written once by vlm.
    const fs::path sealed = files.path(in.filename().string() + ".age");
    const ChildRun made = runChild({VLM_PATH, "encrypt", "--format", "age", "--force", "--pass-file",
                                    files.path("pass").string(), in.string()});
    if (!made.ok || workFactorOf(sealed) != kAgeDefaultWorkFactor) {
        state.SkipWithError("cannot make the age file at work factor 18");
        return;
    }
    const fs::path byVlm = out / in.filename();
    const fs::path byAge = out / "by-age.out";
    const std::vector<std::string> vlm = {VLM_PATH, "decrypt", "--force", "--pass-file",
                                          files.path("pass").string(), "-o", out.string(), sealed.string()};
    const std::vector<std::string> age = {"-d", "-o", byAge.string(), sealed.string()};
    Sums sums;
    bool ageFirst = true;
    for (auto _ : state) {
        ageFirst = !ageFirst;
        if (!measureInTurn(state, ageFirst, vlm, age, sums)) {
            return;
        }
        if (fs::file_size(byVlm) != (mebibytes << 20) || fs::file_size(byAge) != (mebibytes << 20)) {
            state.SkipWithError("a plaintext of the wrong size");
            return;
        }
        fs::remove(byVlm);
        fs::remove(byAge);
    }
    fs::remove(sealed);
    state.counters["work_factor"] = kAgeDefaultWorkFactor;
    sums.report(state, mebibytes);
}

// Few iterations: each run of either program derives a key (about a second)
// and the large file moves a gibibyte each way.
// Arguments: the size in MiB, then where the files are (0 disk, 1 memory).
BENCHMARK(BM_AgeEncrypt)->Args({1, OnDisk})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgeEncrypt)->Args({1024, OnDisk})->Args({1024, InMemory})->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgeDecrypt)->Args({1, OnDisk})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgeDecrypt)->Args({1024, OnDisk})->Args({1024, InMemory})->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
