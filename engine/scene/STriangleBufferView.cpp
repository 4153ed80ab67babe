/*
 * Opens a mesh buffer's 16-bit triangle indices and float positions for reading on the CPU. The
 * constructor checks formats and sizes, maps the index buffer and then the position buffer, and
 * finally tests every index. The first problem ends the work and is logged under the caller's
 * name; Valid is set only when none was found. Mappings last until the destructor, also after a
 * failure.
 */
#include "engine/scene/STriangleBufferView.h"

#include "engine/core/os.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/IBuffer.h"

namespace korin {
namespace scene {

STriangleBufferView::STriangleBufferView(const CMeshBuffer& buffer, const char* caller)
{
    const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
    const boost::intrusive_ptr<video::CVertexStreams>& streams = buffer.getVertexStreams();
    const video::SVertexStream* stream = streams ? streams->getStream(video::EVA_POSITION) : nullptr;
    const char* problem = nullptr;
    // The order matters: the index buffer is known to exist before its size is read. The sum is
    // done in 64 bits so that doubling a large count cannot wrap and pass.
    if (primitives.getPrimitiveType() != video::EPT_TRIANGLES)
        problem = "the mesh buffer does not hold triangles";
    else if (primitives.getIndexType() != video::EIT_16BIT || !primitives.getIndexBuffer())
        problem = "the mesh buffer has no 16-bit indices";
    else if (std::uint64_t(primitives.getOffset()) + std::uint64_t(primitives.getIndexCount()) * 2 >
             primitives.getIndexBuffer()->getSize())
        problem = "the indices run past their buffer";
    else if (!stream || !stream->Buffer || stream->ValueType != video::EVAVT_FLOAT || stream->ComponentCount < 2 ||
             stream->ComponentCount > 4)
        problem = "the positions are not floats";
    if (!problem)
    {
        VertexCount = streams->getVertexCount();
        // A fourth component is left out here but still counts in the element size, 16 bytes
        // instead of 12.
        Components = stream->ComponentCount < 3 ? stream->ComponentCount : 3;
        const std::uint32_t element = stream->ComponentCount * 4u;
        // A stride of 0 means tightly packed positions.
        Stride = stream->Stride ? stream->Stride : element;
        // The last vertex needs only its element, not a whole stride: 10 vertices of 12 bytes at
        // stride 32 need 9 × 32 + 12 = 300 bytes after the offset. Testing VertexCount first keeps
        // the subtraction from wrapping at 0.
        if (VertexCount && std::uint64_t(stream->Offset) + std::uint64_t(VertexCount - 1) * Stride + element >
                               stream->Buffer->getSize())
            problem = "the positions do not cover every vertex";
    }
    if (!problem)
    {
        IndexBuffer = primitives.getIndexBuffer().get();
        const void* indices = IndexBuffer->map(video::EBRMA_READ_CPU);
        if (!indices)
        {
            // Cleared so that the destructor does not unmap a buffer that was never mapped.
            IndexBuffer = nullptr;
            problem = "the indices cannot be read";
        }
        else
        {
            Indices = static_cast<const std::uint8_t*>(indices) + primitives.getOffset();
            IndexCount = primitives.getIndexCount();
            PositionBuffer = stream->Buffer.get();
            const void* positions = PositionBuffer->map(video::EBRMA_READ_CPU);
            if (!positions)
            {
                PositionBuffer = nullptr;
                problem = "the positions cannot be read";
            }
            else
                Positions = static_cast<const std::uint8_t*>(positions) + stream->Offset;
        }
    }
    if (!problem)
    {
        // Needs the mapped indices, so it comes last. Once it passes, each index names a vertex
        // inside the range checked above.
        for (std::uint32_t i = 0; i < IndexCount && !problem; ++i)
            if (index(i) >= VertexCount)
                problem = "an index lies past the vertices";
    }
    if (problem)
    {
        os::Printer::log(caller, problem, ELL_ERROR);
        // With a count of 0, a loop over the indices does nothing even if the caller ignores
        // Valid.
        IndexCount = 0;
        return;
    }
    Valid = true;
}

STriangleBufferView::~STriangleBufferView()
{
    if (PositionBuffer)
        PositionBuffer->unmap();
    if (IndexBuffer)
        IndexBuffer->unmap();
}

} // namespace scene
} // namespace korin
