/*
 * Serialises a bitmap font into bytes. The glyph records are encoded before the offset table is
 * written, because the table stands in front of them and is computed from their sizes.
 */
#include "tools/writers/FntWriter.h"

namespace tarn {
namespace test {

namespace {

void be32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void be16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::vector<std::uint8_t> record(const FntGlyph& g)
{
    std::vector<std::uint8_t> out;
    if (!g.hasImage)
        return out;
    be16(out, g.left);
    be16(out, g.right);
    for (const FntRun& run : g.runs)
    {
        const int count = run.repeat ? run.count : static_cast<int>(run.pixels.size());
        // The top bit marks a repeat and the low seven hold the length less one: a repeat of 128
        // gives 0xFF, three separate pixels give 0x02.
        out.push_back(static_cast<std::uint8_t>((run.repeat ? 0x80 : 0) | ((count - 1) & 0x7F)));
        for (std::uint32_t p : run.pixels)
            be32(out, p);
    }
    return out;
}

} // namespace

FntRun FntFill(int count, std::uint32_t pixel)
{
    FntRun run;
    run.repeat = true;
    run.count = count;
    run.pixels = {pixel};
    return run;
}

std::vector<std::uint8_t> WriteFnt(const FntFont& font)
{
    const std::uint32_t n = static_cast<std::uint32_t>(font.glyphs.size());
    std::vector<std::uint8_t> out(12, 0);
    // A declared count changes only this number; the table and records still follow the real
    // glyphs.
    be32(out, font.declaredCount >= 0 ? static_cast<std::uint32_t>(font.declaredCount) : n);
    be32(out, font.cellWidth);
    be32(out, font.cellHeight);
    be32(out, font.top);
    be32(out, font.size);
    be32(out, font.spacing);
    be32(out, font.firstCode);
    std::vector<std::vector<std::uint8_t>> records;
    for (const FntGlyph& g : font.glyphs)
        records.push_back(record(g));
    // The first record follows 40 header bytes and n + 1 offsets of 4 bytes: 52 for two glyphs.
    std::int64_t offset = 44 + 4 * static_cast<std::int64_t>(n);
    // The extra last entry is the end of the last record, so a record's size is the next offset
    // less its own.
    for (std::uint32_t i = 0; i <= n; ++i)
    {
        be32(out, static_cast<std::uint32_t>(offset + font.offsetShift));
        if (i < n)
            offset += static_cast<std::int64_t>(records[i].size());
    }
    for (const auto& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

} // namespace test
} // namespace tarn
