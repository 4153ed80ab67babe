/*
 * Builds a 24-vertex cube and one unlit, depth-free material per face, then draws it through one
 * of two paths. The constructor does the setup; registration queues the node in the sky-box pass,
 * and render later asks the scene manager for the active camera. A perspective camera gets the
 * cube moved to its own position and drawn face by face, while an orthographic one gets a single
 * texture as a 2D image. Both paths read textures back from the materials, so the materials are
 * the one place a face's texture is kept.
 */
#include "engine/scene/CSkyBoxSceneNode.h"

#include <cmath>
#include <cstring>

#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

namespace {

// Bytes per vertex: five 4-byte floats, the texture coordinate at byte 0 and the position at byte
// 8.
constexpr std::uint32_t VertexSize = 20;
constexpr std::uint32_t VertexCount = 24;

// Texture coordinate (u, v) then position (x, y, z), four vertices per face, one fan each.
const float CubeVertices[VertexCount][5] = {
    {1, 1, -10, -10, -10}, {0, 1, 10, -10, -10}, {0, 0, 10, 10, -10},  {1, 0, -10, 10, -10},
    {1, 1, 10, -10, -10},  {0, 1, 10, -10, 10},  {0, 0, 10, 10, 10},   {1, 0, 10, 10, -10},
    {1, 1, 10, -10, 10},   {0, 1, -10, -10, 10}, {0, 0, -10, 10, 10},  {1, 0, 10, 10, 10},
    {1, 1, -10, -10, 10},  {0, 1, -10, -10, -10}, {0, 0, -10, 10, -10}, {1, 0, -10, 10, 10},
    {1, 1, 10, 10, -10},   {0, 1, 10, 10, 10},   {0, 0, -10, 10, 10},  {1, 0, -10, 10, -10},
    {0, 0, 10, -10, 10},   {1, 0, 10, -10, -10}, {1, 1, -10, -10, -10}, {0, 1, -10, -10, 10},
};

// Without clamping, filtering at a face's border would blend in texels from the opposite edge and
// show the cube's edges as lines. The mode is written only where it differs.
void clampToEdge(video::ITexture& texture)
{
    if (texture.getWrapS() != video::ETC_CLAMP_TO_EDGE)
        texture.setWrapS(video::ETC_CLAMP_TO_EDGE);
    if (texture.getWrapT() != video::ETC_CLAMP_TO_EDGE)
        texture.setWrapT(video::ETC_CLAMP_TO_EDGE);
}

} // namespace

CSkyBoxSceneNode::CSkyBoxSceneNode(video::IVideoDriver* driver, const Texture& top, const Texture& bottom,
                                   const Texture& left, const Texture& right, const Texture& front,
                                   const Texture& back, std::int32_t id)
    : ISceneNode(id), BoundingBox(0, 0, 0, 0, 0, 0), TextureParameter(video::CMaterialRenderer::NoParameter)
{
    // The bounding box is a single point at the origin, so a culling test on it would say nothing
    // about a cube that surrounds the camera.
    setAutomaticCulling(EAC_OFF);
    // Without a driver or renderer manager the node still exists, but with null materials and
    // streams, and render then draws nothing.
    video::CMaterialRendererManager* renderers = driver ? driver->getMaterialRendererManager() : nullptr;
    if (!renderers)
        return;

    const video::E_MATERIAL_TYPE type = video::EMT_UNLIT_TEXTURED_NO_DEPTH;
    renderers->createMaterialRenderer(type);
    // This order must match the faces in CubeVertices, since render pairs Materials[i] with
    // vertices 4i to 4i + 3. Entry 1, for example, is `left`, whose four vertices lie at x = +10.
    const Texture* faceTextures[FaceCount] = {&front, &left, &back, &right, &top, &bottom};
    boost::intrusive_ptr<video::CMaterialRenderer> renderer;
    for (std::uint32_t i = 0; i < FaceCount; ++i)
    {
        Materials[i] = renderers->createMaterialInstance(type);
        if (!Materials[i] || !Materials[i]->getMaterialRenderer())
            continue;
        renderer = Materials[i]->getMaterialRenderer();
        // The six materials have the same type, so the ID found for one serves them all.
        TextureParameter = renderer->getParameterID(video::ESPT_TEXTURE, 0);
        const std::uint16_t diffuse = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0);
        const Texture& texture = *faceTextures[i];
        // The face keeps its material but has no texture, and render passes over it.
        if (!texture)
            continue;
        clampToEdge(*texture);
        Materials[i]->setParameter(TextureParameter, 0, texture);
        if (diffuse != video::CMaterialRenderer::NoParameter)
            Materials[i]->setParameterCvt(diffuse, 0, video::SColor(255, 255, 255, 255));
    }

    VertexStreams = video::CVertexStreams::allocate(std::uint8_t(1), 0u);
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 0, nullptr, true);
    if (!VertexStreams || !buffer)
    {
        // Null streams are what render tests, so a half-made cube is not drawn.
        VertexStreams = nullptr;
        return;
    }
    VertexStreams->setStream(video::EVA_POSITION, video::SVertexStream(buffer, 8, video::EVA_POSITION,
                                                                       video::EVAVT_FLOAT, 3, VertexSize));
    VertexStreams->setStream(video::EVA_TEXCOORD0, video::SVertexStream(buffer, 0, video::EVA_TEXCOORD0,
                                                                        video::EVAVT_FLOAT, 2, VertexSize));
    VertexStreams->setVertexCount(VertexCount);
    // The buffer was created with size 0, so it needs its 24 × 20 = 480 bytes before it can be
    // mapped and filled. The new block goes over to the buffer.
    buffer->reset(sizeof(CubeVertices), new unsigned char[sizeof(CubeVertices)], true);
    if (void* out = buffer->map(video::EBMA_WRITE))
    {
        std::memcpy(out, CubeVertices, sizeof(CubeVertices));
        buffer->unmap();
    }
    // `renderer` is the last one found in the loop. One map is enough because the faces share a
    // material type and a vertex layout; it stays null if no material had a renderer.
    if (renderer)
        AttributeMap = video::CMaterialVertexAttributeMap::allocate(renderer, VertexStreams.get());
    buffer->bind();
    VertexStreams->updateStates(false);
}

CSkyBoxSceneNode::~CSkyBoxSceneNode()
{
    // The map was made from the bare stream pointer, so it goes before the streams do.
    AttributeMap = nullptr;
    for (auto& material : Materials)
        material = nullptr;
    VertexStreams = nullptr;
}

boost::intrusive_ptr<video::CMaterial> CSkyBoxSceneNode::getMaterial(std::uint32_t index) const
{
    return index < FaceCount ? Materials[index] : nullptr;
}

bool CSkyBoxSceneNode::onRegisterSceneNode()
{
    // No material is passed here because render sets a different one for each face.
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SKY_BOX, nullptr, 0x7FFFFFFF);
    return true;
}

// Reads the texture from the material at each call, so one replaced through getMaterial shows at
// the next draw. `face` must be below FaceCount; it is not checked.
CSkyBoxSceneNode::Texture CSkyBoxSceneNode::faceTexture(std::uint32_t face) const
{
    Texture texture;
    if (Materials[face] && TextureParameter != video::CMaterialRenderer::NoParameter &&
        Materials[face]->getParameter(TextureParameter, 0, texture))
        return texture;
    return nullptr;
}

void CSkyBoxSceneNode::render(void*)
{
    ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!camera || !driver)
        return;

    if (!camera->isOrthogonal())
    {
        if (!VertexStreams)
            return;
        // The node's rotation and scale stay, but its translation gives way to the camera's
        // position. The cube therefore never comes nearer, however far the camera travels.
        core::CMatrix4<float> world = getAbsoluteTransformation();
        world.setTranslation(camera->getAbsolutePosition());
        driver->setTransform(video::ETS_WORLD, world);
        for (std::uint32_t i = 0; i < FaceCount; ++i)
        {
            if (!faceTexture(i))
                continue;
            const std::uint8_t technique = Materials[i]->getTechnique();
            const boost::intrusive_ptr<video::CVertexAttributeMap>* map =
                AttributeMap ? &AttributeMap->get(technique, 0) : nullptr;
            driver->setMaterial(Materials[i], technique, map);
            // Four vertices per fan, picked by range instead of indices: face 2 uses vertices 8 to
            // 11.
            const video::CPrimitiveStream fan(nullptr, video::EIT_NONE, 0, 4, 4 * i, 4 * i + 4,
                                              video::EPT_TRIANGLE_FAN);
            driver->draw(VertexStreams, fan, nullptr, nullptr);
        }
        return;
    }

    core::vector3d<float> look = camera->getTarget() - camera->getAbsolutePosition();
    const double length = std::sqrt(double(look.X) * look.X + double(look.Y) * look.Y + double(look.Z) * look.Z);
    // A camera placed on its own target has no direction, and normalising would divide by zero.
    if (length != 0.0)
        look.normalize();
    const float ax = std::fabs(look.X), ay = std::fabs(look.Y), az = std::fabs(look.Z);
    std::uint32_t face;
    if (ax >= ay && ax >= az)
        face = look.X > 0 ? 0 : 2;
    else if (ay >= ax && ay >= az)
        face = look.Y > 0 ? 4 : 5;
    else
        face = look.Z > 0 ? 1 : 3;
    const Texture texture = faceTexture(face);
    const video::IRenderTarget* target = driver->getCurrentRenderTarget();
    if (!texture || !target)
        return;
    const core::dimension2d<std::int32_t>& size = target->getSize();
    const core::rect<std::int32_t> destination(-1, 0, size.Width - 1, size.Height);
    const core::rect<std::int32_t> source(0, 0, std::int32_t(texture->getWidth()), std::int32_t(texture->getHeight()));
    video::C2DDriver::draw2DImage(driver, texture, destination, source, nullptr, nullptr, false);
}

CSkyBoxSceneNode* CSkyBoxSceneNode::clone(ISceneNode*, CSceneManager* newManager)
{
    // With no manager on either side the copy gets no driver, hence no streams and no texture
    // parameter, and draws nothing.
    CSceneManager* manager = newManager ? newManager : SceneManager;
    CSkyBoxSceneNode* copy = new CSkyBoxSceneNode(manager ? manager->getVideoDriver() : nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, ID);
    copy->cloneMembers(this);
    // The constructor ran with null textures just to build the geometry and find the texture
    // parameter. The materials it made are replaced here, so a texture changed through one node
    // changes in the other too.
    for (std::uint32_t i = 0; i < FaceCount; ++i)
        copy->Materials[i] = Materials[i];
    return copy;
}

} // namespace scene
} // namespace korin
