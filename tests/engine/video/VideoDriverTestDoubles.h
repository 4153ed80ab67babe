#pragma once
// What the video-driver interface tests share: a recording driver with its implementation-
// dependent data (scratch buffers, append buffers), a renderer over a shader with one float
// parameter ("Gain") and two techniques (one pass, two passes), and a batch baker that lays
// out a position-only record and records what it is asked to bake (and, when asked, writes
// the indices of the draw as the generic baker does). The baker is installed
// in the process-wide baker map under the shader's hash, where the shader's initBatchBaker
// finds it.

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CGenericBaker.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/batchUtilities.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/support/RecordingDriver.h"

namespace tarn {
namespace test {

struct BakeCall
{
    const korin::video::CMaterial* SourceMaterial = nullptr;
    std::uint8_t SourceTechnique = 0xFF;
    std::uint32_t VertexStart = 0;
    std::uint32_t VertexEnd = 0;
    std::uint32_t PrimitiveCount = 0;
    std::uint32_t DstVertexOffset = 0;
    std::uint32_t DstPrimitiveOffset = 0;
    std::uint32_t AttributeMask = 0;
    std::vector<std::uint8_t> SourceMap;
};

// Shaders take the bakers of the process-wide map for generic bakers, so the double is one,
// with every operation of its own.
class FakeBaker : public korin::video::CGenericBaker
{
public:
    FakeBaker() : CGenericBaker(nullptr) {}

    void bake(const boost::intrusive_ptr<const korin::video::CVertexStreams>&,
              const korin::video::CPrimitiveStream& srcPrimitives, const korin::video::CMaterial* srcMaterial,
              std::uint8_t srcTechnique, const std::uint8_t* srcAttributeMap,
              const boost::intrusive_ptr<korin::video::CVertexStreams>&, korin::video::CPrimitiveStream& dstPrimitives,
              const boost::intrusive_ptr<korin::video::CMaterial>&, const std::uint8_t*, korin::video::IVideoDriver*,
              std::uint32_t vertexStart, std::uint32_t vertexEnd, std::uint32_t firstPrimitive,
              std::uint32_t primitiveCount, std::uint32_t dstVertexOffset, std::uint32_t dstPrimitiveOffset,
              std::uint32_t attributeMask) const override
    {
        if (WriteIndices)
            korin::core::overridePrimitiveStream(srcPrimitives, firstPrimitive, firstPrimitive + primitiveCount,
                                                 dstPrimitives, dstPrimitiveOffset,
                                                 static_cast<std::int32_t>(dstVertexOffset - vertexStart));
        BakeCall call;
        call.SourceMaterial = srcMaterial;
        call.SourceTechnique = srcTechnique;
        call.VertexStart = vertexStart;
        call.VertexEnd = vertexEnd;
        call.PrimitiveCount = primitiveCount;
        call.DstVertexOffset = dstVertexOffset;
        call.DstPrimitiveOffset = dstPrimitiveOffset;
        call.AttributeMask = attributeMask;
        call.SourceMap.assign(srcAttributeMap, srcAttributeMap + 24);
        Bakes.push_back(call);
    }

    boost::intrusive_ptr<korin::video::CMaterial> getBatchMaterial(const boost::intrusive_ptr<korin::video::CMaterial>& material,
                                                                   std::uint8_t) const override
    {
        ++BatchMaterialRequests;
        if (!Batch)
            Batch = korin::video::CMaterial::allocate(material->getMaterialRenderer(), "Batch");
        return Batch;
    }

    const boost::intrusive_ptr<korin::video::CVertexAttributeMap>& getVertexAttributeMap() const override { return Map; }

    void configureAppendBuffer(korin::scene::CAppendMeshBuffer* appendBuffer) const override
    {
        ++Configurations;
        appendBuffer->reset();
        appendBuffer->configureStream(0, 0, korin::video::EVAVT_FLOAT, 3);
        appendBuffer->adjustStride(Stride);
    }

    // Like every baker, no material is compatible with a batch.
    bool isCompatible(const boost::intrusive_ptr<korin::video::CMaterial>& material, std::uint8_t) const override
    {
        ++CompatibilityQuestions;
        return material && Compatible;
    }

    mutable std::vector<BakeCall> Bakes;
    mutable boost::intrusive_ptr<korin::video::CMaterial> Batch;
    mutable int BatchMaterialRequests = 0;
    mutable int Configurations = 0;
    mutable int CompatibilityQuestions = 0;
    bool Compatible = true;
    // Write the draw's indices into the append buffer, as the generic baker does.
    bool WriteIndices = false;
    std::uint16_t Stride = 12;
    boost::intrusive_ptr<korin::video::CVertexAttributeMap> Map{new korin::video::CVertexAttributeMap()};
};

// A recording driver that can flush on every material commit, as a driver whose render-state
// changes draw the pending batch does.
class FlushingDriver : public RecordingDriver
{
public:
    using IVideoDriver::setFeature;

    bool FlushOnCommit = false;

protected:
    void commitCurrentMaterial() override
    {
        RecordingDriver::commitCurrentMaterial();
        if (FlushOnCommit)
            flush();
    }
};

class VideoDriverFixture : public SharedStringTestBase
{
protected:
    void SetUp() override
    {
        SharedStringTestBase::SetUp();
        Driver.reset(new FlushingDriver());
        Driver->initImplementationDependentData();

        korin::video::CNullShaderManager& shaders =
            *static_cast<korin::video::CNullShaderManager*>(Driver->getShaderManager());
        Shader = new BuiltShader(shaders.getNextId(), "Shader", Driver.get());
        Shader->setStage(korin::video::ESS_VERTEX, {{"Gain", korin::video::ESPT_CONSTANT, korin::video::ESPVT_FLOAT}});
        shaders.insert(Shader->getName(), Shader, false);

        korin::video::CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
        EXPECT_TRUE(m.beginMaterialRenderer("Renderer", true));
        m.beginTechnique("One", true);
        m.addRenderPass(boost::intrusive_ptr<const korin::video::IShader>(Shader),
                        korin::video::detail::renderpass::SRenderState());
        m.endTechnique(true, 0);
        m.beginTechnique("Two", true);
        m.addRenderPass(boost::intrusive_ptr<const korin::video::IShader>(Shader),
                        korin::video::detail::renderpass::SRenderState());
        m.addRenderPass(boost::intrusive_ptr<const korin::video::IShader>(Shader),
                        korin::video::detail::renderpass::SRenderState());
        m.endTechnique(true, 0);
        Renderer = m.get(m.endMaterialRenderer());

        // The shader's hash is 0: the baker under key 0 is the one it takes.
        // The map takes the creator's reference; the fixture holds one of its own, as any
        // driver's end empties the process-wide map.
        Baker = new FakeBaker();
        korin::BakerMap[Shader->getHashValue()] = Baker.get();
    }

    void TearDown() override
    {
        Driver->setOption(korin::video::EVDO_BATCHING, false);
        Driver->setMaterial(boost::intrusive_ptr<korin::video::CMaterial>());
        Driver->clearImplementationDependentData();
        Baker->Batch.reset();
        auto found = korin::BakerMap.find(Shader->getHashValue());
        if (found != korin::BakerMap.end())
        {
            found->second->drop();
            korin::BakerMap.erase(found);
        }
        Baker.reset();
        Renderer.reset();
        Shader.reset();
        Driver.reset();
        SharedStringTestBase::TearDown();
    }

    boost::intrusive_ptr<korin::video::CMaterial> material(const char* name = nullptr) const
    {
        return korin::video::CMaterial::allocate(Renderer, name);
    }

    std::uint16_t gain() const { return Renderer->getParameterID("Gain"); }

    // A vertex-stream set of `vertexCount` float positions in a CPU buffer.
    static boost::intrusive_ptr<const korin::video::CVertexStreams> positions(korin::video::IVideoDriver& driver,
                                                                              std::uint32_t vertexCount)
    {
        using namespace korin::video;
        boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(EVAM_POSITION);
        const std::uint32_t bytes = vertexCount * 12;
        boost::intrusive_ptr<IBuffer> buffer =
            driver.createBuffer(EBT_VERTEX, EBU_CPU_ONLY, bytes, bytes ? new std::uint8_t[bytes] : nullptr, true);
        streams->setupStreams(buffer, EVAM_POSITION);
        streams->setVertexCount(vertexCount);
        return streams;
    }

    // A draw without index buffer over vertices [0, vertexCount).
    static korin::video::CPrimitiveStream primitives(std::uint32_t vertexCount,
                                                     korin::video::E_PRIMITIVE_TYPE type = korin::video::EPT_TRIANGLE_STRIP)
    {
        return korin::video::CPrimitiveStream(boost::intrusive_ptr<korin::video::IBuffer>(), korin::video::EIT_NONE, 0,
                                              vertexCount, 0, vertexCount, type);
    }

    bool draw(const boost::intrusive_ptr<const korin::video::CVertexStreams>& streams,
              const korin::video::CPrimitiveStream& p)
    {
        return Driver->draw(streams, p, nullptr, boost::intrusive_ptr<const korin::scene::CMeshBuffer>());
    }

    std::unique_ptr<FlushingDriver> Driver;
    boost::intrusive_ptr<BuiltShader> Shader;
    boost::intrusive_ptr<korin::video::CMaterialRenderer> Renderer;
    boost::intrusive_ptr<FakeBaker> Baker;
};

} // namespace test
} // namespace tarn
