/*
 * Redirects the drawn scene into a texture and puts it back on the screen as one quad, drawn with
 * the material of the chosen effect. The constructor builds the target, the quad and the materials
 * in that order, since later steps use what earlier ones made. After ActivateEffect, PreDraw goes
 * before the scene and PostDraw after it; while a needed resource is missing neither redirects nor
 * draws, and the scene appears as usual. Callers animate plain fields of the parameter objects,
 * and Apply copies them to the shader just before the quad is drawn.
 */
#include "game/world/PostEffects.h"

#include <cstring>

#include "engine/collada/CColladaDatabase.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/IRenderBuffer.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Diagnostics.h"

using korin::core::vector2d;
using korin::core::vector3d;
using korin::core::vector4d;
namespace video = korin::video;

PostEffects* PostEffects::s_instance = nullptr;
int PostEffects::k_screenSize[2] = {0, 0};
int PostEffects::k_textureSize = 0;

// The order must follow EPostEffects: LoadEffects uses one index for the name to look up in the
// database and for the parameter object that receives the material.
const char* const PostEffects::k_effectNames[k_count] = {"Null",  "Photo", "Bloom",        "Blur",      "Filter",
                                                         "Flash", "Lens",  "DepthOfField", "RadialBlur"};

namespace {

// The id that stands for an absent parameter; the Set functions ignore it, so a shader may lack
// some of the names.
constexpr std::uint16_t k_noParameter = 0xFFFF;
// The driver's texture-creation option, switched off while the stage makes its resources.
constexpr std::uint32_t k_textureUploadOption = video::EVDO_TEXTURE_UPLOAD;
constexpr std::uint32_t k_batchingOption = video::EVDO_BATCHING;
// The off-screen pass clears depth only: the scene draws every pixel of the picture.
constexpr std::uint32_t k_clearTarget = 2;
// Bytes of one quad vertex: position (three floats) and texture coordinate (two floats).
constexpr std::uint32_t k_quadStride = 20;

// A sampler parameter by its name or, where the shader's sampler became a texture parameter of
// the renderer's own naming, the first texture parameter from `start` on.
std::uint16_t TextureParameter(const video::CMaterialRenderer& renderer, const char* name, std::uint16_t start)
{
    const std::uint16_t byName = renderer.getParameterID(name);
    return byName != k_noParameter ? byName : renderer.getParameterID(video::ESPT_TEXTURE, start);
}

video::CMaterialRenderer* rendererOf(const boost::intrusive_ptr<video::CMaterial>& material)
{
    return material ? material->getMaterialRenderer().get() : nullptr;
}

} // namespace

// ---- effect values ----

PostEffects::EffectParam::~EffectParam() = default;

// The overrides call this before ParameterId, which reads m_material. A null material is accepted.
void PostEffects::EffectParam::Init(const boost::intrusive_ptr<video::CMaterial>& material) { m_material = material; }

// Init looks the ids up once and keeps them, so Apply needs no name search. Without a material the
// result is k_noParameter, which turns the later Set calls into no-ops.
std::uint16_t PostEffects::EffectParam::ParameterId(const char* name) const
{
    video::CMaterialRenderer* renderer = rendererOf(m_material);
    return renderer ? renderer->getParameterID(name) : k_noParameter;
}

void PostEffects::EffectParam::Set(std::uint16_t id, float value)
{
    if (m_material && id != k_noParameter)
        m_material->setParameterCvt(id, 0, value);
}

void PostEffects::EffectParam::Set(std::uint16_t id, const vector2d<float>& value)
{
    if (m_material && id != k_noParameter)
        m_material->setParameterCvt(id, 0, value);
}

void PostEffects::EffectParam::Set(std::uint16_t id, const vector3d<float>& value)
{
    if (m_material && id != k_noParameter)
        m_material->setParameterCvt(id, 0, value);
}

void PostEffects::EffectParam::Set(std::uint16_t id, const vector4d<float>& value)
{
    if (m_material && id != k_noParameter)
        m_material->setParameterCvt(id, 0, value);
}

// Looks up the ids and sets the defaults, the pattern the other Init overrides follow. It also
// runs without a material, so the fields hold defined values even then.
void PostEffects::EffectParamPhoto::Init(const boost::intrusive_ptr<video::CMaterial>& material)
{
    EffectParam::Init(material);
    m_offsetX = ParameterId("offsetX");
    m_offsetY = ParameterId("offsetY");
    offsetX = 0.004f;
    offsetY = 0.005f;
}

void PostEffects::EffectParamPhoto::Apply()
{
    Set(m_offsetX, offsetX);
    Set(m_offsetY, offsetY);
}

void PostEffects::EffectParamBloom::Init(const boost::intrusive_ptr<video::CMaterial>& material)
{
    EffectParam::Init(material);
    m_blurOffsetX = ParameterId("blurOffsetX");
    m_blurOffsetY = ParameterId("blurOffsetY");
    m_threshold = ParameterId("threshold");
    m_bloomFactor = ParameterId("bloomFactor");
    blurOffsetX = 0.002f;
    blurOffsetY = 0.0025f;
    threshold = vector4d<float>(0.5f, 0.5f, 0.5f, 0.0f);
    bloomFactor = vector4d<float>(1.0f, 1.0f, 1.0f, 1.0f);
}

void PostEffects::EffectParamBloom::Apply()
{
    Set(m_blurOffsetX, blurOffsetX);
    Set(m_blurOffsetY, blurOffsetY);
    Set(m_threshold, threshold);
    Set(m_bloomFactor, bloomFactor);
}

void PostEffects::EffectParamBlur::Init(const boost::intrusive_ptr<video::CMaterial>& material)
{
    EffectParam::Init(material);
    m_blurOffsetX = ParameterId("blurOffsetX");
    m_blurOffsetY = ParameterId("blurOffsetY");
    m_scale = ParameterId("scale");
    blurOffsetX = 0.002f;
    blurOffsetY = 0.0025f;
    scale = 1.0f;
}

void PostEffects::EffectParamBlur::Apply()
{
    Set(m_blurOffsetX, blurOffsetX);
    Set(m_blurOffsetY, blurOffsetY);
    // scale stays in the caller's units; k_scaleFactor is applied to the uploaded value alone, so
    // repeated calls do not multiply it up.
    Set(m_scale, scale * k_scaleFactor);
}

void PostEffects::EffectParamFilter::Init(const boost::intrusive_ptr<video::CMaterial>& material)
{
    EffectParam::Init(material);
    m_offsetX = ParameterId("offsetX");
    m_offsetY = ParameterId("offsetY");
    m_offset = ParameterId("offset");
    m_weight0 = ParameterId("weight0");
    m_weight1 = ParameterId("weight1");
    m_weight2 = ParameterId("weight2");
    offsetX = 0.008f;
    offsetY = 0.01f;
    offset = 0.0f;
    strength = 1.0f;
    weight0 = vector3d<float>(0, 0, 0);
    weight1 = vector3d<float>(0, 1, 0);
    weight2 = vector3d<float>(0, 0, 0);
}

void PostEffects::EffectParamFilter::Apply()
{
    Set(m_offsetX, offsetX);
    Set(m_offsetY, offsetY);
    Set(m_offset, offset);
    // strength is not a shader parameter: it multiplies the weights on the way out and leaves the
    // stored ones alone. With the defaults and a strength of 0.5, weight1 goes out as (0, 0.5, 0).
    Set(m_weight0, weight0 * strength);
    Set(m_weight1, weight1 * strength);
    Set(m_weight2, weight2 * strength);
}

void PostEffects::EffectParamFlash::Init(const boost::intrusive_ptr<video::CMaterial>& material)
{
    EffectParam::Init(material);
    m_threshold = ParameterId("threshold");
    m_blurOffsetX = ParameterId("blurOffsetX");
    m_blurOffsetY = ParameterId("blurOffsetY");
    threshold = vector4d<float>(0, 0, 0, 0);
    blurOffsetX = 0.004f;
    blurOffsetY = 0.005f;
    captured = false;
}

void PostEffects::EffectParamFlash::Apply()
{
    Set(m_threshold, threshold);
    Set(m_blurOffsetX, blurOffsetX);
    Set(m_blurOffsetY, blurOffsetY);
    // PostDraw applies the values whenever it draws, so this turns true with the first frame the
    // flash draws after Init.
    captured = true;
}

void PostEffects::EffectParamLens::Init(const boost::intrusive_ptr<video::CMaterial>& material)
{
    EffectParam::Init(material);
    m_scale = ParameterId("scale");
    m_uvScale = ParameterId("uvScale");
    m_offsetX = ParameterId("offsetX");
    m_offsetY = ParameterId("offsetY");
    scale = -0.25f;
    uvScale = 1.0f;
    // The same as PostEffectControl's formula gives for a lens centre at (240, 160): (256 − 240) /
    // 512 = 0.03125 and (256 − 160) / 512 = 0.1875.
    offsetX = 0.03125f;
    offsetY = 0.1875f;
}

void PostEffects::EffectParamLens::Apply()
{
    Set(m_scale, scale);
    Set(m_uvScale, uvScale);
    Set(m_offsetX, offsetX);
    Set(m_offsetY, offsetY);
}

void PostEffects::EffectParamDepthOfField::Init(const boost::intrusive_ptr<video::CMaterial>& material)
{
    EffectParam::Init(material);
    m_scale = ParameterId("scale");
    m_focus = ParameterId("focus");
    scale = 0.004f;
    focus = 1.0f;
}

void PostEffects::EffectParamDepthOfField::Apply()
{
    Set(m_scale, scale);
    Set(m_focus, focus);
}

// center gets no default here, because CreateQuad derives it from the screen and texture sizes
// before this runs.
void PostEffects::EffectParamRadialBlur::Init(const boost::intrusive_ptr<video::CMaterial>& material)
{
    EffectParam::Init(material);
    m_center = ParameterId("center");
    m_scale = ParameterId("scale");
    scale = -0.01f;
}

void PostEffects::EffectParamRadialBlur::Apply()
{
    Set(m_center, center);
    Set(m_scale, scale);
}

// ---- the stage ----

PostEffects::PostEffects(korin::scene::CSceneManager* sceneManager)
    : m_sceneManager(sceneManager), m_activeEffect(-1), m_params{}, m_pushed(false)
{
    s_instance = this;
    // Created before the driver is checked, so ActivateEffect and the code that animates the
    // values find their object even when nothing can be drawn.
    m_params[k_null] = new EffectParamNull;
    m_params[k_photo] = new EffectParamPhoto;
    m_params[k_bloom] = new EffectParamBloom;
    m_params[k_blur] = new EffectParamBlur;
    m_params[k_filter] = new EffectParamFilter;
    m_params[k_flash] = new EffectParamFlash;
    m_params[k_lens] = new EffectParamLens;
    m_params[k_depthOfField] = new EffectParamDepthOfField;
    m_params[k_radialBlur] = new EffectParamRadialBlur;

    video::IVideoDriver* driver = m_sceneManager ? m_sceneManager->getVideoDriver() : nullptr;
    if (!driver || !driver->getCurrentRenderTarget())
    {
        appDebugLog("PostEffects: no video driver to draw with; the effects are off\n");
        return;
    }
    const korin::core::dimension2d<std::int32_t> screen = driver->getCurrentRenderTarget()->getSize();
    k_screenSize[0] = screen.Width;
    k_screenSize[1] = screen.Height;
    // The texture is square: an 800 × 480 screen gets 1024 × 1024, and the scene covers 800 / 1024
    // = 0.78125 of its width.
    k_textureSize = screen.Width > 512 ? 1024 : 512;

    // Remembered so that the driver's own setting comes back at the end, whether or not the target
    // could be made.
    const bool upload = (driver->getOptions() & k_textureUploadOption) != 0;
    driver->setOption(k_textureUploadOption, false);
    CreateTargets();
    if (m_renderTarget)
    {
        m_screenRect = m_textureRect = m_viewport = korin::core::rect<std::int32_t>(0, 0, screen.Width, screen.Height);
        CreateQuad();
        LoadEffects();
    }
    else
        appDebugLog("PostEffects: the driver makes no render target; the effects are off\n");
    driver->setOption(k_textureUploadOption, upload);
}

PostEffects::~PostEffects()
{
    if (s_instance == this)
        s_instance = nullptr;
    // When the object goes away between PreDraw and PostDraw, its target is still pushed on the
    // driver and has to come off before it is released.
    if (m_pushed && m_sceneManager && m_sceneManager->getVideoDriver())
        m_sceneManager->getVideoDriver()->popRenderTarget();
    for (EffectParam*& param : m_params)
    {
        delete param;
        param = nullptr;
    }
    video::IVideoDriver* driver = m_sceneManager ? m_sceneManager->getVideoDriver() : nullptr;
    if (driver && m_renderTexture && driver->getTextureManager())
        driver->getTextureManager()->removeTexture(m_renderTexture.get());
    m_depthBuffer = nullptr;
    m_quad = nullptr;
    m_renderTexture = nullptr;
    m_renderTarget = nullptr;
}

// Works on local pointers and stores them in the members after the last step has succeeded, so a
// failure leaves all three null and the constructor's test of m_renderTarget is enough.
void PostEffects::CreateTargets()
{
    video::IVideoDriver* driver = m_sceneManager->getVideoDriver();
    video::CTextureManager* textures = driver->getTextureManager();
    if (!textures)
        return;
    boost::intrusive_ptr<video::IMultipleRenderTarget> target = driver->createMultipleRenderTarget();
    if (!target)
        return;
    video::STextureDesc description;
    description.Type = video::ETT_2D;
    description.PixelFormat = video::EPF_R5G6B5;
    description.Width = description.Height = static_cast<std::uint32_t>(k_textureSize);
    description.IsRenderTarget = true;
    boost::intrusive_ptr<video::ITexture> texture = textures->addTexture("PostEffectRenderTarget", description);
    if (!texture)
        return;
    texture->setMinFilter(video::ETFT_LINEAR);
    texture->setMagFilter(video::ETFT_LINEAR);
    boost::intrusive_ptr<video::IRenderBuffer> depth = driver->createRenderBuffer(
        korin::core::dimension2d<std::int32_t>(k_textureSize, k_textureSize), video::EPF_DEPTH16);
    // The tests run left to right and stop at the first failure. By now the texture is registered
    // with the manager, so it must be removed there; the earlier exits have nothing to undo.
    if (!depth || !target->addTarget(video::IRenderTarget::EAT_COLOR, texture, video::ETCMF_POSITIVE_X, 0) ||
        !target->addTarget(video::IRenderTarget::EAT_DEPTH, depth))
    {
        textures->removeTexture(texture.get());
        return;
    }
    m_renderTexture = texture;
    m_depthBuffer = depth;
    m_renderTarget = target;
}

// Positions are in screen pixels, texture coordinates are fractions of the square texture. For 800
// × 480 in 1024 the far corner is (0.78125, 0.46875), so the unused rest of the texture stays off
// the screen.
void PostEffects::CreateQuad()
{
    video::IVideoDriver* driver = m_sceneManager->getVideoDriver();
    const float w = static_cast<float>(k_screenSize[0]), h = static_cast<float>(k_screenSize[1]);
    const float t = static_cast<float>(k_textureSize);
    // A triangle strip over the scene's part of the texture.
    const float vertices[4][5] = {
        {w, h, 0, w / t, h / t}, {w, 0, 0, w / t, 0}, {0, h, 0, 0, h / t}, {0, 0, 0, 0, 0}};
    boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(std::uint8_t(1), video::EVAM_POSITION | video::EVAM_TEXCOORD0);
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    if (!streams || !buffer)
        return;
    // Five floats of 4 bytes make 20. The vertices are copied as raw bytes, so another layout
    // would misread them; in that case no quad is made and the effects stay off.
    if (streams->setupStreams(buffer, video::EVAM_POSITION | video::EVAM_TEXCOORD0) != k_quadStride)
        return;
    // The buffer needs memory that outlives the local array; nothing here deletes it after reset
    // has taken the pointer.
    unsigned char* memory = new unsigned char[sizeof vertices];
    std::memcpy(memory, vertices, sizeof vertices);
    buffer->reset(sizeof vertices, memory, true);
    streams->setVertexCount(4);
    m_quad = streams;
    // The centre of the part the scene covers, not of the texture: 800 × 480 in 1024 gives
    // (0.390625, 0.234375).
    static_cast<EffectParamRadialBlur*>(m_params[k_radialBlur])->center = vector2d<float>(w / (2 * t), h / (2 * t));
}

void PostEffects::LoadEffects()
{
    video::IVideoDriver* driver = m_sceneManager->getVideoDriver();
    korin::collada::CColladaDatabase database("PostEffect.bdae");
    if (!database.isValid())
        appLog("PostEffects: \"PostEffect.bdae\" cannot be read; the effects draw the scene unchanged\n");
    // An effect the database lacks keeps a null material, and the loop carries on so that the
    // others still load.
    for (int i = 0; i < k_count; ++i)
    {
        boost::intrusive_ptr<video::CMaterial> material;
        if (database.isValid())
        {
            boost::intrusive_ptr<video::CMaterialRenderer> renderer = database.constructEffect(driver, k_effectNames[i]);
            if (renderer)
                material = video::CMaterial::allocate(renderer);
            if (!material)
                appDebugLog("PostEffects: \"PostEffect.bdae\" has no effect \"%s\"\n", k_effectNames[i]);
        }
        // The radial blur's centre is set from the quad before the defaults go in.
        const vector2d<float> center = static_cast<EffectParamRadialBlur*>(m_params[k_radialBlur])->center;
        m_params[i]->Init(material);
        if (i == k_radialBlur)
            static_cast<EffectParamRadialBlur*>(m_params[i])->center = center;
        if (!material)
            continue;
        video::CMaterialRenderer* renderer = material->getMaterialRenderer().get();
        const std::uint16_t texture0 = TextureParameter(*renderer, "texture0", 0);
        // Bound once, at loading: the texture object stays the same while its picture changes from
        // frame to frame.
        if (texture0 != k_noParameter)
            material->setParameter(texture0, 0, m_renderTexture);
        if (i == k_lens)
        {
            boost::intrusive_ptr<video::ITexture> normals =
                driver->getTextureManager() ? driver->getTextureManager()->getTexture("sphere_normal_tga") : nullptr;
            // The search by type starts behind texture0, otherwise it could return the parameter
            // that already holds the scene: with texture0 at id 3 it starts at 4.
            const std::uint16_t texture1 =
                TextureParameter(*renderer, "texture1", texture0 == k_noParameter ? 0 : texture0 + 1);
            if (normals && texture1 != k_noParameter)
            {
                normals->setMinFilter(video::ETFT_LINEAR);
                normals->setMagFilter(video::ETFT_LINEAR);
                normals->setWrapS(video::ETC_CLAMP_TO_EDGE);
                normals->setWrapT(video::ETC_CLAMP_TO_EDGE);
                material->setParameter(texture1, 0, normals);
            }
            else
                appDebugLog("PostEffects: no \"sphere_normal_tga\"; the lens runs without its normal map\n");
        }
    }
}

void PostEffects::ActivateEffect(EPostEffects effect)
{
    // Rejects values cast from an integer outside the enum; the effect chosen before stays active.
    if (effect < 0 || effect >= k_count)
        return;
    m_activeEffect = effect;
    m_params[effect]->Activate();
    // Without a material the effect still counts as active, but ActiveEffectDraws refuses it. The
    // flag array keeps the log to one line per effect.
    if (!m_params[effect]->GetMaterial() && !m_missingMaterialLogged[effect])
    {
        m_missingMaterialLogged[effect] = true;
        appDebugLog("PostEffects: effect \"%s\" has no material; the scene is drawn unchanged\n",
                    k_effectNames[effect]);
    }
}

void PostEffects::DesactivateEffect() { m_activeEffect = -1; }

PostEffects::EffectParam* PostEffects::GetActiveEffectParam() const { return GetEffectParam(m_activeEffect); }

// The shared gate of PreDraw and PostDraw. It relies on GetEffectParam giving null for the −1 that
// means no effect.
bool PostEffects::ActiveEffectDraws() const
{
    const EffectParam* param = GetActiveEffectParam();
    return param && param->GetMaterial() && m_renderTarget && m_quad && m_sceneManager &&
           m_sceneManager->getVideoDriver();
}

void PostEffects::PreDraw()
{
    m_pushed = false;
    // An effect that needs no refresh leaves the scene on the current target, and PostDraw then
    // draws the quad with the picture the texture already holds.
    if (!ActiveEffectDraws() || !GetActiveEffectParam()->NeedsBufferRefresh())
        return;
    video::IVideoDriver* driver = m_sceneManager->getVideoDriver();
    // On a failed push m_pushed stays false, so PostDraw does not pop a target that was never
    // pushed.
    if (!driver->pushRenderTarget(m_renderTarget))
        return;
    m_pushed = true;
    // Limits the scene to the screen-sized part of the texture that the quad's coordinates cover.
    m_renderTarget->setViewport(m_viewport);
    driver->clearBuffers(k_clearTarget);
}

void PostEffects::PostDraw()
{
    if (!ActiveEffectDraws())
        return;
    video::IVideoDriver* driver = m_sceneManager->getVideoDriver();
    EffectParam* param = GetActiveEffectParam();
    // The pop comes before the quad because the material samples this texture, which must not be
    // read while it is still being drawn to.
    if (m_pushed)
    {
        driver->popRenderTarget();
        m_pushed = false;
    }
    driver->beginScene2D();
    driver->setOption(k_batchingOption, false);
    param->Apply();
    const boost::intrusive_ptr<video::CMaterial>& material = param->GetMaterial();
    driver->setMaterial(material, material ? material->getTechnique() : 0xFF, nullptr);
    // Four vertices without indices; as a strip they make the quad's two triangles.
    const video::CPrimitiveStream strip(nullptr, video::EIT_NONE, 0, 4, 0, 4, video::EPT_TRIANGLE_STRIP);
    driver->draw(m_quad, strip, nullptr, nullptr);
    driver->endScene2D();
}
