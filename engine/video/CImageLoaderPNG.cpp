/*
 * Decodes PNG files through libpng into 8-bit RGB or RGBA images. loadImage checks the signature,
 * lets readHeader choose the conversions, creates an image whose rows match libpng's output, and
 * has readRows decode straight into it. An SPngRead owned by loadImage carries the state between
 * these steps. A libpng error, including a short read in the callback, jumps back into whichever
 * of the two helpers is running; that helper returns false, and loadImage frees everything in one
 * place.
 */
#include "engine/video/CImageLoaderPNG.h"

#include <climits>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/video/imageFileSupport.h"
#include "engine/video/pixelFormat.h"
#include "engine/video/pngSupport.h"

namespace korin
{
namespace video
{

namespace
{

// libpng expects exactly the length it asked for, so a short read is an error. png_error does not
// return: control goes to the active jump point. The length is tested first because read reports
// its count as an int.
void user_read_data_fcn(png_structp png, png_bytep data, png_size_t length)
{
    io::IReadFile* file = static_cast<io::IReadFile*>(png_get_io_ptr(png));
    if (length > INT_MAX || file->read(data, static_cast<unsigned>(length)) != static_cast<int>(length))
        png_error(png, "Read Error");
}

// What libpng's part of one load uses. It lives outside the functions that set a jump point, so that whatever a
// libpng error leaves in it stays valid after the jump and can be freed.
struct SPngRead
{
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    png_bytep* Rows = nullptr;
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int ColorType = 0;
    int BitDepth = 0;
};

// Reads the header and sets up the transformations that give 8-bit RGB or RGBA rows.
bool readHeader(SPngRead& state, io::IReadFile* file)
{
    // The jump point is valid only while this function is running, so readRows has to set its own
    // before calling libpng again.
    if (setjmp(png_jmpbuf(state.Png)))
        return false;
    png_set_read_fn(state.Png, file, user_read_data_fcn);
    // loadImage has already consumed the 8 signature bytes. Without this call libpng would look
    // for the signature where the first chunk begins.
    png_set_sig_bytes(state.Png, 8);
    png_read_info(state.Png, state.Info);
    int interlace = 0;
    png_get_IHDR(state.Png, state.Info, &state.Width, &state.Height, &state.BitDepth, &state.ColorType, &interlace,
                 nullptr, nullptr);

    if (state.ColorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(state.Png);
    // Small grey samples are scaled to the full range, so a 1-bit white becomes 255. Palette
    // indexes must keep their values to select the right colour, so they are only spread out to
    // one byte each.
    if (state.BitDepth < 8)
    {
        if (state.ColorType == PNG_COLOR_TYPE_GRAY || state.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_expand_gray_1_2_4_to_8(state.Png);
        else
            png_set_packing(state.Png);
    }
    if (png_get_valid(state.Png, state.Info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(state.Png);
    // Only the high byte is kept: a sample of 0x1234 becomes 0x12.
    if (state.BitDepth == 16)
        png_set_strip_16(state.Png);
    if (state.ColorType == PNG_COLOR_TYPE_GRAY || state.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(state.Png);
    // Interlaced files are de-interlaced by libpng into the full rows.
    png_set_interlace_handling(state.Png);

    // This must follow every conversion request, as it applies them to the info struct. The tests
    // above needed the file's own type and depth; the second png_get_IHDR replaces them with those
    // of the output, so a 4-bit palette file with tRNS now reports 8-bit RGBA.
    png_read_update_info(state.Png, state.Info);
    png_get_IHDR(state.Png, state.Info, &state.Width, &state.Height, &state.BitDepth, &state.ColorType, &interlace,
                 nullptr, nullptr);
    return true;
}

// Decodes every row into the image's rows.
bool readRows(SPngRead& state)
{
    if (setjmp(png_jmpbuf(state.Png)))
        return false;
    png_read_image(state.Png, state.Rows);
    // Reads on to the closing chunk, so a file cut off after its pixels still fails.
    png_read_end(state.Png, nullptr);
    return true;
}

} // namespace

bool CImageLoaderPng::isALoadableFileExtension(const char* fileName) const
{
    if (!fileName)
        return false;
    // Only the last dot counts, so "a.png.bak" is refused; mixed case such as ".Png" is refused
    // too.
    const char* extension = std::strrchr(fileName, '.');
    if (!extension)
        return false;
    return std::strcmp(extension, ".PNG") == 0 || std::strcmp(extension, ".png") == 0;
}

bool CImageLoaderPng::isALoadableFileFormat(io::IReadFile* file) const
{
    if (!file)
        return false;
    png_byte signature[8];
    if (file->read(signature, 8) != 8)
        return false;
    return png_sig_cmp(signature, 0, 8) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderPng::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    const char* name = image_file::nameOf(file);

    png_byte signature[8];
    // Reading starts at the current position, so the file must stand at the signature.
    // isALoadableFileFormat leaves it 8 bytes further on, and the caller has to move it back in
    // between.
    if (file->read(signature, 8) != 8)
    {
        os::Printer::log("LOAD PNG: can't read file\n", name, ELL_ERROR);
        return nullptr;
    }
    if (png_sig_cmp(signature, 0, 8) != 0)
    {
        os::Printer::log("LOAD PNG: not really a png\n", name, ELL_ERROR);
        return nullptr;
    }

    SPngRead state;
    state.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorJump, nullptr);
    if (!state.Png)
    {
        os::Printer::log("LOAD PNG: Internal PNG create read struct failure\n", name, ELL_ERROR);
        return nullptr;
    }
    state.Info = png_create_info_struct(state.Png);
    if (!state.Info)
    {
        os::Printer::log("LOAD PNG: Internal PNG create info struct failure\n", name, ELL_ERROR);
        // This return bypasses the shared clean-up at the end, so the read struct is released
        // here.
        png_destroy_read_struct(&state.Png, nullptr, nullptr);
        return nullptr;
    }

    boost::intrusive_ptr<CImage> image;
    if (readHeader(state, file))
    {
        const E_PIXEL_FORMAT format = state.ColorType == PNG_COLOR_TYPE_RGB_ALPHA ? EPF_R8G8B8A8 : EPF_R8G8B8;
        const std::uint64_t pitch = pixel_format::computePitch(format, state.Width);
        // The rows libpng writes must be exactly the image's rows.
        const bool fits = state.BitDepth == 8 && state.Width <= INT_MAX && state.Height <= INT_MAX &&
                          png_get_rowbytes(state.Png, state.Info) == pitch;
        // When the rows do not fit, image stays null and the next test reports it. A row of 100
        // RGB pixels is 300 bytes from libpng; any padding in the image's pitch would make the two
        // differ.
        if (fits)
            image = new CImage(format, core::dimension2d<int>(int(state.Width), int(state.Height)));
        if (!image || !image->getData())
        {
            os::Printer::log("LOAD PNG: Internal PNG create image struct failure\n", name, ELL_ERROR);
            image = nullptr;
        }
        else if (!(state.Rows = new png_bytep[state.Height]))
        {
            os::Printer::log("LOAD PNG: Internal PNG create row pointers failure\n", name, ELL_ERROR);
            image = nullptr;
        }
        else
        {
            // The first PNG row is the image's row 0.
            unsigned char* data = static_cast<unsigned char*>(image->getData());
            // Only pointers into the image are stored, so libpng decodes without a second copy.
            // With a pitch of 300, row 2 starts at byte 600; the 64-bit product keeps large images
            // from wrapping.
            for (png_uint_32 row = 0; row < state.Height; ++row)
                state.Rows[row] = data + std::uint64_t(row) * pitch;
            if (!readRows(state))
                image = nullptr;
        }
    }

    // Success and failure both pass here once the two structs exist. Rows may still be null, which
    // delete[] accepts. The row table is freed but the pixels stay with the image.
    png_destroy_read_struct(&state.Png, &state.Info, nullptr);
    delete[] state.Rows;
    return image;
}

IImageLoader* createImageLoaderPNG() { return new CImageLoaderPng(); }

} // namespace video
} // namespace korin
