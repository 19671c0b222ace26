// cp932_table.h - the generated CP932 double-byte table (cp932_table.cpp) and how it is
// indexed. Internal to the engine; names.h is the interface.
#pragma once

#include <cstdint>

namespace lzh::detail {

// Lead bytes 0x81..0x9F and 0xE0..0xFC; trail bytes 0x40..0x7E and 0x80..0xFC.
inline constexpr int kCp932LeadCount = 31 + 29;
inline constexpr int kCp932TrailCount = 63 + 125;

// Unicode (BMP) of each double-byte code, 0 where CP932 defines none.
extern const std::uint16_t kCp932DoubleByte[kCp932LeadCount * kCp932TrailCount];

// Row of a lead byte, or -1 when `lead` does not start a double-byte character.
constexpr int cp932LeadRow(std::uint8_t lead)
{
    if (lead >= 0x81 && lead <= 0x9F)
        return lead - 0x81;
    if (lead >= 0xE0 && lead <= 0xFC)
        return 31 + (lead - 0xE0);
    return -1;
}

// Column of a trail byte, or -1 when `trail` cannot end a double-byte character.
constexpr int cp932TrailColumn(std::uint8_t trail)
{
    if (trail >= 0x40 && trail <= 0x7E)
        return trail - 0x40;
    if (trail >= 0x80 && trail <= 0xFC)
        return 63 + (trail - 0x80);
    return -1;
}

constexpr std::uint8_t cp932LeadOfRow(int row)
{
    return static_cast<std::uint8_t>(row < 31 ? 0x81 + row : 0xE0 + (row - 31));
}

constexpr std::uint8_t cp932TrailOfColumn(int column)
{
    return static_cast<std::uint8_t>(column < 63 ? 0x40 + column : 0x80 + (column - 63));
}

} // namespace lzh::detail
