#pragma once
// Sprite banks: one texture (the HUD's sprite sheet) cut into rectangular modules, modules
// composed into frames and frames sequenced into timed animations. A bank is used in place,
// as the file manager loaded it; a big-endian bank is turned into little-endian once, at its
// first load. Painting turns modules into textured quads that the one Renderer collects into
// a single vertex stream and draws with one draw call per batch.
//
// A bank is checked when it is taken: its header and its seven tables must lie inside the
// bytes loaded, or the sprite keeps no bank (and paints nothing). References between records
// (module of a frame module, frame of an animation frame, names) are checked where they are
// followed.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/rect.h"
#include "game/app/Diagnostics.h"

namespace korin::video {
class CMaterial;
class CVertexStreams;
class IBuffer;
class IVideoDriver;
} // namespace korin::video

class ASprite
{
public:
    // Record sizes of the bank's tables, in bytes.
    enum
    {
        k_headerSize = 56,
        k_imageSize = 20,
        k_moduleSize = 10,
        k_rectSize = 16,
        k_frameSize = 28,
        k_fmoduleSize = 8,
        k_animSize = 12,
        k_aframeSize = 9
    };

    // Paint flags: mirror horizontally, vertically.
    enum
    {
        k_flipX = 0x10,
        k_flipY = 0x20
    };

    // Collects the quads of every sprite painted between Begin and End into one vertex
    // buffer and draws them with the sprite sheet's material. A batch that fills the buffer
    // is drawn at once and the next quads start a new one.
    class Renderer
    {
    public:
        // Vertices of the buffer; a quad takes six.
        static constexpr int k_maxVertices = 1024;
        static constexpr int k_vertexSize = 24;

        // Over the application's video driver.
        explicit Renderer(int textureId);
        // Over a given driver (null: nothing is drawn).
        Renderer(int textureId, korin::video::IVideoDriver* driver);
        virtual ~Renderer();

        Renderer(const Renderer&) = delete;
        Renderer& operator=(const Renderer&) = delete;

        void Begin();
        void AppendQuad(const korin::core::rect<int>& dest, const korin::core::rect<int>& src, int alpha);
        void End();
        // Deletes the renderer when there is one.
        static void Clear();

        int GetTextureId() const { return m_textureId; }
        int GetVertexCount() const { return m_vertexCount; }
        // Batches drawn since construction (each End with vertices, and each full buffer).
        int GetDrawCount() const { return m_drawCount; }
        const boost::intrusive_ptr<korin::video::CMaterial>& GetMaterial() const { return m_material; }
        float GetUScale() const { return m_uScale; }
        // For a sheet the caller binds itself (and tests): texture units per sheet pixel.
        void SetTextureScale(float u, float v)
        {
            m_uScale = u;
            m_vScale = v;
        }
        float GetVScale() const { return m_vScale; }

    private:
        void Draw();

        int m_textureId;
        boost::intrusive_ptr<korin::video::CMaterial> m_material;
        float m_uScale;
        float m_vScale;
        boost::intrusive_ptr<korin::video::CVertexStreams> m_streams;
        boost::intrusive_ptr<korin::video::IBuffer> m_buffer;
        int m_vertexCount;
        korin::video::IVideoDriver* m_driver;
        int m_drawCount;
    };

    static Renderer* s_renderer;

    ASprite();
    // Takes a bank of `size` bytes in memory (not owned), converting its byte order when it
    // is big-endian. A bank that does not hold together is refused (logged): no bank.
    ASprite(void* data, int size);
    // Shares the other's bank; alpha 255, clipping off.
    ASprite(const ASprite& other);
    ASprite& operator=(const ASprite&) = delete;
    ~ASprite() {}

    // Loads the bank through the file manager and keeps it (see the sized constructor).
    void Load(int resourceId);
    // Takes a bank already in memory (see the sized constructor); false when it is refused.
    bool Take(void* data, int size);
    void* GetData() const { return m_data; }
    int GetDataSize() const { return m_size; }
    // Forgets the bank (the owner gives it back to the file manager).
    void Forget();

    int GetNumberOfFrames() const;
    int GetNumberOfAnims() const;
    int GetNumberOfModules() const;
    int GetNumberOfAFrames(int anim) const;
    int GetNumberOfFModules(int frame) const;

    // Records in the bank; null outside their tables.
    const std::uint8_t* GetAnim(int anim) const;
    const std::uint8_t* GetAFrame(int aframe) const;
    const std::uint8_t* GetFrame(int frame) const;
    const std::uint8_t* GetFModule(int fmodule) const;
    const std::uint8_t* GetModule(int module) const;

    int GetAnimDuration(int anim) const;
    int GetAFrame(int anim, int time) const;
    int GetAFrameTime(int anim, int aframe) const;
    int GetFrameFromAFrame(int anim, int aframe) const;

    // False (and `out` untouched) when the frame or rectangle does not exist.
    bool GetFrameBoundingRect(int frame, rect& out) const;
    bool GetAnimFrameBoundingRect(int anim, int aframe, rect& out) const;
    bool GetFrameRect(int frame, int i, rect& out) const;

    int GetFrameIdx(const char* name) const;
    int GetAnimIdx(const char* name) const;
    int GetModuleIdx(const char*) const { return -1; }

    bool GetPixelInfoInFrame(int frame, int x, int y, int& fmodule, int& colour) const;
    int GetTransformFromFlags(unsigned) const { return 0; }

    void SetAlpha(int alpha) { m_alpha = alpha; }
    int GetAlpha() const { return m_alpha; }
    void SetHudScale(float x, float y)
    {
        m_hudScaleX = x;
        m_hudScaleY = y;
    }
    void SetScale(float x, float y)
    {
        m_scaleX = x;
        m_scaleY = y;
    }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    void SetClip(const korin::core::rect<int>& clip);
    bool IsClipOn() const { return m_clipOn; }
    const korin::core::rect<int>& GetClip() const { return m_clip; }

    void PaintAFrame(int anim, int aframe, int x, int y, int rotation, int flags, void*, void*) const;
    void PaintFrame(int frame, int x, int y, int rotation, int flags, void*, void*) const;
    void PaintFModule(int frame, int fmodule, int x, int y, int rotation, int flags, void*, void*) const;
    void PaintModule(int module, int x, int y, int rotation, int flags, void*, void*) const;

    // Checks a bank and turns a big-endian one little-endian in place, once. False (logged)
    // when its header or one of its tables lies outside the bytes; nothing is written then.
    static bool PrepareBank(std::uint8_t* data, int size);

private:
    int HeaderWord(int index) const;
    const std::uint8_t* Record(int countWord, int offsetWord, int recordSize, int index) const;
    // The zero-terminated name at `offset`, or null when it does not end inside the bank.
    const char* NameAt(int offset) const;

    std::uint8_t* m_data;
    int m_size;
    int m_alpha;
    bool m_clipOn;
    korin::core::rect<int> m_clip;
    float m_hudScaleX;
    float m_hudScaleY;
    float m_scaleX;
    float m_scaleY;
};
