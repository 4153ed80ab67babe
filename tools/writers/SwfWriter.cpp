/*
 * Builds SWF movies byte by byte: field writers append values to a growing vector, tag methods
 * assemble one tag's body in a local vector, and SwfMovie puts the frame header in front of the
 * tags and wraps the result as a plain or compressed file. Nearly all tag methods end in
 * SwfTags::tag, which picks the header form and appends to the shared tag buffer, so tags land in
 * the order of the calls. Bit-packed parts go through SwfBits, which writes into the same vector
 * as the byte writers, so a bit run has to be finished on a byte boundary before whole bytes
 * follow and the run goes on. Several methods take a declared length, count or offset that
 * replaces the measured one, and such values are written as given, without a check against the
 * data.
 */
#include "tools/writers/SwfWriter.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include <zlib.h>

#include "tools/writers/CompressedMovieWriter.h"
#include "tools/writers/ImageFileFields.h"

namespace tarn {
namespace test {

// Writes the low `bits` bits of the value, highest first, filling each byte from its top bit. With
// 5 bits of value 3 on a fresh byte the pattern is 00011 and the byte reads 0x18, its last three
// bits left zero for the next call.
void SwfBits::ub(std::uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i)
    {
        // A new byte is added only when a bit needs it, so a run that stops mid-byte is already
        // padded with zeros. It also means that the current byte has to stay the last one of m_out
        // while m_used is not 0: anything appended in between would receive the remaining bits.
        if (m_used == 0)
            m_out.push_back(0);
        if ((value >> i) & 1)
            m_out.back() |= static_cast<std::uint8_t>(0x80 >> m_used);
        m_used = (m_used + 1) & 7;
    }
}

// Smallest two's complement width that holds the value, sign bit included, from 1 to 32. For
// example 0 and -1 take 1 bit, 1 takes 2, 127 and -128 take 8, and 128 takes 9. Fields that share
// one width use the largest result among them.
int SwfSignedBits(std::int32_t value)
{
    int bits = 1;
    while (bits < 32 && (value < -(1LL << (bits - 1)) || value >= (1LL << (bits - 1))))
        ++bits;
    return bits;
}

// Smallest width for an unsigned value; 0 needs no bits at all, 1 needs 1, and 255 needs 8. Shape
// records rely on the 0 result: with no styles in an array the style indices have width 0 and are
// left out.
int SwfUnsignedBits(std::uint32_t value)
{
    int bits = 0;
    // The bound is tested before the shift, since shifting a 32-bit value by 32 is undefined.
    while (bits < 32 && (value >> bits) != 0)
        ++bits;
    return bits;
}

namespace swf_fields {

// Keeps the low 8 bits only; u16 below likewise keeps the low 16. Callers pass wider sums and
// sizes, so a count that does not fit its field loses its high bits silently.
void u8(std::vector<std::uint8_t>& out, std::uint32_t value) { out.push_back(static_cast<std::uint8_t>(value)); }

void u16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.resize(out.size() + 2);
    image_file::put16(out, out.size() - 2, static_cast<std::uint16_t>(value));
}

void u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.resize(out.size() + 4);
    image_file::put32(out, out.size() - 4, value);
}

// 16.16 fixed point, with the fraction cut toward zero: 1.5 becomes 98304, or 0x00018000.
void fixed(std::vector<std::uint8_t>& out, float value)
{
    u32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 65536.0f)));
}

void string(std::vector<std::uint8_t>& out, const std::string& text)
{
    // The extra byte is the terminating zero that c_str() guarantees, so an empty string still
    // writes one byte.
    image_file::append(out, reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1);
}

// All four coordinates share one width, held in the leading 5 bits, and the order is x pair first,
// then y pair. For 0 to 11000 by 0 to 8000 the width is 15, which makes 5 + 4 * 15 = 65 bits,
// padded to 9 bytes.
void rect(std::vector<std::uint8_t>& out, const SwfRect& r)
{
    int bits = 1;
    for (std::int32_t v : {r.xMin, r.xMax, r.yMin, r.yMax})
        bits = std::max(bits, SwfSignedBits(v));
    SwfBits w(out);
    w.ub(static_cast<std::uint32_t>(bits), 5);
    for (std::int32_t v : {r.xMin, r.xMax, r.yMin, r.yMax})
        w.sb(v, bits);
}

namespace {
// Common width for a pair of matrix factors once they are in 16.16 form. A factor of 1.0 is 65536
// and needs 18 bits, because 17 signed bits end at 65535.
int fixedBits(float a, float b)
{
    return std::max(SwfSignedBits(static_cast<std::int32_t>(a * 65536.0f)),
                    SwfSignedBits(static_cast<std::int32_t>(b * 65536.0f)));
}
} // namespace

// Scale and rotation are optional pairs, each behind a one-bit flag and with its own width, while
// the translation width is present in every matrix. The result starts and ends on a byte boundary,
// so byte fields can follow directly.
void matrix(std::vector<std::uint8_t>& out, const SwfMatrix& m)
{
    SwfBits w(out);
    w.ub(m.hasScale ? 1 : 0, 1);
    if (m.hasScale)
    {
        const int bits = fixedBits(m.scaleX, m.scaleY);
        w.ub(static_cast<std::uint32_t>(bits), 5);
        w.fb(m.scaleX, bits);
        w.fb(m.scaleY, bits);
    }
    w.ub(m.hasRotate ? 1 : 0, 1);
    if (m.hasRotate)
    {
        const int bits = fixedBits(m.rotateSkew0, m.rotateSkew1);
        w.ub(static_cast<std::uint32_t>(bits), 5);
        w.fb(m.rotateSkew0, bits);
        w.fb(m.rotateSkew1, bits);
    }
    // A zero translation is stored as width 0 with no values after it. A matrix without scale,
    // rotation or translation is thus 1 + 1 + 5 = 7 zero bits, one byte in all.
    const int bits = (m.translateX == 0 && m.translateY == 0)
                         ? 0
                         : std::max(SwfSignedBits(m.translateX), SwfSignedBits(m.translateY));
    w.ub(static_cast<std::uint32_t>(bits), 5);
    if (bits > 0)
    {
        w.sb(m.translateX, bits);
        w.sb(m.translateY, bits);
    }
}

// Colour transform with one width shared by the factors and the offsets. The alpha channel belongs
// to the form used by PlaceObject2 and by the records of DefineButton2; plain PlaceObject takes
// three channels, so the flag has to follow the tag being written.
void cxform(std::vector<std::uint8_t>& out, const SwfCxform& c, bool withAlpha)
{
    const int channels = withAlpha ? 4 : 3;
    int bits = 1;
    for (int i = 0; i < channels; ++i)
    {
        if (c.hasMult)
            bits = std::max(bits, SwfSignedBits(c.mult[i]));
        if (c.hasAdd)
            bits = std::max(bits, SwfSignedBits(c.add[i]));
    }
    SwfBits w(out);
    // The flag for the offsets comes before the flag for the factors, but the values follow in the
    // opposite order, factors first.
    w.ub(c.hasAdd ? 1 : 0, 1);
    w.ub(c.hasMult ? 1 : 0, 1);
    w.ub(static_cast<std::uint32_t>(bits), 4);
    if (c.hasMult)
        for (int i = 0; i < channels; ++i)
            w.sb(c.mult[i], bits);
    if (c.hasAdd)
        for (int i = 0; i < channels; ++i)
            w.sb(c.add[i], bits);
}

void rgb(std::vector<std::uint8_t>& out, const SwfColor& c)
{
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
}

void rgba(std::vector<std::uint8_t>& out, const SwfColor& c)
{
    rgb(out, c);
    out.push_back(c.a);
}

// A one-byte count, then each filter as its id and a body whose layout depends on that id. No
// length is stored per filter, so a reader finds the next one only if every body has exactly the
// size its id calls for.
void filterList(std::vector<std::uint8_t>& out, const std::vector<SwfFilter>& filters)
{
    u8(out, static_cast<std::uint32_t>(filters.size()));
    for (const SwfFilter& f : filters)
    {
        u8(out, f.id);
        switch (f.id)
        {
        case 0:
            rgba(out, f.color);
            fixed(out, f.blurX);
            fixed(out, f.blurY);
            fixed(out, f.angle);
            fixed(out, f.distance);
            u16(out, f.strength);
            u8(out, f.flags);
            break;
        case 1:
            fixed(out, f.blurX);
            fixed(out, f.blurY);
            // The number of blur passes sits in the upper five bits of the byte, with the lower
            // three reserved: 1 pass is stored as 0x08.
            u8(out, static_cast<std::uint32_t>(f.flags << 3));
            break;
        case 2:
            rgba(out, f.color);
            fixed(out, f.blurX);
            fixed(out, f.blurY);
            u16(out, f.strength);
            u8(out, f.flags);
            break;
        case 3:
            rgba(out, f.color);
            rgba(out, f.highlight);
            fixed(out, f.blurX);
            fixed(out, f.blurY);
            fixed(out, f.angle);
            fixed(out, f.distance);
            u16(out, f.strength);
            u8(out, f.flags);
            break;
        default:
            // Ids without a layout of their own here take their body from `raw`, which has to hold
            // everything after the id byte.
            image_file::append(out, f.raw);
            break;
        }
    }
}

} // namespace swf_fields

using namespace swf_fields;

// Normal way to add a tag, with the length taken from the data. The short header has six bits for
// the length and the value 63 in them announces the long form, so 62 bytes still go short and 63
// need the long header.
void SwfTags::tag(std::uint16_t code, const std::vector<std::uint8_t>& data, bool forceLong)
{
    const bool longHeader = forceLong || data.size() >= 63;
    rawTag(code, static_cast<std::uint32_t>(data.size()), data, longHeader);
}

// Writes the header from declaredLength and then the data whatever its real size, so the two may
// differ. The tag code takes the upper ten bits of the first word: code 9 with 3 bytes gives 9 *
// 64 + 3 = 579, or 0x0243. In the short form only the low six bits of the length are kept.
void SwfTags::rawTag(std::uint16_t code, std::uint32_t declaredLength, const std::vector<std::uint8_t>& data,
                     bool longHeader)
{
    if (longHeader)
    {
        u16(m_out, static_cast<std::uint32_t>(code << 6) | 0x3F);
        u32(m_out, declaredLength);
    }
    else
        u16(m_out, static_cast<std::uint32_t>(code << 6) | (declaredLength & 0x3F));
    image_file::append(m_out, data);
    ++m_tags;
}

// Appends bytes outside the tag structure; unlike rawTag it leaves the tag count as it was.
void SwfTags::rawBytes(const std::vector<std::uint8_t>& bytes) { image_file::append(m_out, bytes); }

void SwfTags::frameLabel(const std::string& name, bool anchor)
{
    std::vector<std::uint8_t> data;
    string(data, name);
    // A named anchor is marked by one more byte after the label; a plain label ends at its
    // terminator.
    if (anchor)
        u8(data, 1);
    tag(43, data);
}

namespace {
// Count, then pairs of character id and name. ExportAssets, ImportAssets and SymbolClass share
// this layout.
std::vector<std::uint8_t> assetList(const std::vector<std::pair<std::uint16_t, std::string>>& entries)
{
    std::vector<std::uint8_t> data;
    u16(data, static_cast<std::uint32_t>(entries.size()));
    for (const auto& entry : entries)
    {
        u16(data, entry.first);
        string(data, entry.second);
    }
    return data;
}

// Event handlers of a placed clip: a reserved word, the union of all event flags, one record per
// handler, and a zero flags field that ends the list. As zero flags mean the end, a handler needs
// at least one event flag to be read as a record.
void clipActions(std::vector<std::uint8_t>& out, const std::vector<SwfClipAction>& actions, int movieVersion)
{
    // The flags fields grew from 16 to 32 bits with movie version 6, so the version given here has
    // to match the one in the movie's header, or a reader loses its place from the first flags
    // field on.
    const bool wide = movieVersion >= 6;
    auto flagsField = [&](std::uint32_t flags) { wide ? u32(out, flags) : u16(out, flags); };
    std::uint32_t all = 0;
    for (const SwfClipAction& a : actions)
        all |= a.flags;
    u16(out, 0);
    flagsField(all);
    for (const SwfClipAction& a : actions)
    {
        flagsField(a.flags);
        // Bit 17 is the key press event, whose record carries a key code byte ahead of the
        // actions. That byte counts in the record's length: 10 bytes of actions with a key press
        // give 11.
        const bool keyPress = (a.flags & (1u << 17)) != 0;
        const std::uint32_t length = a.declaredLength >= 0 ? static_cast<std::uint32_t>(a.declaredLength)
                                                           : static_cast<std::uint32_t>(a.actions.size() + (keyPress ? 1 : 0));
        u32(out, length);
        if (keyPress)
            u8(out, a.keyCode);
        image_file::append(out, a.actions);
    }
    flagsField(0);
}

// Body shared by PlaceObject2 and PlaceObject3. The flag bytes tell a reader which fields follow,
// and these have no marks of their own, so each field has to be written under the same condition
// as its flag and in this fixed order. With `third` false the second flag byte is absent, and the
// class name, filters, blend mode and bitmap cache fields are left out even if set.
std::vector<std::uint8_t> placeBody(const SwfPlace& p, bool third, int movieVersion)
{
    std::vector<std::uint8_t> data;
    u8(data, (p.hasClipActions ? 0x80u : 0u) | (p.hasClipDepth ? 0x40u : 0u) | (p.hasName ? 0x20u : 0u) |
                 (p.hasRatio ? 0x10u : 0u) | (p.hasCxform ? 0x08u : 0u) | (p.hasMatrix ? 0x04u : 0u) |
                 (p.hasCharacter ? 0x02u : 0u) | (p.move ? 0x01u : 0u));
    if (third)
        u8(data, (p.hasImage ? 0x10u : 0u) | (p.hasClassName ? 0x08u : 0u) | (p.hasCacheAsBitmap ? 0x04u : 0u) |
                     (p.hasBlendMode ? 0x02u : 0u) | (p.hasFilters ? 0x01u : 0u));
    u16(data, p.depth);
    // The class name is present on its own flag, and also when an image is placed together with a
    // character id. It stands before the character id.
    if (third && (p.hasClassName || (p.hasImage && p.hasCharacter)))
        string(data, p.className);
    if (p.hasCharacter)
        u16(data, p.characterId);
    if (p.hasMatrix)
        matrix(data, p.matrix);
    if (p.hasCxform)
        cxform(data, p.cxform, true);
    if (p.hasRatio)
        u16(data, p.ratio);
    if (p.hasName)
        string(data, p.name);
    if (p.hasClipDepth)
        u16(data, p.clipDepth);
    if (third && p.hasFilters)
        filterList(data, p.filters);
    if (third && p.hasBlendMode)
        u8(data, p.blendMode);
    if (third && p.hasCacheAsBitmap)
        u8(data, p.cacheAsBitmap);
    if (p.hasClipActions)
        clipActions(data, p.clipActions, movieVersion);
    return data;
}

// Type 0x00 is a solid colour, 0x10, 0x12 and 0x13 are linear, radial and focal gradients, and
// whatever else comes in is written as a bitmap fill. `alpha` chooses four-byte colours, which
// shape versions 3 and 4 use.
void fillStyle(std::vector<std::uint8_t>& out, const SwfFill& f, bool alpha)
{
    u8(out, f.type);
    if (f.type == 0x00)
        alpha ? rgba(out, f.color) : rgb(out, f.color);
    else if (f.type == 0x10 || f.type == 0x12 || f.type == 0x13)
    {
        matrix(out, f.matrix);
        // The count has only the low four bits of its byte, the upper four being the spread and
        // interpolation modes, left at 0 here. Stops past the fifteenth are dropped from the count
        // and from the loop alike.
        u8(out, static_cast<std::uint32_t>(std::min<std::size_t>(f.stops.size(), 15)));
        for (std::size_t i = 0; i < f.stops.size() && i < 15; ++i)
        {
            u8(out, f.stops[i].ratio);
            alpha ? rgba(out, f.stops[i].color) : rgb(out, f.stops[i].color);
        }
        if (f.type == 0x13)
            u16(out, 0);
    }
    else
    {
        u16(out, f.bitmapId);
        matrix(out, f.matrix);
    }
}

// From version 2 on, a byte of 0xFF announces a 16-bit count, so 255 itself already takes the long
// form: FF FF 00. Version 1 has no such escape and gets a single byte.
void styleCount(std::vector<std::uint8_t>& out, std::size_t count, int version)
{
    if (count >= 255 && version >= 2)
    {
        u8(out, 0xFF);
        u16(out, static_cast<std::uint32_t>(count));
    }
    else
        u8(out, static_cast<std::uint32_t>(count));
}
} // namespace

void SwfTags::exportAssets(const std::vector<std::pair<std::uint16_t, std::string>>& entries)
{
    tag(56, assetList(entries));
}

void SwfTags::importAssets(const std::string& url, const std::vector<std::pair<std::uint16_t, std::string>>& entries)
{
    std::vector<std::uint8_t> data;
    string(data, url);
    image_file::append(data, assetList(entries));
    tag(57, data);
}

// Wraps another tag list as the body of a sprite. The nested bytes go in as they stand, and
// frameCount is written as given rather than counted from the ShowFrame tags among them.
void SwfTags::defineSprite(std::uint16_t id, std::uint16_t frameCount, const SwfTags& nested)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    u16(data, frameCount);
    image_file::append(data, nested.bytes());
    tag(39, data);
}

namespace {

void buttonRecord(std::vector<std::uint8_t>& data, const SwfButtonRecord& r, bool withCxform)
{
    u8(data, r.flags);
    u16(data, r.characterId);
    u16(data, r.layer);
    matrix(data, r.matrix);
    if (withCxform)
        cxform(data, r.cxform, true);
}

} // namespace

void SwfTags::defineButton(std::uint16_t id, const std::vector<SwfButtonRecord>& records,
                           const std::vector<std::uint8_t>& actions)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    // DefineButton records have no colour transform, unlike those of DefineButton2; a zero byte
    // where the next record's flags would be closes the list.
    for (const SwfButtonRecord& r : records)
        buttonRecord(data, r, false);
    u8(data, 0);
    image_file::append(data, actions);
    tag(7, data);
}

void SwfTags::defineButton2(std::uint16_t id, bool trackAsMenu, const std::vector<SwfButtonRecord>& records,
                            const std::vector<SwfButtonAction>& actions)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    u8(data, trackAsMenu ? 1 : 0);
    // The offset to the actions is not known until the records are written, so its place is
    // reserved here and filled in below. It stays 0 when there are no actions, which is how a
    // reader knows that. With actions but no records the offset is 3: the two bytes of the field
    // and the closing zero.
    const std::size_t offsetAt = data.size();
    u16(data, 0);
    for (const SwfButtonRecord& r : records)
        buttonRecord(data, r, true);
    u8(data, 0);
    if (!actions.empty())
    {
        // Counted from the offset field itself.
        const std::size_t offset = data.size() - offsetAt;
        data[offsetAt] = static_cast<std::uint8_t>(offset & 0xFF);
        data[offsetAt + 1] = static_cast<std::uint8_t>(offset >> 8);
    }
    for (std::size_t i = 0; i < actions.size(); ++i)
    {
        const bool last = i + 1 == actions.size();
        // The size counts from the size field to the next record; 0 marks the last one.
        u16(data, last ? 0 : static_cast<std::uint32_t>(4 + actions[i].actions.size()));
        u16(data, actions[i].condition);
        image_file::append(data, actions[i].actions);
    }
    tag(34, data);
}

void SwfTags::placeObject(std::uint16_t id, std::uint16_t depth, const SwfMatrix& m, const SwfCxform* c)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    u16(data, depth);
    matrix(data, m);
    // A null transform ends the tag after the matrix. PlaceObject has no flag for it; its presence
    // shows only in the tag's length.
    if (c)
        cxform(data, *c, false);
    tag(4, data);
}

void SwfTags::placeObject2(const SwfPlace& place, int movieVersion) { tag(26, placeBody(place, false, movieVersion)); }

void SwfTags::placeObject3(const SwfPlace& place, int movieVersion) { tag(70, placeBody(place, true, movieVersion)); }

void SwfTags::removeObject(std::uint16_t id, std::uint16_t depth)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    u16(data, depth);
    tag(5, data);
}

void SwfTags::removeObject2(std::uint16_t depth)
{
    std::vector<std::uint8_t> data;
    u16(data, depth);
    tag(28, data);
}

void SwfTags::setBackgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) { tag(9, {r, g, b}); }

// Draws the outline of `bounds` as a single closed rectangle, using the first fill and the first
// line style if there are any. Further styles are written to the arrays but not used by the edges.
// The overload taking an SwfOutline draws free shapes.
void SwfTags::defineShape(int version, std::uint16_t id, const SwfShape& shape)
{
    // Indexed by version, which is clamped to 1 to 4 just below, so entry 0 is a filler.
    static const std::uint16_t codes[5] = {2, 2, 22, 32, 83};
    version = std::clamp(version, 1, 4);
    const bool alpha = version >= 3;
    std::vector<std::uint8_t> data;
    u16(data, id);
    rect(data, shape.bounds);
    if (version == 4)
    {
        // Version 4 stores a second rectangle for the edges without their strokes; the same bounds
        // serve for both.
        rect(data, shape.bounds);
        u8(data, 0);
    }
    styleCount(data, shape.fills.size(), version);
    for (const SwfFill& f : shape.fills)
        fillStyle(data, f, alpha);
    styleCount(data, shape.lines.size(), version);
    for (const auto& line : shape.lines)
    {
        u16(data, line.first);
        if (version == 4)
            u16(data, 0);
        alpha ? rgba(data, line.second) : rgb(data, line.second);
    }
    const int fillBits = SwfUnsignedBits(static_cast<std::uint32_t>(shape.fills.size()));
    const int lineBits = SwfUnsignedBits(static_cast<std::uint32_t>(shape.lines.size()));
    SwfBits w(data);
    w.ub(static_cast<std::uint32_t>(fillBits), 4);
    w.ub(static_cast<std::uint32_t>(lineBits), 4);
    // Style change: move to the rectangle's corner, fill style 0 and line style 1 when present.
    const bool fill = !shape.fills.empty();
    const bool line = !shape.lines.empty();
    // The six bits of a style change record are, in order: record type 0, new styles, line style,
    // fill style 1, fill style 0, move. The move bit is set unconditionally, so the record can
    // never be all zeros, which would end the shape.
    w.ub(0, 1);
    w.ub(0, 1);
    w.ub(line ? 1 : 0, 1);
    w.ub(0, 1);
    w.ub(fill ? 1 : 0, 1);
    w.ub(1, 1);
    const int moveBits = std::max(SwfSignedBits(shape.bounds.xMin), SwfSignedBits(shape.bounds.yMin));
    w.ub(static_cast<std::uint32_t>(moveBits), 5);
    w.sb(shape.bounds.xMin, moveBits);
    w.sb(shape.bounds.yMin, moveBits);
    if (fill)
        w.ub(1, fillBits);
    if (line)
        w.ub(1, lineBits);
    const std::int32_t width = shape.bounds.xMax - shape.bounds.xMin;
    const std::int32_t height = shape.bounds.yMax - shape.bounds.yMin;
    // Edges are relative, running right, down, left and back up, so the pen returns to the corner
    // it started from. Written with y pointing down, as in SWF.
    const std::pair<std::int32_t, std::int32_t> edges[4] = {{width, 0}, {0, height}, {-width, 0}, {0, -height}};
    for (const auto& edge : edges)
    {
        const bool vertical = edge.first == 0;
        const std::int32_t delta = vertical ? edge.second : edge.first;
        // The four-bit field holds the width less 2, so 2 is the smallest width that can be
        // stored. An edge of 200 twips needs 9 bits and the field reads 7.
        const int bits = std::max(2, SwfSignedBits(delta));
        w.ub(1, 1);
        w.ub(1, 1);
        w.ub(static_cast<std::uint32_t>(bits - 2), 4);
        // A zero here says the edge runs along one axis; the next bit tells which, and then a
        // single delta is enough.
        w.ub(0, 1);
        w.ub(vertical ? 1 : 0, 1);
        w.sb(delta, bits);
    }
    // Six zero bits, a style change record that changes nothing, mark the end of the shape.
    w.ub(0, 6);
    tag(codes[version], data);
}

namespace {
// A LINESTYLEARRAY count: 255 announces a 16-bit count in every version.
void lineStyleCount(std::vector<std::uint8_t>& out, std::size_t count)
{
    if (count >= 255)
    {
        u8(out, 0xFF);
        u16(out, static_cast<std::uint32_t>(count));
    }
    else
        u8(out, static_cast<std::uint32_t>(count));
}

// The cap, join and flag bits of LINESTYLE2 (and of a DefineMorphShape2 line).
void lineFlags(std::vector<std::uint8_t>& out, const SwfLine& l)
{
    // The fields add up to exactly 16 bits, so the miter limit written after them starts on a byte
    // boundary without an align.
    SwfBits w(out);
    w.ub(l.startCap, 2);
    w.ub(l.join, 2);
    w.ub(l.hasFill ? 1 : 0, 1);
    w.ub(l.noHScale ? 1 : 0, 1);
    w.ub(l.noVScale ? 1 : 0, 1);
    w.ub(l.pixelHinting ? 1 : 0, 1);
    w.ub(0, 5);
    w.ub(l.noClose ? 1 : 0, 1);
    w.ub(l.endCap, 2);
    // The miter limit is present only for join type 2; for other joins a reader expects the colour
    // or fill right away.
    if (l.join == 2)
        u16(out, l.miterLimit);
}

// Tag 83 uses the extended line with flags and either a fill or a colour. The earlier shape tags
// take a width and a colour only, without alpha for tags 2 and 22 and with it for 32; the other
// settings of SwfLine are ignored there.
void lineStyle(std::vector<std::uint8_t>& out, const SwfLine& l, int tagCode)
{
    u16(out, l.width);
    if (tagCode != 83)
    {
        tagCode <= 22 ? rgb(out, l.color) : rgba(out, l.color);
        return;
    }
    lineFlags(out, l);
    if (l.hasFill)
        fillStyle(out, l.fill, true);
    else
        rgba(out, l.color);
}

// Fill array followed by line array, used both at the head of a shape and in the middle of its
// records after a new styles mark. The tag code decides on alpha, the line layout and whether the
// fill count may use its long form, which tag 2 lacks.
void styleArrays(std::vector<std::uint8_t>& out, const std::vector<SwfFill>& fills, const std::vector<SwfLine>& lines,
                 int tagCode)
{
    const bool alpha = tagCode > 22;
    styleCount(out, fills.size(), tagCode > 2 ? 2 : 1);
    for (const SwfFill& f : fills)
        fillStyle(out, f, alpha);
    lineStyleCount(out, lines.size());
    for (const SwfLine& l : lines)
        lineStyle(out, l, tagCode);
}

// Common width for the deltas of one edge record, held between 2 and 17 because the four-bit field
// stores it less 2, giving 0 to 15. Seventeen signed bits cover deltas from -65536 to 65535, so a
// longer edge has to be split by whoever builds the outline.
int edgeBits(std::initializer_list<std::int32_t> values)
{
    int bits = 2;
    for (std::int32_t v : values)
        bits = std::max(bits, SwfSignedBits(v));
    return std::min(bits, 17);
}

// Each property is written as a pair, start value then end value. The type comes from the start
// fill and stands for both, so the two fills need to be of the same kind.
void morphFill(std::vector<std::uint8_t>& out, const SwfMorphFill& f)
{
    u8(out, f.start.type);
    if (f.start.type == 0x00)
    {
        rgba(out, f.start.color);
        rgba(out, f.end.color);
    }
    else if (f.start.type == 0x10 || f.start.type == 0x12)
    {
        matrix(out, f.start.matrix);
        matrix(out, f.end.matrix);
        // Stops are paired by index, so the shorter list sets the count and spare stops of the
        // longer one are left out.
        const std::size_t count = std::min<std::size_t>(std::min(f.start.stops.size(), f.end.stops.size()), 255);
        u8(out, static_cast<std::uint32_t>(count));
        for (std::size_t i = 0; i < count; ++i)
        {
            u8(out, f.start.stops[i].ratio);
            rgba(out, f.start.stops[i].color);
            u8(out, f.end.stops[i].ratio);
            rgba(out, f.end.stops[i].color);
        }
    }
    else if (f.start.type >= 0x40 && f.start.type <= 0x43)
    {
        u16(out, f.start.bitmapId);
        matrix(out, f.start.matrix);
        matrix(out, f.end.matrix);
    }
}
} // namespace

SwfOutline& SwfOutline::moveTo(std::int32_t x, std::int32_t y)
{
    Record r;
    r.move = true;
    r.x = x;
    r.y = y;
    records.push_back(r);
    return *this;
}

// Selects styles for the edges that follow. A negative index leaves that style out of the record,
// while 0 selects no style; indices count from 1 within the current arrays.
SwfOutline& SwfOutline::styles(int fill0, int fill1, int line)
{
    Record r;
    r.fill0 = fill0;
    r.fill1 = fill1;
    r.line = line;
    records.push_back(r);
    return *this;
}

SwfOutline& SwfOutline::lineTo(std::int32_t x, std::int32_t y)
{
    Record r;
    r.kind = Record::Line;
    r.x = x;
    r.y = y;
    records.push_back(r);
    return *this;
}

// The arguments are the control point and then the end point, both absolute, as in lineTo;
// SwfShapeRecords turns them into deltas.
SwfOutline& SwfOutline::curveTo(std::int32_t cx, std::int32_t cy, std::int32_t ax, std::int32_t ay)
{
    Record r;
    r.kind = Record::Curve;
    r.cx = cx;
    r.cy = cy;
    r.x = ax;
    r.y = ay;
    records.push_back(r);
    return *this;
}

// Replaces both style arrays from this point on. Later indices refer to the new lists alone, and
// SwfShapeRecords takes new index widths from their sizes.
SwfOutline& SwfOutline::newStyles(const std::vector<SwfFill>& fills, const std::vector<SwfLine>& lines)
{
    Record r;
    r.newStyles = true;
    r.fills = fills;
    r.lines = lines;
    records.push_back(r);
    return *this;
}

// Starts at the first point with the styles in the same record and closes the figure itself, so
// the list should not repeat its first point at the end. Three points give one move and three
// lines. An empty list adds nothing.
SwfOutline& SwfOutline::polygon(const std::vector<std::pair<std::int32_t, std::int32_t>>& points, int fill0,
                                int fill1, int line)
{
    if (points.empty())
        return *this;
    Record r;
    r.move = true;
    r.x = points[0].first;
    r.y = points[0].second;
    r.fill0 = fill0;
    r.fill1 = fill1;
    r.line = line;
    records.push_back(r);
    for (std::size_t i = 1; i < points.size(); ++i)
        lineTo(points[i].first, points[i].second);
    return lineTo(points[0].first, points[0].second);
}

// Turns the absolute points of an outline into SWF's relative, bit-packed records, starting with
// the index widths and ending byte-aligned. The counts have to be those of the style arrays
// written before, since a reader derives how the indices are used from them; passing 0 and 0
// suppresses the initial style selections.
std::vector<std::uint8_t> SwfShapeRecords(const SwfOutline& outline, std::size_t fillCount, std::size_t lineCount,
                                          int tagCode)
{
    std::vector<std::uint8_t> out;
    SwfBits w(out);
    int fillBits = SwfUnsignedBits(static_cast<std::uint32_t>(fillCount));
    int lineBits = SwfUnsignedBits(static_cast<std::uint32_t>(lineCount));
    w.ub(static_cast<std::uint32_t>(fillBits), 4);
    w.ub(static_cast<std::uint32_t>(lineBits), 4);
    // Pen position after the last record. A deltas is taken from it, so it has to follow every
    // move, line and curve.
    std::int32_t x = 0, y = 0;
    for (const SwfOutline::Record& r : outline.records)
    {
        if (r.kind == SwfOutline::Record::Line)
        {
            const std::int32_t dx = r.x - x, dy = r.y - y;
            const int bits = edgeBits({dx, dy});
            w.ub(1, 1);
            w.ub(1, 1);
            w.ub(static_cast<std::uint32_t>(bits - 2), 4);
            // A slanted line stores both deltas, while a line along one axis stores one bit for
            // the direction and a single delta. A line of length zero falls in the second case as
            // vertical with delta 0.
            if (dx != 0 && dy != 0)
            {
                w.ub(1, 1);
                w.sb(dx, bits);
                w.sb(dy, bits);
            }
            else
            {
                w.ub(0, 1);
                w.ub(dx == 0 ? 1 : 0, 1);
                w.sb(dx == 0 ? dy : dx, bits);
            }
        }
        else if (r.kind == SwfOutline::Record::Curve)
        {
            // The control point is relative to the pen, but the end point is relative to the
            // control point. From 0,0 with control 100,0 and end 100,100 the deltas are 100, 0, 0,
            // 100, which need 8 bits.
            const std::int32_t cdx = r.cx - x, cdy = r.cy - y, adx = r.x - r.cx, ady = r.y - r.cy;
            const int bits = edgeBits({cdx, cdy, adx, ady});
            w.ub(1, 1);
            w.ub(0, 1);
            w.ub(static_cast<std::uint32_t>(bits - 2), 4);
            w.sb(cdx, bits);
            w.sb(cdy, bits);
            w.sb(adx, bits);
            w.sb(ady, bits);
        }
        else
        {
            // With no styles in an array its index has no bits to be written in, so the flag must
            // stay off as well.
            const bool f0 = r.fill0 >= 0 && fillBits > 0;
            const bool f1 = r.fill1 >= 0 && fillBits > 0;
            const bool ln = r.line >= 0 && lineBits > 0;
            w.ub(0, 1);
            w.ub(r.newStyles ? 1 : 0, 1);
            w.ub(ln ? 1 : 0, 1);
            w.ub(f1 ? 1 : 0, 1);
            w.ub(f0 ? 1 : 0, 1);
            w.ub(r.move ? 1 : 0, 1);
            if (r.move)
            {
                // Unlike edges, a move gives the position from the shape's origin, so the point is
                // written as it is, not as a delta from the pen.
                const int bits = std::max(SwfSignedBits(r.x), SwfSignedBits(r.y));
                w.ub(static_cast<std::uint32_t>(bits), 5);
                w.sb(r.x, bits);
                w.sb(r.y, bits);
                x = r.x;
                y = r.y;
            }
            // The indices are written with the widths in force before this record, even when it
            // brings new arrays, as those follow the indices.
            if (f0)
                w.ub(static_cast<std::uint32_t>(r.fill0), fillBits);
            if (f1)
                w.ub(static_cast<std::uint32_t>(r.fill1), fillBits);
            if (ln)
                w.ub(static_cast<std::uint32_t>(r.line), lineBits);
            if (r.newStyles)
            {
                // The style arrays are whole bytes appended to the same vector. Without the align,
                // the bits after them would land in the arrays' last byte.
                w.align();
                styleArrays(out, r.fills, r.lines, tagCode);
                fillBits = SwfUnsignedBits(static_cast<std::uint32_t>(r.fills.size()));
                lineBits = SwfUnsignedBits(static_cast<std::uint32_t>(r.lines.size()));
                w.ub(static_cast<std::uint32_t>(fillBits), 4);
                w.ub(static_cast<std::uint32_t>(lineBits), 4);
            }
            // Skips the pen update at the end of the loop: a style record without a move has no
            // position, and a move has already set the pen.
            continue;
        }
        x = r.x;
        y = r.y;
    }
    w.ub(0, 6);
    w.align();
    return out;
}

void SwfTags::defineShape(int version, std::uint16_t id, const SwfRect& bounds, const std::vector<SwfFill>& fills,
                          const std::vector<SwfLine>& lines, const SwfOutline& outline, std::uint8_t strokeFlags)
{
    static const std::uint16_t codes[5] = {2, 2, 22, 32, 83};
    version = std::clamp(version, 1, 4);
    const int code = codes[version];
    std::vector<std::uint8_t> data;
    u16(data, id);
    rect(data, bounds);
    if (version == 4)
    {
        rect(data, bounds);
        u8(data, strokeFlags);
    }
    // The arrays and the records take their counts from the same vectors, which keeps the index
    // widths in step with the styles.
    styleArrays(data, fills, lines, code);
    image_file::append(data, SwfShapeRecords(outline, fills.size(), lines.size(), code));
    tag(static_cast<std::uint16_t>(code), data);
}

// Writes styles and outlines in start and end pairs. Version 2 chooses tag 84, and other values
// choose 46. The two outlines should have matching edges in the same order, since a player blends
// them one by one.
void SwfTags::defineMorphShape(int version, std::uint16_t id, const SwfRect& startBounds, const SwfRect& endBounds,
                               const std::vector<SwfMorphFill>& fills, const std::vector<SwfMorphLine>& lines,
                               const SwfOutline& start, const SwfOutline& end)
{
    const int code = version == 2 ? 84 : 46;
    std::vector<std::uint8_t> data;
    u16(data, id);
    rect(data, startBounds);
    rect(data, endBounds);
    if (code == 84)
    {
        rect(data, startBounds);
        rect(data, endBounds);
        u8(data, 0);
    }
    // Styles and start edges are gathered apart because the offset to the end edges, which is
    // their combined size, stands in front of them.
    std::vector<std::uint8_t> rest;
    if (fills.size() >= 255)
    {
        u8(rest, 0xFF);
        u16(rest, static_cast<std::uint32_t>(fills.size()));
    }
    else
        u8(rest, static_cast<std::uint32_t>(fills.size()));
    for (const SwfMorphFill& f : fills)
        morphFill(rest, f);
    lineStyleCount(rest, lines.size());
    for (const SwfMorphLine& l : lines)
    {
        u16(rest, l.start.width);
        u16(rest, l.end.width);
        if (code == 84)
        {
            lineFlags(rest, l.start);
            // The start line decides for both ends whether a fill replaces the colours; the pair
            // of fills then takes the place of the two colours, hence the continue.
            if (l.start.hasFill)
            {
                morphFill(rest, SwfMorphFill{l.start.fill, l.end.fill});
                continue;
            }
        }
        rgba(rest, l.start.color);
        rgba(rest, l.end.color);
    }
    image_file::append(rest, SwfShapeRecords(start, fills.size(), lines.size(), code));
    // The offset counts from the end of its own field to the end edges.
    u32(data, static_cast<std::uint32_t>(rest.size()));
    image_file::append(data, rest);
    // The end edges carry geometry only. Counts of 0 give zero index widths, so style selections
    // in `end` are dropped and those of `start` apply.
    image_file::append(data, SwfShapeRecords(end, 0, 0, code));
    tag(static_cast<std::uint16_t>(code), data);
}

void SwfTags::defineSound(std::uint16_t id, int format, int rateIndex, bool sixteenBit, bool stereo,
                          std::uint32_t sampleCount, const std::vector<std::uint8_t>& samples)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    // Format in the upper four bits, then two bits of rate, one for the sample size and one for
    // stereo. Format 3 with rate index 3, 16-bit and stereo gives 48 + 12 + 2 + 1 = 63, or 0x3F.
    u8(data, static_cast<std::uint32_t>((format << 4) | (rateIndex << 2) | (sixteenBit ? 2 : 0) | (stereo ? 1 : 0)));
    u32(data, sampleCount);
    image_file::append(data, samples);
    tag(14, data);
}

// Packs the bytes as one zlib stream, in a buffer of zlib's worst-case size that is then cut to
// the size `compress` reports. A failure gives an empty vector, which callers append like any
// other data.
std::vector<std::uint8_t> SwfZlib(const std::vector<std::uint8_t>& bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(size);
    if (compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

void SwfTags::defineBitsLossless(std::uint16_t code, std::uint16_t id, std::uint8_t format, std::uint16_t width,
                                 std::uint16_t height, std::uint8_t tableSize,
                                 const std::vector<std::uint8_t>* unpacked)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    u8(data, format);
    u16(data, width);
    u16(data, height);
    // Only format 3, the one with a colour table, has the table size byte. The table itself
    // belongs at the front of `unpacked`, as both are packed in one stream.
    if (format == 3)
        u8(data, tableSize);
    // A null pointer writes the header fields with no pixel data after them.
    if (unpacked)
        image_file::append(data, SwfZlib(*unpacked));
    tag(code, data);
}

// Tag 200 holds an image as id, size, a packed flag, a byte count and the data, with the long
// header even for small images. Unless declaredSize is given as 0 or more, the count is that of
// the bytes before packing, not of the stored ones.
void SwfTags::nativeImage(std::uint16_t id, std::uint16_t width, std::uint16_t height, bool compressed,
                          const std::vector<std::uint8_t>& bytes, long long declaredSize)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    u16(data, width);
    u16(data, height);
    u8(data, compressed ? 1 : 0);
    u32(data, static_cast<std::uint32_t>(declaredSize >= 0 ? declaredSize : static_cast<long long>(bytes.size())));
    image_file::append(data, compressed ? SwfZlib(bytes) : bytes);
    tag(200, data, true);
}

void SwfTags::jpegTables(const std::vector<std::uint8_t>& tables) { tag(8, tables); }

void SwfTags::defineBitsJpeg(std::uint16_t code, std::uint16_t id, const std::vector<std::uint8_t>& jpeg)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    image_file::append(data, jpeg);
    tag(code, data);
}

void SwfTags::defineBitsJpeg3(std::uint16_t id, const std::vector<std::uint8_t>& jpeg,
                              const std::vector<std::uint8_t>& alpha)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    // The alpha data has no size of its own; a reader finds it by skipping this many bytes of JPEG
    // and takes the rest of the tag.
    u32(data, static_cast<std::uint32_t>(jpeg.size()));
    image_file::append(data, jpeg);
    image_file::append(data, SwfZlib(alpha));
    tag(35, data);
}

void SwfTags::soundStreamHead(std::uint16_t code, int format, int rateIndex, bool stereo, std::uint16_t sampleCount,
                              std::int16_t latencySeek)
{
    std::vector<std::uint8_t> data;
    // The first byte describes the playback mix and the second the stream data, with the format
    // only in the second. Both get the same rate and channels, and the 2 marks 16-bit samples.
    u8(data, static_cast<std::uint32_t>((rateIndex << 2) | 2 | (stereo ? 1 : 0)));
    u8(data, static_cast<std::uint32_t>((format << 4) | (rateIndex << 2) | 2 | (stereo ? 1 : 0)));
    u16(data, sampleCount);
    // Only MP3, format 2, has the latency field; for other formats the tag ends with the sample
    // count.
    if (format == 2)
        u16(data, static_cast<std::uint16_t>(latencySeek));
    tag(code, data);
}

void SwfTags::soundStreamBlock(const std::vector<std::uint8_t>& data) { tag(19, data); }

void SwfTags::startSound(std::uint16_t id, bool stop, int loops)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    // A negative `loops` leaves out both the loop flag and its field, while 0 writes them with the
    // value 0.
    u8(data, (stop ? 0x20u : 0u) | (loops >= 0 ? 0x04u : 0u));
    if (loops >= 0)
        u16(data, static_cast<std::uint32_t>(loops));
    tag(15, data);
}

void SwfTags::doAction(const std::vector<std::uint8_t>& actions) { tag(12, actions); }

void SwfTags::doInitAction(std::uint16_t spriteId, const std::vector<std::uint8_t>& actions)
{
    std::vector<std::uint8_t> data;
    u16(data, spriteId);
    image_file::append(data, actions);
    tag(59, data);
}

void SwfTags::defineText(int code, std::uint16_t id, const SwfRect& bounds, const SwfMatrix& m,
                         const std::vector<SwfTextRecord>& records, int glyphBits, int advanceBits)
{
    // The two widths are stored once for the whole tag, so they are measured over the glyphs of
    // all records. A width passed as non-zero is kept as given, and only one passed as 0 is
    // replaced. Advances are signed: an advance of 200 needs 9 bits.
    if (glyphBits == 0 || advanceBits == 0)
    {
        int g = 1, a = 1;
        for (const SwfTextRecord& r : records)
            for (const auto& [index, advance] : r.glyphs)
            {
                g = std::max(g, SwfUnsignedBits(index));
                a = std::max(a, SwfSignedBits(advance));
            }
        glyphBits = glyphBits ? glyphBits : g;
        advanceBits = advanceBits ? advanceBits : a;
    }
    std::vector<std::uint8_t> data;
    u16(data, id);
    rect(data, bounds);
    matrix(data, m);
    u8(data, static_cast<std::uint32_t>(glyphBits));
    u8(data, static_cast<std::uint32_t>(advanceBits));
    for (const SwfTextRecord& r : records)
    {
        // TextRecordType 1, three reserved bits, then the four flags.
        u8(data, 0x80u | (r.hasFont ? 8u : 0u) | (r.hasColor ? 4u : 0u) | (r.hasY ? 2u : 0u) | (r.hasX ? 1u : 0u));
        if (r.hasFont)
            u16(data, r.fontId);
        if (r.hasColor)
        {
            // Tag 11 stores colours without alpha; the other text tag has the fourth byte.
            if (code == 11)
                rgb(data, r.color);
            else
                rgba(data, r.color);
        }
        if (r.hasX)
            u16(data, static_cast<std::uint16_t>(r.x));
        if (r.hasY)
            u16(data, static_cast<std::uint16_t>(r.y));
        // The height depends on the font flag but comes after the offsets, not next to the font
        // id.
        if (r.hasFont)
            u16(data, r.height);
        u8(data, static_cast<std::uint32_t>(r.glyphCount >= 0 ? r.glyphCount : static_cast<int>(r.glyphs.size())));
        SwfBits bits(data);
        for (const auto& [index, advance] : r.glyphs)
        {
            bits.ub(index, glyphBits);
            bits.sb(advance, advanceBits);
        }
        // Each record starts on a byte boundary, so the glyph bits are closed off here.
        bits.align();
    }
    u8(data, 0);
    tag(static_cast<std::uint16_t>(code), data);
}

// Body of an edit text, in which the flags decide the fields that follow. The variable name has no
// flag and is written even when empty, as a single zero byte.
std::vector<std::uint8_t> SwfEditTextBody(std::uint16_t id, const SwfEditText& f)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    rect(data, f.bounds);
    // Sixteen flags, the first in the top bit of the first byte.
    const bool flags[16] = {f.hasText,   f.wordWrap,     f.multiline,   f.password, f.readOnly,   f.hasColor,
                            f.hasMaxLength, f.hasFont,   f.hasFontClass, f.autoSize, f.hasLayout, f.noSelect,
                            f.border,    f.wasStatic,    f.html,        f.useOutlines};
    std::uint32_t bits = 0;
    // Shifts the flags in from the left of the list, so the first ends up in bit 15: hasText alone
    // gives 0x8000 and useOutlines alone gives 0x0001.
    for (bool flag : flags)
        bits = bits << 1 | (flag ? 1u : 0u);
    u8(data, bits >> 8);
    u8(data, bits & 0xFF);
    if (f.hasFont)
    {
        u16(data, f.fontId);
        u16(data, f.height);
    }
    if (f.hasColor)
        rgba(data, f.color);
    if (f.hasMaxLength)
        u16(data, f.maxLength);
    if (f.hasLayout)
    {
        u8(data, f.align);
        u16(data, f.leftMargin);
        u16(data, f.rightMargin);
        u16(data, static_cast<std::uint16_t>(f.indent));
        u16(data, static_cast<std::uint16_t>(f.leading));
    }
    string(data, f.variableName);
    if (f.hasText)
        string(data, f.initialText);
    return data;
}

void SwfTags::defineEditText(std::uint16_t id, const SwfEditText& field) { tag(37, SwfEditTextBody(id, field)); }

void SwfTags::csmTextSettings(std::uint16_t textId, const SwfTextSettings& settings)
{
    std::vector<std::uint8_t> data;
    u16(data, textId);
    // Two bits of renderer choice at the top, three bits of grid fitting below, and three reserved
    // bits. Values 1 and 1 give 0x40 + 0x08 = 0x48.
    u8(data, static_cast<std::uint32_t>(((settings.useFlashType & 3) << 6) | ((settings.gridFit & 7) << 3)));
    fixed(data, settings.thickness);
    fixed(data, settings.sharpness);
    u8(data, 0);
    tag(74, data);
}

void SwfTags::defineFont(std::uint16_t id, const std::vector<SwfOutline>& glyphs)
{
    std::vector<std::uint8_t> table, shapes;
    for (const SwfOutline& outline : glyphs)
    {
        // Offsets count from the start of the table, which takes two bytes a glyph. With three
        // glyphs the first offset is 6, and since no count is stored, a reader gets it as half of
        // that first offset.
        u16(table, static_cast<std::uint32_t>(glyphs.size() * 2 + shapes.size()));
        // Glyphs are drawn with one implied fill and no lines, so their outlines select fill 1.
        // The records end byte-aligned, which lets each glyph start at a whole-byte offset.
        image_file::append(shapes, SwfShapeRecords(outline, 1, 0, 2));
    }
    std::vector<std::uint8_t> data;
    u16(data, id);
    image_file::append(data, table);
    image_file::append(data, shapes);
    tag(10, data);
}

// Builds the offset table and the shapes side by side, because the table comes first in the tag
// but depends on the shape sizes. The offsets are cut to 16 bits unless wideOffsets is set, so a
// font whose table and shapes pass 65535 bytes needs the wide form.
void SwfTags::defineFont2(std::uint16_t code, std::uint16_t id, const SwfFont& f)
{
    const std::size_t n = f.glyphs.size();
    const std::size_t offsetSize = f.wideOffsets ? 4 : 2;
    std::vector<std::uint8_t> shapes;
    std::vector<std::uint8_t> table;
    // Offsets count from the start of the offset table, which ends with the code-table offset.
    const std::size_t tableSize = (n + 1) * offsetSize;
    auto offset = [&](std::vector<std::uint8_t>& out, std::size_t value) {
        if (f.wideOffsets)
            u32(out, static_cast<std::uint32_t>(value));
        else
            u16(out, static_cast<std::uint32_t>(value));
    };
    for (const SwfFontGlyph& g : f.glyphs)
    {
        offset(table, tableSize + shapes.size());
        image_file::append(shapes, SwfShapeRecords(g.outline, 1, 0, 2));
    }
    offset(table, f.codeTableOffset >= 0 ? static_cast<std::size_t>(f.codeTableOffset) : tableSize + shapes.size());

    std::vector<std::uint8_t> data;
    u16(data, id);
    u8(data, (f.hasLayout ? 0x80u : 0u) | (f.shiftJis ? 0x40u : 0u) | (f.smallText ? 0x20u : 0u) |
                 (f.ansi ? 0x10u : 0u) | (f.wideOffsets ? 0x08u : 0u) |
                 (f.wideCodes ? 0x04u : 0u) | (f.italic ? 0x02u : 0u) | (f.bold ? 0x01u : 0u));
    u8(data, f.language);
    // The name is stored with a length byte and no terminator, unlike the strings elsewhere.
    u8(data, static_cast<std::uint32_t>(f.name.size()));
    data.insert(data.end(), f.name.begin(), f.name.end());
    u16(data, static_cast<std::uint32_t>(f.declaredGlyphs >= 0 ? f.declaredGlyphs : static_cast<long long>(n)));
    image_file::append(data, table);
    image_file::append(data, shapes);
    // Codes stand in glyph order, and a glyph's position here is what ties the code to its shape.
    // wideCodes sets the width both here and in the kerning pairs.
    for (const SwfFontGlyph& g : f.glyphs)
    {
        if (f.wideCodes)
            u16(data, g.code);
        else
            u8(data, g.code);
    }
    if (f.hasLayout)
    {
        u16(data, f.ascent);
        u16(data, f.descent);
        u16(data, static_cast<std::uint16_t>(f.leading));
        // Layout data comes as separate tables, all advances and then all bounds, which is why the
        // glyphs are walked twice.
        for (const SwfFontGlyph& g : f.glyphs)
            u16(data, static_cast<std::uint16_t>(g.advance));
        for (const SwfFontGlyph& g : f.glyphs)
            rect(data, g.bounds);
        u16(data, static_cast<std::uint32_t>(f.kerning.size()));
        for (const auto& [first, second, adjustment] : f.kerning)
        {
            if (f.wideCodes)
            {
                u16(data, first);
                u16(data, second);
            }
            else
            {
                u8(data, first);
                u8(data, second);
            }
            u16(data, static_cast<std::uint16_t>(adjustment));
        }
    }
    tag(code, data);
}

void SwfTags::defineFontInfo(std::uint16_t code, std::uint16_t id, const std::string& name, bool bold, bool italic,
                             bool wideCodes, const std::vector<std::uint16_t>& codes)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    u8(data, static_cast<std::uint32_t>(name.size()));
    data.insert(data.end(), name.begin(), name.end());
    u8(data, (italic ? 0x04u : 0u) | (bold ? 0x02u : 0u) | (wideCodes ? 0x01u : 0u));
    // Tag 62 has a language byte between the flags and the codes, which the older tag lacks; 1
    // stands for Latin.
    if (code == 62)
        u8(data, 1);
    for (std::uint16_t c : codes)
    {
        if (wideCodes)
            u16(data, c);
        else
            u8(data, c);
    }
    tag(code, data);
}

// Writes the same zones for every glyph, 10 bytes each. The tag holds no glyph count, so
// glyphCount has to equal that of the font with this id.
void SwfTags::defineFontAlignZones(std::uint16_t id, std::size_t glyphCount)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    u8(data, 0x40); // medium table hint
    for (std::size_t i = 0; i < glyphCount; ++i)
    {
        u8(data, 2);
        // Coordinate 0.0 and range 0x3C00 (0.5 in the SWF half format, exponent bias 16) for
        // both zones.
        for (int zone = 0; zone < 2; ++zone)
        {
            u16(data, 0);
            u16(data, 0x3C00);
        }
        // Mask bits saying that the zones for both x and y apply.
        u8(data, 0x03);
    }
    tag(73, data);
}

void SwfTags::defineFontName(std::uint16_t id, const std::string& name, const std::string& copyright)
{
    std::vector<std::uint8_t> data;
    u16(data, id);
    string(data, name);
    string(data, copyright);
    tag(88, data);
}

void SwfTags::fileAttributes(std::uint8_t flags) { tag(69, {flags, 0, 0, 0}); }

void SwfTags::symbolClass(const std::vector<std::pair<std::uint16_t, std::string>>& entries)
{
    tag(76, assetList(entries));
}

void SwfTags::debugId(const std::uint8_t (&id)[16]) { tag(63, std::vector<std::uint8_t>(id, id + 16)); }

// The uncompressed movie after its 8-byte file header: frame rectangle, rate, frame count and the
// tags. The frame count is taken from the field, not from the tags.
std::vector<std::uint8_t> SwfMovie::body() const
{
    std::vector<std::uint8_t> out;
    rect(out, frame);
    u16(out, frameRate);
    u16(out, frameCount);
    image_file::append(out, bytes());
    // A zero word is the End tag, code 0 with length 0. It is added here and not through `tag`, so
    // it does not enter the tag count.
    if (writeEnd)
        u16(out, 0);
    return out;
}

std::vector<std::uint8_t> SwfMovie::file() const
{
    std::vector<std::uint8_t> out = compressed ? CompressedMovieBytes(body(), version) : PlainMovieBytes(body(), version);
    // Bytes 4 to 7 of the file header hold the movie's length, and a declaredLength of 0 or more
    // replaces it after the file is built. The size test keeps the write within the header.
    if (declaredLength >= 0 && out.size() >= 8)
        image_file::put32(out, 4, static_cast<std::uint32_t>(declaredLength));
    return out;
}

void placeNamed(SwfTags& tags, std::uint16_t id, std::uint16_t depth, const std::string& name, std::int32_t x,
                std::int32_t y)
{
    SwfPlace p;
    p.depth = depth;
    p.hasCharacter = true;
    p.characterId = id;
    // An empty name and a position of 0,0 are left out of the tag altogether, instead of being
    // stored as an empty string and an identity matrix.
    p.hasName = !name.empty();
    p.name = name;
    p.hasMatrix = x != 0 || y != 0;
    p.matrix.translateX = x;
    p.matrix.translateY = y;
    tags.placeObject2(p);
}

} // namespace test
} // namespace tarn
