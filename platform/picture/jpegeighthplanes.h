#pragma once

// The pieces of the DC reading at one eighth that the picture is made of:
// what the scan holds, and the samples read from it. Internal to the reader.

#include "platform/picture/jpegeighth.h"
#include "platform/picture/jpegentropy.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jpegeighth {

constexpr int kMaxBlocks = 10;   // in one MCU, as the JPEG standard allows
constexpr int kHuffmanTables = 4;

struct Component {
    int h = 1;
    int v = 1;
    int firstBlock = 0;   // in the MCU
    int lastBlock = 0;
    int quant = 1;        // the DC quantizer
};

struct Layout {
    int components = 0;
    int maxH = 1;
    int maxV = 1;
    int mcusAcross = 0;
    int mcusDown = 0;
    std::size_t total = 0;
    int blocksPerMcu = 0;
    std::array<Component, 3> component{};       // in the frame's order: Y, Cb, Cr
    std::array<int, kMaxBlocks> blockComponent{};
    std::array<jpegentropy::BlockTables, kMaxBlocks> tables{};
    std::array<jpegentropy::HuffmanTable, kHuffmanTables> dc{};
    std::array<jpegentropy::HuffmanTable, kHuffmanTables> ac{};
};

// Each component's DC predictions, kept in 16 bits as libjpeg keeps them.
using Predictions = std::array<std::uint16_t, 3>;

// Each component's samples, one for each of its blocks, filled MCU by MCU.
class Planes {
public:
    explicit Planes(const Layout& layout);

    // The next MCU's blocks, with `offset` added to each component's values.
    void putNext(const std::int16_t* values, const Predictions& offset);

    int width(std::size_t c) const { return m_width[c]; }
    int height(std::size_t c) const { return m_height[c]; }
    const std::uint8_t* row(std::size_t c, int y) const
    {
        return m_samples[c].data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width[c]);
    }

private:
    const Layout& m_layout;
    std::array<int, 3> m_width{};
    std::array<int, 3> m_height{};
    std::array<std::vector<std::uint8_t>, 3> m_samples;
    std::array<std::int16_t, 3> m_quant{};
    std::array<std::size_t, kMaxBlocks> m_blockOffset{};
    std::size_t m_row = 0;      // of the next MCU
    std::size_t m_column = 0;
};

// The picture, width by height pixels at one eighth, row by row.
void emitRows(const Layout& layout, int width, int height, const Planes& planes, const RowSink& rows);

} // namespace jpegeighth
