/*
 * Serialises a font description into a complete TrueType file held in a string. The glyph records
 * are built first, because the loca offsets, the overall box and the maxima in other tables derive
 * from them; then the tables are joined behind a directory with their checksums. The file's own
 * checksum comes last and is patched into the finished bytes. Small big-endian append helpers
 * carry all the number writing, so the order of the calls is the file layout. Counts in maxp and
 * hhea can be overridden without changing the data they describe.
 */
#include "tools/writers/TrueTypeWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

namespace {

void u8(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); }
void u16(std::string& out, unsigned value)
{
    u8(out, value >> 8);
    u8(out, value);
}
// Negative values go out as two's complement: -1 becomes FF FF. Values beyond 16 bits lose their
// high bits.
void i16(std::string& out, int value) { u16(out, static_cast<unsigned>(value) & 0xFFFF); }
void u32(std::string& out, std::uint32_t value)
{
    u16(out, value >> 16);
    u16(out, value & 0xFFFF);
}

void pad4(std::string& out)
{
    while (out.size() % 4 != 0)
        out.push_back('\0');
}

// Sums the table as big-endian 32-bit words, wrapping on overflow. It pads a copy with zeros, so
// the caller's table keeps its real length for the directory.
std::uint32_t checksum(const std::string& table)
{
    std::string padded = table;
    pad4(padded);
    std::uint32_t sum = 0;
    // The step through unsigned char keeps bytes from 0x80 up from being sign-extended into the
    // higher bits of the word.
    for (std::size_t i = 0; i < padded.size(); i += 4)
        sum += static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 2])) << 8 |
               static_cast<unsigned char>(padded[i + 3]);
    return sum;
}

// Starts inverted, with the minimum above the maximum, so the first point added sets all four
// sides and no separate flag is needed for an empty box.
struct Box
{
    int xMin = std::numeric_limits<int>::max(), yMin = std::numeric_limits<int>::max();
    int xMax = std::numeric_limits<int>::min(), yMax = std::numeric_limits<int>::min();
    bool empty() const { return xMin > xMax; }
    void add(int x, int y)
    {
        xMin = std::min(xMin, x), yMin = std::min(yMin, y);
        xMax = std::max(xMax, x), yMax = std::max(yMax, y);
    }
    void add(const Box& other)
    {
        // Adding an empty box's extreme limits would stretch this one over the whole int range.
        if (!other.empty())
            add(other.xMin, other.yMin), add(other.xMax, other.yMax);
    }
};

// The glyph's outline box; a composite's is its parts' boxes moved (and scaled) into place.
Box glyphBox(const TrueTypeFont& font, std::size_t index, int depth = 0)
{
    Box box;
    // The depth limit ends the recursion when composites refer to each other in a circle; a part
    // index beyond the glyph list counts as an empty box.
    if (index >= font.glyphs.size() || depth > 4)
        return box;
    const TrueTypeGlyph& glyph = font.glyphs[index];
    // Off-curve control points count too, so the box encloses the curve but may be larger than it.
    for (const auto& contour : glyph.contours)
        for (const TrueTypePoint& p : contour)
            box.add(p.x, p.y);
    for (const TrueTypeComponent& part : glyph.components)
    {
        const Box inner = glyphBox(font, part.glyph, depth + 1);
        if (inner.empty())
            continue;
        const float s = part.scale.value_or(1.0f);
        // Both opposite corners are scaled, rounded and then moved; since add sorts minimum and
        // maximum itself, a negative scale that swaps them still gives a proper box.
        box.add(static_cast<int>(std::lround(inner.xMin * s)) + part.dx,
                static_cast<int>(std::lround(inner.yMin * s)) + part.dy);
        box.add(static_cast<int>(std::lround(inner.xMax * s)) + part.dx,
                static_cast<int>(std::lround(inner.yMax * s)) + part.dy);
    }
    return box;
}

// Returns an empty string for a glyph without outline, which buildTrueType turns into two equal
// loca offsets. If a glyph has components, its contours are left out of the record.
std::string glyphRecord(const TrueTypeFont& font, std::size_t index)
{
    const TrueTypeGlyph& glyph = font.glyphs[index];
    std::string out;
    if (glyph.contours.empty() && glyph.components.empty())
        return out;
    const Box box = glyphBox(font, index);
    const bool composite = !glyph.components.empty();
    i16(out, composite ? -1 : static_cast<int>(glyph.contours.size()));
    // A composite whose parts have no outline still gets a record, so the limits of its empty box
    // must not be written.
    i16(out, box.empty() ? 0 : box.xMin);
    i16(out, box.empty() ? 0 : box.yMin);
    i16(out, box.empty() ? 0 : box.xMax);
    i16(out, box.empty() ? 0 : box.yMax);
    if (composite)
    {
        for (std::size_t i = 0; i < glyph.components.size(); ++i)
        {
            const TrueTypeComponent& part = glyph.components[i];
            // Word-sized x/y offsets, a scale when given, more parts unless last.
            unsigned flags = 0x0001 | 0x0002;
            if (part.scale)
                flags |= 0x0008;
            if (i + 1 < glyph.components.size())
                flags |= 0x0020;
            u16(out, flags);
            u16(out, part.glyph);
            i16(out, part.dx);
            i16(out, part.dy);
            // In 2.14 fixed point 1.0 is 16384 and 0.5 is 8192. The format holds scales from -2 up
            // to just below 2.
            if (part.scale)
                i16(out, static_cast<int>(std::lround(*part.scale * 16384.0f)));
        }
        return out;
    }
    // Contours are stored by the index of their last point, counted through the whole glyph, hence
    // the start at -1: two contours of 4 points give 3 and 7.
    int end = -1;
    for (const auto& contour : glyph.contours)
    {
        end += static_cast<int>(contour.size());
        u16(out, static_cast<unsigned>(end));
    }
    u16(out, static_cast<unsigned>(glyph.instructions.size()));
    for (std::uint8_t byte : glyph.instructions)
        u8(out, byte);
    // Every coordinate as a 16-bit delta, so the flags carry only the on-curve bit.
    for (const auto& contour : glyph.contours)
        for (const TrueTypePoint& p : contour)
            u8(out, p.onCurve ? 1 : 0);
    // The previous point carries over from one contour to the next, and only the first point of
    // the glyph is relative to 0. The x values 100, 100, 500 are stored as 100, 0, 400. All x
    // deltas precede all y deltas.
    int last = 0;
    for (const auto& contour : glyph.contours)
        for (const TrueTypePoint& p : contour)
            i16(out, p.x - last), last = p.x;
    last = 0;
    for (const auto& contour : glyph.contours)
        for (const TrueTypePoint& p : contour)
            i16(out, p.y - last), last = p.y;
    return out;
}

// Widens each byte to one UTF-16 unit, which is right for ASCII and Latin-1 text; a multi-byte
// UTF-8 character would come out as several characters.
std::string utf16(const std::string& text)
{
    std::string out;
    for (char c : text)
        u16(out, static_cast<unsigned char>(c));
    return out;
}

std::string nameTable(const TrueTypeFont& font)
{
    std::string postscript = font.family + "-" + font.style;
    // A PostScript name may not contain spaces, so "Tarn Sans" and "Regular" give
    // "TarnSans-Regular".
    postscript.erase(std::remove(postscript.begin(), postscript.end(), ' '), postscript.end());
    const std::vector<std::pair<int, std::string>> names = {
        {1, font.family}, {2, font.style}, {4, font.family + " " + font.style}, {6, postscript}};
    std::string strings;
    std::string out;
    u16(out, 0);
    u16(out, static_cast<unsigned>(names.size()));
    // The strings start after the 6-byte header and the 12-byte records: at 54 for four names.
    u16(out, static_cast<unsigned>(6 + 12 * names.size()));
    for (const auto& name : names)
    {
        const std::string text = utf16(name.second);
        // Platform 3 with encoding 1 is Windows Unicode and 0x409 is US English. With these equal
        // throughout, the ascending name ids keep the records in the sorted order the format asks
        // for.
        u16(out, 3), u16(out, 1), u16(out, 0x409), u16(out, static_cast<unsigned>(name.first));
        u16(out, static_cast<unsigned>(text.size()));
        // The offset counts from the start of the string area, so it is taken before the text is
        // appended: "Tarn Sans" takes 18 bytes at 0 and the style follows at 18.
        u16(out, static_cast<unsigned>(strings.size()));
        strings += text;
    }
    return out + strings;
}

std::string cmapTable(const TrueTypeFont& font)
{
    std::vector<std::pair<std::uint16_t, std::uint16_t>> characters = font.characters;
    // Format 4 is searched by character code and needs ascending segments. Sorting whole pairs
    // also decides duplicates: unique keeps the first, which is the entry with the lowest glyph
    // index.
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     characters.end());
    // The closing segment already occupies this code, so a mapping for it would give two segments
    // the same end.
    characters.erase(std::remove_if(characters.begin(), characters.end(), [](const auto& c) { return c.first == 0xFFFF; }),
                     characters.end());
    // One segment per character, then the closing segment at 0xFFFF.
    const unsigned segments = static_cast<unsigned>(characters.size() + 1);
    // The search fields come from the largest power of two within the segment count. Six segments
    // give a range of 8, a selector of 2 and a shift of 12 - 8 = 4.
    unsigned searchRange = 2, entrySelector = 0;
    while (searchRange * 2 <= segments * 2)
        searchRange *= 2, ++entrySelector;
    std::string sub;
    u16(sub, 4);
    // The fixed fields and the padding word take 16 bytes, and each segment adds four 16-bit
    // values.
    u16(sub, 16 + 8 * segments);
    u16(sub, 0);
    u16(sub, segments * 2);
    u16(sub, searchRange);
    u16(sub, entrySelector);
    u16(sub, segments * 2 - searchRange);
    for (const auto& c : characters)
        u16(sub, c.first);
    u16(sub, 0xFFFF);
    u16(sub, 0);
    for (const auto& c : characters)
        u16(sub, c.first);
    u16(sub, 0xFFFF);
    // A reader adds the delta to the code modulo 65536. 'A' (65) to glyph 1 stores 0xFFC0, and 65
    // + 0xFFC0 wraps to 1.
    for (const auto& c : characters)
        u16(sub, static_cast<unsigned>(c.second - c.first) & 0xFFFF);
    // The closing segment's delta of 1 wraps 0xFFFF to 0, the missing glyph.
    u16(sub, 1);
    // Zero range offsets tell the reader to use the deltas alone, with no glyph index array.
    for (unsigned i = 0; i < segments; ++i)
        u16(sub, 0);
    std::string out;
    u16(out, 0);
    u16(out, 1);
    // The subtable follows the 4-byte header and this one 8-byte record, hence offset 12.
    u16(out, 3), u16(out, 1), u32(out, 12);
    return out + sub;
}

} // namespace

std::string buildTrueType(const TrueTypeFont& font)
{
    std::string glyf, loca;
    std::vector<std::uint32_t> offsets;
    unsigned maxPoints = 0, maxContours = 0, maxInstructions = 0, maxComponents = 0;
    for (std::size_t i = 0; i < font.glyphs.size(); ++i)
    {
        offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
        glyf += glyphRecord(font, i);
        // Short offsets count in halves: every record starts on an even byte.
        pad4(glyf);
        const TrueTypeGlyph& glyph = font.glyphs[i];
        unsigned points = 0;
        for (const auto& contour : glyph.contours)
            points += static_cast<unsigned>(contour.size());
        maxPoints = std::max(maxPoints, points);
        maxContours = std::max(maxContours, static_cast<unsigned>(glyph.contours.size()));
        maxInstructions = std::max(maxInstructions, static_cast<unsigned>(glyph.instructions.size()));
        maxComponents = std::max(maxComponents, static_cast<unsigned>(glyph.components.size()));
    }
    // One offset more than there are glyphs: a reader takes a record's length as the difference to
    // the next offset, so the last glyph needs an end as well.
    offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
    for (std::uint32_t offset : offsets)
    {
        // Halved offsets in 16 bits reach 131070 bytes of glyph data; larger fonts need
        // longOffsets. The head table must state the same choice, as a reader learns the entry
        // width there.
        if (font.longOffsets)
            u32(loca, offset);
        else
            u16(loca, offset / 2);
    }

    Box all;
    unsigned advanceMax = 0;
    for (std::size_t i = 0; i < font.glyphs.size(); ++i)
    {
        all.add(glyphBox(font, i));
        advanceMax = std::max<unsigned>(advanceMax, font.glyphs[i].advance);
    }
    // With no outlines at all the box becomes a point at the origin instead of the inverted
    // limits.
    if (all.empty())
        all.add(0, 0);

    std::string head;
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    u32(head, 0); // the file's checksum adjustment, set at the end
    u32(head, 0x5F0F3CF5);
    u16(head, 0x000B);
    u16(head, font.unitsPerEm);
    u32(head, 0), u32(head, 0), u32(head, 0), u32(head, 0);
    i16(head, all.xMin), i16(head, all.yMin), i16(head, all.xMax), i16(head, all.yMax);
    u16(head, 0);
    u16(head, 8);
    i16(head, 2);
    i16(head, font.longOffsets ? 1 : 0);
    i16(head, 0);

    const unsigned glyphCount = static_cast<unsigned>(font.glyphs.size());
    std::string hhea;
    u32(hhea, 0x00010000);
    i16(hhea, font.ascender), i16(hhea, font.descender), i16(hhea, font.lineGap);
    u16(hhea, advanceMax);
    i16(hhea, all.xMin), i16(hhea, 0), i16(hhea, all.xMax);
    i16(hhea, 1), i16(hhea, 0), i16(hhea, 0);
    for (int i = 0; i < 4; ++i)
        i16(hhea, 0);
    i16(hhea, 0);
    // Only the count changes with an override; hmtx below still holds a pair for every glyph.
    u16(hhea, font.storedMetricCount.value_or(static_cast<std::uint16_t>(glyphCount)));

    std::string maxp;
    u32(maxp, 0x00010000);
    u16(maxp, font.storedGlyphCount.value_or(static_cast<std::uint16_t>(glyphCount)));
    u16(maxp, maxPoints), u16(maxp, maxContours);
    // Composite limits are estimated as the simple maxima times the largest part count: the
    // sample's 8 points and 2 parts give 16.
    u16(maxp, maxPoints * std::max(1u, maxComponents)), u16(maxp, maxContours * std::max(1u, maxComponents));
    u16(maxp, 2), u16(maxp, 0), u16(maxp, 0), u16(maxp, 0), u16(maxp, 0);
    u16(maxp, 64), u16(maxp, maxInstructions), u16(maxp, maxComponents), u16(maxp, maxComponents ? 1 : 0);

    std::string hmtx;
    for (const TrueTypeGlyph& glyph : font.glyphs)
        u16(hmtx, glyph.advance), i16(hmtx, glyph.leftBearing);

    std::string post;
    u32(post, 0x00030000);
    u32(post, 0);
    i16(post, -100), i16(post, 50);
    for (int i = 0; i < 5; ++i)
        u32(post, 0);

    // The directory lists the tables by tag.
    const std::vector<std::pair<const char*, std::string>> tables = {
        {"cmap", cmapTable(font)}, {"glyf", glyf}, {"head", head},           {"hhea", hhea}, {"hmtx", hmtx},
        {"loca", loca},            {"maxp", maxp}, {"name", nameTable(font)}, {"post", post}};
    const unsigned count = static_cast<unsigned>(tables.size());
    // Nine tables give a range of 8 and a selector of 3, written as 128, 3 and 144 - 128 = 16.
    unsigned searchRange = 1, entrySelector = 0;
    while (searchRange * 2 <= count)
        searchRange *= 2, ++entrySelector;
    std::string out;
    u32(out, 0x00010000);
    u16(out, count);
    u16(out, searchRange * 16);
    u16(out, entrySelector);
    u16(out, count * 16 - searchRange * 16);
    // Table data starts behind the 12-byte header and the 16-byte entries, at 156 for nine tables.
    std::size_t offset = 12 + 16 * tables.size();
    std::size_t headOffset = 0;
    std::string body;
    for (const auto& table : tables)
    {
        out += table.first;
        u32(out, checksum(table.second));
        u32(out, static_cast<std::uint32_t>(offset + body.size()));
        // The directory gets the length without padding; the padding added to the body afterwards
        // keeps the next table on a 4-byte boundary.
        u32(out, static_cast<std::uint32_t>(table.second.size()));
        if (std::string(table.first) == "head")
            headOffset = offset + body.size();
        body += table.second;
        pad4(body);
    }
    out += body;
    // The field is still zero here, so adding the adjustment brings the sum of the whole file to
    // 0xB1B0AFBA. This must stay the last change to the bytes. The directory keeps the head
    // checksum taken with the zero field.
    const std::uint32_t adjustment = 0xB1B0AFBAu - checksum(out);
    // The adjustment is the third 32-bit word of head, 8 bytes in, written high byte first.
    for (int i = 0; i < 4; ++i)
        out[headOffset + 8 + static_cast<std::size_t>(i)] = static_cast<char>(adjustment >> (24 - 8 * i));
    return out;
}

TrueTypeFont sampleTrueTypeFont()
{
    auto P = [](int x, int y, bool on = true) {
        return TrueTypePoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), on};
    };
    TrueTypeFont font;
    TrueTypeGlyph missing;
    // The inner contour runs opposite to the outer one, so the non-zero winding rule leaves a
    // hole; the 'A' below does the same.
    missing.contours = {{P(100, 0), P(100, 700), P(500, 700), P(500, 0)},
                        {P(150, 50), P(450, 50), P(450, 650), P(150, 650)}};
    missing.advance = 600;
    missing.leftBearing = 100;
    TrueTypeGlyph a;
    a.contours = {{P(20, 0), P(300, 720), P(580, 0)}, {P(200, 200), P(400, 200), P(300, 460)}};
    a.advance = 600;
    a.leftBearing = 20;
    TrueTypeGlyph o;
    o.contours = {{P(300, 0), P(40, 0, false), P(40, 360), P(40, 720, false), P(300, 720), P(560, 720, false),
                   P(560, 360), P(560, 0, false)}};
    o.advance = 600;
    o.leftBearing = 40;
    TrueTypeGlyph bar;
    bar.contours = {{P(60, 0), P(60, 520), P(180, 520), P(180, 0)}};
    bar.advance = 240;
    bar.leftBearing = 60;
    TrueTypeGlyph dot;
    dot.contours = {{P(60, 600), P(60, 720), P(180, 720), P(180, 600)}};
    dot.advance = 240;
    dot.leftBearing = 60;
    TrueTypeGlyph i;
    // The parts name the bar and the dot by their places in the glyph list below, so reordering
    // that list breaks them. The explicit 1.0 leaves the dot's shape alone but makes the record
    // carry a scale field.
    i.components = {{3, 0, 0, std::nullopt}, {4, 0, 0, 1.0f}};
    i.advance = 240;
    i.leftBearing = 60;
    TrueTypeGlyph space;
    space.advance = 300;
    font.glyphs = {missing, a, o, bar, dot, i, space};
    font.characters = {{'A', 1}, {'O', 2}, {'l', 3}, {'i', 5}, {' ', 6}};
    return font;
}

bool writeTrueType(const std::string& path, const TrueTypeFont& font)
{
    const std::string bytes = buildTrueType(font);
    return writeWholeFile(path, bytes.data(), bytes.size());
}

} // namespace test
} // namespace tarn
