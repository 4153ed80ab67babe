#include "engine/scene/CSceneManager.h"

#include <functional>

#include "engine/scene/ISceneNode.h"

namespace korin {
namespace scene {

namespace {

std::int32_t vertexCountOf(const ISceneNode* node, void* renderData)
{
    return node ? node->getRenderVertexCount(renderData) : 0;
}

// The part of both orders that follows the materials once they are found alike or not:
// entries without a material come first and among themselves by node address.
bool lessWithoutMaterial(const CSceneManager::SDefaultNodeEntry& a, const CSceneManager::SDefaultNodeEntry& b)
{
    if (a.Material || b.Material)
        return !a.Material && b.Material;
    return std::less<const ISceneNode*>()(a.Node, b.Node);
}

} // namespace

CSceneManager::SDefaultNodeEntry::SDefaultNodeEntry(ISceneNode* node,
                                                     const boost::intrusive_ptr<video::CMaterial>& material,
                                                     void* renderData, std::int32_t layer)
    : Node(node), RenderData(renderData), Material(material), Layer(layer)
{
    if (Layer == NodeRenderingLayer && Node)
        Layer = Node->getRenderingLayer();
}

bool CSceneManager::SDefaultNodeEntry::operator<(const SDefaultNodeEntry& other) const
{
    if (Layer != other.Layer)
        return Layer > other.Layer;
    if (Material && other.Material)
    {
        if (Material->getHashCode() == other.Material->getHashCode())
            return vertexCountOf(Node, RenderData) < vertexCountOf(other.Node, other.RenderData);
        return *Material < *other.Material;
    }
    return lessWithoutMaterial(*this, other);
}

CSceneManager::STransparentNodeEntry::STransparentNodeEntry(ISceneNode* node, const core::vector3d<float>& cameraPosition,
                                                             const boost::intrusive_ptr<video::CMaterial>& material,
                                                             void* renderData, const core::vector3d<float>* position,
                                                             std::int32_t layer)
    : SDefaultNodeEntry(node, material, renderData, layer), Distance(0.f)
{
    if (position)
        Distance = position->getDistanceFromSQ(cameraPosition);
    else if (node)
    {
        const core::CMatrix4<float>& m = node->getAbsoluteTransformation();
        Distance = core::vector3d<float>(m[12], m[13], m[14]).getDistanceFromSQ(cameraPosition);
    }
    if (node)
        Distance += node->getCameraOffset();
}

bool CSceneManager::STransparentNodeEntry::operator<(const STransparentNodeEntry& other) const
{
    if (Layer != other.Layer)
        return Layer > other.Layer;
    if (Distance != other.Distance)
        return Distance > other.Distance;
    if (Material && other.Material)
    {
        if (*Material == *other.Material)
            return vertexCountOf(Node, RenderData) < vertexCountOf(other.Node, other.RenderData);
        return *Material < *other.Material;
    }
    return lessWithoutMaterial(*this, other);
}

CSceneManager::CSceneManager(video::IVideoDriver*, const boost::intrusive_ptr<io::IFileSystem>&, gui::ICursorControl*,
                             IMeshCache*, gui::IGUIEnvironment*)
{
}

CSceneManager::~CSceneManager() {}

bool CSceneManager::postEventFromUser(const SEvent&)
{
    // No camera can be made active yet.
    return false;
}

} // namespace scene
} // namespace korin
