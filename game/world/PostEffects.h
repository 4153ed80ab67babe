#pragma once
// The full-screen post-processing stage of the 3D view. While an effect is active the scene is
// drawn into an off-screen texture, which is then drawn over the screen through one of nine
// effect materials of "PostEffect.bdae". One instance lives for the whole process.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/rect.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/IRenderBuffer.h"
#include "engine/video/ITexture.h"

namespace korin
{
namespace scene
{
class CSceneManager;
}
} // namespace korin

class PostEffects
{
public:
    enum EPostEffects
    {
        k_null = 0,
        k_photo,
        k_bloom,
        k_blur,
        k_filter,
        k_flash,
        k_lens,
        k_depthOfField,
        k_radialBlur,
        k_count
    };

    // The values of one effect, copied into its material's parameters of the same names.
    class EffectParam
    {
    public:
        EffectParam() = default;
        EffectParam(const EffectParam&) = delete;
        EffectParam& operator=(const EffectParam&) = delete;
        // The owner deletes the objects through their own type: no virtual destructor is
        // needed, but one keeps deleting through the base sound.
        virtual ~EffectParam();

        // Takes the material (null: the effect has none), looks up its parameters and sets
        // the defaults.
        virtual void Init(const boost::intrusive_ptr<korin::video::CMaterial>& material);
        // Copies the values into the material.
        virtual void Apply() {}
        // Called when the effect becomes active.
        virtual void Activate() {}
        // Whether the scene must be drawn into the texture this frame.
        virtual bool NeedsBufferRefresh() const { return true; }

        const boost::intrusive_ptr<korin::video::CMaterial>& GetMaterial() const { return m_material; }

    protected:
        // The parameter's id in the material; 0xFFFF when absent.
        std::uint16_t ParameterId(const char* name) const;
        void Set(std::uint16_t id, float value);
        void Set(std::uint16_t id, const korin::core::vector2d<float>& value);
        void Set(std::uint16_t id, const korin::core::vector3d<float>& value);
        void Set(std::uint16_t id, const korin::core::vector4d<float>& value);

        boost::intrusive_ptr<korin::video::CMaterial> m_material;
    };

    class EffectParamNull : public EffectParam
    {
    };

    class EffectParamPhoto : public EffectParam
    {
    public:
        void Init(const boost::intrusive_ptr<korin::video::CMaterial>& material) override;
        void Apply() override;
        float offsetX = 0.004f, offsetY = 0.005f;

    private:
        std::uint16_t m_offsetX = 0xFFFF, m_offsetY = 0xFFFF;
    };

    class EffectParamBloom : public EffectParam
    {
    public:
        void Init(const boost::intrusive_ptr<korin::video::CMaterial>& material) override;
        void Apply() override;
        float blurOffsetX = 0.002f, blurOffsetY = 0.0025f;
        korin::core::vector4d<float> threshold{0.5f, 0.5f, 0.5f, 0.0f};
        korin::core::vector4d<float> bloomFactor{1.0f, 1.0f, 1.0f, 1.0f};

    private:
        std::uint16_t m_blurOffsetX = 0xFFFF, m_blurOffsetY = 0xFFFF, m_threshold = 0xFFFF, m_bloomFactor = 0xFFFF;
    };

    class EffectParamBlur : public EffectParam
    {
    public:
        // The shader's scale is this one's fifth: 1.0 gives the blur its usual reach.
        static constexpr float k_scaleFactor = 0.2f;
        void Init(const boost::intrusive_ptr<korin::video::CMaterial>& material) override;
        void Apply() override;
        float blurOffsetX = 0.002f, blurOffsetY = 0.0025f, scale = 1.0f;

    private:
        std::uint16_t m_blurOffsetX = 0xFFFF, m_blurOffsetY = 0xFFFF, m_scale = 0xFFFF;
    };

    class EffectParamFilter : public EffectParam
    {
    public:
        void Init(const boost::intrusive_ptr<korin::video::CMaterial>& material) override;
        void Apply() override;
        float offsetX = 0.008f, offsetY = 0.01f, offset = 0.0f, strength = 1.0f;
        korin::core::vector3d<float> weight0{0, 0, 0}, weight1{0, 1, 0}, weight2{0, 0, 0};

    private:
        std::uint16_t m_offsetX = 0xFFFF, m_offsetY = 0xFFFF, m_offset = 0xFFFF;
        std::uint16_t m_weight0 = 0xFFFF, m_weight1 = 0xFFFF, m_weight2 = 0xFFFF;
    };

    class EffectParamFlash : public EffectParam
    {
    public:
        void Init(const boost::intrusive_ptr<korin::video::CMaterial>& material) override;
        void Apply() override;
        void Activate() override { captured = false; }
        // One frame is captured, then that picture stays.
        bool NeedsBufferRefresh() const override { return !captured; }
        korin::core::vector4d<float> threshold{0, 0, 0, 0};
        float blurOffsetX = 0.004f, blurOffsetY = 0.005f;
        bool captured = false;

    private:
        std::uint16_t m_threshold = 0xFFFF, m_blurOffsetX = 0xFFFF, m_blurOffsetY = 0xFFFF;
    };

    class EffectParamLens : public EffectParam
    {
    public:
        void Init(const boost::intrusive_ptr<korin::video::CMaterial>& material) override;
        void Apply() override;
        float scale = -0.25f, uvScale = 1.0f, offsetX = 0.03125f, offsetY = 0.1875f;

    private:
        std::uint16_t m_scale = 0xFFFF, m_uvScale = 0xFFFF, m_offsetX = 0xFFFF, m_offsetY = 0xFFFF;
    };

    class EffectParamDepthOfField : public EffectParam
    {
    public:
        void Init(const boost::intrusive_ptr<korin::video::CMaterial>& material) override;
        void Apply() override;
        float scale = 0.004f, focus = 1.0f;

    private:
        std::uint16_t m_scale = 0xFFFF, m_focus = 0xFFFF;
    };

    class EffectParamRadialBlur : public EffectParam
    {
    public:
        void Init(const boost::intrusive_ptr<korin::video::CMaterial>& material) override;
        void Apply() override;
        korin::core::vector2d<float> center{0.5f, 0.5f};
        float scale = -0.01f;

    private:
        std::uint16_t m_center = 0xFFFF, m_scale = 0xFFFF;
    };

    // The material names of "PostEffect.bdae", in effect order.
    static const char* const k_effectNames[k_count];
    // The screen size and the render texture's edge of the instance made last.
    static int k_screenSize[2];
    static int k_textureSize;
    // Null while none exists.
    static PostEffects* s_instance;

    explicit PostEffects(korin::scene::CSceneManager* sceneManager);
    PostEffects(const PostEffects&) = delete;
    PostEffects& operator=(const PostEffects&) = delete;
    virtual ~PostEffects();

    virtual void ActivateEffect(EPostEffects effect);
    virtual void DesactivateEffect();
    // The active effect's values, or null.
    virtual EffectParam* GetActiveEffectParam() const;
    virtual void PreDraw();
    virtual void PostDraw();
    virtual void reinit() {}

    int GetActiveEffect() const { return m_activeEffect; }
    EffectParam* GetEffectParam(int effect) const
    {
        return effect >= 0 && effect < k_count ? m_params[effect] : nullptr;
    }
    // False when the driver could make no render target: no effect then draws.
    bool IsUsable() const { return m_renderTarget != nullptr; }
    const boost::intrusive_ptr<korin::video::ITexture>& GetRenderTexture() const { return m_renderTexture; }
    const boost::intrusive_ptr<korin::video::CVertexStreams>& GetQuad() const { return m_quad; }

private:
    void CreateTargets();
    void CreateQuad();
    void LoadEffects();
    // Whether the active effect has what it takes to draw.
    bool ActiveEffectDraws() const;

    korin::scene::CSceneManager* m_sceneManager;
    int m_activeEffect;
    EffectParam* m_params[k_count];
    boost::intrusive_ptr<korin::video::IMultipleRenderTarget> m_renderTarget;
    boost::intrusive_ptr<korin::video::ITexture> m_renderTexture;
    boost::intrusive_ptr<korin::video::IRenderBuffer> m_depthBuffer;
    boost::intrusive_ptr<korin::video::CVertexStreams> m_quad;
    korin::core::rect<std::int32_t> m_screenRect;
    korin::core::rect<std::int32_t> m_textureRect;
    korin::core::rect<std::int32_t> m_viewport;
    // Whether PreDraw redirected the scene this frame, so that PostDraw pops what it pushed.
    bool m_pushed;
    // Effects whose missing material was logged: every hurt would log it again otherwise.
    bool m_missingMaterialLogged[k_count] = {};
};
