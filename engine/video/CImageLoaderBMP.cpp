#include "engine/video/CImageLoaderBMP.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "engine/io/IReadFile.h"
#include "engine/io/LittleEndian.h"
#include "engine/video/imageFileSupport.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

// The file header and the information header, read in one piece.
constexpr unsigned HeaderSize = 54;
// "BM", read as a little-endian word.
constexpr std::uint16_t BitmapId = 0x4D42;

enum E_BMP_COMPRESSION : std::uint32_t
{
    EBC_NONE = 0,
    EBC_RLE8 = 1,
    EBC_RLE4 = 2,
    EBC_BITFIELDS = 3
};

struct SBMPHeader
{
    std::uint16_t Id;
    std::uint32_t FileSize;
    std::uint32_t Reserved;
    std::uint32_t BitmapDataOffset;
    std::uint32_t BitmapHeaderSize;
    std::int32_t Width;
    std::int32_t Height;
    std::uint16_t Planes;
    std::uint16_t BPP;
    std::uint32_t Compression;
    std::uint32_t BitmapDataSize;
    std::int32_t PixelPerMeterX;
    std::int32_t PixelPerMeterY;
    std::uint32_t Colors;
    std::uint32_t ImportantColors;
};

SBMPHeader parseHeader(const unsigned char* p)
{
    SBMPHeader h;
    h.Id = io::le::getU16(p + 0);
    h.FileSize = io::le::getU32(p + 2);
    h.Reserved = io::le::getU32(p + 6);
    h.BitmapDataOffset = io::le::getU32(p + 10);
    h.BitmapHeaderSize = io::le::getU32(p + 14);
    h.Width = io::le::getS32(p + 18);
    h.Height = io::le::getS32(p + 22);
    h.Planes = io::le::getU16(p + 26);
    h.BPP = io::le::getU16(p + 28);
    h.Compression = io::le::getU32(p + 30);
    h.BitmapDataSize = io::le::getU32(p + 34);
    h.PixelPerMeterX = io::le::getS32(p + 38);
    h.PixelPerMeterY = io::le::getS32(p + 42);
    h.Colors = io::le::getU32(p + 46);
    h.ImportantColors = io::le::getU32(p + 50);
    return h;
}

std::uint64_t roundUp4(std::uint64_t bytes) { return (bytes + 3u) & ~std::uint64_t(3u); }

// Stores a 4-bit pixel at nibble `q` of the output, the high nibble of a byte first.
inline void putNibble(unsigned char* out, std::uint64_t q, unsigned value)
{
    unsigned char& b = out[q >> 1];
    b = (q & 1u) ? static_cast<unsigned char>((b & 0xF0u) | (value & 0x0Fu))
                 : static_cast<unsigned char>((b & 0x0Fu) | ((value & 0x0Fu) << 4));
}

// Decodes a run-length stream into an output of `end` pixels, rows `linePixels` apart. A pixel
// is a byte of 8-bit data or a nibble of 4-bit data (`pixelsPerByte`); `run(o, count, code)`
// writes a run and `copy(o, bytes, count)` the pixels of an absolute run. Decoding ends at the
// end of the data, at the end of the bitmap or at the end-of-bitmap code. A run or a move that
// would pass the end of the bitmap, or an absolute run that the data ends inside, writes what
// fits and ends the stream: the picture keeps what was written.
template <typename Run, typename Copy>
void decodeRLE(const unsigned char* in, std::uint64_t inSize, std::uint64_t end, std::uint64_t linePixels,
               unsigned pixelsPerByte, Run run, Copy copy)
{
    std::uint64_t i = 0;
    std::uint64_t o = 0;
    std::uint64_t line = 0;
    while (i < inSize && o < end)
    {
        if (inSize - i < 2)
            return;
        const unsigned count = in[i];
        const unsigned code = in[i + 1];
        i += 2;
        if (count)
        {
            const std::uint64_t fits = std::min<std::uint64_t>(count, end - o);
            run(o, unsigned(fits), code);
            o += fits;
            continue;
        }
        switch (code)
        {
        case 0: // end of line
            ++line;
            o = line * linePixels;
            break;
        case 1: // end of bitmap
            return;
        case 2: // delta: right and up (in file order: down the stored rows)
        {
            if (inSize - i < 2)
                return;
            const std::uint64_t dx = in[i];
            const std::uint64_t dy = in[i + 1];
            i += 2;
            // The move counts pixels from the current one, whichever nibble it is in.
            const std::uint64_t target = o + dx + dy * linePixels;
            if (target > end)
                return;
            o = target;
            line += dy;
            break;
        }
        default:
        {
            // Absolute run: `code` pixels from the following bytes, which end on a 16-bit boundary.
            const std::uint64_t bytes = (code + pixelsPerByte - 1u) / pixelsPerByte;
            const std::uint64_t fits =
                std::min<std::uint64_t>(std::min<std::uint64_t>(code, (inSize - i) * pixelsPerByte), end - o);
            copy(o, in + i, unsigned(fits));
            if (fits < code)
                return;
            i += bytes + (bytes & 1u);
            o += code;
            break;
        }
        }
    }
}

// Runs of 8-bit pixels into rows `lineSize` bytes apart.
void decodeRLE8(const unsigned char* in, std::uint64_t inSize, unsigned char* out, std::uint64_t outSize,
                        std::uint64_t lineSize)
{
    decodeRLE(
        in, inSize, outSize, lineSize, 1u,
        [out](std::uint64_t o, unsigned count, unsigned code) { std::memset(out + o, int(code), count); },
        [out](std::uint64_t o, const unsigned char* bytes, unsigned count) { std::memcpy(out + o, bytes, count); });
}

// Runs of 4-bit pixels; a run alternates two pixels, the high nibble first.
void decodeRLE4(const unsigned char* in, std::uint64_t inSize, unsigned char* out, std::uint64_t outSize,
                        std::uint64_t lineSize)
{
    decodeRLE(
        in, inSize, outSize * 2, lineSize * 2, 2u,
        [out](std::uint64_t q, unsigned count, unsigned code) {
            for (unsigned k = 0; k < count; ++k)
                putNibble(out, q + k, (k & 1u) ? code : code >> 4);
        },
        [out](std::uint64_t q, const unsigned char* bytes, unsigned count) {
            for (unsigned k = 0; k < count; ++k)
            {
                const unsigned b = bytes[k / 2];
                putNibble(out, q + k, (k & 1u) ? b : b >> 4);
            }
        });
}

bool isPlainFormat(E_PIXEL_FORMAT format, unsigned bitsPerPixel)
{
    const pixel_format::SPixelFormatDesc& d = pixel_format::getDesc(format);
    const std::uint32_t excluded = pixel_format::EPFF_COMPRESSED | pixel_format::EPFF_FLOAT |
                                   pixel_format::EPFF_DEPTH | pixel_format::EPFF_STENCIL;
    return format != EPF_UNKNOWN && d.BitsPerPixel == bitsPerPixel && !(d.Flags & excluded);
}

// Sets `bits` in every pixel of every row.
void setBits16(unsigned char* data, std::uint64_t lineSize, std::uint32_t width, std::uint32_t rows, std::uint16_t bits)
{
    for (std::uint32_t y = 0; y < rows; ++y)
    {
        unsigned char* p = data + y * lineSize;
        for (std::uint32_t x = 0; x < width; ++x, p += 2)
            io::le::putU16(p, static_cast<std::uint16_t>(io::le::getU16(p) | bits));
    }
}

void setBits32(unsigned char* data, std::uint64_t lineSize, std::uint32_t width, std::uint32_t rows, std::uint32_t bits)
{
    for (std::uint32_t y = 0; y < rows; ++y)
    {
        unsigned char* p = data + y * lineSize;
        for (std::uint32_t x = 0; x < width; ++x, p += 4)
            io::le::putU32(p, io::le::getU32(p) | bits);
    }
}

// Whether any pixel has one of `bits` set.
bool anyBits32(const unsigned char* data, std::uint64_t lineSize, std::uint32_t width, std::uint32_t rows,
               std::uint32_t bits)
{
    for (std::uint32_t y = 0; y < rows; ++y)
    {
        const unsigned char* p = data + y * lineSize;
        for (std::uint32_t x = 0; x < width; ++x, p += 4)
            if (io::le::getU32(p) & bits)
                return true;
    }
    return false;
}

} // namespace

bool CImageLoaderBMP::isALoadableFileExtension(const char* fileName) const
{
    return fileName && (std::strstr(fileName, ".bmp") || std::strstr(fileName, ".BMP"));
}

bool CImageLoaderBMP::isALoadableFileFormat(io::IReadFile* file) const
{
    if (!file)
        return false;
    unsigned char id[2];
    return file->read(id, 2) == 2 && id[0] == 'B' && id[1] == 'M';
}

boost::intrusive_ptr<CImage> CImageLoaderBMP::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    unsigned char raw[HeaderSize];
    if (file->read(raw, HeaderSize) != int(HeaderSize))
        return nullptr;
    const SBMPHeader header = parseHeader(raw);
    if (header.Id != BitmapId)
        return nullptr;
    if (header.Compression > EBC_BITFIELDS)
    {
        os::Printer::log("Compression mode not supported.", ELL_ERROR);
        return nullptr;
    }
    const unsigned bpp = header.BPP;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;

    // Sizes: a negative height stores the rows top-down. Everything is computed in 64 bits and
    // must fit the 32-bit sizes of an image. A picture of no pixels is no image.
    if (header.Width == 0 || header.Height == 0)
        return nullptr;
    if (header.Width < 0 || header.Height == INT32_MIN)
        return nullptr;
    const bool topDown = header.Height < 0;
    const std::uint32_t width = std::uint32_t(header.Width);
    const std::uint32_t rows = std::uint32_t(topDown ? -std::int64_t(header.Height) : std::int64_t(header.Height));
    const std::uint64_t bytesPerRow = (std::uint64_t(width) * bpp + 7u) / 8u;
    const std::uint64_t lineSize = roundUp4(bytesPerRow);
    const std::uint64_t bitmapBytes = lineSize * rows;
    // The image is made with four bytes a pixel whatever the file's depth, and a run-length
    // file of a few bytes can claim any size: past 64 Mi pixels (8192 x 8192, twice what any
    // texture the driver takes) a header is refused before anything is allocated for it.
    constexpr std::uint64_t k_mostPixels = std::uint64_t(1) << 26;
    if (bitmapBytes > 0x7FFFFFFFu || std::uint64_t(width) * rows > k_mostPixels)
        return nullptr;

    const long position = file->getPos();
    const long fileSizeRaw = file->getSize();
    const std::uint64_t fileSize = fileSizeRaw > 0 ? std::uint64_t(fileSizeRaw) : 0u;
    if (position < 0 || std::uint64_t(header.BitmapDataOffset) < std::uint64_t(position))
        return nullptr;
    if (header.BitmapDataOffset > fileSize)
        return nullptr;
    // An information header shorter than 40 bytes has other fields at these offsets.
    if (header.BitmapHeaderSize < HeaderSize - 14)
        return nullptr;
    // Words from the end of the 40-byte header up to the bitmap data. The channel masks are the
    // first of them, inside a longer header or right after a 40-byte one; the colour table
    // starts where the information header ends.
    const std::uint64_t tableEntries = (header.BitmapDataOffset - std::uint64_t(position)) / 4u;
    const std::uint64_t paletteStart = 14u + std::uint64_t(header.BitmapHeaderSize);
    const std::uint64_t paletteEntries =
        header.BitmapDataOffset > paletteStart ? (header.BitmapDataOffset - paletteStart) / 4u : 0u;
    // A header of 56 bytes or more holds an alpha mask; a 40-byte one is followed by one when
    // there is room for a fourth word.
    const bool alphaMaskPresent = header.BitmapHeaderSize >= 56 || (header.BitmapHeaderSize < 52 && tableEntries >= 4);

    // The buffers below live until the end of the load; the excess is restored after them.
    core::SScopedEnableProcessBufferHeapExcess excess;

    // The masks: up to four words at the end of the 40-byte header.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    const unsigned maskWords = unsigned(std::min<std::uint64_t>(tableEntries, 4u));
    if (maskWords)
    {
        unsigned char bytes[16];
        if (file->read(bytes, maskWords * 4u) != int(maskWords * 4u))
            return nullptr;
        for (unsigned e = 0; e < maskWords; ++e)
            masks[e] = io::le::getU32(bytes + 4u * e);
    }
    auto entry = [&masks](unsigned e) -> std::uint32_t { return masks[e]; };

    // The colour table: only the entries a palette can use are kept.
    const unsigned colourCount = unsigned(std::min<std::uint64_t>(paletteEntries, 256u));
    core::SScopedProcessArray<std::uint32_t> table(colourCount ? colourCount : 1u);
    if (!table.get())
        return nullptr;
    if (colourCount)
    {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(table.get());
        if (!file->seek(long(paletteStart)) || file->read(bytes, colourCount * 4u) != int(colourCount * 4u))
            return nullptr;
        for (unsigned e = 0; e < colourCount; ++e)
            table[e] = io::le::getU32(bytes + 4u * e);
    }
    auto colour = [&table](unsigned e) -> std::uint32_t { return table[e]; };

    // The pixel data: the size the header gives, or everything up to the end of the file. What
    // the file lacks of a larger size reads as zero bytes.
    const std::uint64_t available = fileSize - header.BitmapDataOffset;
    std::uint64_t dataSize = roundUp4(header.BitmapDataSize);
    if (dataSize == 0)
        dataSize = available;
    const bool rle = header.Compression == EBC_RLE8 || header.Compression == EBC_RLE4;
    if (!rle && roundUp4(dataSize) < bitmapBytes)
        return nullptr;
    // Past what the file holds and the rows need, the buffer would only hold zeros that change
    // nothing: a few bytes of file claiming gigabytes get no such buffer.
    const std::uint64_t bufferSize = roundUp4(std::min(dataSize, std::max(available, bitmapBytes)));
    const std::uint64_t readSize = std::min(dataSize, available);
    if (bufferSize > 0x7FFFFFFFu)
        return nullptr;

    std::unique_ptr<unsigned char[]> data;
    if (bufferSize)
    {
        data.reset(new unsigned char[bufferSize]);
        if (!data)
            return nullptr;
        std::memset(data.get(), 0, bufferSize);
        // A short read keeps what it read.
        if (readSize && file->seek(long(header.BitmapDataOffset)))
            file->read(data.get(), unsigned(readSize));
    }

    if (rle)
    {
        std::unique_ptr<unsigned char[]> decoded(new unsigned char[bitmapBytes]);
        if (!decoded)
            return nullptr;
        // Pixels that the runs skip are index 0.
        std::memset(decoded.get(), 0, bitmapBytes);
        if (header.Compression == EBC_RLE8)
            decodeRLE8(data.get(), bufferSize, decoded.get(), bitmapBytes, lineSize);
        else
            decodeRLE4(data.get(), bufferSize, decoded.get(), bitmapBytes, lineSize);
        data = std::move(decoded);
    }

    const core::dimension2d<int> size{int(width), int(rows)};
    const bool flip = !topDown;
    auto makeImage = [&](E_PIXEL_FORMAT format) -> boost::intrusive_ptr<CImage> {
        boost::intrusive_ptr<CImage> image = new CImage(format, size);
        if (!image || !image->getData())
            return nullptr;
        return image;
    };
    auto converted = [&](const boost::intrusive_ptr<CImage>& image, E_PIXEL_FORMAT fileFormat) {
        if (!pixel_format::convert(fileFormat, data.get(), unsigned(lineSize), image->getPixelFormat(),
                                   image->getData(), image->getPitch(), width, rows, flip))
            return boost::intrusive_ptr<CImage>();
        return image;
    };

    switch (bpp)
    {
    case 1:
    case 4:
    case 8:
    {
        // The palette has an entry for every index, zero beyond the file's colour table.
        const unsigned paletteSize = 1u << bpp;
        core::SScopedProcessArray<std::uint16_t> palette(paletteSize);
        if (!palette.get())
            return nullptr;
        std::memset(palette.get(), 0, paletteSize * sizeof(std::uint16_t));
        if (bpp == 1)
        {
            // Black and white where the colour table has no entry.
            palette[0] = 0x0001;
            palette[1] = 0xFFFF;
        }
        const unsigned colours = colourCount < paletteSize ? colourCount : paletteSize;
        if (colours)
        {
            core::SScopedProcessArray<unsigned char> opaque(colours * 4u);
            if (!opaque.get())
                return nullptr;
            for (unsigned e = 0; e < colours; ++e)
            {
                io::le::putU32(&opaque[4u * e], colour(e));
                opaque[4u * e + 3] = 255;
            }
            pixel_format::convert(EPF_B8G8R8A8, opaque.get(), 0, EPF_R5G5B5A1, palette.get(), 0, colours, 1, false);
        }
        boost::intrusive_ptr<CImage> image = makeImage(EPF_R5G5B5A1);
        if (!image)
            return nullptr;
        if (!pixel_format::unpackPalettized(data.get(), unsigned(lineSize), static_cast<unsigned char>(bpp),
                                            EPF_R5G5B5A1, palette.get(), image->getData(), image->getPitch(), width,
                                            rows, flip))
            return nullptr;
        return image;
    }
    case 16:
    {
        if (header.Compression != EBC_BITFIELDS)
        {
            setBits16(data.get(), lineSize, width, rows, 0x8000u);
            boost::intrusive_ptr<CImage> image = makeImage(EPF_R5G5B5A1);
            return image ? converted(image, EPF_A1R5G5B5) : nullptr;
        }
        const std::uint32_t red = entry(0);
        const std::uint32_t green = entry(1);
        const std::uint32_t blue = entry(2);
        const std::uint32_t alpha = ~(red | green | blue) & 0xFFFFu;
        const E_PIXEL_FORMAT fileFormat = pixel_format::getFormat(red, green, blue, alpha);
        // A format of another pixel size would read past the rows.
        if (!isPlainFormat(fileFormat, 16))
        {
            os::Printer::log("BMP format not supported", ELL_ERROR);
            return nullptr;
        }
        E_PIXEL_FORMAT imageFormat = fileFormat;
        if (fileFormat == EPF_A1R5G5B5)
            imageFormat = EPF_R5G5B5A1;
        else if (fileFormat == EPF_A4R4G4B4)
            imageFormat = EPF_R4G4B4A4;
        if ((!alphaMaskPresent || entry(3) != alpha) && alpha != 0)
            setBits16(data.get(), lineSize, width, rows, static_cast<std::uint16_t>(alpha));
        boost::intrusive_ptr<CImage> image = makeImage(imageFormat);
        return image ? converted(image, fileFormat) : nullptr;
    }
    case 24:
    {
        boost::intrusive_ptr<CImage> image = makeImage(EPF_R8G8B8);
        return image ? converted(image, EPF_B8G8R8) : nullptr;
    }
    default: // 32
    {
        if (header.Compression != EBC_BITFIELDS)
        {
            // The fourth byte is the alpha, unless no pixel has any: writers that have no alpha
            // leave it 0, which would make the whole picture transparent.
            if (!anyBits32(data.get(), lineSize, width, rows, 0xFF000000u))
                setBits32(data.get(), lineSize, width, rows, 0xFF000000u);
            boost::intrusive_ptr<CImage> image = makeImage(EPF_B8G8R8A8);
            return image ? converted(image, EPF_B8G8R8A8) : nullptr;
        }
        const std::uint32_t red = entry(0);
        const std::uint32_t green = entry(1);
        const std::uint32_t blue = entry(2);
        const std::uint32_t alpha = ~(red | green | blue);
        const E_PIXEL_FORMAT format = pixel_format::getFormat(red, green, blue, alpha);
        if (!isPlainFormat(format, 32))
        {
            os::Printer::log("BMP format not supported", ELL_ERROR);
            return nullptr;
        }
        // Without an alpha mask the spare bits are an alpha only when some pixel sets them.
        if (alpha != 0 && (alphaMaskPresent ? entry(3) != alpha : !anyBits32(data.get(), lineSize, width, rows, alpha)))
            setBits32(data.get(), lineSize, width, rows, alpha);
        boost::intrusive_ptr<CImage> image = makeImage(format);
        return image ? converted(image, format) : nullptr;
    }
    }
}

IImageLoader* createImageLoaderBMP() { return new CImageLoaderBMP(); }

} // namespace video
} // namespace korin
