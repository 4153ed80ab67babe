// Writes starting inputs for the PNG, DDS and PVR loader fuzz targets with the fixture writers.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/DdsWriter.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/PvrWriter.h"

namespace
{

using tarn::test::Bytes;

// The range constructor keeps zero bytes, where building from a C string would stop at the first
// one.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A repeatable filler: 5, 34, 63 and so on, wrapping modulo 256. As 29 is odd, 256 bytes in a row
// hold each value once.
Bytes counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 29 + 5);
    return b;
}

#if defined(TARN_SEEDS_png_loader)
// One TARN_SEEDS_ macro picks which seeds() is compiled, and main needs exactly one of them.
std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    tarn::test::PngImage palette;
    // Five 4-bit indices take 20 bits, so a row is 3 bytes and three rows are 9. The alpha values
    // cover just the first three of the 16 palette entries.
    palette.width = 5;
    palette.height = 3;
    palette.colorType = 3;
    palette.bitDepth = 4;
    palette.palette = counting(3 * 16);
    palette.transparency = {0, 100, 200};
    palette.rows = counting(3 * 3);
    out.push_back(text(tarn::test::writePng(palette)));
    tarn::test::PngImage grey16;
    grey16.width = 4;
    grey16.height = 2;
    grey16.colorType = 0;
    grey16.bitDepth = 16;
    grey16.rows = counting(16);
    out.push_back(text(tarn::test::writePng(grey16)));
    tarn::test::PngImage greyAlpha;
    greyAlpha.width = 3;
    greyAlpha.height = 3;
    greyAlpha.colorType = 4;
    greyAlpha.interlaced = true;
    // Nine pixels of grey and alpha, one byte each.
    greyAlpha.rows = counting(18);
    out.push_back(text(tarn::test::writePng(greyAlpha)));
    tarn::test::PngImage rgba;
    rgba.width = 8;
    rgba.height = 8;
    rgba.colorType = 6;
    rgba.rows = counting(256);
    out.push_back(text(tarn::test::writePng(rgba)));
    return out;
}
#elif defined(TARN_SEEDS_dds_loader)
std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    // Four levels in blocks of 16 bytes: 8x8 needs four blocks, while 4x4, 2x2 and 1x1 still take
    // a whole block each.
    tarn::test::DdsSpec dxt = tarn::test::ddsCompressed("DXT5", 8, 8);
    dxt.caps |= 0x400000;
    dxt.mipMapCount = 4;
    dxt.data = counting(64 + 16 + 16 + 16);
    out.push_back(text(tarn::test::writeDds(dxt)));
    // Each of the six faces has 2x2 and then 1x1 pixels of four bytes, 16 + 4 = 20.
    tarn::test::DdsSpec cube = tarn::test::ddsMasks(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 2, 2);
    cube.caps2 = 0x200 | 0xFC00;
    cube.caps |= 0x400000;
    cube.mipMapCount = 2;
    cube.data = counting(6 * 20);
    out.push_back(text(tarn::test::writeDds(cube)));
    // Rows are padded: three 2-byte pixels fill 6 bytes of a pitch of 8, so three rows take 24.
    tarn::test::DdsSpec grey = tarn::test::ddsMasks(0x20001, 16, 0xFF, 0, 0, 0xFF00, 3, 3);
    grey.flags |= 0x8;
    grey.pitchOrLinearSize = 8;
    grey.data = counting(24);
    out.push_back(text(tarn::test::writeDds(grey)));
    tarn::test::DdsSpec atc = tarn::test::ddsCompressed("ATCA", 8, 8);
    atc.flags |= 0x80000;
    atc.pitchOrLinearSize = 64;
    atc.data = counting(64);
    out.push_back(text(tarn::test::writeDds(atc)));
    return out;
}
#elif defined(TARN_SEEDS_pvr_loader)
std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    tarn::test::PvrSpec rgba;
    rgba.width = 4;
    rgba.height = 4;
    rgba.flags = 0x12 | 0x100;
    // The count leaves out the top level: 4x4, 2x2 and 1x1 at four bytes a pixel make 84.
    rgba.mipMapCount = 2;
    rgba.data = counting(84);
    out.push_back(text(tarn::test::writePvr(rgba)));
    // The same picture again with only the tag changed, so that both forms have a seed.
    rgba.tagged = true;
    out.push_back(text(tarn::test::writePvr(rgba)));
    tarn::test::PvrSpec pvrtc;
    pvrtc.width = 8;
    pvrtc.height = 8;
    pvrtc.flags = 0x19 | 0x8000 | 0x200;
    pvrtc.data = counting(32);
    out.push_back(text(tarn::test::writePvr(pvrtc)));
    tarn::test::PvrSpec cube;
    cube.width = 2;
    cube.height = 2;
    cube.flags = 0x13 | 0x1000;
    cube.surfaceCount = 6;
    cube.data = counting(6 * 8);
    out.push_back(text(tarn::test::writePvr(cube)));
    return out;
}
#endif

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
