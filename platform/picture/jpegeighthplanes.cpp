/*
 * Turns each block's DC coefficient into one sample, and the samples into packed RGB rows of the
 * picture at one eighth. Planes works out once where each block of an MCU lands; putNext then
 * takes the MCUs in scan order, adds the prediction offset and stores the samples. Once the planes
 * are filled, emitRows goes down the output rows, has componentRow stretch each component to the
 * picture's width, converts the colours and hands the row to the sink. Planes keeps a reference to
 * its Layout, which must outlive it.
 */
#include "platform/picture/jpegeighthplanes.h"

#include <algorithm>
#include <cstring>

namespace jpegeighth {

namespace {

// libjpeg's inverse DCT at 1x1: the block's mean, from a quantizer held in
// 16 bits, wrapped into ten bits and clamped as its range table does.
inline std::uint8_t meanSample(std::int16_t dc, std::int16_t quant)
{
    const std::int32_t product = static_cast<std::int32_t>(dc) * quant;
    // Adding 4 rounds the division by 8. With dc -10 and quant 16, -156 >> 3 is -20, the mask
    // makes that 1004, the step below brings back -20, and the sample is 108.
    std::int32_t value = ((product + 4) >> 3) & 1023;
    if (value >= 512) {
        value -= 1024;
    }
    return static_cast<std::uint8_t>(std::clamp(value + 128, 0, 255));
}

} // namespace

Planes::Planes(const Layout& layout)
    : m_layout(layout)
{
    for (std::size_t c = 0; c < static_cast<std::size_t>(layout.components); ++c) {
        const Component& component = layout.component[c];
        m_width[c] = layout.mcusAcross * component.h;
        m_height[c] = layout.mcusDown * component.v;
        m_samples[c].resize(static_cast<std::size_t>(m_width[c]) * static_cast<std::size_t>(m_height[c]));
        // A quantizer above 32767 turns negative here: 40000 becomes -25536.
        m_quant[c] = static_cast<std::int16_t>(component.quant);
    }
    for (std::size_t b = 0; b < static_cast<std::size_t>(layout.blocksPerMcu); ++b) {
        const auto c = static_cast<std::size_t>(layout.blockComponent[b]);
        const Component& component = layout.component[c];
        const int within = static_cast<int>(b) - component.firstBlock;
        // A component's blocks lie row by row within the MCU: with h = 2, block 3 sits one row
        // down and one to the right, at m_width + 1.
        m_blockOffset[b] = static_cast<std::size_t>(within / component.h) * static_cast<std::size_t>(m_width[c])
                           + static_cast<std::size_t>(within % component.h);
    }
}

// The next MCU's blocks, with `offset` added to each component's values.
void Planes::putNext(const std::int16_t* values, const Predictions& offset)
{
    for (std::size_t b = 0; b < static_cast<std::size_t>(m_layout.blocksPerMcu); ++b) {
        const auto c = static_cast<std::size_t>(m_layout.blockComponent[b]);
        const Component& component = m_layout.component[c];
        // The MCU's top left sample: with h = v = 2 and a plane 20 wide, row 1, column 3 starts at
        // 1 * 2 * 20 + 3 * 2 = 46.
        const std::size_t corner = m_row * static_cast<std::size_t>(component.v) * static_cast<std::size_t>(m_width[c])
                                   + m_column * static_cast<std::size_t>(component.h);
        // Added as unsigned and cut to 16 bits, so a sum out of range wraps.
        const auto dc = static_cast<std::int16_t>(static_cast<std::uint16_t>(values[b]) + offset[c]);
        m_samples[c][corner + m_blockOffset[b]] = meanSample(dc, m_quant[c]);
    }
    // The position only moves forward and is not checked: there is room for mcusAcross * mcusDown
    // calls.
    if (++m_column == static_cast<std::size_t>(m_layout.mcusAcross)) {
        m_column = 0;
        ++m_row;
    }
}

namespace {

// One component's samples along an output row. Halved one way, libjpeg
// repeats each; halved both ways, each is spread over the four pixels it
// covers, three quarters near and a quarter far each way.
void componentRow(const Planes& planes, std::size_t c, int ratioH, int ratioV, int y, int width, std::uint8_t* out)
{
    if (ratioH == 2 && ratioV == 2) {
        const int py = y / 2;
        // Odd rows lean on the sample row below, even ones on the row above; at the plane's edge
        // the row blends with itself.
        const int ny = std::clamp(py + ((y & 1) != 0 ? 1 : -1), 0, planes.height(c) - 1);
        const std::uint8_t* near = planes.row(c, py);
        const std::uint8_t* far = planes.row(c, ny);
        const int last = planes.width(c) - 1;
        for (int x = 0; x < width; ++x) {
            const int px = x / 2;
            const int nx = std::clamp(px + ((x & 1) != 0 ? 1 : -1), 0, last);
            // The weights add up to 16 and the 8 rounds. With 100 near and 20 beside it in both
            // rows, the result is 1288 >> 4 = 80.
            out[x] = static_cast<std::uint8_t>((9 * near[px] + 3 * near[nx] + 3 * far[px] + far[nx] + 8) >> 4);
        }
        return;
    }
    const std::uint8_t* in = planes.row(c, y / ratioV);
    if (ratioH == 1) {
        std::memcpy(out, in, static_cast<std::size_t>(width));
        return;
    }
    // Any ratio but 1 is taken as 2 here.
    for (int x = 0; x < width; ++x) {
        out[x] = in[x / 2];
    }
}

// YCbCr to RGB in 16-bit fixed point, rounded as libjpeg rounds it.
struct ColourTables {
    std::array<int, 256> crRed{};
    std::array<int, 256> cbBlue{};
    std::array<std::int32_t, 256> crGreen{};
    std::array<std::int32_t, 256> cbGreen{};

    ColourTables()
    {
        constexpr std::int32_t kHalf = 1 << 15;
        // Adding 0.5 rounds positive factors only, so the green ones are negated after the
        // conversion.
        auto fix = [](double x) { return static_cast<std::int32_t>(x * 65536.0 + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const std::int32_t x = i - 128;
            crRed[static_cast<std::size_t>(i)] = (fix(1.40200) * x + kHalf) >> 16;
            cbBlue[static_cast<std::size_t>(i)] = (fix(1.77200) * x + kHalf) >> 16;
            // Green keeps its 16 fraction bits, and only cbGreen carries the half: the two are
            // summed before the shift, so the sum is rounded once.
            crGreen[static_cast<std::size_t>(i)] = -fix(0.71414) * x;
            cbGreen[static_cast<std::size_t>(i)] = -fix(0.34414) * x + kHalf;
        }
    }
};

inline std::uint32_t clampedRgb(int r, int g, int b)
{
    // Clamping comes before the shifts, or a value past 255 would spill into the next channel.
    return 0xFF000000u | static_cast<std::uint32_t>(std::clamp(r, 0, 255)) << 16
           | static_cast<std::uint32_t>(std::clamp(g, 0, 255)) << 8 | static_cast<std::uint32_t>(std::clamp(b, 0, 255));
}

} // namespace

void emitRows(const Layout& layout, int width, int height, const Planes& planes, const RowSink& rows)
{
    const auto components = static_cast<std::size_t>(layout.components);
    std::array<std::vector<std::uint8_t>, 3> samples;
    for (std::size_t c = 0; c < components; ++c) {
        samples[c].resize(static_cast<std::size_t>(width));
    }
    static const ColourTables colour;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (std::size_t c = 0; c < components; ++c) {
            // With maxH = 2, a component of h = 1 gets ratio 2 and one of h = 2 gets ratio 1.
            componentRow(planes, c, layout.maxH / layout.component[c].h, layout.maxV / layout.component[c].v, y, width,
                         samples[c].data());
        }
        const std::uint8_t* luma = samples[0].data();
        if (components == 1) {
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x)] = clampedRgb(luma[x], luma[x], luma[x]);
            }
        } else {
            const std::uint8_t* cb = samples[1].data();
            const std::uint8_t* cr = samples[2].data();
            for (int x = 0; x < width; ++x) {
                const int l = luma[x];
                row[static_cast<std::size_t>(x)] = clampedRgb(
                    l + colour.crRed[cr[x]], l + ((colour.cbGreen[cb[x]] + colour.crGreen[cr[x]]) >> 16), l + colour.cbBlue[cb[x]]);
            }
        }
        // The same buffer serves the next row, so the sink must be done with it, or have copied
        // it, when it returns.
        rows(y, row.data());
    }
}

} // namespace jpegeighth
