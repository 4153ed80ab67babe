/*
 * Keeps a list of whole meshes and returns one by frame number, with no blending between them.
 * Buffer and material calls go to frame 0, so without frames they return 0 or null, or do nothing.
 * The box is stored apart from the frames: after addMesh it stays as it was until
 * recalculateBoundingBox or setBoundingBox is called.
 */
#include "engine/scene/SAnimatedMesh.h"

#include "engine/scene/CMeshBuffer.h"

namespace korin {
namespace scene {

SAnimatedMesh::SAnimatedMesh(const boost::intrusive_ptr<IMesh>& mesh, E_ANIMATED_MESH_TYPE type)
    : BoundingBox(-1, -1, -1, 1, 1, 1), Type(type)
{
    addMesh(mesh);
    // Replaces the initial −1 to 1 box, even when the mesh is null.
    recalculateBoundingBox();
}

boost::intrusive_ptr<IMesh> SAnimatedMesh::clone() const
{
    // Only the frame pointers are copied, so both objects share their meshes, and setMaterial on
    // the clone also changes the original's frame 0.
    boost::intrusive_ptr<SAnimatedMesh> copy(new SAnimatedMesh(nullptr, getMeshType()));
    copy->BoundingBox = BoundingBox;
    copy->Frames = Frames;
    return copy;
}

std::uint32_t SAnimatedMesh::getMeshBufferCount() const { return Frames.empty() ? 0 : Frames[0]->getMeshBufferCount(); }

boost::intrusive_ptr<CMeshBuffer> SAnimatedMesh::getMeshBuffer(std::uint32_t i) const
{
    return Frames.empty() ? nullptr : Frames[0]->getMeshBuffer(i);
}

boost::intrusive_ptr<video::CMaterial> SAnimatedMesh::getMaterial(std::uint32_t i) const
{
    return Frames.empty() ? nullptr : Frames[0]->getMaterial(i);
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> SAnimatedMesh::getMaterialVertexAttributeMap(std::uint32_t i) const
{
    return Frames.empty() ? nullptr : Frames[0]->getMaterialVertexAttributeMap(i);
}

void SAnimatedMesh::setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (!Frames.empty())
        Frames[0]->setMaterial(i, material, attributeMap);
}

boost::intrusive_ptr<IMesh> SAnimatedMesh::getMesh(std::int32_t frame, std::int32_t, std::int32_t, std::int32_t)
{
    // Detail level and loop bounds have no effect on the choice.
    if (frame < 0 || static_cast<std::size_t>(frame) >= Frames.size())
        return nullptr;
    return Frames[static_cast<std::size_t>(frame)];
}

void SAnimatedMesh::addMesh(const boost::intrusive_ptr<IMesh>& mesh)
{
    if (mesh)
        Frames.push_back(mesh);
}

void SAnimatedMesh::recalculateBoundingBox()
{
    BoundingBox.reset(0.f, 0.f, 0.f);
    for (std::size_t i = 0; i < Frames.size(); ++i)
    {
        // Frame 0 replaces the zero box instead of merging with it; otherwise a mesh spanning 5 to
        // 6 on an axis would get a box from 0 to 6.
        if (i == 0)
            BoundingBox = Frames[0]->getBoundingBox();
        else
            BoundingBox.addInternalBox(Frames[i]->getBoundingBox());
    }
}

} // namespace scene
} // namespace korin
