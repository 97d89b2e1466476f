// The OpenType font file: the TableDirectory of sfntVersion (0x00010000),
// numTables, searchRange, entrySelector, rangeShift (uint16), then
// TableRecords of tableTag, checksum (uint32, the sum of the table's
// big-endian uint32 words), offset and length (Offset32, uint32), sorted by
// tag; the tables follow, each starting on a four-byte boundary. head's
// checkSumAdjustment is 0xB1B0AFBA less the sum of the whole file.
#include <algorithm>
#include <bit>

#include "font/FontTables.h"

namespace pictorel::font {

namespace {

std::uint32_t checksum(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t at = from; at < from + size; at += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = word << 8 | (at + k < from + size ? bytes[at + k] : 0);
        }
        sum += word;
    }
    return sum;
}

constexpr std::size_t headAdjustmentAt = 8;

}  // namespace

std::vector<std::uint8_t> sfntFile(std::vector<Table> tables)
{
    const auto count = unsigned(tables.size());
    const unsigned searchRange = 16 * std::bit_floor(count);
    TableBytes file;
    file.u32(0x00010000);
    file.u16(count);
    file.u16(searchRange);
    file.u16(unsigned(std::countr_zero(searchRange / 16)));
    file.u16(16 * count - searchRange);

    std::vector<std::size_t> order(tables.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return tables[a].tag < tables[b].tag; });
    std::vector<std::size_t> offsets(tables.size());
    std::size_t offset = 12 + 16 * tables.size();
    for (std::size_t k = 0; k < tables.size(); ++k) {
        offsets[k] = offset;
        offset += (tables[k].bytes.size() + 3) / 4 * 4;
    }
    std::size_t head = 0;
    for (const std::size_t k : order) {
        const Table& table = tables[k];
        for (const char letter : table.tag) {
            file.u8(std::uint8_t(letter));
        }
        file.u32(checksum(table.bytes, 0, table.bytes.size()));
        file.u32(std::uint32_t(offsets[k]));
        file.u32(std::uint32_t(table.bytes.size()));
        if (table.tag == std::array{'h', 'e', 'a', 'd'}) {
            head = offsets[k];
        }
    }
    for (Table& table : tables) {
        table.bytes.resize((table.bytes.size() + 3) / 4 * 4);
        file.append(table.bytes);
        table.bytes = {};
    }
    if (head != 0) {
        file.setU32(head + headAdjustmentAt,
                    0xB1B0AFBA - checksum(file.bytes(), 0, file.bytes().size()));
    }
    return std::move(file.bytes());
}

}  // namespace pictorel::font
