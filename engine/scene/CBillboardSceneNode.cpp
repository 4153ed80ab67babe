/*
 * Draws a rectangle set square to the active camera's viewing direction, then turned by the node's
 * own rotation. The constructor fills in texture coordinates, colours and size, then wraps the
 * vertex array in streams that read it in place. Registration queues the node with the scene
 * manager; render writes fresh world-space corners and normals into that array and draws it as a
 * strip. Corner order ties these steps together: 0 and 2 form the bottom edge, 1 and 3 the top,
 * for texture coordinates, colours and positions alike.
 */
#include "engine/scene/CBillboardSceneNode.h"

#include <cmath>

#include "engine/io/IAttributes.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

namespace {

using Vector = core::vector3d<float>;

Vector normalized(Vector v)
{
    v.normalize();
    return v;
}

void writeVector(float* out, const Vector& v)
{
    out[0] = v.X;
    out[1] = v.Y;
    out[2] = v.Z;
}

} // namespace

CBillboardSceneNode::CBillboardSceneNode(video::IVideoDriver* driver, std::int32_t id,
                                         const core::vector3d<float>& position, const core::dimension2d<float>& size,
                                         video::SColor top, video::SColor bottom)
    : IBillboardSceneNode(id, position), Vertices{}
{
    // The texture's u = 0 edge is on the viewer's right.
    static const float texCoords[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        Vertices[i].TexCoord[0] = texCoords[i][0];
        Vertices[i].TexCoord[1] = texCoords[i][1];
    }
    setColor(top, bottom);
    setSize(size);

    VertexStreams = createQuadStreams(driver, Vertices);
}

// Taking the array by reference keeps its length in the type, so sizeof(vertices) is 4 * 36 = 144
// bytes and not the size of a pointer. The array has to outlive the streams. A null result is
// allowed for: render then skips the draw.
boost::intrusive_ptr<video::CVertexStreams> CBillboardSceneNode::createQuadStreams(video::IVideoDriver* driver,
                                                                                   SVertex (&vertices)[4])
{
    if (!driver)
        return nullptr;
    boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(std::uint8_t(1), video::EVAM_NORMAL | video::EVAM_COLOR0);
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, sizeof(vertices), vertices, false);
    if (!streams || !buffer)
        return nullptr;
    streams->setupStreams(buffer, video::EVAM_ALL);
    streams->setVertexCount(4);
    return streams;
}

CBillboardSceneNode::~CBillboardSceneNode()
{
    VertexStreams = nullptr;
    Material = nullptr;
}

// The box is a cube around the origin with half-edge (width + height) / 6: a 10 by 20 billboard
// gets -5 to 5 on each axis. A size of 0 by 12 gives a half-edge of 2 and is stored as 1 by 12.
void CBillboardSceneNode::setSize(const core::dimension2d<float>& size)
{
    // The box follows the size as given, before a zero side becomes 1.
    const float e = (size.Width + size.Height) / 6.0f;
    BoundingBox = core::aabbox3d<float>(-e, -e, -e, e, e, e);
    Size = size;
    if (Size.Width == 0.0f)
        Size.Width = 1.0f;
    if (Size.Height == 0.0f)
        Size.Height = 1.0f;
}

void CBillboardSceneNode::setColor(const video::SColor& colour)
{
    for (SVertex& v : Vertices)
        v.Color = colour;
}

void CBillboardSceneNode::setColor(const video::SColor& top, const video::SColor& bottom)
{
    Vertices[0].Color = bottom;
    Vertices[1].Color = top;
    Vertices[2].Color = bottom;
    Vertices[3].Color = top;
}

void CBillboardSceneNode::getColor(video::SColor& top, video::SColor& bottom) const
{
    top = Vertices[1].Color;
    bottom = Vertices[0].Color;
}

boost::intrusive_ptr<video::CMaterial> CBillboardSceneNode::getMaterial(std::uint32_t) const { return Material; }

// Returns the member itself, so assigning through the reference replaces the node's material just
// as setMaterial does.
boost::intrusive_ptr<video::CMaterial>& CBillboardSceneNode::getMaterial(unsigned int) { return Material; }

void CBillboardSceneNode::setMaterial(const boost::intrusive_ptr<video::CMaterial>& material) { Material = material; }

bool CBillboardSceneNode::onRegisterSceneNode()
{
    // The 1 is no real address. It only has to be non-null, since render draws nothing when its
    // data is null.
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, Material, reinterpret_cast<void*>(1), ESNRP_AUTOMATIC, nullptr,
                                               CSceneManager::NodeRenderingLayer);
    return true;
}

void CBillboardSceneNode::render(void* renderData)
{
    ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!camera || !driver)
        return;

    const Vector centre = getAbsolutePosition();
    const Vector eye = camera->getAbsolutePosition();
    const Vector& up = camera->getUpVector();
    // The direction comes from the camera's eye and target, not from the eye to this node, so
    // unrotated billboards in one view are parallel wherever they stand.
    const Vector view = normalized(camera->getTarget() - eye);

    Vector h = view.crossProduct(up);
    const double hx = h.X, hy = h.Y, hz = h.Z;
    // Looking along the up vector: any horizontal keeps the rectangle well formed.
    if (std::sqrt(hx * hx + hy * hy + hz * hz) == 0.0)
        h = Vector(up.Y, up.X, up.Z);
    // The cross product shortens as the view tilts towards the up vector; without this step the
    // rectangle would narrow with it.
    h.normalize();

    const Vector horizontal = h * (Size.Width * 0.5f);
    // Points down the screen: view (0, 0, 1) and up (0, 1, 0) with size 4 by 2 give horizontal
    // (-2, 0, 0) and vertical (0, -1, 0). Corners that add it are therefore the bottom ones.
    const Vector vertical = normalized(view.crossProduct(horizontal)) * (Size.Height * 0.5f);

    const Vector offsets[4] = {
        (centre + horizontal + vertical) - centre,
        (centre + horizontal - vertical) - centre,
        (centre - horizontal + vertical) - centre,
        (centre - horizontal - vertical) - centre,
    };
    const core::quaternion& r = Rotation;
    const Vector q(r.X, r.Y, r.Z);
    const Vector normal = -view;
    for (int i = 0; i < 4; ++i)
    {
        const Vector& o = offsets[i];
        const Vector oq = o.crossProduct(q);
        // Quaternion rotation without a matrix, which relies on unit length. The order o x q sets
        // the sense of the turn: with X = Y = 0 and Z = W = sqrt(0.5), (1, 0, 0) becomes (0, -1,
        // 0). Swapping the operands in oq alone would break the formula.
        const Vector rotated = o + oq * (2.0f * r.W) + oq.crossProduct(q) * 2.0f;
        writeVector(Vertices[i].Position, centre + rotated);
        writeVector(Vertices[i].Normal, normal);
    }

    if (!renderData || !VertexStreams)
        return;
    // The corners already include the node's absolute position, so the node's own transform here
    // would apply it twice.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
    driver->setMaterial(Material, Material ? Material->getTechnique() : 0xFF, nullptr);
    const video::CPrimitiveStream strip(nullptr, video::EIT_NONE, 0, 4, 0, 4, video::EPT_TRIANGLE_STRIP);
    driver->draw(VertexStreams, strip, nullptr, nullptr);
}

void CBillboardSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addFloat("Width", Size.Width);
    out->addFloat("Height", Size.Height);
    out->addColor("Shade_Top", Vertices[1].Color);
    out->addColor("Shade_Down", Vertices[0].Color);
}

void CBillboardSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    const core::dimension2d<float> size(in->getFloat("Width"), in->getFloat("Height"));
    const video::SColor top = in->getColor("Shade_Top");
    const video::SColor bottom = in->getColor("Shade_Down");
    // Going through the setters writes the shade to both corners of each edge and recomputes the
    // box.
    setColor(top, bottom);
    setSize(size);
}

ISceneNode* CBillboardSceneNode::clone()
{
    const video::SColor white(255, 255, 255, 255);
    CBillboardSceneNode* copy = new CBillboardSceneNode(SceneManager ? SceneManager->getVideoDriver() : nullptr, ID,
                                                        Position, Size, white, white);
    // The copy has its own vertex array and streams from the constructor, while the material is
    // shared by pointer.
    copy->cloneMembers(this);
    copy->Material = Material;
    return copy;
}

} // namespace scene
} // namespace korin
