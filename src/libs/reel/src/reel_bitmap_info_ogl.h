#pragma once
// Bitmap handles over engine textures. A handle keeps its pixels on the CPU (an engine image, or
// the bytes of an image file) until it is first drawn; layout() then makes the texture through
// the driver's texture manager under a name of its own. A handle may also wrap a texture the host
// made, or own a render target and its texture.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "src/libs/reel/src/render.h"

namespace korin {
namespace video {
class CImage;
class IRenderTarget;
class IVideoDriver;
} // namespace video
} // namespace korin

namespace reel {

struct image_base;
struct image_rgb;
struct image_rgba;
class membuf;

class bitmap_info_ogl : public bitmap_info
{
public:
    // Empty: no pixels, 0 by 0; layout makes nothing.
    explicit bitmap_info_ogl(korin::video::IVideoDriver* driver);
    // A render target of the size drawing into a texture of its own.
    bitmap_info_ogl(korin::video::IVideoDriver* driver, int width, int height);
    // The bytes of an image file, made with the player's allocator and taken over (freed with the
    // bitmap, or at once when empty); the texture is loaded from them at layout.
    bitmap_info_ogl(korin::video::IVideoDriver* driver, int width, int height, const membuf* data);
    // Wraps the host's texture (a reference is taken; the texture stays the host's).
    bitmap_info_ogl(korin::video::IVideoDriver* driver, korin::video::ITexture* texture);
    // White with the bytes as alpha; with null data the pixels are left as made.
    bitmap_info_ogl(korin::video::IVideoDriver* driver, int width, int height, const std::uint8_t* alpha);
    bitmap_info_ogl(korin::video::IVideoDriver* driver, image_rgba* image);
    bitmap_info_ogl(korin::video::IVideoDriver* driver, image_rgb* image);
    ~bitmap_info_ogl() override;

    void layout() override;
    void unlayout() override;
    void activate() override {}
    void set_writable() override { m_writable = true; }
    // The texture's pixels for writing; null when no texture can be had.
    std::uint8_t* lock() override;
    void unlock() override;
    // Adopts the host's texture and its size; the handle stops owning a texture.
    void set_texture(korin::video::ITexture* texture) override;
    int get_width() const override { return m_width; }
    int get_height() const override { return m_height; }
    void set_min_filter(filter_mode mode) override;
    void set_mag_filter(filter_mode mode) override;
    bool is_layout() const override { return m_texture != nullptr; }
    int get_internal_width() const override;
    int get_internal_height() const override;

    korin::video::ITexture* get_texture() const { return m_texture.get(); }
    korin::video::IRenderTarget* get_render_target() const { return m_render_target.get(); }
    bool owns_texture() const { return m_owns_texture; }
    // The image file's bytes waiting for layout, or null.
    const membuf* get_native() const { return m_native; }

private:
    bitmap_info_ogl(const bitmap_info_ogl&) = delete;
    bitmap_info_ogl& operator=(const bitmap_info_ogl&) = delete;

    // An A8R8G8B8 image of the size from the texture manager (bytes alpha, red, green, blue; the
    // texture manager converts it to what the driver takes at layout); false when none could be
    // made.
    bool make_image(int width, int height);
    // The image's pixels (RGB or RGBA, by the byte count) into a new CPU image of its size.
    void copy_image(image_base* image, int bytes_per_pixel);
    void apply_filters();
    // Releases the texture, taking it out of the texture manager when this handle made it.
    void drop_texture();

    bool m_writable = false;
    bool m_owns_texture = false;
    boost::intrusive_ptr<korin::video::ITexture> m_texture;
    boost::intrusive_ptr<korin::video::IRenderTarget> m_render_target;
    boost::intrusive_ptr<korin::video::CImage> m_image;
    const membuf* m_native = nullptr;
    int m_width = 0;
    int m_height = 0;
    korin::video::IVideoDriver* m_driver;
    filter_mode m_min_filter = FILTER_LINEAR;
    filter_mode m_mag_filter = FILTER_LINEAR;
};

} // namespace reel
