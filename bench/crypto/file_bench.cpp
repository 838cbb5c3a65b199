// Enciphering a 256 MiB file: vlm encrypt as a separate process, the
// component in this process, and the plain 4096-byte OpenSSL loop, over the
// same file in the same run. Wall time, and vlm's peak resident memory and
// CPU time.

#include "peers.h"

#include "crypto/blowunit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// VmHWM of a running process, in KiB; 0 once it has ended.
long highWaterKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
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
    std::vector<std::string> words = {VLM_PATH, "encrypt", "--force", "--pass-file", pass, in};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    long peakKiB = 0;
    double childCpu = 0;
    for (auto _ : state) {
        pid_t child = 0;
        if (::posix_spawn(&child, VLM_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start vlm");
            return;
        }
        int status = 0;
        rusage usage{};
        // ru_maxrss would include this process's memory, which the child
        // shared until it started vlm; the child's own high-water mark is
        // read while it runs instead.
        while (::wait4(child, &status, WNOHANG, &usage) == 0) {
            peakKiB = std::max(peakKiB, highWaterKiB(child));
            ::usleep(2000);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vlm encrypt failed");
            return;
        }
        childCpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
