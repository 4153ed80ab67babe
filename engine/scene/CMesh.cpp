/*
 * Keeps the list of mesh buffers with their materials, and a box that changes only when it is set
 * or recalculated. Adding or clearing entries leaves that box alone, so a builder calls
 * recalculateBoundingBox once the buffers are in place.
 */
#include "engine/scene/CMesh.h"

namespace korin {
namespace scene {

CMesh::CMesh() : BoundingBox(-1, -1, -1, 1, 1, 1) {}

boost::intrusive_ptr<IMesh> CMesh::clone() const
{
    boost::intrusive_ptr<CMesh> copy(new CMesh());
    // Copies the pointers only: both meshes share buffers and materials, but a later setMaterial
    // on one does not affect the other.
    copy->Buffers = Buffers;
    copy->BoundingBox = BoundingBox;
    return copy;
}

boost::intrusive_ptr<CMeshBuffer> CMesh::getMeshBuffer(std::uint32_t i) const
{
    return i < Buffers.size() ? Buffers[i].meshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CMesh::getMaterial(std::uint32_t i) const
{
    return i < Buffers.size() ? Buffers[i].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CMesh::getMaterialVertexAttributeMap(std::uint32_t i) const
{
    return i < Buffers.size() ? Buffers[i].attributeMap : nullptr;
}

void CMesh::setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (i >= Buffers.size())
        return;
    Buffers[i].material = material;
    Buffers[i].attributeMap = attributeMap;
}

void CMesh::addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& meshBuffer,
                          const boost::intrusive_ptr<video::CMaterial>& material,
                          const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    // Keeping null buffers out lets recalculateBoundingBox dereference every entry unchecked.
    if (!meshBuffer)
        return;
    Buffers.push_back(SBuffer{meshBuffer, material, attributeMap});
}

void CMesh::clear()
{
    // Swapping with an empty temporary also frees the storage, which a plain clear() of the vector
    // would keep.
    decltype(Buffers)().swap(Buffers);
}

void CMesh::recalculateBoundingBox()
{
    if (Buffers.empty())
    {
        BoundingBox.reset(0.f, 0.f, 0.f);
        return;
    }
    for (std::size_t i = 0; i < Buffers.size(); ++i)
    {
        const CMeshBuffer& buffer = *Buffers[i].meshBuffer;
        // A buffer without vertex streams keeps this zero box, which draws the origin into the
        // union.
        core::aabbox3d<float> box(0, 0, 0, 0, 0, 0);
        if (buffer.getVertexStreams())
            buffer.getVertexStreams()->computeBoundingBox(buffer.getPrimitiveStream().getVertexStart(),
                                                          buffer.getPrimitiveStream().getVertexEnd(), box);
        // The first box replaces the old one; merging it instead would keep the former extent,
        // such as the constructor's -1 to 1.
        if (i == 0)
            BoundingBox = box;
        else
            BoundingBox.addInternalBox(box);
    }
}

} // namespace scene
} // namespace korin
