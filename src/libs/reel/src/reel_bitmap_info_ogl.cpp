#include "src/libs/reel/src/reel_bitmap_info_ogl.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/io/IReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/image.h"

namespace reel {

namespace {

using namespace korin;

// The bitmap's filter modes are the engine's filter types, one for one.
video::E_TEXTURE_FILTER_TYPE engine_filter(bitmap_info::filter_mode mode)
{
    static const video::E_TEXTURE_FILTER_TYPE table[6] = {
        video::ETFT_NEAREST,                video::ETFT_LINEAR,
        video::ETFT_NEAREST_MIPMAP_NEAREST, video::ETFT_LINEAR_MIPMAP_NEAREST,
        video::ETFT_NEAREST_MIPMAP_LINEAR,  video::ETFT_LINEAR_MIPMAP_LINEAR};
    const int m = static_cast<int>(mode);
    return m >= 0 && m < 6 ? table[m] : video::ETFT_LINEAR;
}

// Sizes from the player are checked before they become pixel counts.
bool sane_size(int width, int height)
{
    return width > 0 && height > 0 && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= (1u << 26);
}

} // namespace

bitmap_info_ogl::bitmap_info_ogl(video::IVideoDriver* driver) : m_driver(driver) {}

bitmap_info_ogl::bitmap_info_ogl(video::IVideoDriver* driver, int width, int height) : m_driver(driver)
{
    if (!driver || !sane_size(width, height))
        return;
    m_width = width;
    m_height = height;
    // Not shared by name: every target draws into a texture of its own.
    m_texture = driver->getTextureManager()->addTexture(core::dimension2d<int>(width, height), "reel_target",
                                                        video::EPF_R8G8B8A8, false);
    if (!m_texture)
        return;
    m_owns_texture = true;
    m_render_target = driver->createRenderTarget(m_texture, 0);
}

bitmap_info_ogl::bitmap_info_ogl(video::IVideoDriver* driver, int width, int height, const membuf* data)
    : m_width(width), m_height(height), m_driver(driver)
{
    // The bytes are ours from here on; empty ones hold no image to load later.
    if (data && data->size() > 0)
        m_native = data;
    else
        delete_internal(data);
}

bitmap_info_ogl::bitmap_info_ogl(video::IVideoDriver* driver, video::ITexture* texture)
    : m_texture(texture), m_driver(driver)
{
    if (texture)
    {
        m_width = static_cast<int>(texture->getWidth());
        m_height = static_cast<int>(texture->getHeight());
    }
}

bitmap_info_ogl::bitmap_info_ogl(video::IVideoDriver* driver, int width, int height, const std::uint8_t* alpha)
    : m_width(width), m_height(height), m_driver(driver)
{
    if (!make_image(width, height) || !alpha)
        return;
    std::uint8_t* out = static_cast<std::uint8_t*>(m_image->getData());
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i, out += 4)
    {
        out[0] = alpha[i];
        out[1] = out[2] = out[3] = 255;
    }
}

bitmap_info_ogl::bitmap_info_ogl(video::IVideoDriver* driver, image_rgba* image) : m_driver(driver)
{
    copy_image(image, 4);
}

bitmap_info_ogl::bitmap_info_ogl(video::IVideoDriver* driver, image_rgb* image) : m_driver(driver)
{
    copy_image(image, 3);
}

void bitmap_info_ogl::copy_image(image_base* image, int bytes_per_pixel)
{
    if (!image)
        return;
    m_width = image->m_width;
    m_height = image->m_height;
    if (!image->m_data || !make_image(m_width, m_height))
        return;
    // Row by row through the image's pitch, alpha first; RGB pixels are opaque.
    std::uint8_t* out = static_cast<std::uint8_t*>(m_image->getData());
    for (int y = 0; y < m_height; ++y)
    {
        const std::uint8_t* in = scanline(image, y);
        for (int x = 0; x < m_width; ++x, out += 4, in += bytes_per_pixel)
        {
            out[0] = bytes_per_pixel == 4 ? in[3] : 255;
            out[1] = in[0];
            out[2] = in[1];
            out[3] = in[2];
        }
    }
}

bitmap_info_ogl::~bitmap_info_ogl()
{
    unlayout();
    m_render_target = nullptr;
}

bool bitmap_info_ogl::make_image(int width, int height)
{
    if (!m_driver || !sane_size(width, height))
        return false;
    m_image = m_driver->getTextureManager()->createImage(video::EPF_A8R8G8B8, core::dimension2d<int>(width, height));
    if (m_image && (!m_image->getData() ||
                    m_image->getDataSize() < static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4))
        m_image = nullptr;
    return m_image != nullptr;
}

void bitmap_info_ogl::layout()
{
    if (m_texture || !m_driver || (!m_image && !m_native))
        return;
    char name[64];
    std::snprintf(name, sizeof name, "bitmap_info_ogl_0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(this));
    video::SScopedDriverOption upload(m_driver, video::EVDO_TEXTURE_UPLOAD, false);
    video::CTextureManager* textures = m_driver->getTextureManager();
    const bool dynamic = m_writable && !(textures->getFlags() & video::CTextureManager::ETMF_DYNAMIC_TEXTURES);
    if (dynamic)
        textures->setFlag(video::CTextureManager::ETMF_DYNAMIC_TEXTURES, true);
    // A bitmap the CPU writes (a glyph or filter atlas) keeps its CPU copy for lock() to hand
    // out. A texture that let its copy go would make a new block of undefined bytes at the first
    // lock and upload it whole at the next draw: every pixel the writer did not touch would be
    // lost.
    const bool keep = m_writable && !(textures->getFlags() & video::CTextureManager::ETMF_KEEP_CLIENT_DATA);
    if (keep)
        textures->setFlag(video::CTextureManager::ETMF_KEEP_CLIENT_DATA, true);
    if (m_image)
    {
        m_texture = textures->addTexture(name, m_image, true);
        m_owns_texture = m_texture != nullptr;
        m_image = nullptr;
        apply_filters();
    }
    else
    {
        // The memory file only reads the bytes, and leaves them to this bitmap.
        io::IReadFile* file =
            io::createMemoryReadFile(const_cast<void*>(m_native->data()), m_native->size(), name, false);
        if (file)
        {
            m_texture = textures->getTexture(file, nullptr, false);
            if (m_texture)
            {
                m_owns_texture = true;
                apply_filters();
                m_texture->setSourceFile(file);
            }
            file->drop();
        }
    }
    if (dynamic)
        textures->setFlag(video::CTextureManager::ETMF_DYNAMIC_TEXTURES, false);
    if (keep)
        textures->setFlag(video::CTextureManager::ETMF_KEEP_CLIENT_DATA, false);
}

void bitmap_info_ogl::drop_texture()
{
    if (m_texture && m_owns_texture && m_driver)
    {
        video::CTextureManager* textures = m_driver->getTextureManager();
        const std::uint16_t id = textures->getTextures().getId(m_texture->getName());
        // Only this handle's own entry goes, also while a batch or a material still holds the
        // texture (they keep it alive until they let go).
        if (id != video::CTextureManager::InvalidId && textures->getTextures().get(id) == m_texture &&
            textures->getTextures().remove(id, true))
            textures->clearPlaceHolder(m_texture->getType(), m_texture.get());
    }
    m_texture = nullptr;
    m_owns_texture = false;
}

void bitmap_info_ogl::unlayout()
{
    drop_texture();
    m_image = nullptr;
    if (m_native)
        delete_internal(m_native);
    m_native = nullptr;
}

std::uint8_t* bitmap_info_ogl::lock()
{
    layout();
    return m_texture ? static_cast<std::uint8_t*>(m_texture->lock(false)) : nullptr;
}

void bitmap_info_ogl::unlock()
{
    if (m_texture)
        m_texture->unlock();
}

void bitmap_info_ogl::set_texture(video::ITexture* texture)
{
    unlayout();
    m_texture = texture;
    // The host's texture is not ours to take out of the texture manager.
    m_owns_texture = false;
    if (texture)
    {
        m_width = static_cast<int>(texture->getWidth());
        m_height = static_cast<int>(texture->getHeight());
    }
}

void bitmap_info_ogl::set_min_filter(filter_mode mode)
{
    m_min_filter = mode;
    apply_filters();
}

void bitmap_info_ogl::set_mag_filter(filter_mode mode)
{
    m_mag_filter = mode;
    apply_filters();
}

void bitmap_info_ogl::apply_filters()
{
    if (!m_texture)
        return;
    // The texture refuses a mipmap filter when it has no mipmaps.
    m_texture->setMinFilter(engine_filter(m_min_filter));
    m_texture->setMagFilter(engine_filter(m_mag_filter));
}

int bitmap_info_ogl::get_internal_width() const
{
    if (m_texture)
        return static_cast<int>(m_texture->getWidth());
    if (m_image)
        return m_image->getDimension().Width;
    return m_width;
}

int bitmap_info_ogl::get_internal_height() const
{
    if (m_texture)
        return static_cast<int>(m_texture->getHeight());
    if (m_image)
        return m_image->getDimension().Height;
    return m_height;
}

} // namespace reel
