// Alone in its program, with the plain test main: nothing of the toolkit has
// run when the test starts, as at the program's start.
#include "lib/view/earlydecode.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg) {
        warnings.append(message);
    }
}

// The program decodes the picture it was given while the toolkit starts; the
// toolkit must still take the program's own thread for its main thread.
TEST(EarlyDecodeAlone, TheToolkitsMainThreadStaysTheOneThatStartedIt)
{
    const QString photo = QStringLiteral(VELMORA_CORPUS_DIR "/jpeg/ljt_testorig.jpg");
    ASSERT_TRUE(QFile::exists(photo));
    {
        // Ended and joined before this thread does anything else with Qt.
        EarlyDecode early(photo, QSize(64, 64));
    }
    qInstallMessageHandler(collect);
    int argc = 1;
    char name[] = "earlydecode_alone_test";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

} // namespace
