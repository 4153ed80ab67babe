/*
 * Holds the part of a video driver that does not depend on the graphics API: ownership of its
 * managers, the global light, ambient and fog parameters, shared scratch geometry, feature and
 * option bits, and frame statistics. Setup runs in stages. The constructor makes or adopts the
 * managers, init registers the global parameters, and initImplementationDependentData creates
 * buffers and the vertex layouts over them. clearImplementationDependentData undoes the last two
 * stages while the managers stay alive, and the destructor finishes the job. Lights are handed to
 * shaders through consecutive ids in the global parameter manager, and draw counters pass through
 * the FPS counter before the getters see them.
 */
#include "engine/video/IVideoDriver.h"

#include <cstdio>

#include "engine/IDevice.h"
#include "engine/core/os.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IRenderBuffer.h"
#include "engine/video/IShaderManager.h"

namespace korin {
namespace video {

namespace {

// With three parameters for each index, init registers 4 × 3 = 12 fog parameters.
constexpr unsigned FogCount = 4;
// Each fog index has three parameters: colour, density and start-end, in this order.
constexpr unsigned FogParameterCount = 3;

// The fog index is appended to these names, giving for example FogColor0 or FogEnd-style groups
// such as FogDensity3 and FogStartEnd3. The order must match the registration order in init,
// because later code finds a parameter by its offset from the colour's id.
const char* const FogParameterNames[FogParameterCount] = {"FogColor", "FogDensity", "FogStartEnd"};

// Bits of the append buffers' attribute mask: every attribute.
constexpr std::uint32_t AllAttributes = 0xFFFFFFFFu;

} // namespace

IVideoDriver::ICompileData::~ICompileData() {}

// A null manager argument means the driver makes its own and notes that in DriverFlags; a passed
// one stays with its owner. The texture manager and the global parameter manager share one
// ownership flag, so pass both or neither: with only one null, the flag would cover the passed one
// too. The shader manager has no flag and always becomes the driver's.
IVideoDriver::IVideoDriver(IDevice* device, IShaderManager* shaderManager,
                           CMaterialRendererManager* materialRendererManager, CTextureManager* textureManager,
                           CGlobalMaterialParameterManager* globalParameterManager,
                           const boost::intrusive_ptr<CLight>& defaultLight)
    : IReferenceCounted(1), DefaultLight(defaultLight), Device(device), ShaderManager(shaderManager),
      MaterialRendererManager(materialRendererManager), TextureManager(textureManager),
      GlobalParameterManager(globalParameterManager)
{
    setFeature(EVDF_TEXTURE_2D, true);

    // The object is still under construction here, so a virtual call made through the passed
    // pointer reaches this class's version and not the derived driver's.
    if (ShaderManager)
        ShaderManager->init(this, true);

    // Only a light made here is reset to the neutral state; a light that was passed in keeps its
    // settings.
    if (!DefaultLight)
    {
        DefaultLight = CLight::allocate();
        resetDefaultDynamicLight();
    }

    if (!MaterialRendererManager)
    {
        MaterialRendererManager = new CMaterialRendererManager(this);
        DriverFlags |= EVDFL_OWNS_MATERIAL_RENDERER_MANAGER;
    }
    if (!TextureManager)
    {
        TextureManager = new CTextureManager(this, getFileSystem());
        DriverFlags |= EVDFL_OWNS_TEXTURE_AND_PARAMETER_MANAGERS;
    }
    if (!GlobalParameterManager)
    {
        GlobalParameterManager = new CGlobalMaterialParameterManager(this);
        DriverFlags |= EVDFL_OWNS_TEXTURE_AND_PARAMETER_MANAGERS;
    }
    else
    {
        // A driver made over another one shares its global parameters: find the ids that the
        // other driver registered.
        char name[32];
        std::snprintf(name, sizeof(name), "%s0", DynamicLightParameterNamePrefix);
        FirstDynamicLightId = GlobalParameterManager->getId(name);
        // 0xFFFF means the other driver has not registered its lights, and then the fog and
        // ambient ids are left alone as well.
        if (FirstDynamicLightId != 0xFFFF)
        {
            for (unsigned i = 0; i < FogCount; ++i)
            {
                // Only the colour id of each fog index is looked up, as init stores only that one.
                std::snprintf(name, sizeof(name), "%s%u", FogParameterNames[0], i);
                FogParameterIds[i] = GlobalParameterManager->getId(name);
            }
            SceneAmbientParameterId = GlobalParameterManager->getId("SceneAmbientLight");
        }
    }
}

IVideoDriver::~IVideoDriver()
{
    if (DriverFlags & EVDFL_OWNS_MATERIAL_RENDERER_MANAGER)
    {
        // Shaders hold their bakers and the bakers' batch materials hold those shaders: break
        // the cycles before the renderers go, or none of them is ever freed.
        if (MaterialRendererManager)
            MaterialRendererManager->removeAllBatchBaker();
        delete MaterialRendererManager;
    }
    // Borrowed managers are skipped, since the driver that made them still uses them.
    if (DriverFlags & EVDFL_OWNS_TEXTURE_AND_PARAMETER_MANAGERS)
    {
        delete TextureManager;
        delete GlobalParameterManager;
    }
    // The pointers are cleared whether the managers were deleted or only borrowed.
    MaterialRendererManager = nullptr;
    TextureManager = nullptr;
    GlobalParameterManager = nullptr;
    RenderBuffers.clear();

    for (boost::intrusive_ptr<CVertexAttributeMap>& map : PointAttributeMaps)
        map.reset();
    PointStreams.reset();
    LineStreams.reset();
    SeparateColorStreams.reset();
    Streams2D.reset();
    releaseBatchState();
    // AppendBuffer is a plain pointer to an element of AppendBuffers and holds no reference, so it
    // is cleared before the buffers can go.
    AppendBuffer = nullptr;
    AppendBuffers.clear();

    // Deleted without an ownership test, so one shader manager must not be given to two drivers.
    delete ShaderManager;
    ShaderManager = nullptr;

    RenderTargets.clear();
    IRenderTarget::stampViewport();
    ProcessBuffers.clear();
    ScratchVertexBuffers[0].reset();
    ScratchVertexBuffers[1].reset();
    ScratchIndexBuffer.reset();
    DefaultLight.reset();
}

// ---- Initialisation ---------------------------------------------------------------------

void IVideoDriver::init(std::uint16_t maxLights, std::uint16_t maxDynamicLights, std::uint8_t stencilBits)
{
    // The limits are stored before the manager is tested, so they are set even when no parameters
    // can be registered.
    MaxLights = maxLights;
    MaxDynamicLights = maxDynamicLights;
    StencilBits = stencilBits;

    CGlobalMaterialParameterManager* globals = GlobalParameterManager;
    if (!globals)
        return;

    char name[32];
    for (unsigned i = 0; i < maxDynamicLights; ++i)
    {
        if (i == 0)
            std::snprintf(name, sizeof(name), "%s0", DynamicLightParameterNamePrefix);
        else
            std::snprintf(name, sizeof(name), "%s%u", DynamicLightParameterNamePrefix, i);
        // The light index is passed in eight bits, and parameters that belong to no light pass 255
        // there. The number of dynamic lights should therefore stay at 255 or below, which makes
        // 254 the highest index.
        const std::uint16_t id = globals->addParameter(name, ESPT_LIGHT, ESPVT_LIGHT, 1, static_cast<std::uint8_t>(i));
        // A parameter that cannot be registered is skipped and the loop goes on with the next
        // light.
        if (id == 0xFFFF)
            continue;
        // This reference is given back by dropInternal in clearImplementationDependentData; the
        // two must stay paired.
        globals->grabInternal(id);
        // Every slot starts with the default light, so a slot without a light of its own still
        // holds a valid, black one.
        globals->setParameter(id, 0, DefaultLight);
        // Only the first id is kept. Light n is reached as this id plus n, so the lights must get
        // consecutive ids: with a first id of 5, light 3 is parameter 8.
        if (i == 0)
            FirstDynamicLightId = id;
    }

    SceneAmbientParameterId = globals->addParameter("SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 255);
    if (SceneAmbientParameterId != 0xFFFF)
        globals->grabInternal(SceneAmbientParameterId);

    for (unsigned i = 0; i < FogCount; ++i)
    {
        std::snprintf(name, sizeof(name), "%s%u", FogParameterNames[0], i);
        const std::uint16_t colour = globals->addParameter(name, ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
        if (colour != 0xFFFF)
        {
            globals->grabInternal(colour);
            globals->setParameter(colour, 0, SColor(255, 255, 0, 128));
        }
        std::snprintf(name, sizeof(name), "%s%u", FogParameterNames[1], i);
        const std::uint16_t density = globals->addParameter(name, ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
        if (density != 0xFFFF)
        {
            globals->grabInternal(density);
            globals->setParameter(density, 0, 1.0f);
        }
        std::snprintf(name, sizeof(name), "%s%u", FogParameterNames[2], i);
        const std::uint16_t startEnd = globals->addParameter(name, ESPT_FOG_START_END, ESPVT_FLOAT2, 1, 255);
        if (startEnd != 0xFFFF)
        {
            globals->grabInternal(startEnd);
            globals->setParameter(startEnd, 0, core::vector2d<float>(0.f, 1.f));
        }
        // Density and start-end are later addressed as this id plus 1 and plus 2, so nothing may
        // be registered between the three. A stored 0xFFFF marks the group as absent.
        FogParameterIds[i] = colour;
    }
}

void IVideoDriver::initImplementationDependentData()
{
    // The process-buffer pool starts with one buffer.
    boost::intrusive_ptr<IBuffer> pooled = createBuffer(EBT_VERTEX, EBU_CPU_ONLY, 0, nullptr, true);
    if (pooled)
        ProcessBuffers.push_back(pooled);

    // The scratch buffers start with zero bytes. They must exist before the vertex layouts further
    // down, which are built over these buffer objects.
    ScratchVertexBuffers[0] = createBuffer(EBT_VERTEX, EBU_CPU_ONLY, 0, nullptr, true);
    ScratchVertexBuffers[1] = createBuffer(EBT_VERTEX, EBU_CPU_ONLY, 0, nullptr, true);
    ScratchIndexBuffer = createBuffer(EBT_INDEX, EBU_CPU_ONLY, 0, nullptr, true);

    if (queryFeature(EVDF_POINT_SOURCE))
    {
        float* point = new float[3]{0.f, 0.f, 0.f};
        boost::intrusive_ptr<IBuffer> pointBuffer =
            createBuffer(EBT_VERTEX, EBU_STATIC, 3 * sizeof(float), point, true);
        // The array is freed here only when no buffer was made; otherwise it was handed over in
        // the call.
        if (!pointBuffer)
            delete[] point;
        PointStreams = CVertexStreams::allocate(1u << EVA_POSITION);
        if (pointBuffer && PointStreams)
        {
            pointBuffer->bind(true);
            PointStreams->setupStreams(pointBuffer, 1u << EVA_POSITION);
            PointStreams->setVertexCount(1);
            // Position and TexCoord0 both read the point.
            const std::uint8_t pairs[4] = {EVA_POSITION, EVA_POSITION, EVA_TEXCOORD0, EVA_POSITION};
            boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap(PointStreams.get(), 2, pairs, false));
            // All slots share this one map, each with its own reference.
            for (boost::intrusive_ptr<CVertexAttributeMap>& slot : PointAttributeMaps)
                slot = map;
            // The option is switched on only once the streams and maps exist, so a set option
            // means they can be used.
            setOption(EVDO_POINT_SOURCE, true);
        }
        else
            PointStreams.reset();
    }

    const std::uint32_t colourMask = 1u << EVA_COLOR0;
    const boost::intrusive_ptr<IBuffer>& first = ScratchVertexBuffers[0];
    const boost::intrusive_ptr<IBuffer>& second = ScratchVertexBuffers[1];

    // Lines: colour at byte 0 and position at byte 4 of a 16-byte record.
    LineStreams = CVertexStreams::allocate(colourMask);
    if (LineStreams)
    {
        // The 4 colour bytes come first and three floats follow at bytes 4 to 15, which makes the
        // stride 16. Code that fills the scratch buffer for lines must write this layout.
        LineStreams->setStream(EVA_POSITION, SVertexStream(first, 4, EVA_POSITION, EVAVT_FLOAT, 3, 16));
        LineStreams->setStream(EVA_COLOR0, SVertexStream(first, 0, EVA_COLOR0, EVAVT_UBYTE, 4, 16));
    }

    // Separate colours: positions in the first scratch buffer, colours in the second.
    SeparateColorStreams = CVertexStreams::allocate(colourMask);
    if (SeparateColorStreams)
    {
        // Each buffer is tightly packed: three floats make a stride of 12, and four bytes make a
        // stride of 4.
        SeparateColorStreams->setStream(EVA_POSITION, SVertexStream(first, 0, EVA_POSITION, EVAVT_FLOAT, 3, 12));
        SeparateColorStreams->setStream(EVA_COLOR0, SVertexStream(second, 0, EVA_COLOR0, EVAVT_UBYTE, 4, 4));
    }

    // The textured 2D set: TexCoord0 at 0, Color0 at 8, position at 12 of a 24-byte record.
    Streams2D = CVertexStreams::allocate(std::uint8_t(1), colourMask);
    if (Streams2D)
    {
        // The fields leave no gap: two floats fill bytes 0 to 7, the colour 8 to 11 and the
        // position 12 to 23. Changing one field moves the offsets after it and the stride of all
        // three.
        Streams2D->setStream(EVA_TEXCOORD0, SVertexStream(first, 0, EVA_TEXCOORD0, EVAVT_FLOAT, 2, 24));
        Streams2D->setStream(EVA_COLOR0, SVertexStream(first, 8, EVA_COLOR0, EVAVT_UBYTE, 4, 24));
        Streams2D->setStream(EVA_POSITION, SVertexStream(first, 12, EVA_POSITION, EVAVT_FLOAT, 3, 24));
    }

    // Without a device to ask, the append buffers get 65536 bytes for vertices and 8192 for
    // indices.
    std::uint32_t vertexBytes = 0x10000;
    std::uint32_t indexBytes = 0x2000;
    if (Device)
    {
        vertexBytes = Device->getCreationParameters().AppendMeshBufferVertexSize;
        indexBytes = Device->getCreationParameters().AppendMeshBufferIndexSize;
    }
    // Clearing first keeps the count at two when this method runs again after a clear.
    AppendBuffers.clear();
    for (int i = 0; i < 2; ++i)
        AppendBuffers.push_back(
            boost::intrusive_ptr<scene::CAppendMeshBuffer>(new scene::CAppendMeshBuffer(vertexBytes, indexBytes, this,
                                                                                         EBU_CPU_ONLY, AllAttributes)));
    AppendBufferIndex = 0;
    // AppendBuffer must follow AppendBufferIndex, and it must be set again whenever the vector is
    // refilled.
    AppendBuffer = AppendBuffers[0].get();
}

// Used by both the clear and the destructor. The copy of the source material is no smart pointer,
// so it is released by hand and then nulled, which lets a second call pass over it. 0xFF stands
// for no technique.
void IVideoDriver::releaseBatchState()
{
    BatchBaker.reset();
    BatchMaterial.reset();
    if (SourceMaterialCopy)
    {
        CMaterial::releaseProcessBufferHeap(SourceMaterialCopy);
        SourceMaterialCopy = nullptr;
    }
    SourceMaterial = nullptr;
    SourceTechnique = 0xFF;
}

void IVideoDriver::clearImplementationDependentData()
{
    PointStreams.reset();
    for (boost::intrusive_ptr<CVertexAttributeMap>& map : PointAttributeMaps)
        map.reset();
    // Cleared together with the maps that the option depends on.
    Options &= ~std::uint32_t(EVDO_POINT_SOURCE);
    LineStreams.reset();
    SeparateColorStreams.reset();
    Streams2D.reset();
    ScratchVertexBuffers[0].reset();
    ScratchVertexBuffers[1].reset();
    ScratchIndexBuffer.reset();
    AppendBuffer = nullptr;
    AppendBufferIndex = 0;
    AppendBuffers.clear();
    releaseBatchState();

    // A driver that borrowed these managers must not drop the references: the driver that
    // registered the parameters took them, and would lose them.
    if (DriverFlags & EVDFL_OWNS_TEXTURE_AND_PARAMETER_MANAGERS)
    {
        CGlobalMaterialParameterManager* globals = GlobalParameterManager;
        if (FirstDynamicLightId != 0xFFFF && globals)
        {
            // The loop mirrors the one in init, so MaxDynamicLights must not change between the
            // two.
            for (unsigned i = 0; i < MaxDynamicLights; ++i)
                globals->dropInternal(static_cast<std::uint16_t>(FirstDynamicLightId + i));
            if (SceneAmbientParameterId != 0xFFFF)
                globals->dropInternal(SceneAmbientParameterId);
            for (std::uint16_t& fog : FogParameterIds)
            {
                // One stored id stands for three parameters: a colour id of 10 drops 10, 11 and
                // 12.
                if (fog != 0xFFFF)
                    for (unsigned k = 0; k < FogParameterCount; ++k)
                        globals->dropInternal(static_cast<std::uint16_t>(fog + k));
                fog = 0xFFFF;
            }
            // With the ids back at 0xFFFF a second call skips this block. init must run again
            // before dynamic lights are added.
            FirstDynamicLightId = 0xFFFF;
            SceneAmbientParameterId = 0xFFFF;
            DynamicLightCount = 0;
            globals->clearParameters();
        }
        if (TextureManager)
            TextureManager->clearDriverSpecificResources();
    }
    if (ShaderManager)
        ShaderManager->clearDriverSpecificResources();
}

// ---- Features and options -----------------------------------------------------------------

bool IVideoDriver::queryFeature(E_VIDEO_DRIVER_FEATURE feature) const
{
    // Features are packed 16 to a word. Feature 21, for example, is word 21 >> 4 = 1, bit 21 & 15
    // = 5. A value outside the enumeration reads as unsupported, and setFeature ignores it.
    const unsigned f = static_cast<unsigned>(feature);
    if (f >= EVDF_COUNT)
        return false;
    return (Features[f >> 4] >> (f & 15)) & 1u;
}

void IVideoDriver::setFeature(E_VIDEO_DRIVER_FEATURE feature, bool on)
{
    const unsigned f = static_cast<unsigned>(feature);
    if (f >= EVDF_COUNT)
        return;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << (f & 15));
    if (on)
        Features[f >> 4] |= bit;
    else
        Features[f >> 4] &= static_cast<std::uint16_t>(~bit);
}

void IVideoDriver::setOption(std::uint32_t mask, bool enable)
{
    // The mask may combine several options. Switching off a mask that contains the batching bit
    // flushes even if batching was off already.
    if (enable)
    {
        Options |= mask;
        return;
    }
    Options &= ~mask;
    // The pending batch is drawn with batching already off.
    if (mask & EVDO_BATCHING)
        flush();
}

void IVideoDriver::setMaxTextureSize(const core::dimension2d<std::int32_t>& size) { MaxTextureSize = size; }

// The largest 32-bit value means no limit, and with it checkPrimitiveCount accepts every count.
std::uint32_t IVideoDriver::getMaximalPrimitiveCount() const { return 0xFFFFFFFFu; }

bool IVideoDriver::checkDriverReset() { return false; }

// A count equal to the maximum still passes. Failure is only logged and returned, so the caller
// has to skip the draw itself.
bool IVideoDriver::checkPrimitiveCount(std::uint32_t primitiveCount) const
{
    const std::uint32_t maximum = getMaximalPrimitiveCount();
    if (primitiveCount <= maximum)
        return true;
    os::Printer::logf(ELL_ERROR, "Could not draw triangles, too many primitives(%u), maxium is %u.", primitiveCount,
                      maximum);
    return false;
}

// ---- Frame and statistics -----------------------------------------------------------------

bool IVideoDriver::beginScene()
{
    // The counters cover a single frame, so whatever is counted between endScene and the next
    // beginScene is lost.
    PrimitivesDrawn = 0;
    DrawCalls = 0;
    DrawCalls2D = 0;
    TextureBindings = 0;
    return true;
}

bool IVideoDriver::endScene()
{
    // The statistics getters read from FPSCounter and not from the running counters, so a frame's
    // numbers show up only after this call.
    FPSCounter.registerFrame(os::Timer::getRealTime(), PrimitivesDrawn, DrawCalls, DrawCalls2D, TextureBindings);
    return true;
}

int IVideoDriver::getFPS() const { return FPSCounter.getFPS(); }

std::uint32_t IVideoDriver::getPrimitiveCountDrawn(std::uint32_t mode) const
{
    // Mode 0 gives the registered count and 1 the average as an integer; any other value gives the
    // total.
    switch (mode)
    {
    case 0:
        return FPSCounter.getPrimitive();
    case 1:
        return static_cast<std::uint32_t>(FPSCounter.getPrimitiveAverage());
    default:
        return FPSCounter.getPrimitiveTotal();
    }
}

std::uint32_t IVideoDriver::getDrawCallCount() const { return FPSCounter.getDrawCalls(); }

std::uint32_t IVideoDriver::getDrawCall2DCount() const { return FPSCounter.getDrawCalls2D(); }

std::uint32_t IVideoDriver::getTextureBindingCount() const { return FPSCounter.getTextureBindings(); }

// ---- Dynamic lights -----------------------------------------------------------------------

void IVideoDriver::resetDefaultDynamicLight()
{
    if (!DefaultLight)
        return;
    CLight& light = *DefaultLight;
    // All colours are black, so the light adds nothing where it fills an empty slot. The
    // attenuation is the one vector that is not all zero.
    light.setAmbientColor(SColorf(0.f, 0.f, 0.f, 0.f));
    light.setDiffuseColor(SColorf(0.f, 0.f, 0.f, 0.f));
    light.setSpecularColor(SColorf(0.f, 0.f, 0.f, 0.f));
    light.setAttenuation(core::vector3d<float>(1.f, 0.f, 0.f));
    light.setRadius(0.f);
    light.setInnerConeAngle(0.f);
    light.setOuterConeAngle(0.f);
    light.setFalloff(0.f);
    light.setType(ELT_AMBIENT);
    light.setCastShadows(false);
}

// The index is checked against the lights in use and not against the maximum, so the default light
// in an unused slot is never handed out. A null pointer is the answer for an index beyond them.
boost::intrusive_ptr<CLight> IVideoDriver::getDynamicLight(std::uint16_t index) const
{
    boost::intrusive_ptr<CLight> light;
    if (index >= DynamicLightCount || !GlobalParameterManager)
        return light;
    GlobalParameterManager->getParameter(static_cast<std::uint16_t>(FirstDynamicLightId + index), 0, light);
    return light;
}

void IVideoDriver::addDynamicLight(const boost::intrusive_ptr<CLight>& light)
{
    // When every slot is taken the light is ignored without a message.
    if (DynamicLightCount >= MaxDynamicLights || !GlobalParameterManager)
        return;
    // The count is also the index of the first free slot: with a first id of 5 and two lights in
    // use, the new one goes to parameter 7.
    GlobalParameterManager->setParameter(static_cast<std::uint16_t>(FirstDynamicLightId + DynamicLightCount), 0, light);
    ++DynamicLightCount;
}

void IVideoDriver::deleteAllDynamicLights()
{
    // Putting the default light back into the used slots keeps shaders from seeing the removed
    // lights. Slots past the count hold it already.
    if (GlobalParameterManager)
        for (std::uint16_t i = 0; i < DynamicLightCount; ++i)
            GlobalParameterManager->setParameter(static_cast<std::uint16_t>(FirstDynamicLightId + i), 0, DefaultLight);
    DynamicLightCount = 0;
}

// ---- Resources ----------------------------------------------------------------------------

void IVideoDriver::removeUnused()
{
    // The 2D driver's materials hold the last textures it drew; let go of them first.
    C2DDriver::freeTextures(this);
    if (MaterialRendererManager)
    {
        // The bakers go first because they and their shaders hold each other, which would make
        // both look used. Instances follow, then the renderers.
        MaterialRendererManager->removeAllBatchBaker();
        MaterialRendererManager->clearUnusedInstances();
        MaterialRendererManager->removeAll(false);
    }
    // Textures come after the materials, since a material that still holds a texture keeps it in
    // use.
    if (TextureManager)
    {
        TextureManager->clearPlaceHolders();
        TextureManager->getTextures().removeAll(false);
    }
}

// The driver keeps plain pointers to materials, so each one equal to the dying material is
// forgotten here. The tests are separate because one material can be current, committed and the
// source of the batch at once.
void IVideoDriver::onMaterialDestroyed(CMaterial* material)
{
    if (material == CurrentMaterial)
    {
        CurrentAttributeMap = nullptr;
        CurrentMaterial = nullptr;
        CurrentTechnique = 0xFF;
    }
    if (material == CommittedMaterial)
    {
        CommittedMaterial = nullptr;
        CommittedTechnique = 0xFF;
    }
    // The batch keeps its own copy of the source material; only the pointer it compares with
    // must not outlive the material, or a new material at the same address would continue it.
    if (material == SourceMaterial)
        SourceMaterial = nullptr;
}

void IVideoDriver::onShaderDestroyed(IShader* shader)
{
    // CurrentShader is compared by address only, so a new shader at the same address would
    // otherwise pass for the current one.
    if (shader == CurrentShader)
        CurrentShader = nullptr;
}

// ---- Accessors ----------------------------------------------------------------------------

IVideoDriver::IFramebuffer* IVideoDriver::getFramebuffer() const
{
    // The cast is unchecked: the first entry of RenderTargets must be the framebuffer.
    return RenderTargets.empty() ? nullptr : static_cast<IFramebuffer*>(RenderTargets[0].get());
}

core::rect<std::int32_t> IVideoDriver::getCurrentViewport() const
{
    const IRenderTarget* target = getCurrentRenderTarget();
    // Without a current render target the result is a default-constructed rectangle.
    return target ? target->getViewport() : core::rect<std::int32_t>();
}

// The returned pointer carries no reference. The constructor passes it to the texture manager,
// which gets null when there is no device.
io::IFileSystem* IVideoDriver::getFileSystem() const { return Device ? Device->getFileSystem().get() : nullptr; }

} // namespace video
} // namespace korin
