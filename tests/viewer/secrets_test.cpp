// The pass phrase and deciphered plaintext stay out of every file the program
// writes and out of a core dump taken while a deciphered picture is shown,
// for both enciphered formats: ".kqf" and age.

#include "viewerfixture.h"

#include "base/wipe.h"
#include "controls/timage.h"
#include "crypto/agefile.h"
#include "crypto/blowunit.h"
#include "crypto/secretmemory.h"
#include "dialogs/passform.h"
#include "dialogs/selfolder.h"
#include "platform/paths.h"
#include "platform/secrettext.h"
#include "platform/widgets/directorylistbox.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTextEdit>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <span>
#include <string_view>

namespace {

// A JPEG whose comment segment holds marker: the deciphered bytes hold it,
// the decoded pixels do not.
QByteArray jpegWithComment(std::string_view marker)
{
    QImage image(QSize(40, 30), QImage::Format_RGB32);
    image.fill(QColor(200, 60, 30));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    QByteArray comment("\xFF\xFE", 2);
    const int length = int(marker.size()) + 2;
    comment.append(char(length >> 8)).append(char(length & 0xFF)).append(marker.data(), qsizetype(marker.size()));
    jpeg.insert(2, comment);
    return jpeg;
}

// The ways a text can sit in a file or in memory: its bytes and UTF-16.
std::vector<QByteArray> encodings(std::string_view text)
{
    QByteArray wide;
    for (const char c : text) {
        wide.append(c).append('\0');
    }
    return {QByteArray(text.data(), qsizetype(text.size())), wide};
}

enum class Format { Kqf, Age };

void PrintTo(Format format, std::ostream* out)
{
    *out << (format == Format::Age ? "age" : "kqf");
}

// The age files are written at a small work factor: the file says which,
// and the program follows it, through the same code as at the usual one.
constexpr int kTestWorkFactor = 10;

class SecretsTest : public ViewerTest, public testing::WithParamInterface<Format> {
protected:
    static QString extension() { return GetParam() == Format::Age ? QStringLiteral(".age") : QStringLiteral(".kqf"); }

    void SetUp() override
    {
        ViewerTest::SetUp();
        for (const char* sub : {"/tmp", "/cache", "/plain", "/out"}) {
            QDir().mkpath(home.path() + sub);
        }
        savedTmp = qgetenv("TMPDIR");
        savedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("TMPDIR", (home.path() + "/tmp").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    }
    void TearDown() override
    {
        ViewerTest::TearDown();
        qputenv("TMPDIR", savedTmp);
        qputenv("XDG_CACHE_HOME", savedCache);
    }

    // Enciphers plain under phrase into the files folder, in the format of
    // the case. The plain file is written outside every scanned folder and
    // removed.
    void encipher(const QString& name, std::string_view plain, std::string_view phrase)
    {
        const QByteArray plainPath = QFile::encodeName(home.path() + "/plain/" + name);
        const int fd = ::open(plainPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, plain.data(), plain.size()), ssize_t(plain.size()));
        ::close(fd);
        const std::string output = QFile::encodeName(folder(name + extension())).toStdString();
        if (GetParam() == Format::Age) {
            AgeWriter writer(std::span(reinterpret_cast<const std::uint8_t*>(phrase.data()), phrase.size()),
                             kTestWorkFactor);
            writer.encipherFile(plainPath.toStdString(), output);
        } else {
            TBlowFish cipher;
            cipher.setKey(phrase);
            cipher.setInputFilePath(plainPath.toStdString());
            cipher.setOutputFilePath(output);
            cipher.EncipherData(false);
        }
        ::unlink(plainPath.constData());
    }

    // The pass phrase dialog, with the remember box ticked; the folder
    // dialog of a batch, answered with the out folder.
    void answerDialogs(const QString& phrase)
    {
        answer = QMessageBox::Yes;
        dialogAnswer = [this, phrase](QDialog& dialog) {
            if (auto* pass = qobject_cast<TPassPhraseForm*>(&dialog)) {
                pass->PassEdit->setText(phrase);
                pass->PassCheckEdit->setText(phrase);
                pass->SaveCheckBox->setChecked(true);
                pass->accept();
                return pass->result();
            }
            if (auto* select = qobject_cast<TSelectFolder*>(&dialog)) {
                select->OutFolderListBox->insertItem(0, home.path() + "/out");
                select->OutFolderListBox->setCurrentRow(0);
                select->DeleteCheckBox->setChecked(false);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
    }

    QByteArray savedTmp;
    QByteArray savedCache;
};

TEST_P(SecretsTest, NoFolderTheProgramWritesHoldsThePassPhraseOrPlaintext)
{
    const std::string phrase = "remembered pass phrase 4711";
    const std::string textMarker = "DiaryEntryMarker-textual-0042";
    const std::string richMarker = "LetterBodyMarker-rich-0043";
    const std::string pictureMarker = "PhotoCommentMarker-picture-0044";
    encipher("diary.txt", "Dear diary: " + textMarker + "\n", phrase);
    encipher("letter.rtf", "{\\rtf1\\ansi " + richMarker + "\\par}", phrase);
    const QByteArray jpeg = jpegWithComment(pictureMarker);
    encipher("photo.jpg", std::string_view(jpeg.constData(), std::size_t(jpeg.size())), phrase);

    start();
    answerDialogs(QString::fromStdString(phrase));
    form->PasswordButtonClick();
    ASSERT_EQ(form->passPhrase(), QString::fromStdString(phrase));

    form->ShowFile(folder("diary.txt" + extension()));
    EXPECT_TRUE(form->Memo1()->toPlainText().contains(QString::fromStdString(textMarker)));
    form->ShowFile(folder("letter.rtf" + extension()));
    EXPECT_TRUE(form->RichEdit1()->toPlainText().contains(QString::fromStdString(richMarker)));
    form->ShowFile(folder("photo.jpg" + extension()));
    EXPECT_EQ(form->Image1->pictureSize(), QSize(40, 30));

    // A batch over other plaintext, enciphered into the out folder in the
    // format of the case (the output dialog offers the setting's format).
    form->CurrentSettings.CipherFormat = GetParam() == Format::Age ? 1 : 0;
    QDir().mkpath(folder("batch"));
    testsupport::writeFile(folder("batch/notes.txt"), QByteArray("BatchInputMarker-0045 ") + phrase.c_str());
    form->DirectoryListBox1->setDirectory(folder("batch"));
    form->TextFilesMenuClick();
    form->SelAllButtonClick();
    form->EncryptButtonClick();
    ASSERT_TRUE(QFile::exists(home.path() + "/out/notes.txt" + extension()));
    finish();
    ASSERT_TRUE(QFile::exists(storePath));

    // Every file under the folders the program writes to or reads from,
    // except the batch's own plaintext input.
    std::vector<QByteArray> needles;
    for (const std::string& secret : {phrase, textMarker, richMarker, pictureMarker, std::string("BatchInputMarker")}) {
        for (QByteArray& encoded : encodings(secret)) {
            needles.push_back(encoded);
        }
    }
    int scanned = 0;
    for (const QString& root : {home.path() + "/config", home.path() + "/tmp", home.path() + "/cache",
                                home.path() + "/run", home.path() + "/data", folder(), home.path() + "/out"}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(folder("batch/"))) {
                continue;
            }
            ++scanned;
            const QByteArray content = testsupport::readFile(path);
            for (const QByteArray& needle : needles) {
                EXPECT_FALSE(content.contains(needle)) << path.toStdString() << " holds " << needle.toStdString();
            }
        }
    }
    // The store, the three enciphered files and the batch's output at least.
    EXPECT_GE(scanned, 5);
}

// Random printable text made in secret memory, so that the test's own copy
// is left out of the dump it searches.
class SecretText {
public:
    SecretText(std::string_view prefix, std::size_t randomPart)
        : m_buffer(prefix.size() + randomPart)
        , m_size(prefix.size() + randomPart)
    {
        std::random_device device;
        std::memcpy(m_buffer.data(), prefix.data(), prefix.size());
        for (std::size_t i = prefix.size(); i < m_size; ++i) {
            m_buffer.data()[i] = std::uint8_t('a' + device() % 26);
        }
    }
    std::string_view view() const { return {reinterpret_cast<const char*>(m_buffer.data()), m_size}; }

private:
    SecretBuffer m_buffer;
    std::size_t m_size;
};

// Whether file holds text as bytes or as UTF-16 (little-endian). The search
// keeps the pattern and the windows of the file in secret memory.
bool fileHolds(const QString& path, std::string_view text)
{
    SecretBuffer wide(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        wide.data()[2 * i] = std::uint8_t(text[i]);
        wide.data()[2 * i + 1] = 0;
    }
    const std::string_view patterns[] = {text, {reinterpret_cast<const char*>(wide.data()), text.size() * 2}};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    constexpr std::size_t kWindow = 1 << 20;
    const std::size_t overlap = text.size() * 2;
    SecretBuffer window(kWindow + overlap);
    auto* const data = reinterpret_cast<char*>(window.data());
    std::size_t kept = 0;
    bool found = false;
    while (!found) {
        const ssize_t n = ::read(fd, data + kept, kWindow);
        if (n <= 0) {
            break;
        }
        const std::string_view chunk(data, kept + std::size_t(n));
        for (const std::string_view pattern : patterns) {
            found = found || chunk.find(pattern) != std::string_view::npos;
        }
        kept = std::min(overlap, chunk.size());
        std::memmove(data, data + chunk.size() - kept, kept);
    }
    ::close(fd);
    return found;
}

TEST_P(SecretsTest, CoreDumpWhileAPictureIsShownHoldsNeitherPassPhraseNorPlaintext)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "gdb cannot dump a process under the address sanitizer (its shadow memory is terabytes)";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "gdb cannot dump a process under the address sanitizer (its shadow memory is terabytes)";
#endif
#endif
    const QString gcore = QStandardPaths::findExecutable(QStringLiteral("gcore"));
    if (gcore.isEmpty()) {
        GTEST_SKIP() << "gcore (Debian gdb) is not installed";
    }
    // As the program does from its start.
    secretmemory::wipeFreedHeapMemory();

    const SecretText phrase("phrase-", 24);
    const SecretText textMarker("TextMarker-", 24);
    const SecretText richMarker("RichMarker-", 24);
    const SecretText pictureMarker("PictureMarker-", 24);
    {
        SecretString text("Dear diary: ");
        text.append(textMarker.view()).append("\n");
        encipher("diary.txt", text, phrase.view());
        secureWipe(text);
        SecretString rich("{\\rtf1\\ansi ");
        rich.append(richMarker.view()).append("\\par}");
        encipher("letter.rtf", rich, phrase.view());
        secureWipe(rich);
        QByteArray jpeg = jpegWithComment(pictureMarker.view());
        encipher("photo.jpg", std::string_view(jpeg.constData(), std::size_t(jpeg.size())), phrase.view());
        wipeBytes(jpeg);
    }

    start();
    {
        QString typed = QString::fromLatin1(phrase.view().data(), qsizetype(phrase.view().size()));
        answerDialogs(typed);
        form->PasswordButtonClick();
        wipeText(typed);
        dialogAnswer = nullptr;
    }
    ASSERT_FALSE(form->passPhrase().isEmpty());
    EXPECT_TRUE(secretmemory::excludedFromDumps(form->passPhrase().constData()));

    form->ShowFile(folder("diary.txt" + extension()));
    ASSERT_FALSE(form->Memo1()->isHidden());
    ASSERT_GT(form->Memo1()->toPlainText().size(), 40);
    form->ShowFile(folder("letter.rtf" + extension()));
    ASSERT_FALSE(form->RichEdit1()->isHidden());
    ASSERT_GT(form->RichEdit1()->toPlainText().size(), 20);
    form->ShowFile(folder("photo.jpg" + extension()));
    ASSERT_EQ(form->Image1->pictureSize(), QSize(40, 30));
    QCoreApplication::processEvents();

    // Ordinary memory, which the dump must hold: proof that the search finds
    // what is there.
    const SecretText control("VisibleControl-", 24);
    const QByteArray visible(control.view().data(), qsizetype(control.view().size()));

    const QString prefix = home.path() + "/dump";
    QProcess dump;
    dump.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBUGINFOD_URLS"), QString());
    dump.setProcessEnvironment(env);
    dump.start(gcore, {QStringLiteral("-o"), prefix, QString::number(QCoreApplication::applicationPid())});
    ASSERT_TRUE(dump.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(dump.readAll());
    const QString core = prefix + u'.' + QString::number(QCoreApplication::applicationPid());
    if (!QFile::exists(core)) {
        if (output.contains(QStringLiteral("ptrace"), Qt::CaseInsensitive) ||
            output.contains(QStringLiteral("not permitted"), Qt::CaseInsensitive)) {
            GTEST_SKIP() << "this machine does not let gdb attach to a process (ptrace): " << output.toStdString();
        }
        FAIL() << "gcore made no dump: " << output.toStdString();
    }
    // The dump is of this process: the window and the picture it shows.
    ASSERT_GT(QFileInfo(core).size(), 1 << 20);
    EXPECT_TRUE(fileHolds(core, std::string_view(visible.constData(), std::size_t(visible.size()))));
    EXPECT_FALSE(fileHolds(core, phrase.view())) << "the pass phrase";
    EXPECT_FALSE(fileHolds(core, textMarker.view())) << "the text shown before the picture";
    EXPECT_FALSE(fileHolds(core, richMarker.view())) << "the rich text shown before the picture";
    EXPECT_FALSE(fileHolds(core, pictureMarker.view())) << "the deciphered picture file";
    QFile::remove(core);
}

INSTANTIATE_TEST_SUITE_P(Formats, SecretsTest, testing::Values(Format::Kqf, Format::Age),
                         [](const testing::TestParamInfo<Format>& param) {
                             return std::string(param.param == Format::Age ? "age" : "kqf");
                         });

} // namespace
