// A slide show of 24-megapixel JPEGs at the shortest slide delay (1 s): how
// long from the slide timer's tick until the next picture is painted, over
// 50 slides, with the next picture decoded ahead and, as the peer in the same
// run, decoded at the tick. Pictures at natural size (the first-run setting)
// and fitted to the pane, plain and enciphered (deciphered into memory and
// decoded, ahead or at the tick).
//   slideshow_bench [SLIDES [FOLDER]]   (FOLDER keeps the pictures for another run)
#include "controls/timage.h"
#include "crypto/blowunit.h"
#include "dialogs/settingsform.h"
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
#include <memory>
#include <vector>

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
    long rssKb = 0;
};

Figures run(TViewForm& form, bool ahead, bool fitted, int slides)
{
    form.CurrentSettings.Stretch = fitted;
    form.CurrentSettings.Loop = true;
    form.DecodeAhead = ahead;
    form.SelAllButtonClick();
    form.SlideShowButtonClick();
    form.Timer1.stop();   // the bench ticks by itself, a slide delay apart
    wait(1000);
    std::vector<double> ms;
    for (int i = 0; i < slides; ++i) {
        QElapsedTimer timer;
        timer.start();
        form.Timer1Timer();
        form.Timer1.stop();
        form.Image1->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        wait(1000);
    }
    Figures f;
    f.rssKb = kilobytes("VmRSS:");
    form.StopButtonClick();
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
    const int slides = argc > 1 ? std::max(3, std::atoi(argv[1])) : 50;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.path() + "/pictures";
    const QString sealed = folder + "/sealed";
    QDir().mkpath(sealed);
    std::printf("making %d pictures of 6000 x 4000...\n", kPictures);
    std::fflush(stdout);
    makePictures(folder);
    encipherPictures(folder, sealed);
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

    std::printf("%-22s %-22s %12s %12s %12s\n", "pictures", "next picture", "median ms", "worst ms", "RSS MB");
    for (const bool enciphered : {false, true}) {
        // The list of the pictures' kind in their folder.
        form.SetMode(enciphered ? sealed + "/photo0.jpg.kqf" : folder + "/photo0.jpg");
        for (const bool fitted : {false, true}) {
            for (const bool ahead : {true, false}) {
                const Figures f = run(form, ahead, fitted, slides);
                const QString pictures = QString(enciphered ? "enciphered " : "") + (fitted ? "fitted" : "natural");
                std::printf("%-22s %-22s %12.1f %12.1f %12.1f\n", pictures.toLatin1().constData(),
                            ahead ? "decoded ahead" : "decoded at the tick", f.median, f.worst,
                            double(f.rssKb) / 1024.0);
                std::fflush(stdout);
            }
        }
    }
    std::printf("peak RSS %.1f MB over %d slides per row\n", double(kilobytes("VmHWM:")) / 1024.0, slides);
    return 0;
}
