/*
 * Checks how the view pane lays out and paints pictures, using files written to a temporary folder
 * for each test. One test sends the same pictures through several loading routes and compares the
 * scroll ranges. Another grabs the painted pane and counts coloured pixels inside and outside the
 * fill area. The last needs a scaled display and compares device pixels with picture pixels. The
 * tests share a fixture whose pane is already shown, and let the event loop run before they grab
 * it, since layout and painting may still be queued.
 */
#include "viewer/viewpane.h"

#include "controls/timage.h"
#include "lib/view/fitting.h"
#include "lib/view/slideprefetch.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ViewPaneTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The size is fixed, and the pane shown with its events handled, before any test starts,
        // so that the geometry does not depend on a default size.
        pane.resize(640, 460);
        pane.show();
        QCoreApplication::processEvents();
    }

    // Writes a picture of one colour into the temporary folder and returns its path; a second call
    // with the same name reuses that path.
    QString picture(const QString& name, QSize size, const char* format, QColor colour = Qt::darkCyan)
    {
        const QString path = dir.path() + "/" + name;
        testsupport::writeFile(path, testsupport::pictureBytes(size, format, colour));
        return path;
    }

    // Members are destroyed in reverse order, so the pane goes before the folder holding its
    // pictures.
    QTemporaryDir dir;
    TViewPane pane;
};

// However a picture at natural size reaches the pane, its scroll ranges are
// its own, not those of the picture shown before it.
TEST_F(ViewPaneTest, ScrollRangesFollowThePictureNowShown)
{
    const QString small = picture("small.jpg", {127, 64}, "JPG");
    const QString large = picture("large.jpg", {3000, 2000}, "JPG");
    SlidePrefetcher prefetch;
    using Show = std::function<bool(const QString&)>;
    // Each way wraps one loading route behind the same signature and reports whether the picture
    // loaded, so the loop below can apply the same checks to all of them.
    const struct Way {
        const char* name;
        Show show;
    } ways[] = {
        {"at once", [&](const QString& path) { return pane.showPicture(path, false, true).loaded; }},
        {"requested, then decoded whole or in parts",
         [&](const QString& path) {
             const bool loaded = pane.requestPicture(path, false, true).loaded;
             QCoreApplication::processEvents();   // a large JPEG starts in parts here
             pane.finishPicture();
             return loaded;
         }},
        {"decoded ahead by a slide show",
         [&](const QString& path) {
             pane.setPrefetcher(&prefetch);
             prefetch.request(pane.prefetchRequest(path, false, true));
             // The take must ask with the same path and options as the request. It may yield
             // nothing, so the result is tested before it is dereferenced, and an empty one counts
             // as not loaded.
             const auto ahead = prefetch.take(pane.prefetchRequest(path, false, true));
             const bool loaded = ahead && pane.showDecoded(*ahead, false, true).loaded;
             // The pane belongs to the fixture and outlives the local prefetcher, so the pointer
             // is taken back before the test body ends.
             pane.setPrefetcher(nullptr);
             return loaded;
         }},
        {"from memory, as a deciphered file is",
         [&](const QString& path) {
             // Bytes in memory have no file name to tell their format by, so the format is passed
             // along.
             return pane.showPictureBytes(testsupport::readFile(path), PictureFormat::Jpeg, false, true).loaded;
         }},
    };
    // A scroll step covers 8 pixels and a partial step counts as a whole one: 127 / 8 rounds up to
    // 16, 64 / 8 is 8, 3000 / 8 is 375 and 2000 / 8 is 250. The small picture comes again after
    // the large one to catch ranges left behind by it.
    const struct Step {
        const QString& path;
        int hMax;
        int vMax;
    } steps[] = {{small, 16, 8}, {large, 375, 250}, {small, 16, 8}};
    for (const Way& way : ways) {
        for (const Step& step : steps) {
            // A picture that did not load makes the remaining checks meaningless, so this ends the
            // test, while the expectations below let it go on and report more.
            ASSERT_TRUE(way.show(step.path)) << way.name;
            EXPECT_EQ(pane.Image1->size(), pane.Image1->pictureSize()) << way.name;
            EXPECT_EQ(pane.HScrollBar->maximum(), step.hMax) << way.name << " " << step.path.toStdString();
            EXPECT_EQ(pane.VScrollBar->maximum(), step.vMax) << way.name << " " << step.path.toStdString();
            // The page step is the maximum divided by 8, rounded up: 16 gives 2 and 375 gives 47.
            EXPECT_EQ(pane.HScrollBar->pageStep(), (step.hMax + 7) / 8) << way.name;
            EXPECT_FALSE(pane.HScrollBar->isHidden() || pane.VScrollBar->isHidden()) << way.name;
        }
        // Clearing here keeps the last picture of one way from standing in for the first picture
        // of the next.
        pane.clearAll();
    }
}

// Outside the fill area the picture never shows: not over the frame, the
// scroll bars or the corner between them, wherever it is scrolled.
TEST_F(ViewPaneTest, ThePictureStaysInsideItsPane)
{
    const QColor red(255, 0, 0);
    // BMP keeps the colour exactly; JPEG compression could shift it, and the comparison with pure
    // red below would then miss pixels.
    const QString large = picture("large.bmp", {3000, 2000}, "BMP", red);
    const QString wide = picture("wide.bmp", {400, 100}, "BMP", red);
    // Each state is a function that brings the pane into one situation; they run in order on the
    // same pane, so each shows its picture anew.
    const struct State {
        const char* name;
        std::function<void()> place;
    } states[] = {
        {"at home", [&] { pane.showPicture(large, false, true); }},
        {"scrolled",
         [&] {
             pane.showPicture(large, false, true);
             pane.HScrollBar->setValue(3);
             pane.VScrollBar->setValue(2);
         }},
        {"scrolled to the end",
         [&] {
             pane.showPicture(large, false, true);
             // The range spans the whole picture, so the very maximum would scroll it out of view.
             // Stopping 70 and 40 steps short, at 305 and 210, leaves about 560 by 320 pixels to
             // be seen at 8 pixels a step.
             pane.HScrollBar->setValue(pane.HScrollBar->maximum() - 70);
             pane.VScrollBar->setValue(pane.VScrollBar->maximum() - 40);
         }},
        {"fitted", [&] { pane.showPicture(wide, true, false); }},
        {"fitted, aspect kept", [&] { pane.showPicture(wide, true, true); }},
    };
    for (const State& state : states) {
        state.place();
        QCoreApplication::processEvents();
        const QImage shot = pane.grab().toImage();
        const QRect fill = pane.fillArea();
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixelColor(x, y) == red) {
                    // The conditional yields the counter itself, not a copy, so the increment
                    // reaches the right one.
                    ++(fill.contains(x, y) ? inside : outside);
                }
            }
        }
        // Without this check a pane that painted nothing would pass, as it has no red outside
        // either.
        EXPECT_GT(inside, 0) << state.name;
        EXPECT_EQ(outside, 0) << state.name << ": drawn outside " << fill.x() << "," << fill.y() << " "
                              << fill.width() << "x" << fill.height();
    }
}

// On a display scaled by 2 (this test runs again under QT_SCALE_FACTOR=2): a
// picture at natural size has one device pixel for each of its pixels, and
// a fitted one is decoded for the device pixels it covers.
TEST_F(ViewPaneTest, ScaledDisplayShowsEachPicturePixelOnOneDevicePixel)
{
    const qreal ratio = pane.devicePixelRatioF();
    if (ratio == 1) {
        GTEST_SKIP() << "the display is not scaled";
    }
    // A checkerboard of single pixels shows the slightest error: a shift by one pixel swaps black
    // and white everywhere, and smoothing turns both to grey.
    QImage board(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y) {
        for (int x = 0; x < board.width(); ++x) {
            board.setPixelColor(x, y, (x + y) % 2 != 0 ? QColor(Qt::black) : QColor(255, 255, 255));
        }
    }
    const QString path = dir.path() + "/board.bmp";
    ASSERT_TRUE(board.save(path));
    ASSERT_TRUE(pane.showPicture(path, false, true).loaded);
    QCoreApplication::processEvents();
    // The widget is measured in logical units: at a ratio of 2, the 64x48 board takes 32x24.
    EXPECT_EQ(pane.Image1->size(), pane.Image1->logicalSize(board.size()));
    const QImage shot = pane.grab().toImage();
    // The widget's position is logical but the grabbed image is in device pixels, so a position of
    // 4 becomes 8 at a ratio of 2.
    const QPoint origin = (QPointF(pane.Image1->pos()) * ratio).toPoint();
    int differ = 0;
    for (int y = 0; y < board.height(); ++y) {
        for (int x = 0; x < board.width(); ++x) {
            differ += shot.pixelColor(origin + QPoint(x, y)) != board.pixelColor(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differ, 0) << "of " << board.width() * board.height() << " pixels";

    const QString wide = picture("wide.jpg", {1600, 800}, "JPG");
    for (const bool aspect : {true, false}) {
        ASSERT_TRUE(pane.showPicture(wide, true, aspect).loaded);
        // The expected size is worked out from the fill area in device pixels. With the aspect
        // kept, a width of 1200 gives a height of 1200 * 800 / 1600 = 600; without it, the size is
        // the fill area's own.
        const QSize device = fitting::fitPicture(pane.devicePixels(pane.fillArea().size()), {1600, 800}, aspect);
        // Wider than the logical fill area: this rules out a decode at logical size that is then
        // stretched.
        EXPECT_GT(device.width(), pane.fillArea().width());
        EXPECT_EQ(pane.Image1->pixels().size(), device) << "aspect " << aspect;
        EXPECT_EQ(pane.Image1->size(), pane.Image1->logicalSize(device)) << "aspect " << aspect;
    }
}

} // namespace
