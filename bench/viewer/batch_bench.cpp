// An encipher batch of 1 GiB in 64 files through the main window's command
// (offscreen, the questions answered), against vlm encrypt of the same files
// in the same run. VELMORA_BATCH_BENCH_MIB scales the total down (or up).
// Reports wall time and the peak memory of each side.

#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "tests/common/answeringsink.h"
#include "viewer/viewform.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTemporaryDir>

#include "dialogs/selfolder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn below, so that the child gets this process's environment as it then
// stands, with the variables main has set.
extern char** environ;

namespace {

// The total is split over this many files, and the same number is what the window must list and
// then write.
constexpr int kFiles = 64;
const std::string kPassPhrase = "benchmark pass phrase";

// The total in bytes. Unset or empty means 1024 MiB; text that is not a number reads as 0 and is
// raised to 1 MiB, as are negative values, so there is always something to encipher.
std::uint64_t totalBytes()
{
    const QByteArray mib = qgetenv("VELMORA_BATCH_BENCH_MIB");
    const std::uint64_t value = mib.isEmpty() ? 1024 : std::max(1, mib.toInt());
    return value << 20;
}

// VmHWM (or VmRSS) of a process in KiB; 0 once it has ended.
long statusKiB(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field is passed with its colon and must start the line. stol then skips the blanks
        // before the number and stops at the unit after it.
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return 0;
}

// Owns the tree both sides work in: one input folder, an output folder for each side, and the pass
// phrase file for vlm. The process number in the folder's name keeps runs at the same time apart,
// and the destructor removes everything.
class BenchFiles {
public:
    BenchFiles()
        : m_root(std::filesystem::path(VELMORA_BINARY_DIR) / "bench" / ("batch-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_root / "in");
        std::filesystem::create_directories(m_root / "window");
        std::filesystem::create_directories(m_root / "vlm");
        std::ofstream(m_root / "pass") << kPassPhrase << '\n';
        // A fixed seed gives the same file contents in every run.
        std::mt19937_64 generator(7);
        std::vector<std::uint64_t> block(1 << 17);   // 1 MiB
        // Divides without a remainder, because the total is a whole number of MiB: 1024 MiB gives
        // 16 MiB a file, and the least total, 1 MiB, gives 16 KiB.
        const std::uint64_t each = totalBytes() / kFiles;
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "part%02d.bin", i);
            m_names.emplace_back(name);
            std::ofstream out(m_root / "in" / name, std::ios::binary);
            for (std::uint64_t written = 0; written < each;) {
                for (auto& word : block) {
                    word = generator();
                }
                // The last write is cut to what is left. With 16 KiB files the 1 MiB block is
                // filled once and only its first 16 KiB are written.
                const std::uint64_t n = std::min<std::uint64_t>(each - written, block.size() * 8);
                out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
                written += n;
            }
        }
    }
    ~BenchFiles()
    {
        // The overload with an error code does not throw, as a destructor must not; a folder that
        // cannot be removed is left behind.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::string path(const std::string& name) const { return (m_root / name).string(); }
    const std::vector<std::string>& names() const { return m_names; }

private:
    std::filesystem::path m_root;
    std::vector<std::string> m_names;
};

// Made on the first call, which main makes before any benchmark runs, and destroyed when the
// program exits normally, which removes the files.
const BenchFiles& files()
{
    static const BenchFiles instance;
    return instance;
}

void finish(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(totalBytes()));
}

// The window's command: pass phrase set, the output folder chosen in the
// dialog, every replacement agreed.
void BM_Batch_Window(benchmark::State& state)
{
    const QString out = QString::fromStdString(files().path("window"));
    // Declared before the form, so it is destroyed after it.
    AnsweringSink sink;
    sink.onMessage = [](const QString&, QMessageBox::Icon) { return QMessageBox::Yes; };
    sink.onDialog = [&out](QDialog& dialog) {
        auto* select = qobject_cast<TSelectFolder*>(&dialog);
        // Any dialog other than the folder choice is turned down, so an unexpected one cannot hold
        // up the run.
        if (select == nullptr) {
            return int(QDialog::Rejected);
        }
        // The output folder is put into the list as a row of its own and made current, which
        // spares walking the directory tree to it.
        select->OutFolderListBox->insertItem(0, out);
        select->OutFolderListBox->setCurrentRow(0);
        return int(QDialog::Accepted);
    };
    TViewForm form(sink);
    form.show();
    // The deferred start-up, as the program runs it before any command.
    QCoreApplication::processEvents();
    form.DirectoryListBox1->setDirectory(QString::fromStdString(files().path("in")));
    form.FileListBox1->setMask(QStringLiteral("*.bin"));
    form.setPassPhrase(QString::fromStdString(kPassPhrase));
    const long before = statusKiB(::getpid(), "VmRSS:");
    long peak = 0;
    for (auto _ : state) {
        // Selected again for every batch, and the count checked, so that a batch over fewer files
        // is reported as an error and not as a fast time.
        form.FileListBox1->selectAll();
        if (form.FileListBox1->selCount() != kFiles) {
            state.SkipWithError("the window does not list the files");
            break;
        }
        form.EncryptButtonClick();
        // The kernel keeps the high-water mark itself, so one reading after the command also
        // covers a peak that came and went during it.
        peak = std::max(peak, statusKiB(::getpid(), "VmHWM:"));
    }
    // Counts the entries of the output folder once the timing is over. A later batch writes the
    // same names again, so the number expected stays at 64 however many batches ran.
    const auto made = std::distance(std::filesystem::directory_iterator(files().path("window")),
                                    std::filesystem::directory_iterator());
    if (made != kFiles) {
        state.SkipWithError("the window's batch did not write every file");
    }
    // The high-water mark over the resident size before the first batch:
    // what the batches added.
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(peak - before) / 1024.0;
    finish(state);
}

void BM_Batch_VlmEncrypt(benchmark::State& state)
{
    // From the second iteration on, the output folder already holds the files of the one before,
    // hence --force.
    std::vector<std::string> words = {VLM_PATH, "encrypt", "--force", "--pass-file", files().path("pass"),
                                      "--output", files().path("vlm")};
    for (const std::string& name : files().names()) {
        words.push_back(files().path("in/" + name));
    }
    // These pointers lead into the strings of words, which must therefore not be changed or added
    // to from here on. posix_spawn needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    long peakKiB = 0;
    for (auto _ : state) {
        pid_t child = 0;
        if (::posix_spawn(&child, VLM_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start vlm");
            return;
        }
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child runs. Its memory figures vanish when it
        // ends, so they are sampled every 2 ms until then; as the mark only rises, the last sample
        // is the one that counts.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            peakKiB = std::max(peakKiB, statusKiB(child, "VmHWM:"));
            ::usleep(2000);
        }
        // A child ended by a signal has no exit status, so WIFEXITED is asked first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vlm encrypt failed");
            return;
        }
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    finish(state);
}

// Each side twice, alternating, so that neither inherits the other's
// unwritten pages alone.
BENCHMARK(BM_Batch_VlmEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Real time is needed on both sides for a fair comparison, since the processor time of a child
// process is not counted as this one's.
BENCHMARK(BM_Batch_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Batch_VlmEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Batch_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // Settings of its own, and no screen needed.
    QTemporaryDir home;
    // Set before QApplication and the form exist, so that paths looked up from then on lead into
    // the temporary folder.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Writes the input files now, ahead of all the benchmarks.
    files();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
