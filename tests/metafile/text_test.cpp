// Text records: Symbol text written as private-use codes, and underline and
// strike-out under text of every alignment.
#include "metafilebuilder.h"

#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/metafileplayer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <climits>

using namespace metafile;

namespace {

QImage play(const QByteArray& data)
{
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(data);
    EXPECT_TRUE(picture.has_value());
    return picture ? picture->toImage() : QImage();
}

bool dark(QRgb pixel)
{
    return qAlpha(pixel) > 128 && qGray(pixel) < 128;
}

int darkCount(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += dark(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The columns that hold ink within the given rows; empty when none do.
struct Span {
    int left = INT_MAX;
    int right = INT_MIN;
    bool empty() const { return left > right; }
};

Span inkColumns(const QImage& image, int top, int bottom)
{
    Span span;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (dark(image.pixel(x, y))) {
                span.left = std::min(span.left, x);
                span.right = std::max(span.right, x);
            }
        }
    }
    return span;
}

TEST(MetafileText, SymbolTextAsPrivateUseCodesDrawsTheSymbolLetters)
{
    // Office writes Symbol text in wide records as U+F000 plus the face's
    // own code: "abp" there is alpha, beta, pi.
    auto emf = [](const QString& text) {
        return EmfBuilder()
            .font(1, QStringLiteral("Symbol"), 40, 2)
            .select(1)
            .record(emr::SetBkMode, Params().u32(Transparent))
            .textW(4, 20, text)
            .build();
    };
    const QImage privateUse = play(emf(QStringLiteral(u"\uF061\uF062\uF070")));
    const QImage unicode = play(emf(QStringLiteral(u"αβπ")));
    ASSERT_GT(darkCount(unicode), 100);
    EXPECT_EQ(privateUse, unicode);

    // A WMF says the same in the face's one-byte codes.
    WmfBuilder wmf;
    wmf.placeable(QRect(0, 0, 96, 96), 96).window(0, 0, 96, 96);
    wmf.font(QStringLiteral("Symbol"), 40, 2).select(0);
    wmf.record(wmr::SetBkMode, Params().u16(Transparent));
    wmf.textOut(4, 20, "abp");
    EXPECT_EQ(play(wmf.build()), unicode);
}

// Wingdings and Webdings text is the faces' own codes, bytes in a WMF and
// private-use codes in wide records: drawn as the Unicode symbols they stand
// for, never as the Latin letters of the same bytes.
TEST(MetafileText, DingbatFacesDrawTheirSymbols)
{
    struct Case {
        const char* face;
        QByteArray bytes;
        QString symbols;
    };
    const Case cases[] = {
        {"Wingdings", "\xFC\x4A", QStringLiteral(u"\u2713\u263A")}, // check mark, smiling face
        {"Wingdings 2", "\x52", QStringLiteral(u"\u2611")},           // ballot box with check
        {"Wingdings 3", "\x70", QStringLiteral(u"\u25B2")},           // black up-pointing triangle
        {"Webdings", "\x61", QStringLiteral(u"\u2714")},              // heavy check mark
    };
    for (const Case& c : cases) {
        const QString face = QString::fromLatin1(c.face);
        auto emf = [&](const QString& text) {
            return EmfBuilder()
                .font(1, face, 40, 2)
                .select(1)
                .record(emr::SetBkMode, Params().u32(Transparent))
                .textW(4, 20, text)
                .build();
        };
        const QImage unicode = play(emf(c.symbols));
        ASSERT_GT(darkCount(unicode), 50) << c.face;
        QString privateUse;
        for (const char byte : c.bytes) {
            privateUse.append(QChar(char16_t(0xF000 + static_cast<unsigned char>(byte))));
        }
        EXPECT_EQ(play(emf(privateUse)), unicode) << c.face;

        WmfBuilder wmf;
        wmf.placeable(QRect(0, 0, 96, 96), 96).window(0, 0, 96, 96);
        wmf.font(face, 40, 2).select(0);
        wmf.record(wmr::SetBkMode, Params().u16(Transparent));
        wmf.textOut(4, 20, c.bytes);
        EXPECT_EQ(play(wmf.build()), unicode) << c.face;
    }
}

// A code whose symbol lies beyond the 16-bit plane is two UTF-16 units: the
// advances after it stay with their own codes.
TEST(MetafileText, AdvancesStayWithTheirCodesPastWideSymbols)
{
    auto play3 = [](const QByteArray& bytes, int x) {
        WmfBuilder wmf;
        wmf.placeable(QRect(0, 0, 96, 96), 96).window(0, 0, 96, 96);
        wmf.font(QStringLiteral("Wingdings"), 24, 2).select(0);
        wmf.record(wmr::SetBkMode, Params().u16(Transparent));
        Params p;
        p.i16(20).i16(qint16(x)).i16(qint16(bytes.size())).u16(0).bytes(bytes);
        if (bytes.size() % 2 == 1) {
            p.u8(0);
        }
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            p.i16(28);
        }
        wmf.record(wmr::ExtTextOut, p);
        return play(wmf.build());
    };
    // Wingdings 0x21 is U+1F589 (lower left pencil), 0xFC a check mark.
    const QRect last(4 + 56, 0, 36, 96);
    const QImage wide = play3("\xFC\x21\xFC", 4).copy(last);
    const QImage alone = play3("\xFC", 4 + 56).copy(last);
    const Span expected = inkColumns(alone, 0, alone.height() - 1);
    ASSERT_FALSE(expected.empty());
    const Span found = inkColumns(wide, 0, wide.height() - 1);
    EXPECT_NEAR(found.left, expected.left, 1);
    EXPECT_NEAR(found.right, expected.right, 1);
}

TEST(MetafileText, UnderlineAndStrikeOutFollowTheAlignedText)
{
    struct Case {
        const char* name;
        quint32 align;
        int x;
    };
    const Case cases[] = {
        {"left", 0, 8},
        {"centre", TaCenter, 48},
        {"right", TaRight, 88},
    };
    constexpr int baseline = 50;
    for (const int advance : {0, 12}) {
    for (const bool strikeOut : {false, true}) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (strikeOut ? " strike-out" : " underline")
                                     + (advance ? " advances" : "");
            EmfBuilder emf;
            emf.font(1, QStringLiteral("Liberation Sans"), 40, 0, !strikeOut, strikeOut).select(1);
            emf.record(emr::SetBkMode, Params().u32(Transparent));
            emf.record(emr::SetTextAlign, Params().u32(TaBaseline | c.align));
            emf.textW(c.x, baseline, QStringLiteral("IIII"), advance); // stems only: any other ink is the line
            const QImage image = play(emf.build());
            // The stems, just above the baseline and below any strike-out.
            const Span stems = inkColumns(image, baseline - 3, baseline - 2);
            if (stems.empty()) {
                ADD_FAILURE() << "no text: " << name;
                continue;
            }
            Span line;
            if (strikeOut) {
                // The strike-out is the row with the most ink.
                int best = 0;
                for (int y = baseline - 30; y < baseline - 2; ++y) {
                    const Span row = inkColumns(image, y, y);
                    if (!row.empty() && row.right - row.left > best) {
                        best = row.right - row.left;
                        line = row;
                    }
                }
            } else {
                line = inkColumns(image, baseline + 1, baseline + 10);
            }
            if (line.empty()) {
                ADD_FAILURE() << "no line: " << name;
                continue;
            }
            // The line spans the text's advance, a side bearing beyond the stems.
            EXPECT_NEAR(line.left, stems.left, 5) << name;
            EXPECT_NEAR(line.right, stems.right, 5) << name;
            // Nothing else is drawn: no ink beyond the text and its line.
            const Span all = inkColumns(image, 0, image.height() - 1);
            EXPECT_GE(all.left, std::min(line.left, stems.left)) << name;
            EXPECT_LE(all.right, std::max(line.right, stems.right)) << name;
            EXPECT_TRUE(inkColumns(image, baseline + 12, image.height() - 1).empty()) << name;
        }
    }
    }
}

} // namespace
