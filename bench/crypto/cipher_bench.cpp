// Blowfish in electronic codebook and key set-ups: ours against OpenSSL,
// libgcrypt and Botan 2 on the same buffers.

#include "peers.h"

#include "crypto/blowfish_core.h"
#include "crypto/blowunit.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Times Blowfish in two ways: bulk encipherment of 4096 bytes and 64 MiB, and key set-up. The bulk
// benchmarks set the key first and hand runEcb a callable, so its timed loop holds encipherment
// alone. The engine and peer set-up benchmarks expand the key inside the timed loop instead, and
// countSetups turns the iterations into a rate. The peers all pass through peerEcb and peerSetup,
// so the three libraries differ only in the object handed in.
const std::string kKey = "a pass phrase of 28 letters.";

// The fixed seed gives the same bytes in every run. Only whole 8-byte words are filled: a size of
// 20 would get 16 random bytes and leave the last 4 zero.
std::vector<std::uint8_t> randomBuffer(std::size_t size)
{
    std::mt19937_64 generator(42);
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(data.data() + i, &word, 8);
    }
    return data;
}

const std::uint8_t* keyBytes()
{
    return reinterpret_cast<const std::uint8_t*>(kKey.data());
}

// Each call enciphers chunk bytes; the buffer holds total bytes.
void runEcb(benchmark::State& state, const std::function<void(std::uint8_t*, std::size_t)>& encipher)
{
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> data = randomBuffer(chunk);
    for (auto _ : state) {
        // The buffer is enciphered in place and not refilled, so each iteration works on the
        // output of the one before.
        encipher(data.data(), chunk);
        // Makes the compiler assume that memory is read here, so it cannot drop the cipher's
        // writes as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(chunk));
}

void BM_Ecb_Velmora(benchmark::State& state)
{
    blowfish::Tables tables = blowfish::kInitialTables;
    blowfish::expandKey(tables, keyBytes(), kKey.size());
    runEcb(state, [&](std::uint8_t* data, std::size_t length) {
        // The last argument counts blocks, not bytes: 4096 bytes are 512 blocks.
        blowfish::encipherBlocks(tables, data, data, length / 8);
    });
}

// The same through the component, as the file loop calls it.
void BM_Ecb_VelmoraComponent(benchmark::State& state)
{
    TBlowFish cipher;
    cipher.setKey(kKey);
    cipher.setInputType(TSourceType::SourceByteArray);
    // Lives outside the callable, so only the very first chunk of the benchmark passes false;
    // later chunks and later iterations pass true.
    bool keep = false;
    runEcb(state, [&](std::uint8_t* data, std::size_t length) {
        for (std::size_t offset = 0; offset < length; offset += 4096) {
            // At most 4096, so the narrowing to 16 bits below loses nothing. The 64 MiB buffer
            // takes 16384 such calls.
            const std::size_t n = std::min<std::size_t>(4096, length - offset);
            cipher.setInputArray({data + offset, n});
            cipher.setOutputArray({data + offset, n});
            cipher.setInputLength(static_cast<std::uint16_t>(n));
            cipher.EncipherData(keep);
            keep = true;
        }
    });
}

void peerEcb(benchmark::State& state, std::unique_ptr<PeerBlowfish> peer)
{
    peer->setKey(keyBytes(), kKey.size());
    runEcb(state, [&](std::uint8_t* data, std::size_t length) { peer->encipher(data, length); });
}

void BM_Ecb_OpenSsl(benchmark::State& state) { peerEcb(state, makeOpenSsl()); }
void BM_Ecb_Gcrypt(benchmark::State& state) { peerEcb(state, makeGcrypt()); }
void BM_Ecb_Botan(benchmark::State& state) { peerEcb(state, makeBotan()); }

constexpr std::int64_t kSmall = 4096;
constexpr std::int64_t kLarge = 64 << 20;

BENCHMARK(BM_Ecb_Velmora)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_Ecb_VelmoraComponent)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_Ecb_OpenSsl)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_Ecb_Gcrypt)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_Ecb_Botan)->Arg(kSmall)->Arg(kLarge);

void countSetups(benchmark::State& state)
{
    // A rate counter is divided by the elapsed time: 1000 iterations in 0.01 s show as 100000 per
    // second.
    state.counters["setups_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}

// The engine's key set-up: the initial tables copied, the key mixed in,
// the 521 encipherments.
void BM_KeySetup_Velmora(benchmark::State& state)
{
    blowfish::Tables tables;
    for (auto _ : state) {
        // expandKey changes the tables in place, so without a fresh copy each iteration would
        // start from the previous key's result.
        tables = blowfish::kInitialTables;
        blowfish::expandKey(tables, keyBytes(), kKey.size());
        benchmark::DoNotOptimize(tables.P[0]);
    }
    countSetups(state);
}

// A whole in-memory run of one block, which is one set-up and a little more.
void BM_KeySetup_VelmoraComponentRun(benchmark::State& state)
{
    TBlowFish cipher;
    cipher.setKey(kKey);
    std::uint8_t block[8] = {};
    cipher.setInputType(TSourceType::SourceByteArray);
    cipher.setInputArray(block);
    cipher.setOutputArray(block);
    for (auto _ : state) {
        cipher.setInputLength(8);
        cipher.EncipherData(false);
        benchmark::DoNotOptimize(block[0]);
    }
    countSetups(state);
}

// The cipher object is made by the caller and reused, so opening the library's handle stays out of
// the timing.
void peerSetup(benchmark::State& state, std::unique_ptr<PeerBlowfish> peer)
{
    for (auto _ : state) {
        peer->setKey(keyBytes(), kKey.size());
        benchmark::ClobberMemory();
    }
    countSetups(state);
}

void BM_KeySetup_OpenSsl(benchmark::State& state) { peerSetup(state, makeOpenSsl()); }
void BM_KeySetup_Gcrypt(benchmark::State& state) { peerSetup(state, makeGcrypt()); }
void BM_KeySetup_Botan(benchmark::State& state) { peerSetup(state, makeBotan()); }

BENCHMARK(BM_KeySetup_Velmora);
BENCHMARK(BM_KeySetup_VelmoraComponentRun);
BENCHMARK(BM_KeySetup_OpenSsl);
BENCHMARK(BM_KeySetup_Gcrypt);
BENCHMARK(BM_KeySetup_Botan);

} // namespace
