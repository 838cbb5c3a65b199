#include "lib/view/filekind.h"
#include "lib/view/fitting.h"
#include "platform/picture/pictureformat.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct FitCase {
    QSize fill;
    QSize picture;
    bool aspect;
    QSize expected;
};

TEST(Fitting, PictureFitsByItsOrientation)
{
    const FitCase cases[] = {
        {{600, 500}, {400, 200}, true, {600, 300}},     // wide: takes the width
        {{600, 500}, {200, 400}, true, {250, 500}},     // tall: takes the height
        {{600, 500}, {300, 300}, true, {500, 500}},     // square counts as tall
        {{600, 500}, {600, 500}, true, {600, 500}},     // the pane's own proportions fill it exactly
        {{600, 500}, {3, 2}, true, {600, 400}},
        {{600, 500}, {1000, 3}, true, {600, 1}},        // truncating division
        {{600, 500}, {2000, 1}, true, {600, 1}},        // never below one pixel
        {{600, 500}, {1, 2000}, true, {1, 500}},
        {{0, 0}, {400, 200}, true, {1, 1}},             // a pane with no room
        {{0, 0}, {400, 200}, false, {1, 1}},
        {{600, 500}, {400, 200}, false, {600, 500}},    // stretched, aspect ignored
        {{600, 500}, {0, 200}, true, {}},               // no area: nothing to fit
        {{600, 500}, {200, 0}, false, {}},
        {{32767, 32767}, {100000, 99999}, true, {32767, 32766}},  // no 32-bit overflow
        {{32767, 32767}, {99999, 100000}, true, {32766, 32767}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fitting::fitPicture(c.fill, c.picture, c.aspect), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " into " << c.fill.width() << "x" << c.fill.height();
    }
}

// A picture whose proportions lie between square and the pane's would
// overrun the pane if only its orientation chose the side to fit: it is
// scaled down further, keeping its proportions, and is seen whole.
TEST(Fitting, PictureThatWouldOverrunThePaneFitsBothWays)
{
    const FitCase cases[] = {
        {{400, 300}, {110, 100}, true, {330, 300}},     // 1.1 : 1 in a 4 : 3 pane
        {{300, 100}, {400, 200}, true, {200, 100}},     // wide in a low pane
        {{300, 400}, {100, 110}, true, {300, 330}},     // tall in a narrow pane
        {{100, 300}, {300, 300}, true, {100, 100}},     // square in a narrow pane
        {{600, 10}, {2000, 1000}, true, {20, 10}},
        {{10, 600}, {1000, 2000}, true, {10, 20}},
        {{600, 0}, {400, 200}, true, {1, 1}},           // no height: one pixel, as before
        {{32767, 500}, {60000, 59999}, true, {500, 500}},
    };
    for (const FitCase& c : cases) {
        const QSize fitted = fitting::fitPicture(c.fill, c.picture, c.aspect);
        EXPECT_EQ(fitted, c.expected) << c.picture.width() << "x" << c.picture.height() << " into "
                                      << c.fill.width() << "x" << c.fill.height();
        if (!c.fill.isEmpty()) {
            EXPECT_LE(fitted.width(), c.fill.width());
            EXPECT_LE(fitted.height(), c.fill.height());
        }
    }
}

TEST(Fitting, ScrollRangesSpanTheWholePicture)
{
    struct Case {
        int extent;
        int maximum;
        int pageStep;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{8, 1, 1}, Case{9, 2, 1}, Case{100, 13, 2},
                          Case{1000, 125, 16}, Case{800, 100, 13}, Case{-5, 0, 0}}) {
        const int maximum = fitting::scrollMaximum(c.extent, 8);
        EXPECT_EQ(maximum, c.maximum) << c.extent;
        EXPECT_EQ(fitting::scrollPageStep(maximum, 8), c.pageStep) << c.extent;
    }
}

// A window restored from the settings is kept within the screen's available
// area, whatever the display scale was when it was saved.
TEST(Fitting, RestoredWindowsAreKeptWithinTheScreen)
{
    const QSize minimum(640, 460);
    struct Case {
        const char* what;
        QRect window;
        QRect area;
        QRect kept;
    };
    const Case cases[] = {
        {"inside", {320, 260, 640, 460}, {0, 0, 1280, 960}, {320, 260, 640, 460}},
        {"saved at scale 1, shown at 2", {100, 80, 2400, 1800}, {0, 0, 640, 512}, {0, 0, 640, 512}},
        {"larger one way", {10, 10, 1000, 2000}, {0, 0, 1280, 1000}, {10, 0, 1000, 1000}},
        {"off to the right", {1200, 100, 800, 600}, {0, 0, 1280, 960}, {480, 100, 800, 600}},
        {"off to the top left", {-300, -50, 800, 600}, {0, 0, 1280, 960}, {0, 0, 800, 600}},
        {"a panel on top", {0, 0, 800, 600}, {0, 32, 1280, 928}, {0, 32, 800, 600}},
        {"second screen", {1300, 900, 700, 500}, {1280, 0, 1024, 768}, {1300, 268, 700, 500}},
        {"area below the minimum", {50, 50, 700, 700}, {0, 0, 600, 400}, {0, 0, 640, 460}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitting::keepWithin(c.window, c.area, minimum), c.kept) << c.what;
    }
}

TEST(FileKind, ExtensionsDecideTheKindAndImagePrefixesCount)
{
    const std::pair<const char*, TFileKind> cases[] = {
        {"notes.txt", fkText},       {"NOTES.TXT", fkText},    {"letter.rtf", fkRichText},
        {"photo.JPG", fkImage},      {"photo.jpeg", fkImage},  {"icon.ico", fkImage},
        {"chart.emf", fkImage},      {"clip.WMF", fkImage},    {"pic.bmp", fkImage},
        {"photo.jpg.kqf", fkEncrypted}, {"secret.KQF", fkEncrypted}, {"noextension", fkNone},
        {"name.jp", fkImage},        {"name.e", fkImage},      {"name.", fkImage},
        {"name.bm", fkImage},        {"name.pg", fkNone},      {"name.jpgx", fkNone},
        {"name.png", fkImage},       {"/a.txt/file", fkNone},  {"/dir.d/photo.jpg", fkImage},
        {"", fkNone},
        // The formats that follow the first six, and their prefixes alike.
        {"scan.TIFF", fkImage},      {"scan.tif", fkImage},    {"web.webp", fkImage},
        {"anim.gif", fkImage},       {"phone.HEIC", fkImage},  {"phone.heif", fkImage},
        {"phone.avif", fkImage},     {"photo.jxl", fkImage},   {"photo.heic.kqf", fkEncrypted},
        {"clip.avi", fkImage},       {"name.pngx", fkNone},    {"name.jxll", fkNone},
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(fileKindOf(QString::fromUtf8(path)), kind) << path;
    }
}

TEST(FileKind, TheImageMaskListsEveryFormatTheLoaderReadsAfterTheFirstSix)
{
    EXPECT_EQ(ImageMask, QStringLiteral("*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.gif;*.webp;*.tif;*.tiff;"
                                        "*.heic;*.heif;*.avif;*.jxl"));
    // Every pattern of the mask has a decoder, and the kind agrees.
    for (const QString& pattern : ImageMask.split(u';')) {
        const QString name = QStringLiteral("picture") + pattern.mid(1);
        EXPECT_NE(pictureFormatForPath(name), PictureFormat::None) << name.toStdString();
        EXPECT_NE(pictureFormatForPath(name.toUpper()), PictureFormat::None) << name.toStdString();
        EXPECT_EQ(fileKindOf(name), fkImage) << name.toStdString();
    }
}

} // namespace
