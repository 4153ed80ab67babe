#include "engine/scene/CBatchDriver.h"

#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/sceneCompile.h"

namespace korin {
namespace video {

CBatchDriver::CBatchDriver(std::uint32_t vertexCapacity, std::uint32_t indexCapacity, IVideoDriver* driver)
    : CNullDriver(driver), AppendBufferVertexCapacity(vertexCapacity), AppendBufferIndexCapacity(indexCapacity)
{
}

CBatchDriver::~CBatchDriver() { releaseAppendBuffers(); }

bool CBatchDriver::draw(const boost::intrusive_ptr<const CVertexStreams>&, const CPrimitiveStream&, CDriverBinding**,
                        const boost::intrusive_ptr<const scene::CMeshBuffer>&)
{
    return false;
}

void CBatchDriver::flush()
{
    scene::CAppendMeshBuffer* buffer = AppendBuffer;
    if (!buffer)
        return;
    if (buffer->MappedVertices && buffer->VertexBuffer)
        buffer->VertexBuffer->unmap();
    if (buffer->MappedIndices && buffer->IndexBuffer)
        buffer->IndexBuffer->unmap();
    buffer->MappedVertices = nullptr;
    buffer->MappedIndices = nullptr;
    if (EndOfBatchCallback && buffer->VertexBytesUsed)
    {
        boost::intrusive_ptr<CMaterial> material = BatchMaterial ? BatchMaterial : boost::intrusive_ptr<CMaterial>(CurrentMaterial);
        (*EndOfBatchCallback)(*buffer, material);
    }
    buffer->clear();
}

void CBatchDriver::addAppendBuffer(const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer)
{
    if (!buffer)
        return;
    AppendBuffers.push_back(buffer);
    AppendBufferIndex = static_cast<std::uint32_t>(AppendBuffers.size() - 1);
    AppendBuffer = buffer.get();
}

void CBatchDriver::releaseAppendBuffers()
{
    AppendBuffer = nullptr;
    AppendBufferIndex = 0;
    AppendBuffers.clear();
}

} // namespace video
} // namespace korin
