#include "engine/scene/CMeshBuffer.h"

#include "engine/video/IVideoDriver.h"

namespace korin
{
namespace scene
{

CMeshBuffer::CMeshBuffer() : IReferenceCounted(0), DriverBinding(nullptr), DynamicContent(EDC_STATIC) {}

CMeshBuffer::CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& vertexStreams,
                         const video::CPrimitiveStream& primitiveStream, std::uint8_t dynamicContent)
    : IReferenceCounted(0), VertexStreams(vertexStreams), PrimitiveStream(primitiveStream), DriverBinding(nullptr),
      DynamicContent(dynamicContent)
{
}

CMeshBuffer::~CMeshBuffer()
{
    delete DriverBinding;
    DriverBinding = nullptr;
}

void CMeshBuffer::onDelete()
{
    if (DriverBinding)
        DriverBinding->onDelete();
}

boost::intrusive_ptr<CMeshBuffer> CMeshBuffer::clone() const
{
    return new CMeshBuffer(VertexStreams ? VertexStreams->clone() : nullptr, PrimitiveStream, DynamicContent);
}

} // namespace scene
} // namespace korin
