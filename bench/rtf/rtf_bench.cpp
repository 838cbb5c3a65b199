// Loading a large rich-text document: our reader beside Qt's own HTML import
// of the same content, at three sizes to show how the time grows.
#include "platform/rtf/rtfreader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <utility>

namespace {

// Mixed formatting: bold, italic, underline, colours, sizes, accented letters
// through escapes, Unicode escapes, bulleted paragraphs and small tables.
std::pair<QByteArray, QByteArray> makeDocuments(qsizetype targetBytes)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                     "{\\f1\\froman\\fcharset0 Times New Roman;}{\\f2\\fnil\\fcharset2 Symbol;}}"
                     "{\\colortbl ;\\red192\\green0\\blue0;\\red0\\green128\\blue0;}\\uc1\\pard\\f0\\fs20 ";
    QByteArray html = "<html><body style=\"font-family:Arial; font-size:10pt\">";
    // Only the RTF size ends the loop. The HTML grows block for block beside it and ends at
    // whatever length its own markup takes, and the RTF passes the target by at most the last
    // block and the closing brace.
    for (int n = 0; rtf.size() < targetBytes; ++n) {
        const QByteArray number = QByteArray::number(n);
        // Of each eight blocks one is a heading (0), one a bullet (3), one a pair of table rows
        // (6) and the other five plain paragraphs, so the mix stays the same at every size.
        switch (n % 8) {
        case 0:
            // The units are matched by hand: \sa120 is 120 twips, and at 1440 twips and 96 pixels
            // to the inch that is the 8px margin in the HTML.
            rtf += "\\pard\\sa120\\b Heading " + number + "\\b0\\par\n";
            html += "<p style=\"margin-bottom:8px\"><b>Heading " + number + "</b></p>";
            break;
        case 3:
            // By the same conversion \li720 is 48px and \fi-360 is -24px, a hanging indent that
            // leaves room for the bullet.
            rtf += "\\pard{\\pntext\\f2\\'B7\\tab}\\fi-360\\li720 Bullet item " + number
                + " with {\\cf1 red} and {\\cf2 green} words.\\par\n";
            html += "<p style=\"margin-left:48px; text-indent:-24px\">\xE2\x80\xA2\tBullet item " + number
                + " with <span style=\"color:#c00000\">red</span> and "
                  "<span style=\"color:#008000\">green</span> words.</p>";
            break;
        case 6:
            // \cellx gives right edges in twips, so cells ending at 2000 and 4000 are each 2000 /
            // 15 = 133 pixels wide.
            rtf += "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Cell " + number + "a\\cell Cell " + number
                + "b\\cell\\row\\trowd\\cellx2000\\cellx4000\\pard\\intbl {\\i x}\\cell {\\b y}\\cell\\row\\pard\n";
            html += "<table border=\"1\"><tr><td width=\"133\">Cell " + number + "a</td><td width=\"133\">Cell "
                + number + "b</td></tr><tr><td><i>x</i></td><td><b>y</b></td></tr></table>";
            break;
        default:
            rtf += "\\pard\\qj Plain text with {\\b bold}, {\\i italic}, {\\ul underlined} and "
                   "{\\f1\\fs28 larger serif} words, caf\\'e9 na\\'efve \\u8364? and \\u915? symbols, "
                   "repeated to make a paragraph of a realistic length for a letter or report.\\par\n";
            html += "<p align=\"justify\">Plain text with <b>bold</b>, <i>italic</i>, <u>underlined</u> and "
                    "<span style=\"font-family:'Times New Roman'; font-size:14pt\">larger serif</span> words, "
                    "caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC and \xCE\x93 symbols, "
                    "repeated to make a paragraph of a realistic length for a letter or report.</p>";
            break;
        }
    }
    rtf += "}";
    html += "</body></html>";
    return {rtf, html};
}

// Builds the pair for a size on first use and keeps it for later calls. The size is used directly
// as the array index, so it must lie between 0 and 10; a larger benchmark argument needs a larger
// array.
const std::pair<QByteArray, QByteArray>& documents(qsizetype megabytes)
{
    static std::pair<QByteArray, QByteArray> cache[11];
    auto& entry = cache[megabytes];
    // A built document is never empty, since it has at least its header and closing brace, so
    // emptiness marks an entry not made yet.
    if (entry.first.isEmpty()) {
        entry = makeDocuments(megabytes * 1024 * 1024);
    }
    return entry;
}

void rtfRead(benchmark::State& state)
{
    // Fetched ahead of the loop, so that generating the text is not timed.
    const QByteArray& rtf = documents(state.range(0)).first;
    for (auto _ : state) {
        QTextDocument document;
        benchmark::DoNotOptimize(RtfReader::read(rtf, document));
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.SetComplexityN(rtf.size());
}

void htmlSetHtml(benchmark::State& state)
{
    // The conversion to UTF-16 is also done ahead of the loop; only setHtml and the life of the
    // document are timed.
    const QString html = QString::fromUtf8(documents(state.range(0)).second);
    for (auto _ : state) {
        QTextDocument document;
        document.setHtml(html);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * html.size());
    state.SetComplexityN(html.size());
}

// The fit to linear growth uses the N each run sets through SetComplexityN, which is the length of
// the real text and not the argument in megabytes.
BENCHMARK(rtfRead)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity(benchmark::oN);
BENCHMARK(htmlSetHtml)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already chosen in the environment. This has to come
    // before QGuiApplication, which loads its platform plugin when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
