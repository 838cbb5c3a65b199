// Enciphering a 256 MiB file: vlm encrypt as a separate process, the
// component in this process, and the plain 4096-byte OpenSSL loop, over the
// same file in the same run. Wall time, and vlm's peak resident memory and
// CPU time.

#include "childrun.h"
#include "peers.h"

#include "crypto/blowunit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::size_t kFileSize = 256u << 20;
const std::string kPassPhrase = "benchmark pass phrase";

// The input file, made once per benchmark process and removed at its end.
class BenchFiles {
public:
    BenchFiles()
        : m_folder(std::filesystem::path(VELMORA_BINARY_DIR) / "bench" / ("crypto-file-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "pass") << kPassPhrase << '\n';
        std::ofstream out(m_folder / "input.bin", std::ios::binary);
        std::mt19937_64 generator(1);
        std::vector<std::uint64_t> block(1 << 17);
        for (std::size_t written = 0; written < kFileSize; written += block.size() * 8) {
            for (auto& word : block) {
                word = generator();
            }
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    ~BenchFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string path(const char* name) const { return (m_folder / name).string(); }

private:
    std::filesystem::path m_folder;
};

const BenchFiles& files()
{
    static const BenchFiles instance;
    return instance;
}

void finish(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileSize));
}

void BM_File256_OpenSslLoop(benchmark::State& state)
{
    const std::string in = files().path("input.bin");
    const std::string out = files().path("openssl.out");
    for (auto _ : state) {
        opensslFileLoop(kPassPhrase, in, out);
    }
    std::filesystem::remove(out);
    finish(state);
}

void BM_File256_VelmoraComponent(benchmark::State& state)
{
    TBlowFish cipher;
    cipher.setKey(kPassPhrase);
    cipher.setInputFilePath(files().path("input.bin"));
    cipher.setOutputFilePath(files().path("component.kqf"));
    for (auto _ : state) {
        cipher.EncipherData(false);
    }
    std::filesystem::remove(files().path("component.kqf"));
    finish(state);
}

// vlm encrypt as a script would run it, with its peak resident memory.
void BM_File256_VlmEncrypt(benchmark::State& state)
{
    const std::string pass = files().path("pass");
    const std::string in = files().path("input.bin");
    const std::vector<std::string> argv = {VLM_PATH, "encrypt", "--force", "--pass-file", pass, in};
    long peakKiB = 0;
    double childCpu = 0;
    for (auto _ : state) {
        const ChildRun run = runChild(argv);
        if (!run.ok) {
            state.SkipWithError("vlm encrypt failed");
            return;
        }
        peakKiB = std::max(peakKiB, run.peakKiB);
        childCpu += run.cpuSeconds;
    }
    std::filesystem::remove(in + ".kqf");
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    // The CPU column above is this process's; vlm's own is here.
    state.counters["vlm_cpu_s_per_run"] = childCpu / static_cast<double>(state.iterations());
    finish(state);
}

BENCHMARK(BM_File256_OpenSslLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_File256_VelmoraComponent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_File256_VlmEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
