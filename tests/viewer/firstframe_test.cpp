// Alone in its program: what the window's first frame loads must not have
// been loaded by another test first.
#include "viewerfixture.h"

#include "controls/timage.h"
#include "crypto/passstore.h"
#include "platform/registry/registry.h"
#include "testsupport.h"

#include <QDateTime>
#include <QFile>

namespace {

bool mapped(const QByteArray& pathPart)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(pathPart);
}

class FirstFrameTest : public ViewerTest {};

// Reading any file through the toolkit's picture readers makes it load every
// reader installed (TIFF, WebP and the rest, with their libraries), which
// would delay every start; the first frame, toolbars, browser icons and a
// photo named on the command line, needs none of them, nor the SVG reader
// (its icons were drawn at build time), nor the trash's library.
TEST_F(FirstFrameTest, LoadsNoneOfTheToolkitsPictureReadersNorSvgNorTheTrash)
{
    const QString photo = testsupport::corpusDir() + "/jpeg/ljt_testorig.jpg";
    ASSERT_TRUE(QFile::exists(photo));
    // A store as a run leaves it, with the pass phrase remembered (else its
    // dialog opens first) and pictures fitted.
    settingsstore::prepareStore(folder(), QDateTime::currentDateTime());
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(settingsstore::kOptionsKey, false));
        reg.writeBool(QStringLiteral("Stretch"), true);
        reg.writeString(QStringLiteral("PassPhrase"),
                        QString::fromStdString(passstore::EncryptString("a phrase", passstore::storageKey())));
    }
    ASSERT_FALSE(mapped("/imageformats/")) << "loaded before the window";
    ASSERT_FALSE(mapped("/libgio-2.0")) << "loaded before the window";
    ASSERT_FALSE(mapped("/libQt6Svg")) << "loaded before the window";

    start({photo});
    QCoreApplication::processEvents();
    ASSERT_EQ(form->passPhrase(), "a phrase");
    ASSERT_FALSE(form->Image1->pixels().isNull());
    // Every control of the window painted, as for the screen.
    const QPixmap frame = form->grab();
    ASSERT_FALSE(frame.isNull());
    EXPECT_FALSE(mapped("/imageformats/"));
    EXPECT_FALSE(mapped("/libgio-2.0"));
    EXPECT_FALSE(mapped("/iconengines/"));
    EXPECT_FALSE(mapped("/libQt6Svg"));
    EXPECT_TRUE(messages.empty());
}

} // namespace
