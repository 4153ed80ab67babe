/*
 * Draws a text label at a node's projected screen position, and holds the textured mesh buffers of
 * a billboard variant. The first node registers itself with the scene manager; its render then
 * asks the collision manager for the screen point and hands the text, the point and the colour to
 * the font. The second node, when constructed with a bitmap font, builds a mesh whose buffer i has
 * a material meant for font texture i, and its render submits one buffer, picked by number, to the
 * driver. A font that is kept is grabbed in the constructor and dropped in the destructor.
 */
#include "engine/scene/CTextSceneNode.h"

#include "engine/core/os.h"
#include "engine/gui/IGUIFont.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

// ---- Text at a projected point ----------------------------------------------------------------

CTextSceneNode::CTextSceneNode(std::int32_t id, gui::IGUIFont* font, ISceneCollisionManager* collisionManager,
                               const core::vector3d<float>& position, const wchar_t* text, video::SColor colour)
    : ITextSceneNode(id, position), Text(text ? text : L""), Colour(colour), Font(font),
      CollisionManager(collisionManager), BoundingBox(-1, -1, -1, 1, 1, 1)
{
    // Paired with the drop in the destructor. The collision manager gets no such hold, so it has
    // to stay valid for as long as render can run.
    if (Font)
        Font->grab();
    // The box is a fixed cube from -1 to 1 that says nothing of how much screen the text covers,
    // so it is no basis for culling.
    setAutomaticCulling(EAC_OFF);
}

CTextSceneNode::~CTextSceneNode()
{
    if (Font)
        Font->drop();
}

void CTextSceneNode::setText(const wchar_t* text)
{
    // Copied before the old text goes, as the argument may point into it.
    core::stringw copy(text ? text : L"");
    Text.swap(copy);
}

bool CTextSceneNode::onRegisterSceneNode()
{
    // The render data is null because render ignores its argument: this node has a single thing to
    // draw.
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_TRANSPARENT, nullptr,
                                               CSceneManager::NodeRenderingLayer);
    return true;
}

void CTextSceneNode::render(void*)
{
    if (!Font || !CollisionManager)
        return;
    // Without a scene manager the projection is still asked for, with a null camera.
    ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    const core::position2d<std::int32_t> at =
        CollisionManager->getScreenCoordinatesFrom3DPosition(getAbsolutePosition(), camera);
    // One pixel is enough, since the text is centred on the point and not fitted into a rectangle:
    // a point at (200, 80) gives the area (200, 80) to (201, 81).
    const core::rect<std::int32_t> area(at.X, at.Y, at.X + 1, at.Y + 1);
    Font->draw(Text.c_str(), area, Colour, true, true, nullptr);
}

// ---- Billboard text ---------------------------------------------------------------------------

CBillboardTextSceneNode::CBillboardTextSceneNode(video::CMaterialRendererManager& renderers, std::int32_t id,
                                                 gui::IGUIFont* font, const wchar_t*,
                                                 const core::vector3d<float>& position,
                                                 const core::dimension2d<float>& size, video::SColor top,
                                                 video::SColor bottom)
    : ITextSceneNode(id, position), Font(nullptr), BoundingBox(-1, -1, -1, 1, 1, 1), TopColour(top),
      BottomColour(bottom)
{
    // A null font takes neither branch: Font and Mesh stay null without a log line, and the
    // material count is 0.
    if (font && font->getType() != gui::EGFT_BITMAP)
        os::Printer::log("Sorry, CBillboardTextSceneNode does not support this font type", ELL_INFORMATION);
    else if (font)
    {
        const video::E_MATERIAL_TYPE type = video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING;
        renderers.createMaterialRenderer(type);
        Font = font;
        Font->grab();
        Mesh = new CMesh();

        const gui::IGUITextureBank* bank = Font->getTextureBank();
        // Without a texture bank the mesh exists but has no buffers.
        const std::uint32_t count = bank ? bank->getTextureCount() : 0;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const boost::intrusive_ptr<video::CMaterial> material = renderers.createMaterialInstance(type);
            // The mask stays 0 when there is no material, technique, pass or shader. The buffer is
            // added all the same, so that buffer i goes on matching texture i.
            std::uint32_t mask = 0;
            if (material && material->getMaterialRenderer())
            {
                const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
                const std::uint16_t texture = renderer.getParameterID(video::ESPT_TEXTURE, 0);
                if (texture != video::CMaterialRenderer::NoParameter)
                    material->setParameter(texture, 0, bank->getTexture(i));
                const std::uint8_t technique = material->getTechnique();
                // The tests run left to right: the technique number is checked before it is used
                // as an index, and the pass count before passes[0] is read. The mask found here
                // decides which vertex attributes the buffer's streams are allocated for.
                if (technique < renderer.getTechniqueCount() && renderer.getTechnique(technique).passCount > 0 &&
                    renderer.getTechnique(technique).passes[0].shader)
                    mask = renderer.getTechnique(technique).passes[0].shader->getVertexAttributeMask();
            }
            const video::CPrimitiveStream empty(nullptr, video::EIT_NONE, 0, 0, 0, 0, video::EPT_TRIANGLES);
            Mesh->addMeshBuffer(new CMeshBuffer(video::CVertexStreams::allocate(mask), empty), material);
        }
    }
    setSize(size);
    setAutomaticCulling(EAC_BOX);
}

CBillboardTextSceneNode::~CBillboardTextSceneNode()
{
    if (Font)
        Font->drop();
    Mesh = nullptr;
}

void CBillboardTextSceneNode::setText(const wchar_t*) {}

// A zero extent becomes 1, each side on its own: (0, 5) is stored as (1, 5). Negative values are
// stored unchanged.
void CBillboardTextSceneNode::setSize(const core::dimension2d<float>& size)
{
    Size = size;
    if (Size.Width == 0.0f)
        Size.Width = 1.0f;
    if (Size.Height == 0.0f)
        Size.Height = 1.0f;
}

void CBillboardTextSceneNode::setColor(const video::SColor&) {}

void CBillboardTextSceneNode::setColor(const video::SColor&, const video::SColor&) {}

// These are the colours given to the constructor. setTextColor writes a different field and does
// not affect them.
void CBillboardTextSceneNode::getColor(video::SColor& top, video::SColor& bottom) const
{
    top = TopColour;
    bottom = BottomColour;
}

std::uint32_t CBillboardTextSceneNode::getMaterialCount() const { return Mesh ? Mesh->getMeshBufferCount() : 0; }

boost::intrusive_ptr<video::CMaterial> CBillboardTextSceneNode::getMaterial(std::uint32_t index) const
{
    if (!Mesh || index >= Mesh->getMeshBufferCount())
        return nullptr;
    return Mesh->getMaterial(index);
}

void CBillboardTextSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!renderData || !driver)
        return;
    // Null was ruled out above, so the subtraction cannot wrap: 1 selects buffer 0 and 3 selects
    // buffer 2.
    const std::uint32_t i = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(renderData) - 1);

    // A number past the buffers (or no mesh) sets no material and draws nothing.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
    const boost::intrusive_ptr<video::CMaterial> material = Mesh ? Mesh->getMaterial(i) : nullptr;
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> maps =
        Mesh ? Mesh->getMaterialVertexAttributeMap(i) : nullptr;
    const std::uint8_t technique = material ? material->getTechnique() : 0xFF;
    // The pointer leads into what maps refers to, so the local reference has to live until
    // setMaterial has returned.
    const boost::intrusive_ptr<video::CVertexAttributeMap>* map =
        material && maps ? &maps->get(technique, 0) : nullptr;
    driver->setMaterial(material, technique, map);

    const boost::intrusive_ptr<CMeshBuffer> buffer = Mesh ? Mesh->getMeshBuffer(i) : nullptr;
    if (buffer)
        driver->draw(buffer->getVertexStreams(), buffer->getPrimitiveStream(), buffer->getDriverBindingSlot(),
                     buffer);
}

} // namespace scene
} // namespace korin
