#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <cstring>

// Little-endian reads over a span that the reader never leaves. A read past
// the end yields zero and clears ok(), so a decoder can read a group of
// fields and test once.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const char* data, qsizetype size) : m_data(data), m_size(size < 0 ? 0 : size) {}

    qsizetype size() const { return m_size; }
    qsizetype pos() const { return m_pos; }
    qsizetype remaining() const { return m_size - m_pos; }
    bool ok() const { return m_ok; }
    const char* data() const { return m_data; }

    bool has(qsizetype count) const { return count >= 0 && count <= m_size - m_pos; }
    // True when [offset, offset + length) lies inside the span.
    bool contains(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }

    void seek(qint64 offset)
    {
        if (offset < 0 || offset > m_size) {
            fail();
            return;
        }
        m_pos = static_cast<qsizetype>(offset);
    }
    void skip(qint64 count) { seek(m_pos + count); }

    quint8 u8() { return read<quint8>(); }
    quint16 u16() { return read<quint16>(); }
    qint16 i16() { return static_cast<qint16>(read<quint16>()); }
    quint32 u32() { return read<quint32>(); }
    qint32 i32() { return static_cast<qint32>(read<quint32>()); }
    float f32()
    {
        const quint32 bits = u32();
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // The next count bytes, which the reader then passes: for reading long
    // arrays without a check per field. Null, and not ok(), when fewer
    // remain.
    const uchar* take(qsizetype count)
    {
        if (!has(count)) {
            fail();
            return nullptr;
        }
        const auto* bytes = reinterpret_cast<const uchar*>(m_data + m_pos);
        m_pos += count;
        return bytes;
    }

    // A reader over [offset, offset + length) of this span, or a failed,
    // empty one when that range is not inside it.
    ByteReader sub(qint64 offset, qint64 length) const
    {
        if (!contains(offset, length)) {
            ByteReader failed;
            failed.m_ok = false;
            return failed;
        }
        return ByteReader(m_data + offset, static_cast<qsizetype>(length));
    }

private:
    template <typename T>
    T read()
    {
        if (!has(sizeof(T))) {
            fail();
            return 0;
        }
        const T value = qFromLittleEndian<T>(m_data + m_pos);
        m_pos += sizeof(T);
        return value;
    }
    void fail()
    {
        m_ok = false;
        m_pos = m_size;
    }

    const char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    bool m_ok = true;
};
