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
