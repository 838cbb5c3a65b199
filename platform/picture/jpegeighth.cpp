#include "platform/picture/jpegeighth.h"

#include "platform/picture/jpegeighthplanes.h"
#include "platform/picture/jpegentropy.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace jpegeighth {

namespace {

using jpegentropy::BitReader;
using jpegentropy::BlockTables;
using jpegentropy::HuffmanTable;

constexpr int kMaxParts = 4;
constexpr std::size_t kCancelEvery = 1024;   // MCUs between looks at the cancel flag


bool buildTable(const JHUFF_TBL* source, bool dc, HuffmanTable& table)
{
    if (source == nullptr) {
        return false;
    }
    jpegentropy::HuffmanSpec spec;
    std::memcpy(spec.counts.data(), source->bits, spec.counts.size());
    std::memcpy(spec.symbols.data(), source->huffval, spec.symbols.size());
    return table.build(spec, dc);
}

// The pictures this path reads: 8-bit baseline or extended sequential
// Huffman coding, one scan holding every component, no restart markers,
// greyscale or YCbCr with chroma at most halved each way.
std::unique_ptr<Layout> layoutOf(const jpeg_decompress_struct& cinfo)
{
    const bool grey = cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool ycc = cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_YCbCr;
    if ((!grey && !ycc) || cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8
        || cinfo.restart_interval != 0 || cinfo.comps_in_scan != cinfo.num_components || cinfo.Ss != 0
        || cinfo.Se != DCTSIZE2 - 1 || cinfo.Ah != 0 || cinfo.Al != 0 || cinfo.image_width == 0
        || cinfo.image_height == 0) {
        return nullptr;
    }
    auto layout = std::make_unique<Layout>();
    layout->components = cinfo.num_components;
    layout->maxH = grey ? 1 : cinfo.max_h_samp_factor;
    layout->maxV = grey ? 1 : cinfo.max_v_samp_factor;
    std::array<bool, kHuffmanTables> dcBuilt{};
    std::array<bool, kHuffmanTables> acBuilt{};
    int blocks = 0;
    for (int s = 0; s < cinfo.comps_in_scan; ++s) {
        const jpeg_component_info* info = cinfo.cur_comp_info[s];
        if (info == nullptr || info->component_index < 0 || info->component_index >= layout->components) {
            return nullptr;
        }
        Component& c = layout->component[static_cast<std::size_t>(info->component_index)];
        c.h = grey ? 1 : info->h_samp_factor;
        c.v = grey ? 1 : info->v_samp_factor;
        const int ratioH = layout->maxH / c.h;
        const int ratioV = layout->maxV / c.v;
        if (layout->maxH % c.h != 0 || layout->maxV % c.v != 0 || ratioH > 2 || ratioV > 2
            || blocks + c.h * c.v > kMaxBlocks) {
            return nullptr;
        }
        const JQUANT_TBL* quant =
            info->quant_tbl_no >= 0 && info->quant_tbl_no < NUM_QUANT_TBLS ? cinfo.quant_tbl_ptrs[info->quant_tbl_no] : nullptr;
        const int dcNo = info->dc_tbl_no;
        const int acNo = info->ac_tbl_no;
        if (quant == nullptr || dcNo < 0 || dcNo >= kHuffmanTables || acNo < 0 || acNo >= kHuffmanTables) {
            return nullptr;
        }
        const auto dcAt = static_cast<std::size_t>(dcNo);
        const auto acAt = static_cast<std::size_t>(acNo);
        if (!dcBuilt[dcAt] && !buildTable(cinfo.dc_huff_tbl_ptrs[dcNo], true, layout->dc[dcAt])) {
            return nullptr;
        }
        if (!acBuilt[acAt] && !buildTable(cinfo.ac_huff_tbl_ptrs[acNo], false, layout->ac[acAt])) {
            return nullptr;
        }
        dcBuilt[dcAt] = true;
        acBuilt[acAt] = true;
        c.quant = quant->quantval[0];
        c.firstBlock = blocks;
        for (int b = 0; b < c.h * c.v; ++b, ++blocks) {
            layout->blockComponent[static_cast<std::size_t>(blocks)] = info->component_index;
            layout->tables[static_cast<std::size_t>(blocks)] = {&layout->dc[dcAt], &layout->ac[acAt]};
        }
        c.lastBlock = blocks - 1;
    }
    layout->blocksPerMcu = blocks;
    const auto across = (static_cast<std::size_t>(cinfo.image_width) + 8 * layout->maxH - 1) / (8 * layout->maxH);
    const auto down = (static_cast<std::size_t>(cinfo.image_height) + 8 * layout->maxV - 1) / (8 * layout->maxV);
    layout->mcusAcross = static_cast<int>(across);
    layout->mcusDown = static_cast<int>(down);
    layout->total = across * down;
    return layout;
}

// What one part read: its MCUs' blocks' DC values, counted from the start of
// their run, and (after the first part) the place where each MCU began. A
// run ends where a code failed; the next begins past it.
struct alignas(64) Part {   // a cache line of its own: each thread writes its part
    std::uint64_t begin = 0;
    std::uint64_t limit = 0;             // stops at the first MCU at or past this bit
    bool first = false;                  // starts where the data does
    std::size_t count = 0;               // MCUs read
    std::vector<std::uint32_t> starts;   // bits past begin
    std::vector<std::int16_t> dc;        // 16 bits as libjpeg keeps them; sums wrap as there
    std::vector<std::size_t> runStarts;
    BitReader reader;                    // at the MCU after the last one read
    std::int64_t drift = 0;              // the sum of every DC difference's size
    bool markerAfter = false;            // the data after its last MCU reaches a marker
    bool stoppedBetween = false;         // its reader stopped between two MCUs, not inside one
    bool failed = false;                 // ran out of memory
};

// The JPEG's bytes: all in memory, or a file read as the parts go.
struct Input {
    const unsigned char* data = nullptr;
    int file = -1;
    std::uint64_t end = 0;   // of the entropy-coded data, or of the file

    BitReader readerAt(std::uint64_t begin) const
    {
        return data != nullptr ? BitReader(data, static_cast<std::size_t>(begin), static_cast<std::size_t>(end))
                               : BitReader(file, begin, end);
    }
    // Whether a part starting at `at` would start inside a stuffed 0xFF 0x00.
    bool afterFF(std::uint64_t at) const { return data != nullptr && at > 0 && at < end && data[at - 1] == 0xFF; }
};

// libjpeg refuses a picture whose DC prediction leaves 32 bits; the sizes of
// all differences read bound the prediction far below that for any photo.
constexpr std::int64_t kDriftLimit = (std::int64_t{1} << 31) - (std::int64_t{1} << 16);

std::int64_t driftOf(const std::array<int, kMaxBlocks>& differences, std::size_t blocks)
{
    std::int64_t sum = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        sum += std::abs(differences[b]);
    }
    return sum;
}

bool isCancelled(const Options& options)
{
    return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
}

// The DC predictions at the start of MCU `index` of a part: each
// component's last value in the MCU before, or zero at a run's start.
Predictions predictionsAt(const Part& part, const Layout& layout, std::size_t index)
{
    Predictions predictions{};
    const auto run = std::upper_bound(part.runStarts.begin(), part.runStarts.end(), index);
    if (index == 0 || *(run - 1) == index) {
        return predictions;
    }
    const std::size_t before = (index - 1) * static_cast<std::size_t>(layout.blocksPerMcu);
    for (std::size_t c = 0; c < static_cast<std::size_t>(layout.components); ++c) {
        predictions[c] = static_cast<std::uint16_t>(part.dc[before + static_cast<std::size_t>(layout.component[c].lastBlock)]);
    }
    return predictions;
}

void walkPart(Part& part, const Layout& layout, const Input& input, const Options& options)
{
    const auto blocks = static_cast<std::size_t>(layout.blocksPerMcu);
    const std::uint64_t origin = part.begin * 8;
    BitReader reader = input.readerAt(part.begin);
    std::size_t count = 0;
    part.runStarts.push_back(0);
    Predictions predictions{};
    std::array<int, kMaxBlocks> differences{};
    for (;;) {
        if (count % kCancelEvery == 0 && isCancelled(options)) {
            break;
        }
        reader.fill();
        const std::uint64_t at = reader.position();
        // A part never holds more MCUs than the picture.
        if (at >= part.limit || count >= layout.total) {
            part.stoppedBetween = true;
            break;
        }
        if (!reader.readMcu(layout.tables.data(), layout.blocksPerMcu, differences.data())) {
            if (part.first || reader.ended()) {
                break;   // the data fails or ends inside this MCU
            }
            // A false start: begin again past what it read.
            std::uint64_t next = reader.loadedTo();
            if (input.afterFF(next)) {
                ++next;
            }
            if (next >= input.end) {
                break;
            }
            reader = input.readerAt(next);
            part.runStarts.push_back(count);
            predictions.fill(0);
            continue;
        }
        if (!part.first) {
            // A place whose bytes were let go is one no reading meets.
            part.starts.push_back(at == BitReader::kLost ? UINT32_MAX : static_cast<std::uint32_t>(at - origin));
        }
        part.drift += driftOf(differences, blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            std::uint16_t& p = predictions[static_cast<std::size_t>(layout.blockComponent[b])];
            p = static_cast<std::uint16_t>(p + static_cast<std::uint16_t>(differences[b]));
            part.dc.push_back(static_cast<std::int16_t>(p));
        }
        ++count;
    }
    reader.fill();
    part.markerAfter = !reader.endedWithoutMarker();
    part.reader = std::move(reader);
    part.count = count;
}

// Where the entropy-coded data ends: its first marker. None when the data
// ends first, which libjpeg would report.
std::optional<std::size_t> entropyEnd(const unsigned char* data, std::size_t begin, std::size_t size)
{
    std::size_t at = begin;
    while (at < size) {
        const auto* ff = static_cast<const unsigned char*>(std::memchr(data + at, 0xFF, size - at));
        if (ff == nullptr) {
            return std::nullopt;
        }
        std::size_t next = static_cast<std::size_t>(ff - data) + 1;
        while (next < size && data[next] == 0xFF) {
            ++next;
        }
        if (next >= size) {
            return std::nullopt;
        }
        if (data[next] != 0x00) {
            return static_cast<std::size_t>(ff - data);
        }
        at = next + 1;
    }
    return std::nullopt;
}


// Joins the parts into the planes in MCU order: each part's MCUs count from
// the first place that the true reading before it went through too. False
// when the data does not hold the picture whole.
bool stitch(std::vector<Part>& parts, const Layout& layout, Planes& planes, int& met)
{
    std::int64_t drift = 0;
    const auto blocks = static_cast<std::size_t>(layout.blocksPerMcu);
    std::size_t done = 0;
    Predictions predictions{};
    std::array<int, kMaxBlocks> differences{};
    std::array<std::int16_t, kMaxBlocks> values{};
    const Predictions none{};
    BitReader reader;
    auto readOne = [&]() {
        if (!reader.readMcu(layout.tables.data(), layout.blocksPerMcu, differences.data())) {
            return false;
        }
        drift += driftOf(differences, blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            std::uint16_t& p = predictions[static_cast<std::size_t>(layout.blockComponent[b])];
            p = static_cast<std::uint16_t>(p + static_cast<std::uint16_t>(differences[b]));
            values[b] = static_cast<std::int16_t>(p);
        }
        planes.putNext(values.data(), none);
        ++done;
        return true;
    };
    for (const Part& part : parts) {
        drift += part.drift;
    }
    if (drift >= kDriftLimit) {
        return false;
    }
    for (Part& part : parts) {
        if (part.failed) {
            return false;
        }
        std::optional<std::size_t> meeting;
        if (part.first) {
            meeting = 0;
        } else {
            const std::uint64_t origin = static_cast<std::uint64_t>(part.begin) * 8;
            std::size_t next = 0;
            while (done < layout.total) {
                reader.fill();
                const std::uint64_t at = reader.position();
                while (at != BitReader::kLost && next < part.starts.size() && origin + part.starts[next] < at) {
                    ++next;
                }
                if (at != BitReader::kLost && next < part.starts.size() && origin + part.starts[next] == at) {
                    meeting = next;
                    ++met;
                    break;
                }
                if (next == part.starts.size() && at != BitReader::kLost && at >= part.limit) {
                    break;   // never met: this reading went through the part itself
                }
                if (!readOne()) {
                    return false;
                }
            }
        }
        if (done >= layout.total) {
            return drift < kDriftLimit;
        }
        if (!meeting) {
            continue;
        }
        const Predictions theirs = predictionsAt(part, layout, *meeting);
        Predictions offset{};
        for (std::size_t c = 0; c < 3; ++c) {
            offset[c] = static_cast<std::uint16_t>(predictions[c] - theirs[c]);
        }
        // The run the meeting place lies in; the first part's true reading
        // is its first run.
        const std::size_t run =
            part.first ? 0
                       : static_cast<std::size_t>(std::upper_bound(part.runStarts.begin(), part.runStarts.end(), *meeting)
                                                  - part.runStarts.begin() - 1);
        const bool lastRun = run + 1 == part.runStarts.size();
        const std::size_t runEnd = lastRun ? part.count : part.runStarts[run + 1];
        for (std::size_t i = *meeting; i < runEnd && done < layout.total; ++i, ++done) {
            planes.putNext(part.dc.data() + i * blocks, offset);
        }
        if (done >= layout.total) {
            return drift < kDriftLimit;
        }
        // The true reading fails where that run did.
        if (!lastRun || !part.stoppedBetween) {
            return false;
        }
        const Predictions atEnd = predictionsAt(part, layout, part.count);
        for (std::size_t c = 0; c < 3; ++c) {
            predictions[c] = static_cast<std::uint16_t>(atEnd[c] + offset[c]);
        }
        reader = std::move(part.reader);
    }
    while (done < layout.total) {
        if (!readOne()) {
            return false;
        }
    }
    return drift < kDriftLimit;
}


} // namespace

namespace {

// The parts share out [begin, split): where the coded data ends if known.
Outcome run(const jpeg_decompress_struct& cinfo, const Layout& layout, const Input& input, std::uint64_t begin,
            std::uint64_t split, const RowSink& rows, const Options& options)
{
    const std::uint64_t length = split - begin;
    // Places are kept in 32 bits; the values kept are two bytes a block and
    // one for its sample.
    const auto kept = static_cast<std::int64_t>(layout.total) * (layout.blocksPerMcu * 3 + 4);
    if (begin > split || split > input.end || length >= (std::uint64_t{1} << 28) || kept > options.memoryLimit) {
        return Outcome::NotTaken;
    }
    int count = options.parts > 0 ? options.parts
                                  : static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxParts));
    count = static_cast<int>(std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(static_cast<std::uint64_t>(count), length / std::max<std::size_t>(1, options.minPartBytes))));
    std::vector<Part> parts(static_cast<std::size_t>(count));
    const auto blocks = static_cast<std::size_t>(layout.blocksPerMcu);
    try {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            Part& part = parts[i];
            part.first = i == 0;
            part.begin = begin + length * i / parts.size();
            // Not inside a stuffed 0xFF 0x00.
            if (!part.first && input.afterFF(part.begin)) {
                ++part.begin;
            }
            const std::uint64_t next = begin + length * (i + 1) / parts.size();
            part.limit = i + 1 < parts.size() ? next * 8 : ~std::uint64_t{0};
            const std::size_t expected = layout.total / parts.size() + 64;
            if (!part.first) {
                part.starts.reserve(expected);
            }
            part.dc.reserve(expected * blocks);
        }
    } catch (const std::bad_alloc&) {
        return Outcome::NotTaken;
    }
    auto walk = [&](Part& part) {
        try {
            walkPart(part, layout, input, options);
        } catch (const std::bad_alloc&) {
            part.failed = true;
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            helpers.emplace_back([&walk, &parts, i] { walk(parts[i]); });
        }
        walk(parts[0]);
    }
    if (isCancelled(options)) {
        return Outcome::Cancelled;
    }
    // Data cut short after the picture: libjpeg would warn of it.
    if (!parts.back().markerAfter) {
        return Outcome::NotTaken;
    }
    try {
        Planes planes(layout);
        int met = 0;
        if (!stitch(parts, layout, planes, met)) {
            return Outcome::NotTaken;
        }
        if (options.partsMet != nullptr) {
            *options.partsMet = met;
        }
        parts.clear();
        emitRows(layout, static_cast<int>((cinfo.image_width + 7) / 8), static_cast<int>((cinfo.image_height + 7) / 8),
                 planes, rows);
    } catch (const std::bad_alloc&) {
        return Outcome::NotTaken;
    }
    return Outcome::Decoded;
}

// Where the header read ends: the entropy-coded data begins there.
std::optional<std::uint64_t> scanBegins(const jpeg_decompress_struct& cinfo, const unsigned char* head, std::size_t size)
{
    if (cinfo.src == nullptr || cinfo.src->next_input_byte == nullptr || cinfo.src->next_input_byte < head
        || cinfo.src->next_input_byte > head + size) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(cinfo.src->next_input_byte - head);
}

} // namespace

Outcome decode(const jpeg_decompress_struct& cinfo, const unsigned char* data, std::size_t size,
               const RowSink& rows, const Options& options)
{
    const std::unique_ptr<Layout> layout = layoutOf(cinfo);
    const std::optional<std::uint64_t> begin = scanBegins(cinfo, data, size);
    if (!layout || !begin) {
        return Outcome::NotTaken;
    }
    const std::optional<std::size_t> end = entropyEnd(data, static_cast<std::size_t>(*begin), size);
    if (!end) {
        return Outcome::NotTaken;
    }
    return run(cinfo, *layout, Input{data, -1, size}, *begin, *end, rows, options);
}

Outcome decodeFile(const jpeg_decompress_struct& cinfo, const unsigned char* head, std::size_t headSize, int file,
                   std::uint64_t fileSize, const RowSink& rows, const Options& options)
{
    const std::unique_ptr<Layout> layout = layoutOf(cinfo);
    const std::optional<std::uint64_t> begin = scanBegins(cinfo, head, headSize);
    if (!layout || !begin || file < 0) {
        return Outcome::NotTaken;
    }
    return run(cinfo, *layout, Input{nullptr, file, fileSize}, *begin, fileSize, rows, options);
}

} // namespace jpegeighth
