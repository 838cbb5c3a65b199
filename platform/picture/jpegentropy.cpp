#include "platform/picture/jpegentropy.h"

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace jpegentropy {

namespace {

constexpr int kSkipBits = 12;
// An entry's bits taken lie in its low six bits, where a shift reads its
// count: the entry shifts the bits with no mask on the way. A pair's fields
// lie as one code's do, higher up.
constexpr int kStepShift = 6;
constexpr std::uint32_t kSkipEnd = 1u << 12;
constexpr int kPairShift = 13;
constexpr std::uint32_t kPair = 1u << 26;

// One code and its extra bits: bits taken, step, end of block.
std::uint32_t skipEntryFor(int codeLength, int symbol)
{
    const int extra = symbol & 15;
    const int run = symbol >> 4;
    if (extra == 0) {
        // 0xF0 steps over sixteen zeros; any other run with no bits ends the block.
        return run == 15 ? static_cast<std::uint32_t>(codeLength | (16 << kStepShift))
                         : static_cast<std::uint32_t>(codeLength | kSkipEnd);
    }
    if (codeLength + extra > kSkipBits) {
        return 0;
    }
    return static_cast<std::uint32_t>((codeLength + extra) | ((run + 1) << kStepShift));
}

// A difference of `size` bits as the JPEG codes it: the upper half of the
// range is positive, the lower half negative.
int extend(std::uint32_t value, int size)
{
    const auto half = static_cast<std::uint32_t>(1) << (size - 1);
    return value < half ? static_cast<int>(value) - (1 << size) + 1 : static_cast<int>(value);
}

} // namespace

bool HuffmanTable::build(const HuffmanSpec& spec, bool dc)
{
    m_fast.fill(0);
    m_skip.fill(0);
    m_symbols = spec.symbols;
    int total = 0;
    for (int length = 1; length <= 16; ++length) {
        total += spec.counts[static_cast<std::size_t>(length)];
    }
    if (total > 256) {
        return false;
    }
    if (dc) {
        for (int i = 0; i < total; ++i) {
            if (spec.symbols[static_cast<std::size_t>(i)] > 15) {
                return false;
            }
        }
    }
    std::int32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = spec.counts[static_cast<std::size_t>(length)];
        m_valueOffset[static_cast<std::size_t>(length)] = index - code;
        m_maxCode[static_cast<std::size_t>(length)] = count > 0 ? code + count - 1 : -1;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            // As libjpeg: a code of all ones is never used, so the codes of
            // one length stay below it (checked before a code is stored).
            if (code + 1 >= (static_cast<std::int32_t>(1) << length)) {
                return false;
            }
            if (length <= kFastBits) {
                const int shift = kFastBits - length;
                const auto entry = static_cast<std::uint16_t>(length << 8 | m_symbols[static_cast<std::size_t>(index)]);
                for (int fill = 0; fill < (1 << shift); ++fill) {
                    m_fast[static_cast<std::size_t>((code << shift) | fill)] = entry;
                }
            }
        }
        code <<= 1;
    }
    m_maxCode[17] = 0x7FFFFFFF;
    if (!dc) {
        for (std::uint32_t bits = 0; bits < (1u << kSkipBits); ++bits) {
            int length = 0;
            const int symbol = decode(bits << (16 - kSkipBits), length);
            if (length > 0 && length <= kSkipBits) {
                m_skip[bits] = skipEntryFor(length, symbol);
            }
        }
        // A second code is read from the bits after the first: the bits
        // below the twelve are zeros here, so it counts only when its code
        // and extra bits end within them.
        for (std::uint32_t bits = 0; bits < (1u << kSkipBits); ++bits) {
            const std::uint32_t first = m_skip[bits];
            if (first == 0 || (first & kSkipEnd) != 0) {
                continue;
            }
            const int taken = static_cast<int>(first & 63);
            const std::uint32_t second = m_skip[(bits << taken) & ((1u << kSkipBits) - 1)];
            const int both = taken + static_cast<int>(second & 63);
            if (second == 0 || both > kSkipBits) {
                continue;
            }
            const std::uint32_t steps = ((first >> kStepShift) & 63) + ((second >> kStepShift) & 63);
            const std::uint32_t pair = static_cast<std::uint32_t>(both) | steps << kStepShift | (second & kSkipEnd);
            m_skip[bits] = first | pair << kPairShift | kPair;
        }
    }
    return true;
}

int HuffmanTable::decode(std::uint32_t peek16, int& length) const
{
    const std::uint16_t fast = m_fast[peek16 >> (16 - kFastBits)];
    if (fast != 0) {
        length = fast >> 8;
        return fast & 0xFF;
    }
    for (int l = kFastBits + 1; l <= 16; ++l) {
        const auto code = static_cast<std::int32_t>(peek16 >> (16 - l));
        if (code <= m_maxCode[static_cast<std::size_t>(l)]) {
            const std::int32_t at = m_valueOffset[static_cast<std::size_t>(l)] + code;
            if (at < 0 || at > 255) {
                break;
            }
            length = l;
            return m_symbols[static_cast<std::size_t>(at)];
        }
    }
    length = 0;
    return 0;
}

BitReader::BitReader(const std::uint8_t* data, std::size_t begin, std::size_t end)
    : m_data(data)
    , m_begin(begin)
    , m_pos(begin)
    , m_end(end)
{
}

namespace {

constexpr std::size_t kWindow = 64 * 1024;
constexpr std::size_t kHistory = 64;   // bytes kept before a window for places

} // namespace

BitReader::BitReader(int file, std::uint64_t begin, std::uint64_t end)
    : m_file(file)
    , m_base(begin)
    , m_fileEnd(end)
    , m_window(new std::uint8_t[kHistory + kWindow])
{
    m_data = m_window.get();
}

bool BitReader::slide()
{
    if (m_file < 0 || m_base + m_end >= m_fileEnd) {
        return false;
    }
    const std::size_t keep = std::min(m_pos, kHistory);
    std::uint8_t* window = m_window.get();
    std::memmove(window, window + m_pos - keep, m_end - (m_pos - keep));
    m_slid = m_slid || m_pos - keep > m_begin;
    m_base += m_pos - keep;
    m_end -= m_pos - keep;
    m_pos = keep;
    m_begin = 0;
    const std::size_t room = kHistory + kWindow - m_end;
    const std::uint64_t left = m_fileEnd - (m_base + m_end);
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, left));
    while (want > 0) {
        const ssize_t got = ::pread(m_file, window + m_end, want, static_cast<off_t>(m_base + m_end));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            m_fileEnd = m_base + m_end;   // what cannot be read ends the data
            break;
        }
        m_end += static_cast<std::size_t>(got);
        want -= static_cast<std::size_t>(got);
    }
    return true;
}

void BitReader::refill()
{
    while (m_bits <= 56 && !m_ended) {
        // A window is moved on while eight bytes and a stuffed byte remain.
        if (m_file >= 0 && m_pos + 16 > m_end) {
            slide();
        }
        if (m_pos + 8 <= m_end) {
            std::uint64_t word = 0;
            std::memcpy(&word, m_data + m_pos, sizeof word);
            word = __builtin_bswap64(word);
            const std::uint64_t inverted = ~word;
            // No byte of 0xFF among the eight: take as many as fit at once.
            if (((inverted - 0x0101010101010101ULL) & ~inverted & 0x8080808080808080ULL) == 0) {
                const int bytes = (64 - m_bits) >> 3;
                m_acc |= (word >> (64 - 8 * bytes)) << (64 - m_bits - 8 * bytes);
                m_bits += 8 * bytes;
                m_pos += static_cast<std::size_t>(bytes);
                continue;
            }
        }
        if (m_pos >= m_end) {
            m_ended = true;
            break;
        }
        const std::uint8_t byte = m_data[m_pos];
        if (byte == 0xFF) {
            std::size_t next = m_pos + 1;
            while (next < m_end && m_data[next] == 0xFF) {
                ++next;
            }
            if (next >= m_end) {
                m_ended = true;   // the data ends inside fill bytes
                break;
            }
            if (m_data[next] != 0x00) {
                m_ended = true;
                m_marker = true;
                break;
            }
            m_pos = next + 1;
        } else {
            ++m_pos;
        }
        m_acc |= static_cast<std::uint64_t>(byte) << (56 - m_bits);
        m_bits += 8;
    }
}

std::uint64_t BitReader::position() const
{
    // The bits not yet taken are the last ones loaded: walk back over the
    // bytes that hold them, a stuffed 0xFF 0x00 (and fill before it) being one.
    const int partial = m_bits & 7;
    const int back = (m_bits >> 3) + (partial != 0 ? 1 : 0);
    std::size_t at = m_pos;
    for (int i = 0; i < back && at > m_begin; ++i) {
        --at;
        if (m_data[at] == 0x00 && at > m_begin && m_data[at - 1] == 0xFF) {
            --at;
            while (at > m_begin && m_data[at - 1] == 0xFF) {
                --at;
            }
        }
    }
    // A window's first byte may not be where its data byte begins.
    if (m_slid && at == 0) {
        return kLost;
    }
    return (m_base + at) * 8 + static_cast<std::uint64_t>(partial != 0 ? 8 - partial : 0);
}

bool BitReader::readMcu(const BlockTables* tables, int blocks, int* dcDifferences)
{
    // The bits live in locals for the loop, out of reach of the stores.
    std::uint64_t acc = m_acc;
    int bits = m_bits;
    auto fill = [&] {
        if (bits < 32) {
            m_acc = acc;
            m_bits = bits;
            refill();
            acc = m_acc;
            bits = m_bits;
        }
    };
    auto done = [&](bool ok) {
        m_acc = acc;
        m_bits = bits;
        return ok;
    };
    int length = 0;
    for (int b = 0; b < blocks; ++b) {
        const HuffmanTable& dc = *tables[b].dc;
        const HuffmanTable& ac = *tables[b].ac;
        fill();
        const int size = dc.decode(static_cast<std::uint32_t>(acc >> 48), length);
        if (length == 0 || length + size > bits) {
            return done(false);
        }
        acc <<= length;
        bits -= length;
        int difference = 0;
        if (size > 0) {
            difference = extend(static_cast<std::uint32_t>(acc >> (64 - size)), size);
            acc <<= size;
            bits -= size;
        }
        dcDifferences[b] = difference;
        for (int k = 1; k < 64;) {
            fill();
            const std::uint32_t entry = ac.skipEntry(static_cast<std::uint32_t>(acc >> (64 - kSkipBits)));
            if (entry != 0) {
                // The second code belongs to this block only while the first
                // leaves coefficients to go.
                std::uint32_t chosen = entry;
                if ((entry & kPair) != 0 && k + static_cast<int>((entry >> kStepShift) & 63) < 64) {
                    chosen = entry >> kPairShift;
                }
                const int taken = static_cast<int>(chosen & 63);
                const int step = static_cast<int>((chosen >> kStepShift) & 63);
                const bool end = (chosen & kSkipEnd) != 0;
                if (taken > bits) {
                    return done(false);
                }
                acc <<= taken;
                bits -= taken;
                if (end) {
                    break;
                }
                k += step;
                continue;
            }
            const int symbol = ac.decode(static_cast<std::uint32_t>(acc >> 48), length);
            const int extra = symbol & 15;
            if (length == 0 || length + extra > bits) {
                return done(false);
            }
            acc <<= length;
            acc <<= extra;
            bits -= length + extra;
            const int run = symbol >> 4;
            if (extra != 0) {
                k += run + 1;
            } else if (run == 15) {
                k += 16;
            } else {
                break;
            }
        }
    }
    return done(true);
}

} // namespace jpegentropy
