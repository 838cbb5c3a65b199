#include "viewerfixture.h"

#include "controls/timage.h"
#include "crypto/blowunit.h"
#include "platform/paths.h"

#include "lib/print/printjob.h"
#include "platform/registry/registry.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "resources/strings.h"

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
#include <QTest>
#include <QPlainTextEdit>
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

// The same files printed by the window and by `vlm print`: both take the
// one path from a file to the pane and from the pane to paper, so their PDFs
// hold the same text on as many pages (a text's final line end once printed
// one more empty line from vlm).
TEST_F(PrintWindow, TheWindowAndVlmPrintTheSameFilesAlike)
{
#ifndef VLM_PATH
    GTEST_SKIP() << "vlm is not built";
#else
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) missing";
    }
    const std::string phrase = "printing pass phrase";
    testsupport::writeFile(home.path() + "/pass", QByteArray::fromStdString(phrase) + "\n");
    testsupport::writeFile(folder("notes.txt"), "first line\r\nsecond\tline\r\n\r\nlast line\r\n");
    testsupport::writeFile(folder("bare.txt"), "no line end at the end");
    testsupport::writeFile(folder("letter.rtf"), "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Arial;}\\f0\\pard "
                                                 "Dear reader,\\par the {\\b rich} text.\\par}");
    encipherInto(folder("diary.txt.kqf"), "Dear diary,\nthe secret.\n", phrase);
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(folder("wide.bmp"), "BMP"));
    start();
    form->setPassPhrase(QString::fromStdString(phrase));
    form->DirectoryListBox1->setDirectory(folder());
    usePdfPrinter();

    for (const char* name : {"notes.txt", "bare.txt", "letter.rtf", "diary.txt.kqf", "wide.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = folder(QString::fromLatin1(name));
        form->SetMode(path);
        ASSERT_EQ(form->FileListBox1->fileName(), path);
        form->PrintButtonClick();
        const QString windowPdf = job(jobs);
        const QString vlmPdf = home.path() + QStringLiteral("/vlm-%1.pdf").arg(jobs);
        QProcess vlm;
        vlm.start(QStringLiteral(VLM_PATH), {QStringLiteral("print"), QStringLiteral("--pass-file"),
                                             home.path() + "/pass", path, vlmPdf});
        ASSERT_TRUE(vlm.waitForFinished(60000));
        ASSERT_EQ(vlm.exitCode(), 0) << vlm.readAllStandardError().toStdString();

        EXPECT_EQ(pdfPages(vlmPdf), pdfPages(windowPdf));
        const auto windowText = poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), windowPdf, QStringLiteral("-")});
        const auto vlmText = poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), vlmPdf, QStringLiteral("-")});
        ASSERT_TRUE(windowText && vlmText);
        EXPECT_EQ(vlmText->toStdString(), windowText->toStdString());
    }
#endif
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
    messages.clear();
    EXPECT_NO_THROW(form->PrintButtonClick());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, LoadStr(Msg::NoDefaultPrinter));
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
}

// Every way to print, on a machine without a printer: the printer's error in
// an error box, and the run goes on; a print run of the command line ends
// with a failure instead of its usual 2.
TEST_F(PrintWindow, NoPrinterIsAnErrorBoxWhicheverWayThePrintCame)
{
    testsupport::writeFile(folder("notes.txt"), "one\ntwo\n");
    const auto noPrinter = [] () -> std::unique_ptr<QPrinter> {
        throw printjob::EPrintError(LoadStr(Msg::NoDefaultPrinter).toStdString());
    };
    struct Case {
        const char* way;
        std::function<void()> print;
    };
    const Case cases[] = {
        {"toolbar", [this] { form->PrintButton->trigger(); }},
        {"menu", [this] { form->PrintMenu->trigger(); }},
        {"Ctrl+P", [this] { QTest::keyClick(form->FileListBox1, Qt::Key_P, Qt::ControlModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        start();
        form->PrinterFactory = noPrinter;
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->SetMode(folder("notes.txt"));
        ASSERT_TRUE(form->PrintButton->isEnabled());
        messages.clear();
        EXPECT_NO_THROW(c.print());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "There is no default printer currently selected");
        EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        // The run goes on: the file is still shown and can be shown again.
        EXPECT_EQ(form->exitCode(), 0);
        EXPECT_TRUE(form->Memo1()->toPlainText().startsWith("one"));
        finish();
    }

    // "/p": the same box, then the end with a failure.
    messages.clear();
    form = std::make_unique<TViewForm>(sink);
    form->CommandLine = {folder("notes.txt"), "/p"};
    settings = std::make_unique<TSettingsForm>(form.get());
    form->setSettingsForm(settings.get());
    form->PrinterFactory = noPrinter;
    form->show();
    EXPECT_NO_THROW(QCoreApplication::processEvents());
    EXPECT_NO_THROW(form->WMStartup());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "There is no default printer currently selected");
    EXPECT_NE(form->exitCode(), 0);
    EXPECT_NE(form->exitCode(), 2);
    finish();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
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
