#include "decodehelpers.h"
#include "jpegfixture.h"

#include "platform/picture/jpegeighth.h"
#include "platform/picture/jpegentropy.h"

#include <QFile>
#include <QImage>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace {

struct Failing {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void failingExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Failing*>(cinfo->err)->jump, 1);
}

// libjpeg's own decode at 1/8, and whether it warned of damage.
struct Reference {
    QImage image;
    bool warned = false;
    bool failed = false;
};

// Only trivially destructible locals where libjpeg may jump.
void referenceDecode(const QByteArray& data, Reference& out, jpeg_decompress_struct& cinfo, Failing& err)
{
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = failingExit;
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump) != 0) {
        out.failed = true;
        return;
    }
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    out.image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.image.scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    out.warned = err.pub.num_warnings > 0;
}

Reference decodeWithLibjpeg(const QByteArray& data)
{
    Reference out;
    jpeg_decompress_struct cinfo{};
    Failing err{};
    referenceDecode(data, out, cinfo, err);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

struct Ours {
    jpegeighth::Outcome outcome = jpegeighth::Outcome::NotTaken;
    QImage image;
};

// The header read from head with libjpeg, then the picture at one eighth by
// read(cinfo, sink) into an image filled first, so that a row never written
// shows.
template <typename Read>
Ours decodeEighthWith(const QByteArray& head, const Read& read)
{
    Ours out;
    jpeg_decompress_struct cinfo{};
    Failing err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = failingExit;
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump) == 0) {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(head.constData()),
                     static_cast<unsigned long>(head.size()));
        jpeg_read_header(&cinfo, TRUE);
        const int width = static_cast<int>((cinfo.image_width + 7) / 8);
        const int height = static_cast<int>((cinfo.image_height + 7) / 8);
        out.image = QImage(width, height, QImage::Format_RGB32);
        out.image.fill(Qt::magenta);
        out.outcome = read(cinfo, [&out](int y, const std::uint32_t* row) {
            std::memcpy(out.image.scanLine(y), row, static_cast<std::size_t>(out.image.width()) * 4);
        });
    }
    jpeg_destroy_decompress(&cinfo);
    return out;
}

Ours decodeEighth(const QByteArray& data, const jpegeighth::Options& options)
{
    return decodeEighthWith(data, [&](const jpeg_decompress_struct& cinfo, const jpegeighth::RowSink& rows) {
        return jpegeighth::decode(cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                                  static_cast<std::size_t>(data.size()), rows, options);
    });
}

// The same, the header read from the file's first 64 KiB and the rest read
// from the file as the parts go.
Ours decodeEighthFromFile(const QByteArray& data, const jpegeighth::Options& options)
{
    QTemporaryFile file;
    if (!file.open() || file.write(data) != data.size() || !file.flush()) {
        return {};
    }
    const QByteArray head = data.left(64 * 1024);
    return decodeEighthWith(head, [&](const jpeg_decompress_struct& cinfo, const jpegeighth::RowSink& rows) {
        return jpegeighth::decodeFile(cinfo, reinterpret_cast<const unsigned char*>(head.constData()),
                                      static_cast<std::size_t>(head.size()), file.handle(),
                                      static_cast<std::uint64_t>(data.size()), rows, options);
    });
}

jpegeighth::Options inParts(int parts)
{
    jpegeighth::Options options;
    options.parts = parts;
    options.minPartBytes = 1;
    return options;
}

// Where the entropy-coded data begins and ends (its EOI marker).
std::pair<qsizetype, qsizetype> entropyOf(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const auto length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
    return {sos + 2 + length, jpeg.size() - 2};
}

} // namespace

// The parts meet wherever they were cut, and what they read is libjpeg's
// picture pixel for pixel: every sampling whose chroma is halved at most one way.
TEST(JpegEighth, EqualsLibjpegAtOneEighthHoweverManyPartsReadIt)
{
    const QImage photo = fixture::photoLike(523, 347, 40);
    const struct {
        const char* name;
        fixture::JpegOptions options;
    } layouts[] = {
        {"4:4:4", {.subsample = false}},
        {"4:2:2", {.lumaH = 2, .lumaV = 1}},
        {"4:4:0", {.lumaH = 1, .lumaV = 2}},
        {"grey", {.greyscale = true}},
        {"4:4:4 quality 100", {.quality = 100, .subsample = false}},
    };
    for (const auto& layout : layouts) {
        const QByteArray jpeg = fixture::encodeJpeg(photo, layout.options);
        const Reference reference = decodeWithLibjpeg(jpeg);
        ASSERT_FALSE(reference.failed || reference.warned) << layout.name;
        for (const int parts : {1, 2, 3, 4, 9}) {
            int met = -1;
            jpegeighth::Options options = inParts(parts);
            options.partsMet = &met;
            const Ours ours = decodeEighth(jpeg, options);
            const std::string what = std::string(layout.name) + ", " + std::to_string(parts) + " parts";
            ASSERT_EQ(ours.outcome, jpegeighth::Outcome::Decoded) << what;
            EXPECT_EQ(ours.image, reference.image) << what;
            // Each part's reading was used, not read again by the one before.
            EXPECT_EQ(met, parts - 1) << what;
        }
    }
}

// Read from the file, each part through windows of its own: the parts meet
// across windows and the picture is the same. A file cut short is left to libjpeg.
TEST(JpegEighth, ReadFromTheFileAsItGoesTheSamePictureComesOut)
{
    const QByteArray jpeg = fixture::encodeJpeg(fixture::photoLike(1600, 1200, 60), {.quality = 95, .subsample = false});
    ASSERT_GT(jpeg.size(), 8 * 64 * 1024) << "several windows a part";
    const Reference reference = decodeWithLibjpeg(jpeg);
    for (const int parts : {1, 2, 4}) {
        int met = -1;
        jpegeighth::Options options = inParts(parts);
        options.partsMet = &met;
        const Ours ours = decodeEighthFromFile(jpeg, options);
        ASSERT_EQ(ours.outcome, jpegeighth::Outcome::Decoded) << parts << " parts";
        EXPECT_EQ(ours.image, reference.image) << parts << " parts";
        EXPECT_EQ(met, parts - 1) << parts << " parts";
    }
    const auto [begin, end] = entropyOf(jpeg);
    for (const qsizetype cut : {(begin + end) / 2, end}) {
        EXPECT_EQ(decodeEighthFromFile(jpeg.left(cut), inParts(2)).outcome, jpegeighth::Outcome::NotTaken) << "cut at " << cut;
    }
}

// Chroma halved both ways: libjpeg reads four chroma samples a block there,
// this path one, spread over the four pixels.
TEST(JpegEighth, FourTwoZeroStaysCloseToLibjpeg)
{
    for (const int grain : {0, 16, 60}) {
        const QByteArray jpeg = fixture::encodeJpeg(fixture::photoLike(640, 480, grain));
        const Reference reference = decodeWithLibjpeg(jpeg);
        for (const int parts : {1, 3}) {
            const Ours ours = decodeEighth(jpeg, inParts(parts));
            ASSERT_EQ(ours.outcome, jpegeighth::Outcome::Decoded);
            EXPECT_LT(picturetest::meanDifference(ours.image, reference.image), 2.5) << "grain " << grain;
        }
    }
}

// Whatever this path reads is what libjpeg reads, or it leaves the picture to
// libjpeg, which then reports the damage: a cut, a marker inside the data,
// bytes changed.
TEST(JpegEighth, DamagedDataIsLeftToLibjpegOrReadAsLibjpegReadsIt)
{
    const QByteArray jpeg = fixture::encodeJpeg(fixture::photoLike(300, 200, 30), {.subsample = false});
    const auto [begin, end] = entropyOf(jpeg);
    std::vector<std::pair<std::string, QByteArray>> damaged;
    for (const qsizetype at : {begin + 1, (begin + end) / 2, end - 1, end}) {
        damaged.emplace_back("cut at " + std::to_string(at), jpeg.left(at));
    }
    QByteArray marker = jpeg;
    marker[(begin + end) / 2] = '\xFF';
    marker[(begin + end) / 2 + 1] = '\xD3';
    damaged.emplace_back("a restart marker inside", marker);
    // Ones match no code: this path stops there, where libjpeg may read on.
    QByteArray ones = jpeg;
    ones.replace((begin + end) / 3, 6, QByteArray("\xFF\x00\xFF\x00\xFF\x00", 6));
    damaged.emplace_back("24 ones inside", ones);
    for (qsizetype at = begin + 7; at < end; at += (end - begin) / 13) {
        QByteArray flipped = jpeg;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
        damaged.emplace_back("byte " + std::to_string(at) + " changed", flipped);
    }
    int leftToLibjpeg = 0;
    for (const auto& [what, data] : damaged) {
        const Reference reference = decodeWithLibjpeg(data);
        for (const int parts : {1, 3}) {
            const Ours ours = decodeEighth(data, inParts(parts));
            if (ours.outcome != jpegeighth::Outcome::Decoded) {
                EXPECT_EQ(ours.outcome, jpegeighth::Outcome::NotTaken) << what;
                ++leftToLibjpeg;
                continue;
            }
            EXPECT_FALSE(reference.failed || reference.warned) << what << ": libjpeg saw damage";
            EXPECT_EQ(ours.image, reference.image) << what;
        }
    }
    // The cuts and the marker at least.
    EXPECT_GE(leftToLibjpeg, 10);
}

// Found by the fuzz harness: a code that is in no table, which libjpeg reads
// on past without a word. The reading stops there and does not go on from
// the middle of the MCU.
TEST(JpegEighth, AReadingThatFailsMidPictureGoesNoFurther)
{
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/tests/picture/data/bad_code_mid_picture_422.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    for (const int parts : {1, 2}) {
        EXPECT_EQ(decodeEighth(jpeg, inParts(parts)).outcome, jpegeighth::Outcome::NotTaken) << parts << " parts";
        EXPECT_EQ(decodeEighthFromFile(jpeg, inParts(parts)).outcome, jpegeighth::Outcome::NotTaken) << parts << " parts";
    }
}

TEST(JpegEighth, PicturesOfOtherKindsAreLeftToLibjpeg)
{
    const QImage photo = fixture::photoLike(200, 150, 20);
    const struct {
        const char* name;
        fixture::JpegOptions options;
    } others[] = {
        {"progressive", {.progressive = true}},
        {"restart markers", {.restartRows = 1}},
        {"luma four times the chroma", {.lumaH = 4, .lumaV = 1}},
    };
    for (const auto& other : others) {
        const Ours ours = decodeEighth(fixture::encodeJpeg(photo, other.options), inParts(2));
        EXPECT_EQ(ours.outcome, jpegeighth::Outcome::NotTaken) << other.name;
    }
    const QByteArray jpeg = fixture::encodeJpeg(photo);
    jpegeighth::Options tight = inParts(2);
    tight.memoryLimit = 1000;
    EXPECT_EQ(decodeEighth(jpeg, tight).outcome, jpegeighth::Outcome::NotTaken) << "over the memory limit";
}

TEST(JpegEighth, AskedToStopItStops)
{
    const QByteArray jpeg = fixture::encodeJpeg(fixture::photoLike(400, 300, 20));
    const std::atomic<bool> cancel{true};
    jpegeighth::Options options = inParts(2);
    options.cancel = &cancel;
    EXPECT_EQ(decodeEighth(jpeg, options).outcome, jpegeighth::Outcome::Cancelled);
}

// A place is the raw byte holding the next bit: a stuffed 0xFF 0x00 is one
// byte of data, and fill bytes before it belong to it. Readers that loaded
// different amounts ahead must agree, or the parts would never meet.
TEST(JpegEntropy, PlacesCountRawBytesThroughStuffing)
{
    const std::uint8_t data[] = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xFF, 0x00, 0x56, 0xFF, 0x00, 0xFF, 0x00, 0x78, 0xFF, 0xD9};
    const std::size_t rawOf[] = {0, 1, 3, 4, 7, 8, 10, 12};   // each data byte's first raw byte
    for (int step = 1; step <= 9; ++step) {
        jpegentropy::BitReader reader(data, 0, sizeof data);
        for (int taken = 0;;) {
            reader.fill();
            if (!reader.take(step)) {
                EXPECT_GT(taken + step, 64) << "the data ends at the marker, not before";
                break;
            }
            taken += step;
            if (taken / 8 < 8) {
                EXPECT_EQ(reader.position(), rawOf[taken / 8] * 8 + static_cast<std::uint64_t>(taken % 8))
                    << "after " << taken << " bits, " << step << " at a time";
            }
        }
    }
}

// Tables libjpeg refuses are refused here too, so that such a file goes to
// libjpeg and fails there with its message.
TEST(JpegEntropy, TablesLibjpegRefusesAreRefused)
{
    auto spec = [](std::initializer_list<std::pair<int, int>> counts, int symbol) {
        jpegentropy::HuffmanSpec s;
        for (const auto& [length, count] : counts) {
            s.counts[static_cast<std::size_t>(length)] = static_cast<std::uint8_t>(count);
        }
        s.symbols.fill(static_cast<std::uint8_t>(symbol));
        return s;
    };
    jpegentropy::HuffmanTable table;
    EXPECT_TRUE(table.build(spec({{2, 3}}, 5), true)) << "three codes of two bits";
    EXPECT_FALSE(table.build(spec({{2, 4}}, 5), true)) << "the all-ones code used";
    EXPECT_FALSE(table.build(spec({{1, 1}, {2, 2}}, 5), true)) << "more codes than fit";
    EXPECT_FALSE(table.build(spec({{1, 5}}, 5), false)) << "more one-bit codes than there are";
    EXPECT_FALSE(table.build(spec({{2, 3}}, 16), true)) << "a DC size past 15";
    EXPECT_TRUE(table.build(spec({{2, 3}}, 16), false)) << "an AC run and size";
    EXPECT_FALSE(table.build(spec({{16, 255}, {15, 2}}, 1), false)) << "more than 256 codes";
    ASSERT_TRUE(table.build(spec({{2, 3}}, 0x21), false));
    int length = 0;
    EXPECT_EQ(table.decode(0x8000, length), 0x21);
    EXPECT_EQ(length, 2);
    table.decode(0xC000, length);
    EXPECT_EQ(length, 0) << "no code starts 11";
}
