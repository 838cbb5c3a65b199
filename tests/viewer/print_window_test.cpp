#include "viewerfixture.h"

#include "controls/timage.h"
#include "crypto/blowunit.h"
#include "platform/paths.h"

#include "platform/registry/registry.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "viewer/print/printjob.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

#include "dialogs/aboutbox.h"

namespace {

int pdfPages(const QString& path)
{
    const QByteArray pdf = testsupport::readFile(path);
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)"))));
}

// The window prints into PDF files of a temporary folder, one per job.
class PrintWindow : public ViewerTest {
protected:
    void usePdfPrinter()
    {
        form->PrinterFactory = [this] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setResolution(600);
            printer->setPageSize(QPageSize(QPageSize::A4));
            const QString path = home.path() + QStringLiteral("/job%1.pdf").arg(++jobs);
            printer->setOutputFileName(path);
            return printer;
        };
    }
    QString job(int n) const { return home.path() + QStringLiteral("/job%1.pdf").arg(n); }
    int jobs = 0;
};

// A program of poppler-utils run on a PDF; its standard output, or nothing
// when it failed.
std::optional<QByteArray> poppler(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// Enciphers plain into path under phrase, as the batch command does.
void encipherInto(const QString& path, const QByteArray& plain, const std::string& phrase)
{
    const QString plainPath = path + ".plain";
    testsupport::writeFile(plainPath, plain);
    TBlowFish cipher;
    cipher.setKey(phrase);
    cipher.setInputFilePath(QFile::encodeName(plainPath).toStdString());
    cipher.setOutputFilePath(QFile::encodeName(path).toStdString());
    cipher.EncipherData(false);
    QFile::remove(plainPath);
}

TEST_F(PrintWindow, AnEncipheredFilePrintsWhatItHoldsUnderItsOwnName)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        GTEST_SKIP() << "pdftotext or pdftoppm (poppler-utils) missing";
    }
    // A temporary folder of the test's own, with a file where the enciphered
    // picture's temporary copy would once have been: it is not the picture.
    QTemporaryDir tmp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    QImage decoy(400, 200, QImage::Format_RGB32);
    decoy.fill(Qt::red);
    ASSERT_TRUE(decoy.save(tmp.path() + "/~wide.bmp", "BMP"));

    const std::string phrase = "printing pass phrase";
    encipherInto(folder("letter.txt.kqf"), "Dear reader,\r\nthe\tsecret stays here.\r\n", phrase);
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 200));
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "BMP"));
    }
    encipherInto(folder("wide.bmp.kqf"), bmp, phrase);
    start();
    form->setPassPhrase(QString::fromStdString(phrase));
    form->DirectoryListBox1->setDirectory(folder());
    usePdfPrinter();

    // Text: its lines, and the trailer names the enciphered file.
    form->SetMode(folder("letter.txt.kqf"));
    ASSERT_EQ(form->FileListBox1->fileName(), folder("letter.txt.kqf"));
    form->PrintButtonClick();
    const auto text = poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), job(1), QStringLiteral("-")});
    ASSERT_TRUE(text);
    const QString printed = QString::fromUtf8(*text);
    EXPECT_TRUE(printed.contains(QStringLiteral("Dear reader,"))) << text->toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("secret stays here."))) << text->toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("File: ") + folder("letter.txt.kqf"))) << text->toStdString();

    // A picture fitted to the pane prints its own pixels, whatever file
    // stands where its temporary copy would once have been.
    form->CurrentSettings.Stretch = true;
    form->SetMode(folder("wide.bmp.kqf"));
    ASSERT_TRUE(form->Image1->hasPicture());
    ASSERT_NE(form->Image1->pixels().size(), QSize(400, 200));
    form->PrintButtonClick();
    ASSERT_EQ(pdfPages(job(2)), 1);
    const QString png = home.path() + "/page";
    ASSERT_TRUE(poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                                     QStringLiteral("-singlefile"), job(2), png}));
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    // The landscape picture spans the page's width from its top.
    const QColor inside = page.pixelColor(page.width() / 2, page.width() / 5);
    EXPECT_LT(qAbs(inside.red() - 30) + qAbs(inside.green() - 90) + qAbs(inside.blue() - 200), 30) << inside.name().toStdString();
    qputenv("TMPDIR", savedTmp);
}

TEST_F(PrintWindow, TheShownFilePrintsByItsKindAndAClearedPictureNotAtAll)
{
    testsupport::writeFile(folder("notes.txt"), "one\ntwo\tthree\nfour\n");
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(folder("wide.bmp"), "BMP"));
    start();
    form->DirectoryListBox1->setDirectory(folder());
    usePdfPrinter();

    form->SetMode(folder("wide.bmp"));
    form->PrintButtonClick();
    EXPECT_EQ(pdfPages(job(1)), 1);

    form->SetMode(folder("notes.txt"));
    form->PrintButtonClick();
    EXPECT_EQ(pdfPages(job(2)), 1);

    // After Clear, the text kind still prints its trailer; a picture prints nothing.
    form->ClearImageButtonClick();
    form->PrintButtonClick();
    EXPECT_EQ(pdfPages(job(3)), 1);
    form->SetMode(folder("wide.bmp"));
    form->ClearImageButtonClick();
    form->PrintButtonClick();
    EXPECT_EQ(jobs, 3);
}

TEST_F(PrintWindow, WithoutAPrinterTheErrorGoesOn)
{
    if (!QPrinterInfo::defaultPrinter().isNull()) {
        GTEST_SKIP() << "this machine has a default printer";
    }
    testsupport::writeFile(folder("notes.txt"), "one\n");
    start();
    form->SetMode(folder("notes.txt"));
    EXPECT_THROW(form->PrintButtonClick(), printjob::EPrintError);
}

TEST_F(PrintWindow, ThePrintCommandLinePrintsSavesAndEndsWithTwo)
{
    testsupport::writeFile(folder("sub/report.txt"), "alpha\nbeta\ngamma\n");
    // The printer is chosen before the start-up runs the command line.
    form = std::make_unique<TViewForm>(sink);
    form->CommandLine = {folder("sub/report.txt"), "/p"};
    settings = std::make_unique<TSettingsForm>(form.get());
    form->setSettingsForm(settings.get());
    usePdfPrinter();
    form->show();
    QCoreApplication::processEvents();
    form->WMStartup();
    EXPECT_EQ(form->exitCode(), 2);
    EXPECT_EQ(pdfPages(job(1)), 1);
    finish();
    Registry reg;
    ASSERT_TRUE(reg.openKey(settingsstore::kOptionsKey, false));
    EXPECT_EQ(reg.readString("LastFolder"), folder("sub"));
    EXPECT_EQ(reg.readInteger("ViewMode"), 3);

    // In capitals it is no print run.
    jobs = 0;
    form = std::make_unique<TViewForm>(sink);
    form->CommandLine = {folder("sub/report.txt"), "/P"};
    usePdfPrinter();
    form->WMStartup();
    EXPECT_EQ(form->exitCode(), 0);
    EXPECT_EQ(jobs, 0);

    // The print run asked the application to end while no loop ran, which
    // would end the next modal loop at once: a loop of our own takes it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

TEST_F(PrintWindow, TheAboutBoxOpensFromTheContextMenuWithTheVersion)
{
    start();
    EXPECT_EQ(form->PopupMenu1->actions().last(), form->AboutMenu);
    EXPECT_EQ(form->AboutMenu->text(), "About Velmora");
    QString version;
    QString title;
    OpenUrlHook = [](const QUrl&) { return false; };
    const auto browserBack = qScopeGuard([] { OpenUrlHook = nullptr; });
    dialogAnswer = [&](QDialog& dialog) {
        auto* box = qobject_cast<TAboutBox*>(&dialog);
        if (box == nullptr) {
            return int(QDialog::Rejected);
        }
        version = box->Version->text();
        title = box->windowTitle();
        // The box's own web button says so through the window's message boxes.
        box->WebButton->click();
        return int(QDialog::Accepted);
    };
    form->AboutMenu->trigger();
    EXPECT_EQ(version, "1.10");
    EXPECT_EQ(title, "About Velmora");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back().text, "Unable to run your Web browser");
    EXPECT_EQ(messages.back().icon, QMessageBox::Warning);

    messages.clear();
    form->WebButtonClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back().text, "Unable to run your Web browser");
    EXPECT_EQ(messages.back().icon, QMessageBox::Warning);
}

} // namespace
