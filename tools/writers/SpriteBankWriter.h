#pragma once
// Writes sprite banks: a header of fourteen int32 (seven counts, then the byte offsets of the
// image, module, rectangle, frame, frame-module, animation and animation-frame tables), the
// seven tables of packed records, then the names, palettes, colour tables and pixel data the
// records point to. Little-endian, or every multi-byte field big-endian for the banks that
// the game converts once at load.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct BankImage
{
    // Bytes per pixel row.
    std::int32_t width = 0;
    // One colour index per pixel.
    std::vector<std::uint8_t> pixels;
    // Colours (low 24 bits) by index.
    std::vector<std::uint32_t> palette;
};

struct BankModule
{
    std::uint8_t type = 0;
    std::uint8_t image = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
};

struct BankFrameModule
{
    std::uint16_t module = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    // Bit 0 mirrors horizontally, bit 1 vertically.
    std::uint8_t flags = 0;
};

struct BankFrame
{
    // Left, right, top, bottom.
    std::array<std::int32_t, 4> bounds{0, 0, 0, 0};
    std::vector<BankFrameModule> modules;
    std::int16_t firstRect = 0;
    std::string name;
};

struct BankAFrame
{
    std::uint16_t frame = 0;
    std::uint16_t duration = 1;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t flags = 0;
};

struct BankAnim
{
    std::vector<BankAFrame> frames;
    std::string name;
};

struct SpriteBank
{
    std::vector<BankImage> images;
    std::vector<BankModule> modules;
    // Left, right, top, bottom.
    std::vector<std::array<std::int32_t, 4>> rects;
    std::vector<BankFrame> frames;
    std::vector<BankAnim> anims;
};

// Header word offsets, for tests that damage a bank.
constexpr int bankCountWord(int table) { return 4 * table; }
constexpr int bankOffsetWord(int table) { return 28 + 4 * table; }

std::string buildSpriteBank(const SpriteBank& bank, bool bigEndian = false);

// A bank of `count` square modules of `size` pixels laid in a row over the sheet, one frame
// per module (its module at the frame's point) and one animation per frame, each lasting
// `duration` ticks.
SpriteBank squareBank(int count, int size, int duration);

} // namespace test
} // namespace tarn
