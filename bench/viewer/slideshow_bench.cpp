// A slide show of 24-megapixel JPEGs at the shortest slide delay (1 s)
// unless told: how long from the slide timer's tick until the next picture
// is painted, over 50 slides, with the next picture decoded ahead and, as
// the peer in the same run, decoded at the tick. Pictures at natural size
// (the first-run setting) and fitted to the pane, plain and enciphered
// (deciphered into memory and decoded, ahead or at the tick), the
// enciphered ones as ".kqf" files and as the 50 age files of one batch (the
// six photos under 50 names). Every age file has a salt of its own, so
// every age slide needs a key derivation of its own (a second or more)
// unless it was derived ahead; the show starts with no key cached, as when
// the batch was written by another run. The goal is each tick's slide
// within 100 ms; "over 100" counts the misses, "keys" the derivations.
//   slideshow_bench [SLIDES [FOLDER [KINDS [DELAY_MS]]]]
// FOLDER keeps the pictures for another run; KINDS is a comma list of
// plain, kqf and age (all three unless told); DELAY_MS is the slide delay
// (1000 unless told), longer to see whether a derivation that takes more
// than a second is still hidden behind a longer slide.
#include "controls/timage.h"
#include "crypto/ageformat.h"
#include "crypto/blowunit.h"
#include "crypto/secretmemory.h"
#include "dialogs/settingsform.h"
#include "lib/batch/cipherbatch.h"
#include "platform/registry/regstore.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "tests/common/answeringsink.h"
#include "viewer/viewform.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kPictures = 6;

// A photograph-like picture: smooth shading with fine noise, so that the
// JPEG is of a camera's size, not a flat colour's.
void makePictures(const QString& folder)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int n = 0; n < kPictures; ++n) {
        const QString path = QStringLiteral("%1/photo%2.jpg").arg(folder).arg(n);
        if (QFile::exists(path)) {
            continue;
        }
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int noise = int(random.bounded(24u));
                line[x] = qRgb((x / 24 + n * 40 + noise) & 255, (y / 16 + noise) & 255, ((x + y) / 40 + noise) & 255);
            }
        }
        image.save(path, "JPG", 90);
    }
}

const char* const kPassPhrase = "slide show bench pass phrase";

// The pictures enciphered, as the encipher command writes them.
void encipherPictures(const QString& folder, const QString& sealed)
{
    for (int n = 0; n < kPictures; ++n) {
        const QString path = QStringLiteral("%1/photo%2.jpg.kqf").arg(sealed).arg(n);
        if (QFile::exists(path)) {
            continue;
        }
        TBlowFish cipher;
        cipher.setKey(kPassPhrase);
        cipher.setInputFilePath(QFile::encodeName(QStringLiteral("%1/photo%2.jpg").arg(folder).arg(n)).toStdString());
        cipher.setOutputFilePath(QFile::encodeName(path).toStdString());
        cipher.EncipherData(false);
    }
}

constexpr int kAgePhotos = 50;

QString agePhoto(const QString& folder, int n)
{
    return QStringLiteral("%1/photo%2.jpg.age").arg(folder).arg(n, 2, 10, QLatin1Char('0'));
}

// The photos as the age files of one batch run, as the encipher command
// writes them: the six under fifty names (hard links, removed after).
void encipherAgeBatch(const QString& folder, const QString& aged)
{
    if (QFile::exists(agePhoto(aged, kAgePhotos - 1))) {
        return;
    }
    std::printf("writing %d age files in one batch...\n", kAgePhotos);
    std::fflush(stdout);
    const QString names = folder + "/names";
    QDir().mkpath(names);
    std::vector<std::string> inputs;
    for (int n = 0; n < kAgePhotos; ++n) {
        const QString name = QStringLiteral("%1/photo%2.jpg").arg(names).arg(n, 2, 10, QLatin1Char('0'));
        QFile::remove(name);
        const QByteArray target = QFile::encodeName(QStringLiteral("%1/photo%2.jpg").arg(folder).arg(n % kPictures));
        if (::link(target.constData(), QFile::encodeName(name).constData()) != 0) {
            std::abort();
        }
        inputs.push_back(QFile::encodeName(name).toStdString());
    }
    batch::CipherBatch run(batch::Direction::Encipher);
    run.setFormat(batch::Format::Age);
    run.setAgePassPhrase(std::span(reinterpret_cast<const std::uint8_t*>(kPassPhrase), std::strlen(kPassPhrase)));
    run.setOutputFolder(QFile::encodeName(aged).toStdString());
    const batch::Outcome outcome = run.run(inputs, {});
    QDir(names).removeRecursively();
    if (outcome.processed != std::size_t(kAgePhotos)) {
        std::abort();
    }
}

// How many different salts the age files have: as many as there are key
// derivations for a show that has none cached.
std::size_t distinctSalts(const QString& aged)
{
    std::set<std::vector<std::uint8_t>> salts;
    for (int n = 0; n < kAgePhotos; ++n) {
        QFile file(agePhoto(aged, n));
        file.open(QIODevice::ReadOnly);
        const QByteArray head = file.read(4096);
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size()));
        const agefmt::ScryptStanza stanza = agefmt::scryptStanzaOf(agefmt::parseHeader(bytes));
        salts.emplace(stanza.salt.begin(), stanza.salt.end());
    }
    return salts.size();
}

long kilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures {
    double median = 0;
    double worst = 0;
    int over100 = 0;   // ticks whose slide took longer than 100 ms
    long rssKb = 0;
    std::uint64_t derived = 0;   // age keys derived during the row
};

Figures run(TViewForm& form, bool ahead, bool fitted, int slides, int delay)
{
    form.CurrentSettings.Stretch = fitted;
    form.CurrentSettings.Loop = true;
    form.DecodeAhead = ahead;
    // No age key cached from an earlier row: the pass phrase set afresh
    // drops them, as a new one would.
    form.setPassPhrase(QString::fromLatin1(kPassPhrase));
    const std::uint64_t derivedBefore = form.m_ageKeys.derivations();
    form.SelAllButtonClick();
    form.SlideShowButtonClick();
    form.Timer1.stop();   // the bench ticks by itself, a slide delay apart
    wait(delay);
    std::vector<double> ms;
    for (int i = 0; i < slides; ++i) {
        QElapsedTimer timer;
        timer.start();
        form.Timer1Timer();
        form.Timer1.stop();
        form.Image1->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        wait(delay);
    }
    Figures f;
    f.rssKb = kilobytes("VmRSS:");
    f.derived = form.m_ageKeys.derivations() - derivedBefore;
    form.StopButtonClick();
    f.over100 = int(std::count_if(ms.begin(), ms.end(), [](double t) { return t > 100.0; }));
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.worst = ms.back();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // As the program starts: scrypt's table in secret memory of large pages,
    // which makes a derivation about twice as fast.
    secretmemory::keepOpenSslWorkBuffersSecret();
    const int slides = argc > 1 ? std::max(3, std::atoi(argv[1])) : 50;
    const int delay = argc > 4 ? std::max(100, std::atoi(argv[4])) : 1000;
    const QStringList kinds = (argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("plain,kqf,age")).split(u',');
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = QDir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.path() + "/pictures").absolutePath();
    const QString sealed = folder + "/sealed";
    const QString aged = folder + "/aged";
    QDir().mkpath(sealed);
    QDir().mkpath(aged);
    std::printf("making %d pictures of 6000 x 4000...\n", kPictures);
    std::fflush(stdout);
    makePictures(folder);
    if (kinds.contains(QStringLiteral("kqf"))) {
        encipherPictures(folder, sealed);
    }
    if (kinds.contains(QStringLiteral("age"))) {
        encipherAgeBatch(folder, aged);
        std::printf("%d age files of one batch, %zu different salts\n", kAgePhotos, distinctSalts(aged));
    }
    RegistryStore::instance().useFile(dir.path() + "/Velmora.reg");
    // Nothing modal may wait for a person: message boxes are answered OK, and
    // the pass phrase asked at start is cancelled, and set below.
    AnsweringSink sink;
    TViewForm form(sink);
    TSettingsForm settings(&form);
    form.setSettingsForm(&settings);
    form.resize(1024, 768);
    form.show();
    form.WMStartup();
    form.setPassPhrase(QString::fromLatin1(kPassPhrase));

    std::printf("%-22s %-22s %10s %10s %9s %8s %8s\n", "pictures", "next picture", "median ms", "worst ms", "over 100",
                "keys", "RSS MB");
    const struct {
        const char* kind;
        QString first;   // lists the pictures of its kind in their folder
    } rows[] = {{"plain", folder + "/photo0.jpg"}, {"kqf", sealed + "/photo0.jpg.kqf"}, {"age", agePhoto(aged, 0)}};
    for (const auto& row : rows) {
        if (!kinds.contains(QLatin1String(row.kind))) {
            continue;
        }
        form.SetMode(row.first);
        for (const bool fitted : {false, true}) {
            for (const bool ahead : {true, false}) {
                const Figures f = run(form, ahead, fitted, slides, delay);
                const QString pictures = QString(row.kind) + (fitted ? " fitted" : " natural");
                std::printf("%-22s %-22s %10.1f %10.1f %9d %8llu %8.1f\n", pictures.toLatin1().constData(),
                            ahead ? "decoded ahead" : "decoded at the tick", f.median, f.worst, f.over100,
                            static_cast<unsigned long long>(f.derived), double(f.rssKb) / 1024.0);
                std::fflush(stdout);
            }
        }
    }
    std::printf("peak RSS %.1f MB over %d slides per row, %d ms apart\n", double(kilobytes("VmHWM:")) / 1024.0, slides,
                delay);
    return 0;
}
