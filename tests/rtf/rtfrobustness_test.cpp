// Damaged and hostile input: the reader shows what it can, never more.
#include "rtftesthelpers.h"

#include "platform/rtf/rtfreader.h"

#include <QElapsedTimer>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <cstring>

using rtftest::load;
using rtftest::wrap;

TEST(RtfRobustness, UnbalancedBraces)
{
    bool ok = false;
    auto document = load("{\\rtf1 a}}}}{\\b x}", &ok);
    EXPECT_TRUE(ok); // what follows the document group is not part of it
    EXPECT_EQ(document->toPlainText(), "a");

    document = load("{\\rtf1 {\\b a{\\i b", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(document->toPlainText(), "ab");
}

TEST(RtfRobustness, EveryCutOfADocumentReads)
{
    QByteArray full = wrap(
        "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt \\b link}}\\par"
        "\\trowd\\cellx100\\intbl A\\cell\\pard\\intbl\\itap2 n\\nestcell{\\*\\nesttableprops\\nestrow}"
        "\\pard\\intbl B\\cell\\row\\pard{\\pict\\pngblip\\picwgoal20\\pichgoal20 89504e47}"
        "{\\pict\\pngblip\\bin4 \x89PNG}\\u-10179?\\'e9{\\f2\\'cf}{\\upr{a}{\\*\\ud{b}}}\\par");
    const QString whole = RtfReader::plainText(full);
    ASSERT_TRUE(whole.startsWith("link\n")) << whole.toStdString();
    const qsizetype rtfStart = qsizetype(std::strlen("{\\rtf"));   // before it, the bytes are not RTF
    const qsizetype tableStart = full.indexOf("\\trowd");
    ASSERT_GT(tableStart, 0);
    for (qsizetype n = 0; n <= full.size(); ++n) {
        const QByteArrayView cut(full.constData(), n);
        QTextDocument document;
        const bool complete = RtfReader::read(cut, document);
        // Only the whole document closes its outer group.
        EXPECT_EQ(complete, n == full.size()) << n;
        if (n < rtfStart) {
            continue;
        }
        // A cut shows part of what the whole shows: before the table, the
        // start of the whole text. After it cells are still open, and a cut
        // between two tokens shows only characters the whole text has (a
        // cut inside a number makes another number, so other cuts may).
        const QString text = RtfReader::plainText(cut);
        if (n < tableStart) {
            EXPECT_TRUE(whole.startsWith(text)) << n << " [" << text.toStdString() << "]";
        }
        const bool betweenTokens = n == full.size() || full[n] == '\\' || full[n] == '{' || full[n] == '}';
        if (!betweenTokens) {
            continue;
        }
        for (const QChar c : text) {
            if (!whole.contains(c)) {
                ADD_FAILURE() << "cut " << n << " shows U+" << std::hex << int(c.unicode()) << ": " << text.toStdString();
                break;
            }
        }
    }
}

TEST(RtfRobustness, DeepNestingIsBoundedInTimeAndStack)
{
    constexpr int depth = 200000;
    const QByteArray data = "{\\rtf1 " + QByteArray(depth, '{') + "\\b deep" + QByteArray(depth, '}') + " out}";
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    const auto document = load(data, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(document->toPlainText(), "deep out");
    EXPECT_LT(timer.elapsed(), 5000);

    // Opened and never closed.
    const auto open = load("{\\rtf1 " + QByteArray(10 * 1024 * 1024, '{') + "x", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(open->toPlainText(), "x");
}

TEST(RtfRobustness, HugeBinaryDataIsSkippedExactly)
{
    const QByteArray blob(100 * 1024 * 1024, '{');
    const QByteArray outside = "{\\rtf1 a{\\*\\blob\\bin" + QByteArray::number(blob.size()) + " " + blob + "}b}";
    EXPECT_EQ(RtfReader::plainText(outside), "ab");
    const QByteArray inPicture = "{\\rtf1 a{\\pict\\pngblip\\picwgoal150\\pichgoal150\\bin"
        + QByteArray::number(blob.size()) + " " + blob + "}b}";
    const auto document = load(inPicture);
    EXPECT_EQ(document->characterCount(), 4); // a, the picture's box, b, and the final mark
    // A length beyond the end: the file was cut inside the data.
    bool ok = true;
    load("{\\rtf1 a\\bin999999999 xyz}", &ok);
    EXPECT_FALSE(ok);
}

TEST(RtfRobustness, ParametersOutOfRange)
{
    const QByteArray body =
        "\\fs2147483647\\li-2147483648\\ri2147483647\\fi-99\\sb-5\\sl-2147483648"
        "\\cf-1\\cb2147483647\\highlight-7\\f-5\\uc2147483647\\u2147483647 \\u-2147483648 a"
        "\\itap2147483647\\intbl{\\pict\\pngblip\\picwgoal2147483647\\pichgoal-4 00}"
        "\\tx-100\\tx2147483647 b\\cell\\row\\trowd\\cellx-5\\cellx2147483647\\intbl c\\cell\\row";
    const auto document = load(wrap(body));
    EXPECT_TRUE(document->toPlainText().contains("b"));
    EXPECT_TRUE(document->toPlainText().contains("c"));
    const QTextCharFormat format = rtftest::formatOf(*document, "b");
    EXPECT_LE(format.fontPointSize(), 1638.0);
}

TEST(RtfRobustness, PlainTextWithAnRtfNameIsShownAsText)
{
    struct Case {
        QByteArray data;
        QString expected;
    };
    const Case cases[] = {
        {"just text\nsecond line", "just text\nsecond line"},
        {"caf\xC3\xA9", QStringLiteral(u"caf\u00E9")},
        {"caf\xE9 \x80", QStringLiteral(u"caf\u00E9 \u20AC")},
        {"", ""},
        {"{\\rtx1 nope}", "{\\rtx1 nope}"},
    };
    for (const Case& c : cases) {
        bool ok = true;
        QString error;
        QTextDocument document;
        ok = RtfReader::read(c.data, document, &error);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(document.toPlainText(), c.expected);
    }
}

TEST(RtfRobustness, ManyRowsAndRunsStayFast)
{
    QByteArray body;
    for (int i = 0; i < 5000; ++i) {
        body += "\\trowd\\cellx1000\\cellx2000\\intbl {\\b r" + QByteArray::number(i) + "}\\cell x\\cell\\row";
    }
    QElapsedTimer timer;
    timer.start();
    const auto document = load(wrap(body));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(document->toPlainText().contains("r4999"));
}
