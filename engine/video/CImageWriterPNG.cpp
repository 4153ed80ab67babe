/*
 * Hands an image's pixels to libpng and sends the encoded bytes to the engine's file through
 * callbacks. writeImage picks a layout PNG can express, converts the pixels only when that differs
 * from the image's own, then calls setHeader and writeRows in that order. libpng reports errors by
 * a long jump, so those two functions each set their own jump point and turn an error into false.
 * The pointers the steps share sit in one SPngWrite, which writeImage frees at its end, after a
 * libpng error too.
 */
#include "engine/video/CImageWriterPNG.h"

#include <climits>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "engine/core/os.h"
#include "engine/io/IWriteFile.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/imageFileSupport.h"
#include "engine/video/pixelFormat.h"
#include "engine/video/pngSupport.h"

namespace korin
{
namespace video
{

namespace
{

void user_write_data_fcn(png_structp png, png_bytep data, png_size_t length)
{
    io::IWriteFile* file = static_cast<io::IWriteFile*>(png_get_io_ptr(png));
    // The file takes an unsigned count, so a longer piece is refused rather than cut. png_error
    // does not return: it jumps back into writeRows, which turns a short write into a false
    // result.
    if (length > UINT_MAX || file->write(data, static_cast<unsigned>(length)) != length)
        png_error(png, "Write Error");
}

// Without its own flush callback libpng would flush the user pointer as a C stream.
void user_flush_data_fcn(png_structp png) { static_cast<io::IWriteFile*>(png_get_io_ptr(png))->flush(); }

// What libpng's part of one write uses. It lives outside the functions that set a jump point,
// so that it stays valid after a libpng error and can be freed.
struct SPngWrite
{
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    // One pointer per row, into the image itself or into Converted, so the pixels must outlive
    // writeRows.
    png_bytep* Rows = nullptr;
    unsigned char* Converted = nullptr;
};

// Only records the callbacks and header fields in libpng's structures. No byte reaches the file
// yet, so a size libpng refuses, such as a width of 0, leaves the file untouched.
bool setHeader(SPngWrite& state, io::IWriteFile* file, png_uint_32 width, png_uint_32 height, int depth, int colorType)
{
    if (setjmp(png_jmpbuf(state.Png)))
        return false;
    png_set_write_fn(state.Png, file, user_write_data_fcn, user_flush_data_fcn);
    png_set_IHDR(state.Png, state.Info, width, height, depth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    return true;
}

bool writeRows(SPngWrite& state, int transforms)
{
    // The jump point of setHeader ended when that function returned, so a new one is needed before
    // libpng is called again.
    if (setjmp(png_jmpbuf(state.Png)))
        return false;
    png_set_rows(state.Png, state.Info, state.Rows);
    png_write_png(state.Png, state.Info, transforms, nullptr);
    return true;
}

// The layout the file is written from: packed formats are widened to 8-bit channels, and the
// byte orders PNG has no transformation for (alpha alone, alpha before luminance, BGR without
// alpha, ABGR) are reordered into one it writes as they stand.
E_PIXEL_FORMAT fileLayout(E_PIXEL_FORMAT format)
{
    const pixel_format::SPixelFormatDesc& desc = pixel_format::getDesc(format);
    if (desc.Flags & pixel_format::EPFF_PACKED)
        return (desc.Flags & pixel_format::EPFF_ALPHA) ? EPF_R8G8B8A8 : EPF_R8G8B8;
    switch (format)
    {
    case EPF_A8:
    case EPF_A8B8G8R8:
        return EPF_R8G8B8A8;
    case EPF_B8G8R8:
        return EPF_R8G8B8;
    case EPF_A8L8:
        return EPF_L8A8;
    default:
        return format;
    }
}

} // namespace

bool CImageWriterPNG::isAWriteableFileExtension(const char* fileName) const
{
    if (!fileName)
        return false;
    return std::strstr(fileName, ".png") != nullptr || std::strstr(fileName, ".PNG") != nullptr;
}

bool CImageWriterPNG::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, unsigned) const
{
    if (!file || !image)
        return false;
    const char* name = image_file::nameOf(file);
    const E_PIXEL_FORMAT imageFormat = image->getPixelFormat();
    const pixel_format::SPixelFormatDesc& imageDesc = pixel_format::getDesc(imageFormat);
    if (imageFormat == EPF_UNKNOWN || (imageDesc.Flags & (pixel_format::EPFF_FLOAT | pixel_format::EPFF_COMPRESSED |
                                                          pixel_format::EPFF_DEPTH | pixel_format::EPFF_STENCIL)))
    {
        os::Printer::log("PGNWriter: can only handle fixed bit width RGB/L+A formats", ELL_ERROR);
        return false;
    }

    SPngWrite state;
    state.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorJump, nullptr);
    if (!state.Png)
    {
        os::Printer::log("PNGWriter: Internal PNG create write struct failure\n", name, ELL_ERROR);
        return false;
    }
    state.Info = png_create_info_struct(state.Png);
    if (!state.Info)
    {
        os::Printer::log("PNGWriter: Internal PNG create info struct failure\n", name, ELL_ERROR);
        // This early return skips the cleanup at the end of the function, so the write structure
        // is released here.
        png_destroy_write_struct(&state.Png, nullptr);
        return false;
    }

    const core::dimension2d<int> size = image->getDimension();
    // A negative size becomes 0; cast directly, -1 would turn into 4294967295.
    const png_uint_32 width = size.Width > 0 ? png_uint_32(size.Width) : 0u;
    const png_uint_32 height = size.Height > 0 ? png_uint_32(size.Height) : 0u;
    bool result = false;

    const E_PIXEL_FORMAT format = fileLayout(imageFormat);
    const unsigned char* data = static_cast<const unsigned char*>(image->getData());
    std::uint64_t pitch = image->getPitch();
    bool ready = true;
    if (format != imageFormat)
    {
        pitch = pixel_format::computePitch(format, width);
        // Computed in 64 bits so that the limit below sees the true size: 40000 x 40000 pixels of
        // 4 bytes are 6400000000, which 32 bits would wrap to 2105032704. An empty picture gives 0
        // and is refused as well.
        const std::uint64_t bytes = pitch * height;
        state.Converted = (bytes && bytes <= UINT32_MAX) ? new unsigned char[bytes] : nullptr;
        if (!state.Converted)
        {
            os::Printer::log("PNGWriter: Internal PNG create image failure\n", name, ELL_ERROR);
            ready = false;
        }
        else if (!data || !pixel_format::convert(imageFormat, data, image->getPitch(), format, state.Converted,
                                                 static_cast<unsigned>(pitch), width, height, false))
            ready = false;
        data = state.Converted;
    }

    if (ready)
    {
        const pixel_format::SPixelFormatDesc& desc = pixel_format::getDesc(format);
        const bool alpha = (desc.Flags & pixel_format::EPFF_ALPHA) != 0;
        const bool luminance = (desc.Flags & pixel_format::EPFF_LUMINANCE) != 0;
        const int colorType = alpha ? (luminance ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA)
                                    : (luminance ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB);
        const int depth = format == EPF_L16 ? 16 : 8;
        if (setHeader(state, file, width, height, depth, colorType))
        {
            state.Rows = new png_bytep[height];
            if (!state.Rows || !data)
                os::Printer::log("PNGWriter: Internal PNG create row pointers failure\n", name, ELL_ERROR);
            else
            {
                // libpng's row type is not const, but it copies each row into its own buffer
                // before transforming it, so the image's pixels stay unchanged. With a pitch of
                // 12, row 2 starts at byte 24.
                for (png_uint_32 row = 0; row < height; ++row)
                    state.Rows[row] = const_cast<png_bytep>(data + row * pitch);
                // Layouts that fileLayout leaves alone can still differ from PNG's byte order;
                // libpng reorders those while writing, which spares a converted copy of the whole
                // picture.
                int transforms = PNG_TRANSFORM_IDENTITY;
                if (format == EPF_A8R8G8B8)
                    transforms = PNG_TRANSFORM_SWAP_ALPHA;
                else if (format == EPF_B8G8R8A8)
                    transforms = PNG_TRANSFORM_BGR;
                else if (format == EPF_L16)
                    // PNG stores 16-bit samples most significant byte first; ours are little-endian.
                    transforms = PNG_TRANSFORM_SWAP_ENDIAN;
                result = writeRows(state, transforms);
            }
        }
    }

    // A libpng error also ends up here, since setHeader and writeRows return normally.
    // png_set_rows only stored the pointer, so the row array is still ours to delete; deleting a
    // null pointer does nothing.
    png_destroy_write_struct(&state.Png, &state.Info);
    delete[] state.Rows;
    delete[] state.Converted;
    return result;
}

IImageWriter* createImageWriterPNG() { return new CImageWriterPNG(); }

} // namespace video
} // namespace korin
