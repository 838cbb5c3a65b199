// vlm render of a fitted 24-megapixel JPEG against Qt's reader with a smooth
// scale (qtreader_peer), both as the separate programs they are, over the
// same photo in the same run. Each is timed from its start to the moment it
// opens its output (the bar), and to its end.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QRgb>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The photo, made once per benchmark process and removed at its end.
class RenderFiles {
public:
    RenderFiles()
        : m_folder(std::filesystem::path(VELMORA_BINARY_DIR) / "bench" / ("render-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_folder / "out");
        // Smooth gradients with fine detail: a photo's entropy, roughly.
        QImage image(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                line[x] = qRgb((x / 23 + y / 7) & 0xFF, (x * 3 + y) / 50 & 0xFF, ((x ^ y) & 0x3F) + 96);
            }
        }
        image.save(QString::fromStdString(path("photo.jpg")), "JPG", 90);
    }
    ~RenderFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

private:
    std::filesystem::path m_folder;
};

const RenderFiles& files()
{
    static const RenderFiles instance;
    return instance;
}

struct Timing {
    double toOutput = 0;   // ms from the start to the output's opening
    double toEnd = 0;      // ms from the start to the program's end
    bool ok = false;
};

// Starts words[0] and watches the output folder for out being created or
// opened.
Timing runWatched(std::vector<std::string> words, const std::string& folder, const std::string& out)
{
    std::filesystem::remove(folder + "/" + out);
    Timing timing;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_OPEN) < 0) {
        return timing;
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        ::close(watch);
        return timing;
    }
    bool seen = false;
    int status = 0;
    while (true) {
        pollfd p{watch, POLLIN, 0};
        ::poll(&p, 1, 1);
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n = ::read(watch, buffer, sizeof buffer); n > 0; n = ::read(watch, buffer, sizeof buffer)) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (!seen && event->len > 0 && out == event->name) {
                    timing.toOutput = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    seen = true;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            timing.toEnd = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    ::close(watch);
    timing.ok = seen && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return timing;
}

void report(benchmark::State& state, const std::vector<Timing>& runs)
{
    double output = 0;
    double end = 0;
    for (const Timing& t : runs) {
        output += t.toOutput;
        end += t.toEnd;
    }
    state.counters["to_output_ms"] = output / double(runs.size());
    state.counters["to_end_ms"] = end / double(runs.size());
}

template <typename Words>
void measure(benchmark::State& state, Words words)
{
    const std::string folder = files().path("out");
    std::vector<Timing> runs;
    for (auto _ : state) {
        const Timing t = runWatched(words(), folder, "out.png");
        if (!t.ok) {
            state.SkipWithError("the program failed or wrote no output");
            return;
        }
        runs.push_back(t);
    }
    report(state, runs);
}

void BM_Render24MP_QtReaderPeer(benchmark::State& state)
{
    measure(state, [] {
        return std::vector<std::string>{PEER_PATH, "1280x800", files().path("photo.jpg"), files().path("out/out.png")};
    });
}

void BM_Render24MP_VlmRender(benchmark::State& state)
{
    measure(state, [] {
        return std::vector<std::string>{VLM_PATH, "render", "--fit", "--keep-aspect", "--size", "1280x800",
                                        files().path("photo.jpg"), files().path("out/out.png")};
    });
}

} // namespace

// Alternating, so that a busy moment of the machine falls on both alike.
BENCHMARK(BM_Render24MP_QtReaderPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Render24MP_VlmRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Render24MP_QtReaderPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Render24MP_VlmRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
