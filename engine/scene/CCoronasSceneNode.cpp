/*
 * Draws a light flare as a quad that is rebuilt for each draw from the driver's current projection
 * and view. Registration first asks the callback whether the corona is hidden; render then finds
 * the node's place on screen, sets the quad close in front of the camera, turns it by an angle
 * that depends on distance, and draws it through the vertex streams made at construction. Vertices
 * is the shared state: buildStreams fills colours and texture coordinates once, and render
 * rewrites only positions and normals.
 */
#include "engine/scene/CCoronasSceneNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/collada/SColladaRecords.h"
#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace collada {

namespace {

using Vector = core::vector3d<float>;

// A vector of length 0 stays as it is.
Vector normalized(Vector v) { return v.normalize(); }

Vector transformed(const core::CMatrix4<float>& m, const Vector& v)
{
    Vector out;
    m.transformVect(out, v);
    return out;
}

// The inverse as the engine's matrices give it, the identity where none exists.
core::CMatrix4<float> inverseOrIdentity(const core::CMatrix4<float>& m)
{
    core::CMatrix4<float> out;
    m.getInverse(out);
    return out;
}

// v' = Q v Q* for the unit quaternion (q, w).
Vector rotated(const Vector& v, const Vector& q, float w)
{
    // Rotates without building a matrix. A quarter turn about z has q = (0, 0, 0.707) and w =
    // 0.707: for v = (1, 0, 0), t is (0, 1.414, 0) and the sum is (0, 1, 0).
    const Vector t = q.crossProduct(v) * 2.0f;
    return v + t * w + q.crossProduct(t);
}

void writeVector(float* out, const Vector& v)
{
    out[0] = v.X;
    out[1] = v.Y;
    out[2] = v.Z;
}

} // namespace

CCoronasSceneNode::CCoronasSceneNode(const CColladaDatabase&, video::IVideoDriver* driver, SCoronas& record,
                                     CRootSceneNode* root)
    : ISceneNode(-1), RotationFactor(record.RotationFactor), BaseAngle(record.BaseAngle),
      Size(record.Width, record.Height), BoundingBox(-1, -1, -1, 1, 1, 1), Vertices{}, Root(root)
{
    // A record without a name gives an empty one, as the pointer may be null.
    setName(record.Name ? record.Name.get() : "");
    buildStreams(driver, video::SColor(255, 255, 255, 255));
}

CCoronasSceneNode::CCoronasSceneNode(video::IVideoDriver* driver, std::int32_t, const core::vector3d<float>&,
                                     boost::intrusive_ptr<video::CMaterial> material,
                                     const core::dimension2d<float>& size, video::SColor colour)
    : ISceneNode(-1), Size(size), BoundingBox(-1, -1, -1, 1, 1, 1), Material(std::move(material)), Vertices{}
{
    // RotationFactor and BaseAngle keep their 0, so such a corona has angle 0 at every distance.
    buildStreams(driver, colour);
}

CCoronasSceneNode::~CCoronasSceneNode()
{
    VertexStreams = nullptr;
    Material = nullptr;
}

void CCoronasSceneNode::buildStreams(video::IVideoDriver* driver, video::SColor colour)
{
    // The texture's u = 0 edge is on the viewer's left: vertices 0 and 1 are the right corners.
    static const float texCoords[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        Vertices[i].TexCoord[0] = texCoords[i][0];
        Vertices[i].TexCoord[1] = texCoords[i][1];
        Vertices[i].Color = colour;
    }
    // render changes Vertices and then draws these streams without another step between, so they
    // depend on this array staying in place.
    VertexStreams = scene::CBillboardSceneNode::createQuadStreams(driver, Vertices);
}

void CCoronasSceneNode::setSize(const core::dimension2d<float>& size)
{
    Size = size;
    // Only an exact 0 is replaced, each side on its own: (0, 3) becomes (1, 3), and a negative
    // side is kept.
    if (Size.Width == 0.0f)
        Size.Width = 1.0f;
    if (Size.Height == 0.0f)
        Size.Height = 1.0f;
}

bool CCoronasSceneNode::isBlocked() const
{
    if (!Callback)
        return false;
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    if (!camera)
        return false;
    return Callback(core::line3d<float>(getAbsolutePosition(), camera->getAbsolutePosition()));
}

// The render data 1 is only a non-null mark that makes render draw; it is never dereferenced. A
// blocked corona is not registered, so its quad is not rebuilt through the manager either.
bool CCoronasSceneNode::onRegisterSceneNode()
{
    // The children are registered whether or not the corona is.
    if (SceneManager && !isBlocked())
        SceneManager->registerNodeForRendering(this, Material, reinterpret_cast<void*>(1), scene::ESNRP_AUTOMATIC,
                                               nullptr, 0x7FFFFFFF);
    return true;
}

void CCoronasSceneNode::render(void* renderData)
{
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!camera || !driver)
        return;

    // Taken from the driver and not from the camera node, so the camera's render must already have
    // set them.
    const core::CMatrix4<float>& projection = driver->getTransform(video::ETS_PROJECTION);
    const core::CMatrix4<float>& view = driver->getTransform(video::ETS_VIEW);
    const core::CMatrix4<float> inverseProjection = inverseOrIdentity(projection);
    const core::CMatrix4<float> inverseView = inverseOrIdentity(view);
    const auto unproject = [&](const Vector& p) { return transformed(inverseView, transformed(inverseProjection, p)); };

    const Vector node = getAbsolutePosition();
    const Vector eye = camera->getAbsolutePosition();
    const Vector normal = normalized(eye - camera->getTarget());
    for (SVertex& v : Vertices)
        writeVector(v.Normal, normal);

    // The screen's right and up directions in world space, found as differences between
    // unprojected points. Normalising drops the projection's scale.
    const Vector origin = unproject(Vector(0, 0, 0));
    const Vector right = normalized(unproject(Vector(1, 0, 0)) - origin);
    const Vector up = normalized(unproject(Vector(0, 1, 0)) - origin);

    // The node's place on the screen, divided by the projected depth, taken back at the depth
    // that projected z = 0 maps to and one unit further along the view.
    const Vector q = transformed(projection, transformed(view, node));
    // With a near plane of 1, projected z = 0 goes back to depth 1 and subtracting the normal
    // makes it 2, which the factor 2 matches sideways: a node at view (10, 0, 100) lands near
    // (0.2, 0, 2), on the same line of sight.
    const Vector centre = unproject(Vector(2.0f * q.X / q.Z, 2.0f * q.Y / q.Z, 0.0f)) - normal;

    const Vector toNode = node - eye;
    const float distance = static_cast<float>(
        std::sqrt(double(toNode.X) * toNode.X + double(toNode.Y) * toNode.Y + double(toNode.Z) * toNode.Z));
    // A factor of 1 adds half a turn for every 50 units of distance; base 0, factor 0.5 and
    // distance 100 give 3.14.
    const float angle = BaseAngle + (distance / 50.0f) * 3.1415927f * RotationFactor;
    // A negative angle also flips the axis, and the two signs cancel: -0.5 turns the quad the same
    // way as 0.5.
    const Vector axis = angle < 0 ? -normal : normal;

    // Every draw reports its angle: at most 31 characters of it, then a line feed, in a
    // scratch block of the process buffer heap given back as soon as the line is out.
    constexpr std::size_t AngleDigits = 31;
    char* line = static_cast<char*>(core::allocProcessBuffer(static_cast<int>(AngleDigits + 2)));
    if (line)
    {
        // The limit of 32 includes the terminator, so the length is at most 31; the line feed then
        // lands at index 31 at most and the new terminator at 32, the last of the 33 bytes.
        std::snprintf(line, AngleDigits + 1, "%f", angle);
        const std::size_t length = std::strlen(line);
        line[length] = '\n';
        line[length + 1] = '\0';
        os::Printer::log(line, ELL_INFORMATION);
        core::releaseProcessBuffer(line);
    }
    else
        os::Printer::log("Coronas: out of process buffer memory for the angle line", ELL_ERROR);

    const float s = std::sin(angle * 0.5f);
    const Vector quaternionAxis = axis * s;
    const float w = std::cos(angle * 0.5f);
    // Half extents, so the quad spans four times the size: a width of 0.1 gives 0.4 at its fixed
    // depth.
    const Vector r = rotated(right * (2.0f * Size.Width), quaternionAxis, w);
    const Vector u = rotated(up * (2.0f * Size.Height), quaternionAxis, w);
    // The corner order must match the texture coordinates in buildStreams and the triangle strip:
    // right bottom, right top, left bottom, left top.
    writeVector(Vertices[0].Position, centre + r - u);
    writeVector(Vertices[1].Position, centre + r + u);
    writeVector(Vertices[2].Position, centre - r - u);
    writeVector(Vertices[3].Position, centre - r + u);

    // The quad is already rebuilt here, so getVertices shows the new positions even when nothing
    // is drawn.
    if (!renderData || !VertexStreams)
        return;
    // Kept so that the driver's depth test can be put back after the draw; later nodes would
    // otherwise inherit the always-pass test.
    const video::E_COMPARE_FUNC depth = driver->getDepthFunc();
    // The positions are already in world space, so the world transform has to be the identity.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
    driver->setMaterial(Material, Material ? Material->getTechnique() : 0xFF, nullptr);
    driver->setDepthFunc(video::ECF_ALWAYS);
    const video::CPrimitiveStream strip(nullptr, video::EIT_NONE, 0, 4, 0, 4, video::EPT_TRIANGLE_STRIP);
    driver->draw(VertexStreams, strip, nullptr, nullptr);
    driver->setDepthFunc(depth);
}

void CCoronasSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addFloat("Width", Size.Width);
    out->addFloat("Height", Size.Height);
    // One colour stands for all four vertices, since buildStreams and deserializeAttributes set
    // them alike.
    out->addColor("VColor", Vertices[0].Color);
}

void CCoronasSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    const core::dimension2d<float> size(in->getFloat("Width"), in->getFloat("Height"));
    const video::SColor colour = in->getColor("VColor");
    for (SVertex& v : Vertices)
        v.Color = colour;
    // Goes through setSize, so a zero side that a file record left in place comes back as 1 after
    // saving and loading.
    setSize(size);
}

} // namespace collada
} // namespace korin
