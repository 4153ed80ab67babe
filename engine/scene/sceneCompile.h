#pragma once
// Scene compilation into batches: what the batch driver hands over for each appended draw
// call, the callbacks that turn its segments and finished append buffers into a batch mesh,
// and the configuration kept per batch until every batch gets a one-pass renderer of its own.

#include <cstdint>
#include <map>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/EBufferTypes.h"
#include "engine/video/SRenderPass.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace scene {

class CAppendMeshBuffer;
class CBatchMesh;
class CBatchSceneNode;
class CSceneManager;

// One appended draw call.
struct SCompileInfo
{
    boost::intrusive_ptr<video::CVertexStreams> VertexStreams;
    const video::CPrimitiveStream* PrimitiveStream = nullptr;
    // May be null.
    boost::intrusive_ptr<const CMeshBuffer> SourceMeshBuffer;
    // Filled in when the default segment callback passes the record on.
    CSceneManager* SceneManager = nullptr;
};

class ISegmentCompileCallback
{
public:
    virtual ~ISegmentCompileCallback() = default;
    // `segment` carries the new segment's number.
    virtual void operator()(CBatchMesh* mesh, void* segment, const SCompileInfo& info) = 0;
};

// Asked by the batch driver for each draw (with the draw in `info`) whether it may be cut
// into clusters; false keeps it whole.
class ISplitSegmentChoiceCallback
{
public:
    virtual ~ISplitSegmentChoiceCallback() = default;
    virtual bool operator()(CBatchMesh* mesh, void* segment, const SCompileInfo& info) = 0;
};

class IEndOfBatchCallback
{
public:
    virtual ~IEndOfBatchCallback() = default;
    virtual void operator()(const CAppendMeshBuffer& buffer, const boost::intrusive_ptr<video::CMaterial>& material) = 0;
};

// Records each appended draw call as a segment of the batch node's mesh, opening a batch for
// the first segment after each end of batch, and passes it on to the caller's callback.
struct SDefaultSegmentCompileCallback : ISegmentCompileCallback
{
    SDefaultSegmentCompileCallback(CBatchSceneNode* node, CSceneManager* manager, ISegmentCompileCallback* user)
        : BatchNode(node), SceneManager(manager), UserCallback(user)
    {
    }
    void operator()(CBatchMesh* mesh, void* segment, const SCompileInfo& info) override;

    CBatchSceneNode* BatchNode;
    CSceneManager* SceneManager;
    ISegmentCompileCallback* UserCallback;
    // -1 while no batch is open.
    std::int32_t BatchIndex = -1;
};

struct SBatchConfig
{
    // A clone of the batch's material.
    boost::intrusive_ptr<video::CMaterial> Material;
    video::detail::renderpass::SRenderState PassRenderState;
    video::detail::material::SRenderState MaterialRenderState;
    boost::intrusive_ptr<CMeshBuffer> MeshBuffer;
};

// Copies each finished append buffer into driver buffers of exactly its used size and keeps
// it with a clone of its material under the open batch; finalize gives every batch its
// buffer and a material of a one-pass renderer of its own.
struct SDefaultEndOfBatchCallback : IEndOfBatchCallback
{
    SDefaultEndOfBatchCallback(CBatchSceneNode* node, SDefaultSegmentCompileCallback* segments,
                               video::IVideoDriver* driver)
        : BatchNode(node), SegmentCallback(segments), Driver(driver)
    {
    }
    void operator()(const CAppendMeshBuffer& buffer, const boost::intrusive_ptr<video::CMaterial>& material) override;
    void finalize();

    // Tries before a random renderer name is given up as taken.
    static constexpr int NameAttempts = 16;

    CBatchSceneNode* BatchNode;
    SDefaultSegmentCompileCallback* SegmentCallback;
    // The real driver.
    video::IVideoDriver* Driver;
    video::E_BUFFER_USAGE BufferUsage = video::EBU_CPU_ONLY;
    std::map<std::uint32_t, SBatchConfig> Configs;
};

} // namespace scene
} // namespace korin
