/*
 * Encodes an image description to PNG in memory. writePng checks the row data, prepares the row
 * pointers and palette that libpng wants, and hands them to encode, which runs the libpng calls
 * and collects output through appendData. A failure on the way yields an empty result.
 */
#include "tools/writers/PngWriter.h"

#include <csetjmp>

#include <png.h>

namespace tarn
{
namespace test
{

namespace
{

void appendData(png_structp png, png_bytep data, png_size_t length)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passing null instead would make libpng use its default flush, which treats the io pointer as a
// FILE.
void noFlush(png_structp) {}

int channelsOf(int colorType)
{
    switch (colorType)
    {
    case 0:
    case 3:
        return 1;
    case 4:
        return 2;
    case 2:
        return 3;
    default:
        return 4;
    }
}

// All libpng calls of one write; a libpng error returns here through the jump buffer.
// Nothing in its frame needs a destructor: a jump skips them.
bool encode(png_structp png, png_infop info, const PngImage& plan, std::vector<png_bytep>& rows,
            std::vector<png_color>& palette, Bytes& out)
{
    // Has to come before the other libpng calls here, because their errors jump to it.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, appendData, noFlush);
    png_set_IHDR(png, info, plan.width, plan.height, plan.bitDepth, plan.colorType,
                 plan.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!plan.transparency.empty())
    {
        if (plan.colorType == 3)
            png_set_tRNS(png, info, plan.transparency.data(), static_cast<int>(plan.transparency.size()), nullptr);
        else
        {
            png_color_16 colour{};
            auto value = [&](std::size_t i)
            {
                // Joins two bytes, high one first: 0x12, 0x34 give 0x1234. A pair that is missing
                // or incomplete counts as 0.
                return static_cast<png_uint_16>(
                    i + 1 < plan.transparency.size() ? (plan.transparency[i] << 8) | plan.transparency[i + 1] : 0);
            };
            // Grey and red both read the first pair; libpng uses the member that fits the colour
            // type.
            colour.gray = value(0);
            colour.red = value(0);
            colour.green = value(2);
            colour.blue = value(4);
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

} // namespace

std::uint32_t pngRowBytes(const PngImage& plan)
{
    // Computed in 64 bits so that large widths don't overflow, then rounded up to whole bytes: 3
    // pixels of 1-bit grey take 3 bits, hence 1 byte.
    const std::uint64_t bits = std::uint64_t(plan.width) * channelsOf(plan.colorType) * plan.bitDepth;
    return static_cast<std::uint32_t>((bits + 7) / 8);
}

Bytes writePng(const PngImage& plan)
{
    const std::uint32_t rowBytes = pngRowBytes(plan);
    // Short row data is refused here, as the pointers below would run past its end; surplus bytes
    // are ignored.
    if (plan.rows.size() < std::uint64_t(rowBytes) * plan.height)
        return Bytes();
    std::vector<png_bytep> rows(plan.height ? plan.height : 1);
    for (std::uint32_t y = 0; y < plan.height; ++y)
        rows[y] = const_cast<png_bytep>(plan.rows.data()) + std::size_t(y) * rowBytes;

    std::vector<png_color> palette;
    // A trailing entry with fewer than three bytes is dropped.
    for (std::size_t i = 0; i + 2 < plan.palette.size(); i += 3)
        palette.push_back(png_color{plan.palette[i], plan.palette[i + 1], plan.palette[i + 2]});

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return Bytes();
    png_infop info = png_create_info_struct(png);
    Bytes out;
    const bool written = info && encode(png, info, plan, rows, palette, out);
    png_destroy_write_struct(&png, &info);
    // After an error, out may hold part of a file, so it is discarded.
    return written ? out : Bytes();
}

} // namespace test
} // namespace tarn
