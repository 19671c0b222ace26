// header_builder.h - member headers of levels 0..3 built byte by byte for reader tests:
// little-endian fields appended in order, ext chains laid out with their next-size
// fields, and the level's checksum (8-bit sum or ext 0x00 CRC) filled in last so a test
// can break one field at a time. Header-only test support.
#pragma once

#include "lzh/crc16.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lzhtest {

using Bytes = std::vector<std::uint8_t>;

class ByteBuilder {
public:
    ByteBuilder &u8(std::uint64_t v) { return uint(v, 1); }
    ByteBuilder &u16(std::uint64_t v) { return uint(v, 2); }
    ByteBuilder &u32(std::uint64_t v) { return uint(v, 4); }
    ByteBuilder &u64(std::uint64_t v) { return uint(v, 8); }
    ByteBuilder &uint(std::uint64_t v, unsigned size)
    {
        for (unsigned i = 0; i < size; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    ByteBuilder &text(const std::string &s)
    {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteBuilder &bytes(const Bytes &b)
    {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    void setUint(std::size_t at, std::uint64_t v, unsigned size)
    {
        for (unsigned i = 0; i < size; ++i)
            m_bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::size_t size() const { return m_bytes.size(); }
    Bytes &data() { return m_bytes; }

private:
    Bytes m_bytes;
};

inline Bytes bytesOf(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

struct Ext {
    std::uint8_t type;
    Bytes body;
};

// The ext chain after a first size field of `fieldSize` bytes at the end of the base
// header: each ext is type, body, next size. Returns the offset of the ext 0x00 CRC
// body within the chain, when there is one.
inline std::optional<std::size_t> appendChain(ByteBuilder &h, const std::vector<Ext> &exts,
                                              unsigned fieldSize)
{
    std::optional<std::size_t> crcAt;
    h.uint(exts.empty() ? 0 : 1 + exts[0].body.size() + fieldSize, fieldSize);
    for (std::size_t i = 0; i < exts.size(); ++i) {
        h.u8(exts[i].type);
        if (exts[i].type == 0x00)
            crcAt = h.size();
        h.bytes(exts[i].body);
        h.uint(i + 1 < exts.size() ? 1 + exts[i + 1].body.size() + fieldSize : 0, fieldSize);
    }
    return crcAt;
}

inline void fillHeaderCrc(ByteBuilder &h, std::optional<std::size_t> crcAt)
{
    if (!crcAt)
        return;
    h.setUint(*crcAt, 0, 2);
    h.setUint(*crcAt, lzh::crc16Update(0, h.data().data(), h.size()), 2);
}

inline Ext headerCrcExt()
{
    return {0x00, Bytes{0, 0}};
}

// Fields shared by the builders; defaults describe a small -lh0- file.
struct BaseFields {
    std::string method = "-lh0-";
    std::uint64_t packedSize = 5;
    std::uint64_t originalSize = 5;
    std::uint32_t time = 0; // MS-DOS (levels 0/1) or Unix seconds (2/3)
    std::uint8_t attribute = 0x20;
    std::uint16_t dataCrc = 0x1234;
    std::uint8_t osId = 'U';
};

// Level 0: H, sum, method, sizes, time, attribute, level, name, CRC, extended area.
inline Bytes level0(const BaseFields &f, const std::string &name, const Bytes &area = {})
{
    ByteBuilder h;
    h.u8(0).u8(0); // H and the sum, filled in below
    h.text(f.method);
    h.u32(f.packedSize).u32(f.originalSize);
    h.u32(f.time);
    h.u8(f.attribute).u8(0); // attribute, level 0
    h.u8(name.size()).text(name);
    h.u16(f.dataCrc);
    h.bytes(area);
    h.data()[0] = static_cast<std::uint8_t>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i)
        sum += h.data()[i];
    h.data()[1] = static_cast<std::uint8_t>(sum);
    return h.data();
}

// Level 1: the skip size counts the ext headers and packedSize bytes of data.
inline Bytes level1(const BaseFields &f, const std::string &name, const std::vector<Ext> &exts)
{
    ByteBuilder h;
    h.u8(0).u8(0);
    h.text(f.method);
    std::uint64_t extTotal = 0;
    for (const Ext &e : exts)
        extTotal += 1 + e.body.size() + 2;
    h.u32(f.packedSize + extTotal).u32(f.originalSize);
    h.u32(f.time);
    h.u8(0x20).u8(1); // fixed 0x20, level 1
    h.u8(name.size()).text(name);
    h.u16(f.dataCrc);
    h.u8(f.osId);
    const std::size_t baseSize = h.size() + 2;
    const std::optional<std::size_t> crcAt = appendChain(h, exts, 2);
    h.data()[0] = static_cast<std::uint8_t>(baseSize - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < baseSize; ++i)
        sum += h.data()[i];
    h.data()[1] = static_cast<std::uint8_t>(sum);
    fillHeaderCrc(h, crcAt);
    return h.data();
}

// Level 2: total size T (the true size plus `sizeError`), base fields, ext chain.
inline Bytes level2(const BaseFields &f, const std::vector<Ext> &exts, int sizeError = 0,
                    std::size_t padBytes = 0)
{
    ByteBuilder h;
    h.u16(0); // total size, filled in below
    h.text(f.method);
    h.u32(f.packedSize).u32(f.originalSize);
    h.u32(f.time);
    h.u8(0x20).u8(2); // reserved, level 2
    h.u16(f.dataCrc);
    h.u8(f.osId);
    const std::optional<std::size_t> crcAt = appendChain(h, exts, 2);
    for (std::size_t i = 0; i < padBytes; ++i)
        h.u8(0);
    h.setUint(0, static_cast<std::uint64_t>(static_cast<long>(h.size()) + sizeError), 2);
    fillHeaderCrc(h, crcAt);
    return h.data();
}

// Level 3: word size 4, 32-bit total size and size fields.
inline Bytes level3(const BaseFields &f, const std::vector<Ext> &exts, std::uint16_t wordSize = 4)
{
    ByteBuilder h;
    h.u16(wordSize);
    h.text(f.method);
    h.u32(f.packedSize).u32(f.originalSize);
    h.u32(f.time);
    h.u8(0x20).u8(3);
    h.u16(f.dataCrc);
    h.u8(f.osId);
    h.u32(0); // total size, filled in below
    const std::optional<std::size_t> crcAt = appendChain(h, exts, 4);
    h.setUint(24, h.size(), 4);
    fillHeaderCrc(h, crcAt);
    return h.data();
}

// A header followed by its data and the end marker.
inline Bytes archiveOf(const Bytes &header, const Bytes &data)
{
    Bytes a = header;
    a.insert(a.end(), data.begin(), data.end());
    a.push_back(0);
    return a;
}

} // namespace lzhtest
