// A folder of 10,000 pictures listed in the main window and its first entry
// shown, beside one bare readdir and stat pass over the same folder.
#include "dialogs/settingsform.h"
#include "platform/registry/regstore.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "tests/common/answeringsink.h"
#include "viewer/viewform.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace {

// Also the count the list box must show before a run is accepted.
constexpr int kFiles = 10000;

// The order of the members matters: folder is built from dir, and destruction runs backwards, so
// the settings form goes before the main form, both before the sink, and the temporary folder
// last.
struct Fixture {
    QTemporaryDir dir;
    QString folder = dir.path() + "/pictures";
    AnsweringSink sink;
    std::unique_ptr<TViewForm> form;
    std::unique_ptr<TSettingsForm> settings;

    Fixture()
    {
        QDir().mkpath(folder);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // One small picture is encoded once in memory and the same bytes go into every file, which
        // keeps the set-up short and the decoding of the first entry cheap.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        for (int i = 0; i < kFiles; ++i) {
            // Five digits padded with zeros, photo00000.jpg to photo09999.jpg, so that order by
            // name is order by number and the first entry is known.
            QFile f(QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
            f.write(jpeg);
        }
        // The settings store is pointed at a file in the temporary folder before either form is
        // made.
        RegistryStore::instance().useFile(dir.path() + "/Velmora.reg");
        form = std::make_unique<TViewForm>(sink);
        settings = std::make_unique<TSettingsForm>(form.get());
        form->setSettingsForm(settings.get());
        form->show();
        form->WMStartup();
    }
};

Fixture& fixture()
{
    // Made on the first call, which must come after QApplication exists, because the fixture
    // creates widgets.
    static Fixture f;
    return f;
}

void BM_ReaddirAndStat(benchmark::State& state)
{
    const QByteArray folder = QFile::encodeName(fixture().folder);
    for (auto _ : state) {
        DIR* dir = ::opendir(folder.constData());
        int count = 0;
        while (const dirent* entry = ::readdir(dir)) {
            struct stat st {};
            // The flag 0 follows symbolic links, as stat does. The entries for the folder itself
            // and its parent are read too, but are not regular files and so are not counted.
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
                ++count;
            }
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ReaddirAndStat)->Unit(benchmark::kMillisecond);

void BM_ListFolderAndShowFirst(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.form->DirectoryListBox1->setDirectory(f.folder);
        // Events left waiting by the change of folder are handled inside the timed loop, before
        // the check of what is listed and shown.
        QCoreApplication::processEvents();
        if (f.form->FileListBox1->count() != kFiles || f.form->ShownFile != "photo00000.jpg") {
            state.SkipWithError("the folder was not listed and shown");
            break;
        }
    }
}
BENCHMARK(BM_ListFolderAndShowFirst)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the folder and the forms before the first benchmark, whichever one a filter selects.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    // The fixture is static and would outlive app, but widgets must be gone before QApplication
    // is. Both forms are therefore destroyed here, in the reverse order of their making.
    fixture().settings.reset();
    fixture().form.reset();
    return 0;
}
