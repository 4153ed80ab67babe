/*
 * Turns a player's requests into data: bitmap creation goes through Make, which stores the pixels
 * in a new bitmap and lists it, and drawing calls append a Call to calls. Only the fields that
 * belong to an operation are filled; the rest keep their defaults. Reading the frame buffer is
 * recorded too and answered from bytes the test supplies.
 */
#include "tests/support/RecordingRenderHandler.h"

#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/image.h"

namespace tarn {
namespace test {

namespace {
// Copies row by row through scanline, so padding between rows is left out: a row of 3 RGB pixels
// adds 9 bytes.
std::vector<std::uint8_t> Rows(const reel::image_base* image, int bytesPerPixel)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < image->m_height; ++y)
    {
        const std::uint8_t* row = reel::scanline(image, y);
        out.insert(out.end(), row, row + image->m_width * bytesPerPixel);
    }
    return out;
}
} // namespace

// The bitmaps list takes no reference, so an entry is valid only while someone else keeps the
// bitmap alive.
reel::bitmap_info* RecordingRenderHandler::Make(const char* kind, int width, int height,
                                                std::vector<std::uint8_t> pixels)
{
    RecordedBitmap* b = new (swf::MEMHINT_DEFAULT) RecordedBitmap(kind, width, height, std::move(pixels));
    bitmaps.push_back(b);
    return b;
}

reel::bitmap_info* RecordingRenderHandler::create_bitmap_info_alpha(int width, int height, std::uint8_t* data)
{
    std::vector<std::uint8_t> pixels;
    // One byte a pixel. Null data or an empty size gives a bitmap without pixels, still recorded
    // with the size asked for.
    if (data && width > 0 && height > 0)
        pixels.assign(data, data + width * height);
    return Make("alpha", width, height, pixels);
}

reel::bitmap_info* RecordingRenderHandler::create_bitmap_info_rgb(reel::image_rgb* image)
{
    return Make("rgb", image->m_width, image->m_height, Rows(image, 3));
}

reel::bitmap_info* RecordingRenderHandler::create_bitmap_info_rgba(reel::image_rgba* image)
{
    return Make("rgba", image->m_width, image->m_height, Rows(image, 4));
}

reel::bitmap_info* RecordingRenderHandler::create_bitmap_info_texture(korin::video::ITexture* texture)
{
    reel::bitmap_info* b = Make("texture", 0, 0, {});
    b->set_texture(texture);
    return b;
}

reel::bitmap_info* RecordingRenderHandler::create_bitmap_info_native(int width, int height, const reel::membuf* data)
{
    std::vector<std::uint8_t> bytes;
    // The bytes must be copied here, ahead of delete_internal, which ends the life of data.
    if (data && data->size() > 0)
        bytes.assign(static_cast<const std::uint8_t*>(data->data()),
                     static_cast<const std::uint8_t*>(data->data()) + data->size());
    // The data is handed over; the recorded copy is all this handler keeps of it.
    reel::delete_internal(data);
    return Make("native", width, height, bytes);
}

reel::bitmap_info* RecordingRenderHandler::create_bitmap_info_target(int width, int height)
{
    return Make("target", width, height, {});
}

void RecordingRenderHandler::set_matrix(const reel::matrix& m)
{
    Call c;
    c.op = "set_matrix";
    c.matrix = m;
    calls.push_back(c);
}

void RecordingRenderHandler::draw_bitmap(const reel::matrix& m, reel::bitmap_info* bitmap, const reel::rect& coords,
                                         const reel::rect& uv, reel::rgba color)
{
    Call c;
    c.op = "draw_bitmap";
    c.matrix = m;
    c.bitmap = bitmap;
    c.coords = coords;
    c.uv = uv;
    c.color = color;
    c.pixelSnap = m_pixel_snap;
    calls.push_back(c);
}

void RecordingRenderHandler::RecordColor(const char* op, const reel::rgba& color)
{
    Call c;
    c.op = op;
    c.color = color;
    calls.push_back(c);
}

void RecordingRenderHandler::RecordPoints(const char* op, const void* coords, int count)
{
    Call c;
    c.op = op;
    const float* p = static_cast<const float*>(coords);
    // count is in points of two floats, so 4 points copy 8 floats.
    if (p && count > 0)
        c.points.assign(p, p + 2 * count);
    calls.push_back(c);
}

void RecordingRenderHandler::read_frame_buffer(int x, int y, int width, int height, unsigned char* pixels)
{
    Call c;
    c.op = "read_frame_buffer";
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    calls.push_back(c);
    // The call is on record even when nothing can be handed out; pixels then stays untouched.
    if (!pixels || frameBuffer.empty() || width <= 0 || height <= 0)
        return;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The source starts over when it runs out: a frameBuffer of 4 bytes gives every pixel the same
    // colour. The caller's block must have room for width * height * 4 bytes.
    for (std::size_t i = 0; i < bytes; ++i)
        pixels[i] = frameBuffer[i % frameBuffer.size()];
}

std::uint8_t* RecordedBitmap::lock()
{
    ++locks;
    const std::size_t bytes = static_cast<std::size_t>(width > 0 ? width : 0) * static_cast<std::size_t>(height > 0 ? height : 0) * 4;
    // Grows but never shrinks, and new bytes are zero. A 2 by 3 bitmap needs 24 bytes, so the 6
    // bytes of an alpha bitmap stay at the front and 18 zeros follow.
    if (pixels.size() < bytes)
        pixels.resize(bytes);
    return pixels.empty() ? nullptr : pixels.data();
}

void RecordingRenderHandler::Record(const char* op)
{
    Call c;
    c.op = op;
    calls.push_back(c);
}

} // namespace test
} // namespace tarn
