#include "engine/video/CImageLoaderTGA.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

constexpr unsigned HeaderSize = 18;
constexpr unsigned FooterSize = 26;
// The footer's signature with its zero byte, at offset 8 of the footer.
constexpr char Signature[] = "TRUEVISION-XFILE.";
static_assert(sizeof(Signature) == 18, "the signature field holds 18 bytes");

enum E_TGA_IMAGE_TYPE : std::uint8_t
{
    ETIT_TRUE_COLOUR = 2,
    ETIT_RLE_TRUE_COLOUR = 10
};

// Descriptor bits 0-3: the alpha bits of a pixel.
constexpr std::uint8_t AlphaBits = 0x0F;
// Descriptor bit: the first stored row is the top row.
constexpr std::uint8_t TopFirst = 0x20;
// Pixels of the longest packet.
constexpr unsigned PacketPixels = 128;
// Bytes of file data read at a time while decoding packets.
constexpr unsigned ChunkBytes = 0x4000;

struct STGAHeader
{
    std::uint8_t IdLength;
    std::uint8_t ColorMapType;
    std::uint8_t ImageType;
    std::uint16_t FirstEntryIndex;
    std::uint16_t ColorMapLength;
    std::uint8_t ColorMapEntrySize;
    std::uint16_t XOrigin;
    std::uint16_t YOrigin;
    std::uint16_t ImageWidth;
    std::uint16_t ImageHeight;
    std::uint8_t PixelDepth;
    std::uint8_t ImageDescriptor;
};

STGAHeader parseHeader(const unsigned char* p)
{
    STGAHeader h;
    h.IdLength = p[0];
    h.ColorMapType = p[1];
    h.ImageType = p[2];
    h.FirstEntryIndex = io::le::getU16(p + 3);
    h.ColorMapLength = io::le::getU16(p + 5);
    h.ColorMapEntrySize = p[7];
    h.XOrigin = io::le::getU16(p + 8);
    h.YOrigin = io::le::getU16(p + 10);
    h.ImageWidth = io::le::getU16(p + 12);
    h.ImageHeight = io::le::getU16(p + 14);
    h.PixelDepth = p[16];
    h.ImageDescriptor = p[17];
    return h;
}

// Bytes left in the file after the read position.
std::uint64_t remaining(io::IReadFile* file)
{
    const long size = file->getSize();
    const long position = file->getPos();
    return size > position && position >= 0 ? std::uint64_t(size - position) : 0u;
}

// Reads the file a chunk at a time for the packet decoder, so that a packet costs no call into
// the file.
class CChunkReader
{
public:
    CChunkReader(io::IReadFile* file, unsigned char* buffer, unsigned capacity)
        : File(file), Buffer(buffer), Capacity(capacity)
    {
    }

    bool byte(unsigned char& value)
    {
        if (Pos == End && !refill())
            return false;
        value = Buffer[Pos++];
        return true;
    }

    bool bytes(unsigned char* destination, std::uint64_t count)
    {
        while (count)
        {
            if (Pos == End && !refill())
                return false;
            const unsigned available = End - Pos;
            const unsigned take = count < available ? unsigned(count) : available;
            std::memcpy(destination, Buffer + Pos, take);
            Pos += take;
            destination += take;
            count -= take;
        }
        return true;
    }

private:
    bool refill()
    {
        const int got = File->read(Buffer, Capacity);
        if (got <= 0)
            return false;
        Pos = 0;
        End = unsigned(got);
        return true;
    }

    io::IReadFile* File;
    unsigned char* Buffer;
    unsigned Capacity;
    unsigned Pos = 0;
    unsigned End = 0;
};

// Fills `total` bytes of pixels from run-length packets. A packet that would run past the image
// is cut; when the data ends before the image is full, what was read stays.
void decodePackets(CChunkReader& reader, unsigned char* out, std::uint64_t total, unsigned pixelBytes)
{
    std::uint64_t o = 0;
    while (o < total)
    {
        unsigned char c;
        if (!reader.byte(c))
            return;
        const std::uint64_t left = total - o;
        if (c < 128)
        {
            // Raw packet: c + 1 pixels as they are.
            std::uint64_t n = std::uint64_t(c + 1u) * pixelBytes;
            if (n > left)
                n = left;
            if (!reader.bytes(out + o, n))
                return;
            o += n;
            continue;
        }
        // Run packet: one pixel repeated c − 127 times.
        unsigned char pixel[4];
        if (!reader.bytes(pixel, pixelBytes))
            return;
        std::uint64_t count = c - 127u;
        if (count * pixelBytes > left)
            count = left / pixelBytes;
        unsigned char* d = out + o;
        switch (pixelBytes)
        {
        case 2:
            for (std::uint64_t k = 0; k < count; ++k, d += 2)
                std::memcpy(d, pixel, 2);
            break;
        case 3:
            for (std::uint64_t k = 0; k < count; ++k, d += 3)
            {
                d[0] = pixel[0];
                d[1] = pixel[1];
                d[2] = pixel[2];
            }
            break;
        default:
            for (std::uint64_t k = 0; k < count; ++k, d += 4)
                std::memcpy(d, pixel, 4);
            break;
        }
        o += count * pixelBytes;
    }
}

} // namespace

bool CImageLoaderTGA::isALoadableFileExtension(const char* fileName) const
{
    return fileName && (std::strstr(fileName, ".tga") || std::strstr(fileName, ".TGA"));
}

bool CImageLoaderTGA::isALoadableFileFormat(io::IReadFile* file) const
{
    if (!file)
        return false;
    const long size = file->getSize();
    if (size < long(FooterSize))
        return false;
    unsigned char footer[FooterSize];
    if (!file->seek(size - long(FooterSize)) || file->read(footer, FooterSize) != int(FooterSize))
        return false;
    return std::memcmp(footer + 8, Signature, sizeof(Signature)) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderTGA::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    const char* name = image_file::nameOf(file);

    unsigned char raw[HeaderSize];
    if (file->read(raw, HeaderSize) != int(HeaderSize))
        return nullptr;
    const STGAHeader header = parseHeader(raw);

    // The ID and the colour map are passed over; a file that ends inside them has no pixels.
    const std::uint64_t colorMapBytes =
        header.ColorMapType ? std::uint64_t(header.ColorMapEntrySize / 8u) * header.ColorMapLength : 0u;
    const std::uint64_t skipped = header.IdLength + colorMapBytes;
    const std::uint64_t left = remaining(file);
    if (skipped)
        file->seek(skipped > left ? file->getSize() : long(skipped), skipped <= left);

    E_PIXEL_FORMAT fileFormat;
    E_PIXEL_FORMAT imageFormat;
    switch (header.PixelDepth)
    {
    case 24:
        fileFormat = EPF_B8G8R8;
        imageFormat = EPF_R8G8B8;
        break;
    case 32:
        fileFormat = EPF_B8G8R8A8;
        imageFormat = EPF_B8G8R8A8;
        break;
    case 16:
        fileFormat = EPF_A1R5G5B5;
        imageFormat = EPF_A1R5G5B5;
        break;
    default:
        os::Printer::log("Unsupported TGA format", name, ELL_ERROR);
        return nullptr;
    }
    if (header.ImageType != ETIT_TRUE_COLOUR && header.ImageType != ETIT_RLE_TRUE_COLOUR)
    {
        os::Printer::log("Unsupported TGA file type", name, ELL_ERROR);
        return nullptr;
    }
    const unsigned pixelBytes = header.PixelDepth / 8u;
    const std::uint64_t pixels = std::uint64_t(header.ImageWidth) * header.ImageHeight;
    const std::uint64_t total = pixels * pixelBytes;
    // The least data that could fill the image. A file short of it keeps what it holds, but a
    // header asking for more than 64 Mi pixels of a file that cannot fill them (a few bytes
    // claiming gigabytes) gets no such allocation.
    const std::uint64_t least = header.ImageType == ETIT_TRUE_COLOUR
                                    ? total
                                    : (pixels + PacketPixels - 1) / PacketPixels * (1u + pixelBytes);
    constexpr std::uint64_t MostPixelsOfAShortFile = std::uint64_t(1) << 26;
    if (least > remaining(file) && pixels > MostPixelsOfAShortFile)
        return nullptr;

    boost::intrusive_ptr<CImage> image =
        new CImage(imageFormat, core::dimension2d<int>(header.ImageWidth, header.ImageHeight));
    if (!image)
        return nullptr;
    // A header of no width or no height makes a picture of no pixels, with nothing to read.
    if (pixels == 0)
        return image;
    if (!image->getData() || image->getDataSize() < total)
        return nullptr;
    unsigned char* data = static_cast<unsigned char*>(image->getData());

    if (header.ImageType == ETIT_TRUE_COLOUR)
    {
        // A short read keeps what it read; the rest stays zero.
        const std::uint64_t available = std::min(total, remaining(file));
        if (available)
            file->read(data, unsigned(available));
    }
    else
    {
        core::SScopedEnableProcessBufferHeapExcess excess;
        core::SScopedProcessArray<unsigned char> chunk(ChunkBytes);
        if (!chunk.get())
            return nullptr;
        CChunkReader reader(file, chunk.get(), ChunkBytes);
        decodePackets(reader, data, total, pixelBytes);
    }

    // A 16-bit file that declares no alpha bits leaves the top bit of its pixels unset: they are
    // opaque, not transparent.
    if (header.PixelDepth == 16 && (header.ImageDescriptor & AlphaBits) == 0)
    {
        for (std::uint64_t at = 0; at + 1 < total; at += 2)
            data[at + 1] = static_cast<unsigned char>(data[at + 1] | 0x80u);
    }

    // The packets went straight into the image; both kinds are converted in place, upside down
    // for a file stored bottom row first.
    if (!pixel_format::convert(fileFormat, data, 0, imageFormat, data, 0, header.ImageWidth, header.ImageHeight,
                               !(header.ImageDescriptor & TopFirst)))
        return nullptr;
    return image;
}

IImageLoader* createImageLoaderTGA() { return new CImageLoaderTGA(); }

} // namespace video
} // namespace korin
