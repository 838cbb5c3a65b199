/*
 * Checks the layout rules and the print calls of the print library, from pure geometry up to
 * finished PDF files. The layout tests feed lines or sizes in and compare exact coordinates, so
 * they need no printer. The job tests set up a PDF printer in a temporary folder, run one print
 * call, then read back the document name and count the pages in the file. A picture that cannot be
 * printed gives false, while a printer that cannot start gives an exception, and the two outcomes
 * are tested apart.
 */
#include "lib/print/lineprinter.h"
#include "lib/print/printjob.h"
#include "lib/print/printlayout.h"
#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <ostream>

using PrintedRun = LineLayout::Run;

// GoogleTest finds this through argument-dependent lookup, which does not search an unnamed
// namespace, so it has to stay outside the one below.
inline void PrintTo(const PrintedRun& r, std::ostream* os)
{
    *os << "{page " << r.page << " at " << r.x << "," << r.y << " \"" << r.text.toStdString() << "\"}";
}

namespace {

// Every character 10 pixels wide, lines 20 high, tabs every 80 pixels.
LineLayout::Metrics fixedPitch(int pageWidth, int pageHeight)
{
    LineLayout::Metrics m;
    m.pageWidth = pageWidth;
    m.pageHeight = pageHeight;
    m.lineHeight = 20;
    m.tabWidth = 80;
    // The width is 10 per call, whatever the length of the view. A surrogate pair measured as one
    // view therefore counts 10, not 20.
    m.advance = [](QStringView) { return 10; };
    return m;
}

// The default page holds ten characters across and five lines down.
std::vector<PrintedRun> layOut(const QStringList& lines, int pageWidth = 100, int pageHeight = 100)
{
    // One layout takes all the lines of a call, so the position and page carry over from line to
    // line but not from one case to the next.
    LineLayout layout(fixedPitch(pageWidth, pageHeight));
    for (const QString& line : lines) {
        layout.writeLine(line);
    }
    return layout.runs();
}

int pdfPages(const QString& path)
{
    const QByteArray pdf = testsupport::readFile(path);
    // Latin-1 turns each byte into one character, so binary streams in the PDF cannot upset the
    // search. The pattern counts page objects and passes over "/Pages", the node of the page tree.
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)"))));
}

// A PDF printer on an A4 page at 600 dots per inch, as `vlm print` uses.
void toPdf(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

} // namespace

TEST(LinePrinter, LinesWrapTabsFormFeedsAndReturnsAsAPrinterStreamDoes)
{
    struct Case {
        const char* what;
        QStringList lines;
        std::vector<PrintedRun> expected;
    };
    // Expected runs read page, x, y, text. In "abcdefgh\ty" the text ends at 80, already a tab
    // stop, so the tab goes on to 160; that is past the page width of 100, and "y" starts the next
    // line at 0. A line at y 80 ends at exactly 100 and still fits, so only the sixth moves to
    // page 1. Two form feeds in a row leave page 2 without a run.
    const Case cases[] = {
        {"lines top to bottom; an empty line takes its height", {"one", "", "three"},
         {{0, 0, 0, "one"}, {0, 0, 40, "three"}}},
        {"a line wider than the page breaks after the last character that fits", {"abcdefghijklmn", "z"},
         {{0, 0, 0, "abcdefghij"}, {0, 0, 20, "klmn"}, {0, 0, 40, "z"}}},
        {"exactly the page's width still fits", {"abcdefghij"}, {{0, 0, 0, "abcdefghij"}}},
        {"a tab moves to the next multiple of the tab width", {"ab\tc", "\tx", "abcdefgh\ty"},
         {{0, 0, 0, "ab"}, {0, 80, 0, "c"}, {0, 80, 20, "x"}, {0, 0, 40, "abcdefgh"}, {0, 0, 60, "y"}}},
        {"a carriage return does nothing; a line feed ends the line", {"a\r\nb", "c\rd"},
         {{0, 0, 0, "a"}, {0, 0, 20, "b"}, {0, 0, 40, "cd"}}},
        {"a form feed starts a new page at its top", {"a\fb", "c", "\f\fd"},
         {{0, 0, 0, "a"}, {1, 0, 0, "b"}, {1, 0, 20, "c"}, {3, 0, 0, "d"}}},
        {"a line that would not fit above the bottom goes to the next page", {"1", "2", "3", "4", "5", "6"},
         {{0, 0, 0, "1"}, {0, 0, 20, "2"}, {0, 0, 40, "3"}, {0, 0, 60, "4"}, {0, 0, 80, "5"}, {1, 0, 0, "6"}}},
        {"a wrapped line that reaches the bottom goes on on the next page",
         {"", "", "", "", "abcdefghijKL"},
         {{0, 0, 80, "abcdefghij"}, {1, 0, 0, "KL"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layOut(c.lines), c.expected) << c.what;
    }
    // A page narrower than one character still makes progress, one per line.
    EXPECT_EQ(layOut({"ab"}, 5, 100), (std::vector<PrintedRun>{{0, 0, 0, "a"}, {0, 0, 20, "b"}}));
    // A surrogate pair is one character and is never split.
    EXPECT_EQ(layOut({QString::fromUtf8("abcdefghi\xF0\x9F\x98\x80")}, 100, 100),
              (std::vector<PrintedRun>{{0, 0, 0, QString::fromUtf8("abcdefghi\xF0\x9F\x98\x80")}}));
}

TEST(PrintLayout, PicturesStretchIntoTheirRectangleAndNeverPastThePage)
{
    struct Case {
        QSize picture;
        QSize page;
        int right;   // exclusive, as the printer's rectangle is given
        int bottom;
    };
    // The picture takes the full width or height, whichever keeps the other side on the page. For
    // 470x500 the full height would need a width of 6600 * 470 / 500 = 6204, more than 4800, so
    // the width is used and the height is 4800 * 500 / 470 = 5106.
    const Case cases[] = {
        {{400, 200}, {4800, 6600}, 4800, 2400},   // wide: the page's width
        {{200, 400}, {4800, 6600}, 3300, 6600},   // tall: the page's height
        {{300, 300}, {4800, 6600}, 4800, 4800},   // square: would be 6600 wide, shrinks to fit
        {{470, 500}, {4800, 6600}, 4800, 5106},   // nearly square and tall
        {{400, 300}, {6600, 4800}, 6400, 4800},   // wide on a landscape page, too tall otherwise
        {{3, 2}, {4800, 6600}, 4800, 3200},
        {{1000, 3}, {4800, 6600}, 4800, 14},      // truncating division
    };
    for (const Case& c : cases) {
        const auto rect = printlayout::pictureRect(c.picture, c.page);
        ASSERT_TRUE(rect.has_value()) << c.picture.width() << "x" << c.picture.height();
        // The offset of 10 moves only the left and top edges. The right and bottom edges stay
        // where the scaling put them, so the 400x200 picture covers 4790 by 2390.
        EXPECT_EQ(rect->left(), 10);
        EXPECT_EQ(rect->top(), 10);
        // QRect::right() is the last column inside the rectangle, hence the 1 added to get the
        // exclusive edge.
        EXPECT_EQ(rect->right() + 1, c.right) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(rect->bottom() + 1, c.bottom) << c.picture.width() << "x" << c.picture.height();
    }
    // A zero side in the picture or the page gives no rectangle, which also keeps the scaling from
    // dividing by zero.
    EXPECT_FALSE(printlayout::pictureRect({0, 200}, {4800, 6600}).has_value());
    EXPECT_FALSE(printlayout::pictureRect({200, 0}, {4800, 6600}).has_value());
    EXPECT_FALSE(printlayout::pictureRect({200, 200}, {0, 0}).has_value());
    // Large pictures on large pages do not overflow.
    const auto huge = printlayout::pictureRect({60000, 59999}, {32000, 32000});
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->right() + 1, 32000);
    // 32000 * 59999 / 60000 is 31999.47, cut to 31999.
    EXPECT_EQ(huge->bottom() + 1, 31999);
}

TEST(PrintLayout, TheTrailerDateHasLongNamesAndATwoDigitDay)
{
    // Explicit locales keep the result independent of the machine's settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(printlayout::printedOn(QDate(1997, 11, 12), english), "Printed on Wednesday November 12, 1997");
    EXPECT_EQ(printlayout::printedOn(QDate(2026, 3, 5), english), "Printed on Thursday March 05, 2026");
    // Only the day and month names follow the locale; "Printed on" and the order of the parts stay
    // the same.
    EXPECT_EQ(printlayout::printedOn(QDate(2026, 3, 5), QLocale(QLocale::French, QLocale::France)),
              "Printed on jeudi mars 05, 2026");
    EXPECT_EQ(printlayout::jobTitle("/home/u/a.txt"), "VLM - /home/u/a.txt");
}

TEST(PrintJob, TextPrintsItsLinesAndTheTrailerOnPages)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("text.pdf");
    QPrinter printer;
    toPdf(printer, pdf);
    printjob::printText(printer, {"one", "two\fthree"}, "/home/u/notes.txt", QDate(2026, 3, 5));
    EXPECT_EQ(printer.docName(), "VLM - /home/u/notes.txt");
    // The form feed makes the second page, and the trailer still fits below "three". The printer
    // object is still alive here, so printText must have completed the file before it returned.
    EXPECT_EQ(pdfPages(pdf), 2);

    // Enough lines for three pages of Courier New 10 points on A4.
    QStringList many;
    // The lines and the trailer must need more than two pages and no more than three, so a change
    // to the font, line height or margins can alter the count.
    for (int i = 0; i < 150; ++i) {
        many << QStringLiteral("line %1\tafter a tab").arg(i);
    }
    const QString longer = dir.filePath("long.pdf");
    QPrinter printer2;
    toPdf(printer2, longer);
    printjob::printText(printer2, many, "/home/u/long.txt", QDate(2026, 3, 5));
    EXPECT_EQ(pdfPages(longer), 3);
}

TEST(PrintJob, PicturesPrintOnOnePageAndRichTextThroughItsDocument)
{
    QTemporaryDir dir;
    QPrinter printer;
    toPdf(printer, dir.filePath("photo.pdf"));
    // The picture is read from the first path; the second serves for the document name checked
    // below.
    EXPECT_TRUE(printjob::printPictureFile(printer, testsupport::corpusDir() + "/jpeg/irs_progressive_cat.jpg",
                                           "/p/cat.jpg"));
    EXPECT_EQ(pdfPages(dir.filePath("photo.pdf")), 1);
    EXPECT_EQ(printer.docName(), "VLM - /p/cat.jpg");

    // Whatever draws the picture gets the rectangle of the page layout.
    QPrinter drawn;
    toPdf(drawn, dir.filePath("drawn.pdf"));
    QRect got;
    // The callback paints nothing and only records its rectangle, which must be in the printer's
    // own pixels to match the layout computed from its width and height.
    EXPECT_TRUE(printjob::printPicture(drawn, {400, 200}, [&got](QPainter&, const QRect& r) { got = r; }, "x"));
    EXPECT_EQ(got, printlayout::pictureRect({400, 200}, {drawn.width(), drawn.height()}).value());

    // Not a picture, or no area: nothing is printed.
    QPrinter none;
    toPdf(none, dir.filePath("none.pdf"));
    EXPECT_FALSE(printjob::printPictureData(none, "not a jpeg", PictureFormat::Jpeg, "x"));
    EXPECT_FALSE(printjob::printPicture(none, {0, 10}, [](QPainter&, const QRect&) {}, "x"));
    // Starting a PDF job creates its file, so a missing file shows that both calls gave up before
    // starting.
    EXPECT_FALSE(QFile::exists(dir.filePath("none.pdf")));

    QTextDocument document;
    document.setHtml("<h1>Title</h1><p>Rich text</p>");
    QPrinter rich;
    toPdf(rich, dir.filePath("rich.pdf"));
    printjob::printRichText(rich, document, "/p/letter.rtf");
    EXPECT_EQ(rich.docName(), "VLM - /p/letter.rtf");
    EXPECT_EQ(pdfPages(dir.filePath("rich.pdf")), 1);
}

TEST(PrintJob, APrinterThatCannotBeginIsAnError)
{
    QPrinter printer;
    // The folder does not exist, so the output file cannot be opened and painting cannot begin.
    toPdf(printer, "/nonexistent-folder/x.pdf");
    EXPECT_THROW(printjob::printText(printer, {"a"}, "x", QDate(2026, 1, 1)), printjob::EPrintError);
    // The 10x10 size is valid, so this call gets past the check for an empty area and fails on the
    // printer itself.
    EXPECT_THROW(printjob::printPicture(printer, {10, 10}, [](QPainter&, const QRect&) {}, "x"), printjob::EPrintError);
}
