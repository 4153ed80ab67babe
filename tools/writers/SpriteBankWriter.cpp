/*
 * Lays a sprite bank out in one pass. The record counts and sizes fix every table's offset up
 * front, the records go into one buffer, and the variable-length data they point to gathers in a
 * tail that is joined on at the end. Tail offsets are handed out while the records are being
 * written, so the order and size of what each loop writes must agree with the size list. A regular
 * test bank can be generated and passed through the same builder.
 */
#include "tools/writers/SpriteBankWriter.h"

namespace tarn {
namespace test {

namespace {

// Appends integers byte by byte in the chosen order, whatever the host's own order is. Signed
// values pass through the unsigned type of their width, so −1 as an i16 becomes FF FF.
class Out
{
public:
    explicit Out(bool bigEndian) : Big(bigEndian) {}

    void put(std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
        {
            // The shift picks the byte by significance: 0x1234 in two bytes is written 34 12 with
            // shifts 0 and 8, or 12 34 with shifts 8 and 0 when big-endian.
            const int shift = 8 * (Big ? bytes - 1 - i : i);
            Bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }
    void i32(std::int32_t v) { put(static_cast<std::uint32_t>(v), 4); }
    void i16(std::int16_t v) { put(static_cast<std::uint16_t>(v), 2); }
    void u8(std::uint8_t v) { Bytes.push_back(static_cast<char>(v)); }
    void patch32(std::size_t at, std::int32_t v)
    {
        Out field(Big);
        field.i32(v);
        Bytes.replace(at, 4, field.Bytes);
    }

    bool Big;
    std::string Bytes;
};

constexpr int HeaderSize = 56;

} // namespace

std::string buildSpriteBank(const SpriteBank& bank, bool bigEndian)
{
    std::size_t fmoduleCount = 0;
    std::size_t aframeCount = 0;
    for (const BankFrame& frame : bank.frames)
        fmoduleCount += frame.modules.size();
    for (const BankAnim& anim : bank.anims)
        aframeCount += anim.frames.size();
    const std::size_t counts[7] = {bank.images.size(), bank.modules.size(), bank.rects.size(), bank.frames.size(),
                                   fmoduleCount,       bank.anims.size(),   aframeCount};
    // Bytes per record, in the order of the counts. Each must equal what its loop below writes,
    // such as 4 * 2 + 1 = 9 for an animation frame; a mismatch would move the later tables and the
    // tail away from their stored offsets.
    const int sizes[7] = {20, 10, 16, 28, 8, 12, 9};
    std::size_t offsets[7];
    std::size_t at = HeaderSize;
    for (int t = 0; t < 7; ++t)
    {
        // An empty table shares its offset with the next one. For squareBank(2, 16, 3) the offsets
        // are 56, 56, 76, 76, 132, 148 and 172, and the tail starts at 190.
        offsets[t] = at;
        at += counts[t] * sizes[t];
    }
    // Names, palettes and pixels follow the tables, each where the records say.
    std::string tail;
    auto place = [&](const std::string& bytes) {
        // Taken before the append and counted from the start of the resource; `at` is final here,
        // the end of the last table.
        const std::size_t where = at + tail.size();
        tail += bytes;
        return static_cast<std::int32_t>(where);
    };
    auto name = [&](const std::string& text) { return place(text + std::string(1, '\0')); };

    Out out(bigEndian);
    for (int t = 0; t < 7; ++t)
        out.i32(static_cast<std::int32_t>(counts[t]));
    for (int t = 0; t < 7; ++t)
        out.i32(static_cast<std::int32_t>(offsets[t]));

    for (const BankImage& image : bank.images)
    {
        // Built from the inside out: the palette record needs the colours' offset, and the image
        // record needs the palette's.
        Out colours(bigEndian);
        for (std::uint32_t c : image.palette)
            colours.i32(static_cast<std::int32_t>(c));
        const std::int32_t colourTable = place(colours.Bytes);
        Out palette(bigEndian);
        palette.i32(static_cast<std::int32_t>(image.palette.size()));
        palette.i32(colourTable);
        const std::int32_t paletteAt = place(palette.Bytes);
        const std::int32_t pixels = place(std::string(image.pixels.begin(), image.pixels.end()));
        out.i32(image.width);
        out.i32(0);
        out.i32(0);
        out.i32(paletteAt);
        out.i32(pixels);
    }
    for (const BankModule& module : bank.modules)
    {
        out.u8(module.type);
        // Both forms fill 6 bytes before the width. In the packed one, image 1 and x 16 make
        // 0x1001, stored as 01 10 00 00 or, big-endian, as 00 00 10 01, so the swap crosses field
        // borders. It does not store module.y.
        if (module.type == 0)
        {
            out.u8(module.image);
            out.i16(module.x);
            out.i16(module.y);
        }
        else
        {
            // Image index and x stored as one 32-bit field; y's first byte is its last.
            out.i32((static_cast<std::int32_t>(module.x) << 8) | module.image);
            out.u8(0);
        }
        out.i16(module.width);
        out.i16(module.height);
    }
    for (const auto& r : bank.rects)
        for (std::int32_t v : r)
            out.i32(v);
    std::int16_t firstModule = 0;
    for (const BankFrame& frame : bank.frames)
    {
        out.i16(static_cast<std::int16_t>(frame.modules.size()));
        out.i16(0);
        for (std::int32_t v : frame.bounds)
            out.i32(v);
        // Index into the one table all frames share: frames of 2, 3 and 1 modules start at 0, 2
        // and 5. The frame-module loop must therefore walk the frames in this same order.
        out.i16(firstModule);
        out.i16(frame.firstRect);
        out.i32(name(frame.name));
        firstModule = static_cast<std::int16_t>(firstModule + frame.modules.size());
    }
    for (const BankFrame& frame : bank.frames)
        for (const BankFrameModule& fm : frame.modules)
        {
            out.i16(static_cast<std::int16_t>(fm.module));
            out.i16(fm.x);
            out.i16(fm.y);
            out.u8(0);
            out.u8(fm.flags);
        }
    std::int16_t firstAFrame = 0;
    for (const BankAnim& anim : bank.anims)
    {
        out.i16(static_cast<std::int16_t>(anim.frames.size()));
        out.i16(firstAFrame);
        out.i32(0);
        out.i32(name(anim.name));
        firstAFrame = static_cast<std::int16_t>(firstAFrame + anim.frames.size());
    }
    for (const BankAnim& anim : bank.anims)
        for (const BankAFrame& aframe : anim.frames)
        {
            out.i16(static_cast<std::int16_t>(aframe.frame));
            out.i16(static_cast<std::int16_t>(aframe.duration));
            out.i16(aframe.x);
            out.i16(aframe.y);
            out.u8(aframe.flags);
        }
    return out.Bytes + tail;
}

// Adds no image, though every module refers to image 0. Module i starts at x = i * size, which has
// to fit an int16; a count of 0 gives an empty bank.
SpriteBank squareBank(int count, int size, int duration)
{
    SpriteBank bank;
    for (int i = 0; i < count; ++i)
    {
        BankModule module;
        module.x = static_cast<std::int16_t>(i * size);
        module.width = static_cast<std::int16_t>(size);
        module.height = static_cast<std::int16_t>(size);
        bank.modules.push_back(module);
        BankFrame frame;
        frame.bounds = {0, size, 0, size};
        BankFrameModule fm;
        fm.module = static_cast<std::uint16_t>(i);
        frame.modules.push_back(fm);
        frame.name = "frame" + std::to_string(i);
        bank.frames.push_back(frame);
        BankAnim anim;
        BankAFrame aframe;
        aframe.frame = static_cast<std::uint16_t>(i);
        aframe.duration = static_cast<std::uint16_t>(duration);
        anim.frames.push_back(aframe);
        anim.name = "anim" + std::to_string(i);
        bank.anims.push_back(anim);
    }
    return bank;
}

} // namespace test
} // namespace tarn
