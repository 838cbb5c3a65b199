#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

// Reading a baseline JPEG's entropy-coded data for the first (DC)
// coefficient of each block: the AC coefficients are only stepped over.
// Every read stays inside the data given; a marker or the data's end ends
// the bits, and a code that needs bits past them fails.

namespace jpegentropy {

// One Huffman table as a JPEG's DHT segment gives it: how many codes of each
// length 1..16 and the symbols in code order.
struct HuffmanSpec {
    std::array<std::uint8_t, 17> counts{};   // counts[1..16]
    std::array<std::uint8_t, 256> symbols{};
};

class HuffmanTable {
public:
    static constexpr int kFastBits = 9;

    // False for a table no decoder can use: more than 256 codes, more codes
    // of a length than fit, or (for DC) a symbol past 15.
    bool build(const HuffmanSpec& spec, bool dc);

    // The symbol whose code starts the 16 bits given (most significant
    // first), and the code's length; a length of 0 when no code matches.
    int decode(std::uint32_t peek16, int& length) const;

    // AC only: for 12 bits, a code and its extra bits when both lie within
    // them: the bits taken (low 6 bits), the step in coefficients (next 6)
    // and the end of block (bit 12). When the next code and its bits lie
    // within them too, and the first does not end the block, the two
    // together lie in bits 13-25 the same way, and bit 26 is set.
    // 0 when not even the first lies within them.
    std::uint32_t skipEntry(std::uint32_t peek12) const { return m_skip[peek12]; }

private:
    std::array<std::uint16_t, 1u << kFastBits> m_fast{};   // length << 8 | symbol; 0: longer code
    std::array<std::int32_t, 18> m_maxCode{};
    std::array<std::int32_t, 18> m_valueOffset{};
    std::array<std::uint8_t, 256> m_symbols{};
    std::array<std::uint32_t, 1u << 12> m_skip{};
};

// The tables of one block's component.
struct BlockTables {
    const HuffmanTable* dc = nullptr;
    const HuffmanTable* ac = nullptr;
};

// The bits of the entropy-coded data from a byte on: 0xFF 0x00 is a byte of
// 0xFF, fill bytes before a marker are dropped, and a marker ends the data.
// The data lies in memory, or in a file read a window at a time as the
// reader goes (no copy of the whole file, whose pages would all be new).
class BitReader {
public:
    // A place no other reader agrees with: the bytes it needs were let go.
    static constexpr std::uint64_t kLost = std::numeric_limits<std::uint64_t>::max();

    BitReader() = default;
    BitReader(const std::uint8_t* data, std::size_t begin, std::size_t end);
    BitReader(int file, std::uint64_t begin, std::uint64_t end);

    // Bits left before the end, as far as loaded: at least 32 unless the end
    // is near.
    void fill()
    {
        if (m_bits < 32) {
            refill();
        }
    }
    std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(m_acc >> (64 - n)); }
    // False when the data ends first; nothing is then taken.
    bool take(int n)
    {
        if (n > m_bits) {
            return false;
        }
        m_acc <<= n;
        m_bits -= n;
        return true;
    }
    int available() const { return m_bits; }
    // Whether a marker or the end of the data stops the bits.
    bool ended() const { return m_ended; }
    // Whether the data stops with no marker: libjpeg would warn of that.
    bool endedWithoutMarker() const { return m_ended && !m_marker; }
    // The first byte not yet loaded.
    std::uint64_t loadedTo() const { return m_base + m_pos; }

    // Reads one MCU: each block's DC difference, its AC coefficients
    // stepped over. False when a code is not in its table or the data ends
    // inside.
    bool readMcu(const BlockTables* tables, int blocks, int* dcDifferences);

    // Where the next bit lies: eight times the byte's offset plus the bit
    // within it. Two readers at the same place of the same data agree,
    // however far each has read ahead; kLost if the bytes are gone.
    std::uint64_t position() const;

private:
    void refill();
    // File readers: the next window, keeping the bytes just before it.
    // False when the file has no more.
    bool slide();

    const std::uint8_t* m_data = nullptr;   // the data, or the window
    std::size_t m_begin = 0;   // where this reader began, in m_data (0 once slid)
    std::size_t m_pos = 0;     // next byte to load, in m_data
    std::size_t m_end = 0;
    std::uint64_t m_acc = 0;   // m_bits valid bits, most significant first, zeros below
    int m_bits = 0;
    bool m_ended = false;      // a marker or the end was reached
    bool m_marker = false;     // ... a marker
    // File readers only.
    int m_file = -1;
    std::uint64_t m_base = 0;       // the file offset of m_data[0]
    std::uint64_t m_fileEnd = 0;
    bool m_slid = false;            // bytes before the window were let go
    std::unique_ptr<std::uint8_t[]> m_window;
};

} // namespace jpegentropy
