/*
 * Writes an image as an uncompressed TGA file, one row at a time through a single row buffer, so
 * no converted copy of the whole picture is needed. writeImage picks one of three file layouts
 * from the image's bits per pixel, converts the first row, then writes the header, the rows in the
 * image's order and the footer. A failed conversion or write stops the rows and makes the result
 * false.
 */
#include "engine/video/CImageWriterTGA.h"

#include <cstdint>
#include <cstring>

#include "engine/core/processBuffer.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/LittleEndian.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

constexpr unsigned HeaderSize = 18;
constexpr unsigned FooterSize = 26;
// Uncompressed true colour.
constexpr std::uint8_t ImageType = 2;
// The header stores sizes in 16 bits.
constexpr int MaxSide = 0xFFFF;

bool writeAll(io::IWriteFile* file, const void* bytes, unsigned size) { return file->write(bytes, size) == size; }

} // namespace

bool CImageWriterTGA::isAWriteableFileExtension(const char* fileName) const
{
    return fileName && (std::strstr(fileName, ".tga") || std::strstr(fileName, ".TGA"));
}

bool CImageWriterTGA::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, unsigned) const
{
    if (!file || !image || !image->getData())
        return false;
    const core::dimension2d<int> size = image->getDimension();
    // A larger side would wrap in the header's 16-bit field: 70000 would be stored as 4464.
    if (size.Width <= 0 || size.Height <= 0 || size.Width > MaxSide || size.Height > MaxSide)
        return false;
    const E_PIXEL_FORMAT format = image->getPixelFormat();
    // Rows of blocks are not rows of pixels.
    if (pixel_format::getDesc(format).Flags & pixel_format::EPFF_COMPRESSED)
        return false;

    E_PIXEL_FORMAT layout;
    std::uint8_t depth;
    std::uint8_t descriptor;
    switch (pixel_format::getDesc(format).BitsPerPixel)
    {
    case 16:
        layout = EPF_A1R5G5B5;
        depth = 16;
        // 0x20 marks the first stored row as the top one, and the low 1 declares one alpha bit;
        // without it CImageLoaderTGA would make every pixel opaque when reading the file back.
        descriptor = 0x21;
        break;
    case 24:
        layout = EPF_B8G8R8;
        depth = 24;
        descriptor = 0x20;
        break;
    // Every other pixel size, 8 bits included, is written as 32-bit pixels.
    default:
        layout = EPF_B8G8R8A8;
        depth = 32;
        descriptor = 0x20;
        break;
    }

    const unsigned width = unsigned(size.Width);
    const unsigned height = unsigned(size.Height);
    const unsigned rowSize = unsigned(pixel_format::computePitch(layout, width));
    const unsigned pitch = image->getPitch();
    const unsigned char* pixels = static_cast<const unsigned char*>(image->getData());

    core::SScopedEnableProcessBufferHeapExcess excess;
    core::SScopedProcessArray<unsigned char> row(rowSize);
    if (!row.get())
        return false;
    // The first row is converted before anything is written, so that pixels that cannot be
    // converted leave no partial file behind.
    if (!pixel_format::convert(format, pixels, pitch, layout, row.get(), rowSize, width, 1, false))
        return false;

    // The bytes left zero mean no ID, no colour map and an origin of 0, so the pixels follow the
    // header directly.
    unsigned char header[HeaderSize] = {};
    header[2] = ImageType;
    io::le::putU16(header + 12, static_cast<std::uint16_t>(width));
    io::le::putU16(header + 14, static_cast<std::uint16_t>(height));
    header[16] = depth;
    header[17] = descriptor;
    if (!writeAll(file, header, HeaderSize))
        return false;

    bool whole = writeAll(file, row.get(), rowSize);
    // The buffer already held row 0, so the loop starts at 1. The 64-bit offset keeps y times
    // pitch from wrapping.
    for (unsigned y = 1; whole && y < height; ++y)
        whole = pixel_format::convert(format, pixels + std::uint64_t(y) * pitch, pitch, layout, row.get(), rowSize,
                                      width, 1, false) &&
                writeAll(file, row.get(), rowSize);

    // Both offsets 0, then the signature with its zero byte.
    unsigned char footer[FooterSize] = {};
    // 18 bytes from offset 8 end exactly at the footer's 26, where
    // CImageLoaderTGA::isALoadableFileFormat looks for them.
    std::memcpy(footer + 8, "TRUEVISION-XFILE.", 18);
    const bool footerWritten = writeAll(file, footer, FooterSize);
    return whole && footerWritten;
}

IImageWriter* createImageWriterTGA() { return new CImageWriterTGA(); }

} // namespace video
} // namespace korin
