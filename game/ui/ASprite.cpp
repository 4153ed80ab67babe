/*
 * Checks a sprite bank in memory, finds records in its tables and turns modules into textured
 * quads. A bank enters through Take, which keeps the pointer only after PrepareBank has passed it;
 * lookups then go through Record, which answers null for an index outside its table. Painting runs
 * from animation frame to frame to frame module to module, adding offsets and flip flags on the
 * way, and ends in AppendQuad on the shared s_renderer. That renderer gathers vertices from Begin
 * until End or a full buffer, so a renderer has to exist and Begin has to come before the sprites
 * are painted.
 */
#include "game/ui/ASprite.h"

#include <cstring>
#include <strings.h>

#include <set>

#include "engine/io/LittleEndian.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/FileManager.h"
#include "game/ui/HUDMath.h"

using korin::io::le::getS16;
using korin::io::le::getS32;
using korin::io::le::getU16;

namespace {

// Header words: counts, then the offsets of the same tables.
enum
{
    k_images = 0,
    k_modules = 1,
    k_rects = 2,
    k_frames = 3,
    k_fmodules = 4,
    k_anims = 5,
    k_aframes = 6,
    // Also the distance in words from a count to its offset. For frames the count is word 3 (byte
    // 12) and the offset is word 10 (byte 40), which is why lookups pass 7 + k_frames.
    k_tableCount = 7
};

// Indexed by the table numbers above, so both lists must keep the same order. The bounds check and
// the byte-order pass both step by these sizes.
const int k_recordSizes[k_tableCount] = {ASprite::k_imageSize,  ASprite::k_moduleSize,  ASprite::k_rectSize,
                                         ASprite::k_frameSize,  ASprite::k_fmoduleSize, ASprite::k_animSize,
                                         ASprite::k_aframeSize};

void swap16(std::uint8_t* p) { std::swap(p[0], p[1]); }

void swap32(std::uint8_t* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not shift
// into the sign bit of an int.
std::int32_t wordAt(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<std::int32_t>((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                                 (std::uint32_t(p[2]) << 8) | p[3])
                     : getS32(p);
}

// Fields of each record that are wider than a byte, as (offset, width) pairs ending in (0, 0).
const int k_imageFields[] = {0, 4, 4, 4, 8, 4, 12, 4, 16, 4, 0, 0};
const int k_rectFields[] = {0, 4, 4, 4, 8, 4, 12, 4, 0, 0};
// As the readers below use them: the frame module count at 0, the bounding rectangle at 4 to 19,
// the first frame module at 20, the first rectangle at 22 and the name offset at 24. The fields at
// 0 and 2 are two separate 16-bit values, so they must not be swapped as one word.
const int k_frameFields[] = {0, 2, 2, 2, 4, 4, 8, 4, 12, 4, 16, 4, 20, 2, 22, 2, 24, 4, 0, 0};
// Bytes 6 and 7 are single bytes and stay where they are; PaintFModule reads its flip bits from
// byte 7.
const int k_fmoduleFields[] = {0, 2, 2, 2, 4, 2, 0, 0};
const int k_animFields[] = {0, 2, 2, 2, 4, 4, 8, 4, 0, 0};
const int k_aframeFields[] = {0, 2, 2, 2, 4, 2, 6, 2, 0, 0};

void swapFields(std::uint8_t* record, const int* fields)
{
    // The width ends the list, not the offset, because the first field of a record has offset 0.
    for (const int* f = fields; f[1]; f += 2)
        (f[1] == 4 ? swap32 : swap16)(record + f[0]);
}

// Colour indices are bytes: a colour table has at most this many entries.
constexpr int k_paletteEntries = 256;

} // namespace

// ---------------------------------------------------------------------------------------------
// Bank

bool ASprite::PrepareBank(std::uint8_t* data, int size)
{
    if (!data || size < k_headerSize)
    {
        appLog("ASprite: bank of %d bytes refused: shorter than its header\n", size);
        return false;
    }
    // The first word is the image count. Read as little-endian, a big-endian count of 3 gives
    // 0x03000000, far above the limit, while a little-endian 3 stays 3. Once converted, the bank
    // reads as little-endian, so a later call checks it again but swaps nothing.
    const bool bigEndian = korin::io::le::getU32(data) > 0xFFFEu;
    // 64-bit values keep the end of a table from overflowing: a 32-bit count times a record size
    // of at most 28, plus a 32-bit offset, always fits.
    std::int64_t counts[k_tableCount];
    std::int64_t offsets[k_tableCount];
    for (int t = 0; t < k_tableCount; ++t)
    {
        counts[t] = wordAt(data + 4 * t, bigEndian);
        offsets[t] = wordAt(data + 28 + 4 * t, bigEndian);
        const std::int64_t end = offsets[t] + counts[t] * k_recordSizes[t];
        // An empty table may carry any offset, since no record of it is ever read. The offset must
        // clear the 56 header bytes, so that swapping records cannot alter the counts and offsets
        // just checked.
        if (counts[t] < 0 || (counts[t] > 0 && (offsets[t] < k_headerSize || end > size)))
        {
            appLog("ASprite: bank of %d bytes refused: table %d (%lld records at %lld) lies outside it\n", size,
                        t, static_cast<long long>(counts[t]), static_cast<long long>(offsets[t]));
            return false;
        }
    }
    // Nothing has been written up to here, so a refused bank keeps its bytes as they were.
    if (!bigEndian)
        return true;

    // Seven counts and seven offsets fill the 56-byte header. The loops below use the decoded
    // copies in counts and offsets, so they do not depend on this swap.
    for (int w = 0; w < 14; ++w)
        swap32(data + 4 * w);
    std::set<std::int64_t> palettes;
    // Different palettes can point at one colour table. Swapping it a second time would restore
    // the big-endian order, so each table offset is handled once.
    std::set<std::int64_t> colourTables;
    for (std::int64_t i = 0; i < counts[k_images]; ++i)
    {
        std::uint8_t* image = data + offsets[k_images] + i * k_imageSize;
        swapFields(image, k_imageFields);
        // Palettes lie outside the tables and may be shared: each is turned once, as far as
        // it lies inside the bank and off its header (which must stay as it was checked). A
        // palette is the number of its colours, then the offset of its colour table; colour
        // indices are bytes, so at most 256 colours are turned.
        const std::int64_t palette = getS32(image + 12);
        if (palette < k_headerSize || palette + 8 > size || !palettes.insert(palette).second)
            continue;
        swap32(data + palette);
        swap32(data + palette + 4);
        const std::int64_t count = getS32(data + palette);
        const std::int64_t colours = getS32(data + palette + 4);
        if (colours < k_headerSize || !colourTables.insert(colours).second)
            continue;
        for (std::int64_t c = 0; c < count && c < k_paletteEntries && colours + 4 * c + 4 <= size; ++c)
            swap32(data + colours + 4 * c);
    }
    for (std::int64_t i = 0; i < counts[k_modules]; ++i)
    {
        std::uint8_t* module = data + offsets[k_modules] + i * k_moduleSize;
        // The kind of module is in byte 0, a single byte, so it can be tested before anything is
        // swapped. Kind 0 has an image index in byte 1 and 16-bit x and y at 2 and 4.
        if (module[0] == 0)
        {
            swap16(module + 2);
            swap16(module + 4);
        }
        else
        {
            // Image index and x make one 32-bit field in these modules.
            swap32(module + 1);
        }
        swap16(module + 6);
        swap16(module + 8);
    }
    const struct
    {
        int table;
        const int* fields;
    } tables[] = {{k_rects, k_rectFields},
                  {k_frames, k_frameFields},
                  {k_fmodules, k_fmoduleFields},
                  {k_anims, k_animFields},
                  {k_aframes, k_aframeFields}};
    for (const auto& table : tables)
        for (std::int64_t i = 0; i < counts[table.table]; ++i)
            swapFields(data + offsets[table.table] + i * k_recordSizes[table.table], table.fields);
    return true;
}

// The HUD scale starts at 0, which collapses every quad to a point at the origin. SetHudScale must
// therefore be called before painting.
ASprite::ASprite()
    : m_data(nullptr), m_size(0), m_alpha(255), m_clipOn(false), m_clip(0, 0, 0, 0), m_hudScaleX(0.f),
      m_hudScaleY(0.f), m_scaleX(1.f), m_scaleY(1.f)
{
}

ASprite::ASprite(void* data, int size) : ASprite() { Take(data, size); }

// Runs the check again over the same bytes, which are already little-endian by then. Both sprites
// point at one block of memory, so it must outlive both. The scales are not copied either: the HUD
// scale is 0 again and the sprite's own scale 1.
ASprite::ASprite(const ASprite& other) : ASprite(other.m_data, other.m_size) {}

bool ASprite::Take(void* data, int size)
{
    // The old bank is dropped first, so a refused one leaves the sprite empty rather than on its
    // former data. Nothing is freed here: whoever owns the former bank must still hold its
    // pointer.
    Forget();
    if (!data || !PrepareBank(static_cast<std::uint8_t*>(data), size))
        return false;
    m_data = static_cast<std::uint8_t*>(data);
    m_size = size;
    return true;
}

void ASprite::Load(int resourceId)
{
    Forget();
    if (!FileManager::s_mgr)
        return;
    int size = 0;
    void* data = FileManager::s_mgr->_Load(resourceId, &size);
    if (!data)
        return;
    // On refusal the sprite keeps no pointer to the loaded bytes, so they are handed back here. On
    // success they stay loaded and GetData gives the pointer needed to return them later.
    if (!Take(data, size))
        FileManager::s_mgr->_Unload(data);
}

void ASprite::Forget()
{
    m_data = nullptr;
    m_size = 0;
}

// Without a bank every count is 0, so loops over records do not run and Record finds nothing.
int ASprite::HeaderWord(int index) const { return m_data ? getS32(m_data + 4 * index) : 0; }

const std::uint8_t* ASprite::Record(int countWord, int offsetWord, int recordSize, int index) const
{
    if (!m_data || index < 0 || index >= HeaderWord(countWord))
        return nullptr;
    // PrepareBank has shown that the whole table lies inside the bank, so checking the index is
    // enough. With frames at offset 500, frame 2 starts at 500 + 2 * 28 = 556.
    return m_data + HeaderWord(offsetWord) + static_cast<std::int64_t>(index) * recordSize;
}

const char* ASprite::NameAt(int offset) const
{
    if (!m_data || offset < 0 || offset >= m_size)
        return nullptr;
    const char* name = reinterpret_cast<const char*>(m_data + offset);
    // The search for the terminator stops at the end of the bank, so a comparison with the
    // returned name cannot read past the loaded bytes.
    return std::memchr(name, 0, static_cast<std::size_t>(m_size - offset)) ? name : nullptr;
}

int ASprite::GetNumberOfFrames() const { return HeaderWord(k_frames); }
int ASprite::GetNumberOfAnims() const { return HeaderWord(k_anims); }
int ASprite::GetNumberOfModules() const { return HeaderWord(k_modules); }

const std::uint8_t* ASprite::GetAnim(int anim) const { return Record(k_anims, 7 + k_anims, k_animSize, anim); }
const std::uint8_t* ASprite::GetAFrame(int aframe) const
{
    return Record(k_aframes, 7 + k_aframes, k_aframeSize, aframe);
}
const std::uint8_t* ASprite::GetFrame(int frame) const { return Record(k_frames, 7 + k_frames, k_frameSize, frame); }
const std::uint8_t* ASprite::GetFModule(int fmodule) const
{
    return Record(k_fmodules, 7 + k_fmodules, k_fmoduleSize, fmodule);
}
const std::uint8_t* ASprite::GetModule(int module) const
{
    return Record(k_modules, 7 + k_modules, k_moduleSize, module);
}

int ASprite::GetNumberOfAFrames(int anim) const
{
    const std::uint8_t* record = GetAnim(anim);
    return record ? getS16(record) : 0;
}

int ASprite::GetNumberOfFModules(int frame) const
{
    const std::uint8_t* record = GetFrame(frame);
    return record ? getS16(record) : 0;
}

namespace {

// The animation frame record `aframe` of the animation, null outside the table.
const std::uint8_t* animFrame(const ASprite& sprite, const std::uint8_t* anim, int aframe)
{
    // `aframe` counts from the animation's own start. An animation with 4 entries starting at
    // table index 10 maps 3 to record 13 and answers null for 4. The table lookup can still answer
    // null when the bank's start index is out of range.
    if (!anim || aframe < 0 || aframe >= getS16(anim))
        return nullptr;
    return sprite.GetAFrame(getS16(anim + 2) + aframe);
}

} // namespace

int ASprite::GetAnimDuration(int anim) const
{
    const std::uint8_t* record = GetAnim(anim);
    if (!record)
        return 0;
    int total = 0;
    // Entries whose record is outside the table add no time; GetAFrame skips them in the same way,
    // so both agree on the total.
    for (int i = 0; i < getS16(record); ++i)
        if (const std::uint8_t* aframe = animFrame(*this, record, i))
            total += getU16(aframe + 2);
    return total;
}

int ASprite::GetAFrame(int anim, int time) const
{
    const std::uint8_t* record = GetAnim(anim);
    if (!record)
        return -1;
    const int count = getS16(record);
    if (count <= 0)
        return count - 1;
    if (time < 0)
        return 0;
    int elapsed = 0;
    for (int j = 0; j < count; ++j)
    {
        if (const std::uint8_t* aframe = animFrame(*this, record, j))
            elapsed += getU16(aframe + 2);
        // Finds the first entry that ends after `time`. With durations 100, 50 and 100, time 99
        // gives 0, time 100 gives 1, and 250 or later gives the last entry, 2. Time does not wrap,
        // so a looping caller reduces it by GetAnimDuration first. An entry of duration 0 is
        // passed over unless it is the last one.
        if (elapsed > time)
            return j;
    }
    return count - 1;
}

int ASprite::GetAFrameTime(int anim, int aframe) const
{
    const std::uint8_t* record = animFrame(*this, GetAnim(anim), aframe);
    return record ? getU16(record + 2) : 0;
}

int ASprite::GetFrameFromAFrame(int anim, int aframe) const
{
    const std::uint8_t* record = animFrame(*this, GetAnim(anim), aframe);
    return record ? getU16(record) : -1;
}

namespace {

void readRect(const std::uint8_t* p, rect& out)
{
    // The stored order is left, right, top, bottom, with both horizontal edges first.
    out.left = getS32(p);
    out.right = getS32(p + 4);
    out.top = getS32(p + 8);
    out.bottom = getS32(p + 12);
}

} // namespace

bool ASprite::GetFrameBoundingRect(int frame, rect& out) const
{
    const std::uint8_t* record = GetFrame(frame);
    if (!record)
        return false;
    readRect(record + 4, out);
    return true;
}

bool ASprite::GetAnimFrameBoundingRect(int anim, int aframe, rect& out) const
{
    // A missing animation or entry gives frame -1, which the frame lookup rejects, so the result
    // is false.
    return GetFrameBoundingRect(GetFrameFromAFrame(anim, aframe), out);
}

bool ASprite::GetFrameRect(int frame, int i, rect& out) const
{
    const std::uint8_t* record = GetFrame(frame);
    if (!record || i < 0)
        return false;
    // The frame holds the index of its first rectangle, and `i` counts on from there in the shared
    // table.
    const std::uint8_t* r = Record(k_rects, 7 + k_rects, k_rectSize, getS16(record + 22) + i);
    if (!r)
        return false;
    readRect(r, out);
    return true;
}

int ASprite::GetFrameIdx(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < GetNumberOfFrames(); ++i)
    {
        // The index is below the count, so the frame record is never null here. Names compare
        // without regard to case, and the first of several equal names wins.
        const char* own = NameAt(getS32(GetFrame(i) + 24));
        if (own && strcasecmp(own, name) == 0)
            return i;
    }
    return -1;
}

int ASprite::GetAnimIdx(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < GetNumberOfAnims(); ++i)
    {
        const char* own = NameAt(getS32(GetAnim(i) + 8));
        if (own && strcasecmp(own, name) == 0)
            return i;
    }
    return -1;
}

bool ASprite::GetPixelInfoInFrame(int frame, int x, int y, int& fmodule, int& colour) const
{
    const std::uint8_t* record = GetFrame(frame);
    if (!record)
        return false;
    const int first = getS16(record + 20);
    for (int i = 0; i < getS16(record); ++i)
    {
        const std::uint8_t* fm = GetFModule(first + i);
        const std::uint8_t* module = fm ? GetModule(getU16(fm)) : nullptr;
        // Only modules of kind 0 refer to image pixels; the others are passed over.
        if (!module || module[0] != 0)
            continue;
        const int ox = getS16(fm + 2);
        const int oy = getS16(fm + 4);
        const int width = getS16(module + 6);
        const int height = getS16(module + 8);
        const rect area{ox, ox + width, oy, oy + height};
        if (!area.IsPointInside(x, y))
            continue;
        // The result is an index into the whole frame module table, not a position within the
        // frame. The first match in list order is reported, and colour stays 0 when the pixel or
        // its palette cannot be read.
        fmodule = first + i;
        colour = 0;
        // The colour of the image pixel, when the image, its pixels and its palette are there.
        const std::uint8_t* image = Record(k_images, 7 + k_images, k_imageSize, module[1]);
        if (!image)
            return true;
        // Moves the point from frame coordinates into the sheet image. With a frame module at x 10
        // whose module starts at column 200, x 13 gives column 203.
        const std::int64_t column = getS16(module + 2) - ox + x;
        const std::int64_t row = getS16(module + 4) - oy + y;
        const std::int64_t pixel = std::int64_t(getS32(image + 16)) + std::int64_t(getS32(image)) * row + column;
        const std::int64_t palette = getS32(image + 12);
        if (pixel < 0 || pixel >= m_size || palette < 0 || palette + 8 > m_size)
            return true;
        // Each pixel is one byte that selects a 4-byte colour, so index 5 lies 20 bytes into the
        // colour table. The mask then drops the top byte of the entry.
        const std::int64_t entry = std::int64_t(getS32(m_data + palette + 4)) + 4 * std::int64_t(m_data[pixel]);
        if (entry >= 0 && entry + 4 <= m_size)
            colour = getS32(m_data + entry) & 0xFFFFFF;
        return true;
    }
    return false;
}

void ASprite::SetClip(const korin::core::rect<int>& clip)
{
    m_clip = clip;
    m_clipOn = true;
}

// ---------------------------------------------------------------------------------------------
// Painting

void ASprite::PaintAFrame(int anim, int aframe, int x, int y, int rotation, int flags, void* a, void* b) const
{
    const std::uint8_t* record = animFrame(*this, GetAnim(anim), aframe);
    if (!record)
        return;
    PaintFrame(getU16(record), x, y, rotation, flags ^ (record[8] & 0x0F), a, b);
}

void ASprite::PaintFrame(int frame, int x, int y, int rotation, int flags, void* a, void* b) const
{
    const int count = GetNumberOfFModules(frame);
    // List order is paint order. The renderer draws without a depth test, so later modules land
    // over earlier ones.
    for (int i = 0; i < count; ++i)
        PaintFModule(frame, i, x, y, rotation, flags, a, b);
}

void ASprite::PaintFModule(int frame, int fmodule, int x, int y, int rotation, int flags, void* a, void* b) const
{
    const std::uint8_t* record = GetFrame(frame);
    if (!record || fmodule < 0 || fmodule >= getS16(record))
        return;
    const std::uint8_t* fm = GetFModule(getS16(record + 20) + fmodule);
    const std::uint8_t* module = fm ? GetModule(getU16(fm)) : nullptr;
    if (!module)
        return;
    // Mirrors the placement about the frame's origin. With x 100, offset 10 and width 20, the
    // module normally covers 110 to 130; flipped it covers 70 to 90.
    if (flags & k_flipX)
        x = clampToInt(std::int64_t(x) - getS16(fm + 2) - getS16(module + 6));
    else
        x = clampToInt(std::int64_t(x) + getS16(fm + 2));
    if (flags & k_flipY)
        y = clampToInt(std::int64_t(y) - getS16(fm + 4) - getS16(module + 8));
    else
        y = clampToInt(std::int64_t(y) + getS16(fm + 4));
    // Bits 0 and 1 of byte 7 become k_flipX and k_flipY when multiplied by 16. Exclusive or lets a
    // flip of the module cancel the same flip of the whole frame.
    PaintModule(getU16(fm), x, y, rotation, flags ^ ((fm[7] * 16) & 0xFF), a, b);
}

void ASprite::PaintModule(int module, int x, int y, int, int flags, void*, void*) const
{
    const std::uint8_t* record = GetModule(module);
    if (!record || !s_renderer)
        return;
    const int mx = getS16(record + 2);
    const int my = getS16(record + 4);
    const int width = getS16(record + 6);
    const int height = getS16(record + 8);
    // Module fields are 16-bit; positions may come from anywhere, so edges are made wide.
    korin::core::rect<int> dest(x, y, clampToInt(std::int64_t(x) + width), clampToInt(std::int64_t(y) + height));
    korin::core::rect<int> src(mx, my, mx + width, my + height);

    if (m_clipOn)
    {
        // With clipping on, the quad covers the clip rectangle itself and the source becomes a
        // window of the same size at one end of the module. For a module at 0 to 100 and a clip at
        // 70 to 100, the clip's centre 85 lies beyond 50, so the window takes the last 30 columns.
        // The clip is in the same units as x and y, before the HUD scale.
        const std::int64_t clipWidth = std::int64_t(m_clip.LowerRightCorner.X) - m_clip.UpperLeftCorner.X;
        const std::int64_t clipHeight = std::int64_t(m_clip.LowerRightCorner.Y) - m_clip.UpperLeftCorner.Y;
        const std::int64_t clipCentreX = (std::int64_t(m_clip.UpperLeftCorner.X) + m_clip.LowerRightCorner.X) / 2;
        const std::int64_t clipCentreY = (std::int64_t(m_clip.UpperLeftCorner.Y) + m_clip.LowerRightCorner.Y) / 2;
        const std::int64_t destCentreX = (std::int64_t(dest.UpperLeftCorner.X) + dest.LowerRightCorner.X) / 2;
        const std::int64_t destCentreY = (std::int64_t(dest.UpperLeftCorner.Y) + dest.LowerRightCorner.Y) / 2;
        const std::int64_t left = clipCentreX > destCentreX ? mx + width - clipWidth : mx;
        const std::int64_t top = clipCentreY > destCentreY ? my + height - clipHeight : my;
        src = korin::core::rect<int>(clampToInt(left), clampToInt(top), clampToInt(left + clipWidth),
                                     clampToInt(top + clipHeight));
        dest = m_clip;
    }
    // Swapping the source edges mirrors the texture while the destination stays put. This has to
    // follow the clip step, which rebuilds the source rectangle.
    if (flags & k_flipX)
        std::swap(src.UpperLeftCorner.X, src.LowerRightCorner.X);
    if (flags & k_flipY)
        std::swap(src.UpperLeftCorner.Y, src.LowerRightCorner.Y);

    // Edges are scaled one by one rather than as position and size, so two modules that share an
    // edge get the same value for it and leave no gap at a sprite scale of 1.
    const int left = clampToInt(static_cast<double>(dest.UpperLeftCorner.X) * m_hudScaleX);
    const int right = clampToInt(static_cast<double>(dest.LowerRightCorner.X) * m_hudScaleX);
    const int top = clampToInt(static_cast<double>(dest.UpperLeftCorner.Y) * m_hudScaleY);
    const int bottom = clampToInt(static_cast<double>(dest.LowerRightCorner.Y) * m_hudScaleY);

    // Each edge moves away from the integer centre by the scale.
    const std::int64_t cx = (std::int64_t(left) + right) / 2;
    // With edges 100 and 140 and a scale of 0.5, the centre is 120 and the edges become 110 and
    // 130. A scale of 1 leaves them unchanged.
    const std::int64_t cy = (std::int64_t(top) + bottom) / 2;
    auto scaled = [](std::int64_t c, int edge, float scale) {
        return clampToInt(c + std::int64_t(clampToInt(static_cast<double>(edge - c) * scale)));
    };
    dest = korin::core::rect<int>(scaled(cx, left, m_scaleX), scaled(cy, top, m_scaleY), scaled(cx, right, m_scaleX),
                                  scaled(cy, bottom, m_scaleY));
    s_renderer->AppendQuad(dest, src, m_alpha);
}

// ---------------------------------------------------------------------------------------------
// Renderer

ASprite::Renderer* ASprite::s_renderer = nullptr;

ASprite::Renderer::Renderer(int textureId)
    : Renderer(textureId, Application::s_instance ? Application::s_instance->GetVideoDriver() : nullptr)
{
}

ASprite::Renderer::Renderer(int textureId, korin::video::IVideoDriver* driver)
    : m_textureId(textureId), m_uScale(0.f), m_vScale(0.f), m_vertexCount(0), m_driver(driver), m_drawCount(0)
{
    using namespace korin::video;
    // Registered before the driver is checked, so a renderer without a driver still becomes the
    // current one. It replaces an earlier renderer without deleting it.
    s_renderer = this;
    if (!m_driver)
        return;
    if (CMaterialRendererManager* manager = m_driver->getMaterialRendererManager())
        m_material = manager->createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH);

    boost::intrusive_ptr<ITexture> texture;
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetName(textureId) : nullptr;
    if (name && m_driver->getTextureManager())
    {
        // The sheet goes to the device as it is loaded, not on first draw.
        SScopedDriverOption upload(m_driver, EVDO_TEXTURE_UPLOAD, false);
        texture = m_driver->getTextureManager()->getTexture(name, nullptr);
    }
    if (texture)
    {
        if (m_material && m_material->getMaterialRenderer())
        {
            const std::uint16_t parameter = m_material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
            if (parameter != CMaterialRenderer::NoParameter)
                m_material->setParameter(parameter, 0, texture);
        }
        // Source rectangles are in sheet pixels, and this maps 1024 of them to one whole texture:
        // pixel 512 becomes 0.5. Without a texture the scales stay 0 until SetTextureScale is
        // called.
        m_uScale = 1.f / 1024.f;
        m_vScale = 1.f / 1024.f;
    }

    m_buffer = m_driver->createBuffer(EBT_VERTEX, EBU_DYNAMIC, 0, nullptr, true);
    if (!m_buffer)
        return;
    m_buffer->reset(k_maxVertices * k_vertexSize, new std::uint8_t[k_maxVertices * k_vertexSize](), true);
    m_streams = CVertexStreams::allocate(EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_COLOR0);
    if (!m_streams)
        return;
    // The offsets must match the bytes AppendQuad writes: three position floats at 0, two texture
    // floats at 12 and four colour bytes at 20, 24 bytes in all.
    m_streams->setStream(EVA_POSITION, SVertexStream(m_buffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, k_vertexSize));
    m_streams->setStream(EVA_TEXCOORD0, SVertexStream(m_buffer, 12, EVA_TEXCOORD0, EVAVT_FLOAT, 2, k_vertexSize));
    m_streams->setStream(EVA_COLOR0, SVertexStream(m_buffer, 20, EVA_COLOR0, EVAVT_UBYTE, 4, k_vertexSize));
    m_streams->setFlag(CVertexStreams::EF_HOMOGENEOUS, true);
    m_streams->setVertexCount(k_maxVertices);
}

ASprite::Renderer::~Renderer()
{
    // Destroying an older renderer must not unregister a newer one that has taken its place.
    if (s_renderer == this)
        s_renderer = nullptr;
    m_streams = nullptr;
    m_buffer = nullptr;
    m_material = nullptr;
}

void ASprite::Renderer::Clear()
{
    // The current renderer must have been created with new for this call. Deleting null does
    // nothing, so it may be called when there is none.
    delete s_renderer;
    s_renderer = nullptr;
}

// Vertices not yet drawn are discarded. End does not reset the count, so without a new Begin the
// next quads would follow the old ones and the old ones would be drawn again.
void ASprite::Renderer::Begin() { m_vertexCount = 0; }

void ASprite::Renderer::AppendQuad(const korin::core::rect<int>& dest, const korin::core::rect<int>& src, int alpha)
{
    if (!m_buffer)
        return;
    // A full buffer is drawn before the quad starts the next batch.
    if (m_vertexCount + 6 > k_maxVertices)
    {
        // A batch holds 170 quads, 1020 vertices; the 171st would need 1026 and starts the next
        // batch. The draw comes before the buffer is mapped for writing.
        Draw();
        m_vertexCount = 0;
    }
    std::uint8_t* vertices = static_cast<std::uint8_t*>(m_buffer->map(korin::video::EBMA_WRITE_CPU));
    if (!vertices)
        return;
    const float u0 = src.UpperLeftCorner.X * m_uScale;
    const float u1 = src.LowerRightCorner.X * m_uScale;
    const float v0 = src.UpperLeftCorner.Y * m_vScale;
    const float v1 = src.LowerRightCorner.Y * m_vScale;
    const float x0 = static_cast<float>(dest.UpperLeftCorner.X);
    const float x1 = static_cast<float>(dest.LowerRightCorner.X);
    const float y0 = static_cast<float>(dest.UpperLeftCorner.Y);
    const float y1 = static_cast<float>(dest.LowerRightCorner.Y);
    // Two triangles share the diagonal from top right to bottom left, and both wind the same way.
    const float corners[6][4] = {{x1, y1, u1, v1}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                                 {x0, y1, u0, v1}, {x1, y0, u1, v0}, {x0, y0, u0, v0}};
    std::uint8_t* out = vertices + m_vertexCount * k_vertexSize;
    for (const auto& corner : corners)
    {
        const float fields[5] = {corner[0], corner[1], 0.f, corner[2], corner[3]};
        std::memcpy(out, fields, sizeof(fields));
        out[20] = 255;
        out[21] = 255;
        out[22] = 255;
        // Only the low 8 bits of alpha are kept, so 256 would become 0.
        out[23] = static_cast<std::uint8_t>(alpha & 0xFF);
        out += k_vertexSize;
    }
    m_vertexCount += 6;
    m_buffer->unmap();
}

void ASprite::Renderer::End() { Draw(); }

void ASprite::Renderer::Draw()
{
    if (!m_driver || !m_streams || m_vertexCount <= 0)
        return;
    // The material may be null when it could not be created; 0xFF is then passed in place of its
    // technique.
    m_driver->setMaterial(m_material, m_material ? m_material->getTechnique() : std::uint8_t(0xFF));
    m_driver->setDepthTestEnable(false);
    m_driver->setDepthMask(false);
    // There is no index buffer: vertices are taken in order, three to a triangle, which is why a
    // quad stores six.
    const korin::video::CPrimitiveStream triangles(boost::intrusive_ptr<korin::video::IBuffer>(),
                                                   korin::video::EIT_NONE, 0, m_vertexCount, 0, m_vertexCount,
                                                   korin::video::EPT_TRIANGLES);
    m_driver->draw(m_streams, triangles, nullptr, nullptr);
    ++m_drawCount;
}
