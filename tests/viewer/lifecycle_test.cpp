/*
 * Runs the viewer's window through whole lives, from construction over start-up to closing, and
 * checks what each life writes to the settings file, which messages it raises and how it ends.
 * Most tests open and close a run with the fixture's start() and finish(); where the order of the
 * steps itself matters, a test builds the window by hand. Faults come in two ways: an exception
 * thrown inside an event handler, or a settings file spoiled before the window is made, since the
 * window reads it while being built. The fixture's message list and the store's count of file
 * writes serve as evidence.
 */
#include "viewerfixture.h"

#include "base/einouterror.h"
#include "platform/paths.h"
#include "platform/widgets/application.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>

namespace {

// An object whose event handler fails as a command's handler can.
class Failing : public QObject {
public:
    explicit Failing(std::function<void()> fail) : m_fail(std::move(fail)) {}
    // The failure is tied to the User event, so other events the object receives pass through
    // without throwing. The exception leaves before QObject::event is reached.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            m_fail();
        }
        return QObject::event(e);
    }

private:
    std::function<void()> m_fail;
};

void deliverFailure(const std::function<void()>& fail)
{
    // The object lives on the stack, so its event has to be delivered before this function
    // returns. sendPostedEvents does that at once and for this receiver alone, through the
    // application object, which is where the exception must be stopped. The event is made with new
    // because the queue takes ownership of it.
    Failing failing(fail);
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&failing);
}

TEST_F(ViewerTest, AnErrorEscapingAnEventHandlerReachesTheWindowsHandler)
{
    ASSERT_NE(TApplication::instance(), nullptr) << "tests run under the program's application object";
    start();
    form->DirectoryListBox1->setDirectory(folder());
    deliverFailure([] { throw EInOutError(ENODEV, "/media/card"); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "That Drive is not available.");
    EXPECT_EQ(form->FileListBox1->directory(), QDir::cleanPath(folder())) << "a folder that is still there is kept";

    // Once the window is gone, nothing is handed to it.
    finish();
    // The first failure left one message behind; without clearing it, the check for an empty list
    // would fail even if nothing new had arrived.
    messages.clear();
    deliverFailure([] { throw std::runtime_error("after the window"); });
    EXPECT_TRUE(messages.empty());
}

// Two windows are made in one process and the second is checked: if each window put the program
// folder in front again, the path would be doubled there.
TEST_F(ViewerTest, TheHelpFileIsMadeAbsoluteOnceWhateverTheWindowsMade)
{
    start();
    finish();
    start();
    EXPECT_EQ(form->helpFile(), paths::programFolder() + "vlm.html");
}

TEST_F(ViewerTest, StartingAndClosingWriteTheSettingsOnceEach)
{
    // The window is built without start(), so the one write counted is that of the constructor.
    form = std::make_unique<TViewForm>(sink);
    EXPECT_EQ(RegistryStore::instance().fileWrites(), 1) << "a first run writes its values in one go";
    form.reset();
    start();
    form->move(70, 80);
    form->TextFilesMenuClick();
    // Taken after the move and the menu click, so the difference measured below belongs to
    // finish() alone.
    const int before = RegistryStore::instance().fileWrites();
    finish();
    EXPECT_EQ(RegistryStore::instance().fileWrites(), before + 1);
    Registry reg;
    ASSERT_TRUE(reg.openKey(settingsstore::kPositionKey, false));
    EXPECT_EQ(reg.readInteger("Left"), 70);
    ASSERT_TRUE(reg.openKey(settingsstore::kOptionsKey, false));
    EXPECT_EQ(reg.readInteger("ViewMode"), 3);
    EXPECT_TRUE(reg.openKey(settingsstore::kRootKey + "\\SettingsToolbar", false));
}

struct StoreObstacle {
    const char* name;
    std::function<void(const QString& storePath)> make;
};

// GoogleTest finds this by the argument's type and prints the name for a parameter, which holds a
// std::function and has no readable form of its own.
void PrintTo(const StoreObstacle& o, std::ostream* os)
{
    *os << o.name;
}

// ViewerTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class StoreFault : public ViewerTest, public testing::WithParamInterface<StoreObstacle> {};

// A settings file that cannot be used: one message naming the file, a run on
// the settings in memory, and no further attempt at the file.
TEST_P(StoreFault, IsReportedOnceAndTheProgramRunsOn)
{
    GetParam().make(storePath);
    // A folder has no bytes to compare, so it is represented by a fixed word. Should the run
    // replace the folder with a file, the two snapshots would differ.
    const auto snapshot = [this] {
        QFileInfo info(storePath);
        return info.isDir() ? QByteArray("folder") : testsupport::readFile(storePath);
    };
    const QByteArray before = snapshot();
    start();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.indexOf(storePath), -1) << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    // Nothing could be read from the file, so this size and the 3000 ms interval are the values
    // the program falls back on.
    EXPECT_EQ(form->size(), QSize(640, 460));
    EXPECT_EQ(form->Timer1.interval(), 3000);
    // Gives the run a changed position, which a usable store would be sent at closing, so the
    // write that is left out is a real one.
    form->move(10, 10);
    finish();
    EXPECT_EQ(messages.size(), 1u) << "the end of the run tries no write that would fail again";
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, StoreFault,
    testing::Values(StoreObstacle{"FolderWhereTheFileShouldBe", [](const QString& path) { QDir().mkpath(path); }},
                    StoreObstacle{"FileWhereItsFolderShouldBe",
                                  [](const QString& path) {
                                      // Takes the name of the store's parent folder for a plain
                                      // file, so no path below it can exist. This opens only while
                                      // that folder has not been made yet.
                                      QFile f(QFileInfo(path).absolutePath());
                                      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                      f.write("a file, not a folder");
                                  }},
                    StoreObstacle{"RandomBytes",
                                  [](const QString& path) {
                                      QByteArray noise(8192, '\0');
                                      // The fixed seed gives the same 8192 bytes in each run, so a
                                      // failure can be repeated.
                                      QRandomGenerator generator(99);
                                      for (char& c : noise) {
                                          c = char(generator.bounded(256));
                                      }
                                      testsupport::writeFile(path, noise);
                                  }}),
    [](const testing::TestParamInfo<StoreObstacle>& o) { return std::string(o.param.name); });

// A damaged settings file is reported while the window is being made. The
// box's own loop (a modal box runs one) must not run the deferred start-up
// early: after the warning the pass phrase dialog still comes, and the
// command line's file is still shown or printed.
TEST_F(ViewerTest, AfterADamagedSettingsFileTheStartUpRunsWhole)
{
    testsupport::writeFile(folder("sub/report.txt"), "alpha\nbeta\n");
    struct Case {
        const char* name;
        QStringList commandLine;
        QString shown;      // ShownFile after the start-up, for a command line
        int exitCode;
    };
    const Case cases[] = {
        {"no file", {}, {}, 0},
        {"a file", {folder("sub/report.txt")}, folder("sub/report.txt"), 0},
        {"a file to print", {folder("sub/report.txt"), "/p"}, folder("sub/report.txt"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(QFileInfo(storePath).absolutePath());
        // The damage is in the last line: the value 1.10 has no closing quote.
        testsupport::writeFile(storePath, "Windows Registry Editor Version 5.00\n\n"
                                          "[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora]\n\"ProgVersion\"=\"1.10\n");
        RegistryStore::instance().useFile(storePath);
        messages.clear();
        // Running the event loop inside the message handler imitates the modal box. A start-up run
        // from here would come before CommandLine is set further down, and the file would be
        // missed.
        sink.onMessage = [this](const QString& text, QMessageBox::Icon icon) {
            messages.push_back({text, icon});
            QCoreApplication::processEvents();
            return answer;
        };
        int passDialogs = 0;
        dialogAnswer = [&passDialogs](QDialog& dialog) {
            passDialogs += dialog.objectName() == "PassPhraseForm" ? 1 : 0;
            return int(QDialog::Rejected);
        };
        // As the program's entry makes it: the command line comes after the window.
        form = std::make_unique<TViewForm>(sink);
        form->CommandLine = c.commandLine;
        // Printing to a PDF file needs no printer and leaves something whose existence can be
        // checked.
        form->PrinterFactory = [this] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(home.path() + "/job.pdf");
            return printer;
        };
        settings = std::make_unique<TSettingsForm>(form.get());
        form->setSettingsForm(settings.get());
        form->show();
        // Any start-up already queued is delivered here, and the direct call follows it; the
        // single dialog counted below shows that the two together do the work once.
        QCoreApplication::processEvents();
        form->WMStartup();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
        EXPECT_NE(messages[0].text.indexOf(storePath), -1);
        EXPECT_EQ(passDialogs, 1) << "the pass phrase dialog comes after the warning";
        if (!c.commandLine.isEmpty()) {
            EXPECT_EQ(form->ShownFile, c.shown);
        }
        EXPECT_EQ(form->exitCode(), c.exitCode);
        // Exit code 2 goes with the print case alone, so the file must exist there and be absent
        // in the other two.
        EXPECT_EQ(QFile::exists(home.path() + "/job.pdf"), c.exitCode == 2);
        finish();
        // Removed so that a job from this case cannot be taken for the work of the next.
        QFile::remove(home.path() + "/job.pdf");
    }
    // A print run asks the application to end while no loop runs: a loop
    // of our own takes that request.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

} // namespace
