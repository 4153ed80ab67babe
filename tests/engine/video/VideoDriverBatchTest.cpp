// Dynamic batching of the video-driver interface: which draws join the pending batch, when
// the batch is flushed, how materials keep or restart it, and how the batch is drawn.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/engine/video/VideoDriverTestDoubles.h"

using namespace korin;
using namespace korin::video;
using tarn::test::RecordedDraw;

namespace {

class Batching : public tarn::test::VideoDriverFixture
{
protected:
    void SetUp() override
    {
        VideoDriverFixture::SetUp();
        Driver->setOption(EVDO_BATCHING, true);
        Source = material("Source");
        Driver->setMaterial(Source, 0);
    }

    void TearDown() override
    {
        Source.reset();
        VideoDriverFixture::TearDown();
    }

    // An indexed draw over vertices [0, vertexCount) with `indexCount` indices of the type.
    CPrimitiveStream indexed(std::uint32_t vertexCount, std::uint32_t indexCount, E_INDEX_TYPE type = EIT_16BIT,
                             E_PRIMITIVE_TYPE primitive = EPT_TRIANGLES)
    {
        const std::uint32_t bytes = indexCount * getIndexTypeSize(type);
        boost::intrusive_ptr<IBuffer> buffer =
            Driver->createBuffer(EBT_INDEX, EBU_CPU_ONLY, bytes, new std::uint8_t[bytes](), true);
        return CPrimitiveStream(buffer, type, 0, indexCount, 0, vertexCount, primitive);
    }

    boost::intrusive_ptr<CMaterial> Source;
};

} // namespace

TEST_F(Batching, ManySmallStripsBecomeOneDrawPerFlush)
{
    const auto streams = positions(*Driver, 4);
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(draw(streams, primitives(4)));
    EXPECT_TRUE(Driver->Draws.empty());
    ASSERT_EQ(Baker->Bakes.size(), 50u);
    for (std::uint32_t i = 0; i < 50; ++i)
    {
        const tarn::test::BakeCall& bake = Baker->Bakes[i];
        EXPECT_EQ(bake.DstVertexOffset, 4 * i);
        EXPECT_EQ(bake.DstPrimitiveOffset, 2 * i) << "a strip of four vertices is two triangles";
        EXPECT_EQ(bake.PrimitiveCount, 2u);
        EXPECT_EQ(bake.VertexEnd, 4u);
        EXPECT_EQ(bake.AttributeMask, 0xFFFFFFFFu);
        EXPECT_NE(bake.SourceMaterial, Source.get()) << "the baker reads the copy";
        EXPECT_EQ(bake.SourceTechnique, 0);
    }
    // Without a current attribute map each stream feeds its own attribute.
    EXPECT_EQ(Baker->Bakes[0].SourceMap[EVA_POSITION], 0);
    EXPECT_EQ(Baker->Bakes[0].SourceMap[EVA_NORMAL], 255);

    Driver->flush();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    const RecordedDraw& batch = Driver->Draws[0];
    EXPECT_EQ(batch.Primitives.getIndexCount(), 300u);
    EXPECT_EQ(batch.Primitives.getVertexStart(), 0u);
    EXPECT_EQ(batch.Primitives.getVertexEnd(), 200u);
    EXPECT_EQ(batch.Primitives.getIndexType(), EIT_16BIT);
    EXPECT_EQ(batch.VertexCount, 200u);
    EXPECT_EQ(batch.CommittedMaterial, Baker->Batch.get());
    EXPECT_EQ(batch.CommittedTechnique, 0);

    Driver->flush();
    EXPECT_EQ(Driver->Draws.size(), 1u) << "nothing is pending after a flush";
    const int configurations = Baker->Configurations;
    ASSERT_TRUE(draw(streams, primitives(4)));
    EXPECT_EQ(Baker->Bakes.back().DstVertexOffset, 0u) << "the other append buffer starts empty";
    EXPECT_EQ(Driver->getAppendBufferIndex(), 1u);
    EXPECT_EQ(Baker->Configurations, configurations + 1) << "laid out before the first append";
    EXPECT_EQ(Driver->getAppendBuffer()->VertexStride, 12u);
    EXPECT_EQ(Driver->getAppendBuffer()->VertexBytesUsed, 48u);

    // Back to the first buffer, whose layout is the same: no new layout.
    Driver->flush();
    ASSERT_TRUE(draw(streams, primitives(4)));
    EXPECT_EQ(Driver->getAppendBufferIndex(), 0u);
    EXPECT_EQ(Baker->Configurations, configurations + 1);
}

TEST_F(Batching, TheBatchIsDrawnInWorldSpaceAndTheWorldComesBack)
{
    core::CMatrix4<float> world;
    world.setTranslation(core::vector3d<float>(1, 2, 3));
    Driver->setTransform(ETS_WORLD, world);
    ASSERT_TRUE(draw(positions(*Driver, 3), primitives(3, EPT_TRIANGLES)));
    Driver->flush();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_TRUE(Driver->Draws[0].World.getDefinitelyIdentityMatrix());
    const core::CMatrix4<float>& after = Driver->getTransform(ETS_WORLD);
    EXPECT_FALSE(after.getDefinitelyIdentityMatrix());
    EXPECT_EQ(after.getTranslation(), core::vector3d<float>(1, 2, 3));
}

TEST_F(Batching, WhichDrawsAreBatched)
{
    struct Case
    {
        const char* what;
        std::uint32_t vertices;
        std::uint32_t indices;
        E_INDEX_TYPE indexType; // EIT_NONE: no index buffer
        E_PRIMITIVE_TYPE primitive;
        bool batched;
    };
    const std::vector<Case> cases = {
        {"64 vertices of 16-bit triangles", 64, 63, EIT_16BIT, EPT_TRIANGLES, true},
        {"65 vertices", 65, 63, EIT_16BIT, EPT_TRIANGLES, false},
        {"lines", 4, 4, EIT_16BIT, EPT_LINES, false},
        {"points", 4, 4, EIT_NONE, EPT_POINTS, false},
        {"32-bit indices", 4, 6, EIT_32BIT, EPT_TRIANGLES, false},
        {"8-bit indices", 4, 6, EIT_8BIT, EPT_TRIANGLES, false},
        {"no index buffer", 4, 4, EIT_NONE, EPT_TRIANGLE_FAN, true},
        {"quads", 8, 8, EIT_NONE, EPT_QUADS, true},
    };
    for (const Case& c : cases)
    {
        Driver->clear();
        Baker->Bakes.clear();
        const auto streams = positions(*Driver, c.vertices);
        const CPrimitiveStream p =
            c.indexType == EIT_NONE ? primitives(c.vertices, c.primitive) : indexed(c.vertices, c.indices, c.indexType, c.primitive);
        ASSERT_TRUE(draw(streams, p)) << c.what;
        EXPECT_EQ(Baker->Bakes.size(), c.batched ? 1u : 0u) << c.what;
        EXPECT_EQ(Driver->Draws.size(), c.batched ? 0u : 1u) << c.what;
        Driver->flush();
    }
}

TEST_F(Batching, AnUnbatchableDrawFlushesFirstAndUsesTheSourceMaterial)
{
    ASSERT_TRUE(draw(positions(*Driver, 4), primitives(4)));
    ASSERT_TRUE(draw(positions(*Driver, 65), primitives(65)));
    ASSERT_EQ(Driver->Draws.size(), 2u);
    EXPECT_EQ(Driver->Draws[0].VertexCount, 4u) << "the pending batch went first";
    EXPECT_EQ(Driver->Draws[1].Primitives.getVertexEnd(), 65u);
    EXPECT_EQ(Driver->Draws[1].CommittedMaterial, Driver->getSourceMaterialCopy());
    EXPECT_EQ(Driver->Draws[1].CommittedTechnique, 0);

    // The next batch is drawn with the batch material again.
    ASSERT_TRUE(draw(positions(*Driver, 4), primitives(4)));
    Driver->flush();
    ASSERT_EQ(Driver->Draws.size(), 3u);
    EXPECT_EQ(Driver->Draws[2].CommittedMaterial, Baker->Batch.get());
}

TEST_F(Batching, WithOption0x200AnUnbatchableDrawLeavesTheBatchPending)
{
    Driver->setOption(EVDO_BATCHING_KEEP_ON_UNBATCHABLE, true);
    ASSERT_TRUE(draw(positions(*Driver, 4), primitives(4)));
    ASSERT_TRUE(draw(positions(*Driver, 4), indexed(4, 4, EIT_16BIT, EPT_LINES)));
    ASSERT_EQ(Driver->Draws.size(), 1u) << "only the lines went out";
    EXPECT_EQ(Driver->Draws[0].CommittedMaterial, Driver->getSourceMaterialCopy());
    EXPECT_EQ(Driver->getCommittedMaterial(), Baker->Batch.get()) << "the batch material is committed again";
    Driver->flush();
    ASSERT_EQ(Driver->Draws.size(), 2u);
    EXPECT_EQ(Driver->Draws[1].VertexCount, 4u);
}

TEST_F(Batching, AnAppendBufferAboutToPass65536VerticesIsFlushedFirst)
{
    // One byte per vertex: the 64 KiB vertex buffer holds 65,536 vertices, and the 16-bit
    // index limit is what fills first.
    Baker->Stride = 1;
    Driver->setMaterial(material("Other"), 0);
    Driver->flush();
    Driver->clear();
    Baker->Bakes.clear();
    Baker->Compatible = false;
    Driver->setMaterial(Source, 0);
    ASSERT_EQ(Driver->getAppendBuffer()->VertexStride, 1u);

    const auto streams = positions(*Driver, 64);
    const CPrimitiveStream p = indexed(64, 3);
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE(draw(streams, p));
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_EQ(Baker->Bakes.back().DstVertexOffset, 65408u);

    ASSERT_TRUE(draw(streams, p));
    ASSERT_EQ(Driver->Draws.size(), 1u) << "65,472 + 64 vertices would reach 65,536";
    EXPECT_EQ(Driver->Draws[0].Primitives.getVertexEnd(), 65472u);
    EXPECT_EQ(Baker->Bakes.back().DstVertexOffset, 0u);
}

TEST_F(Batching, ADrawThatDoesNotFitAnEmptyAppendBufferGoesOutAlone)
{
    // 64 vertices of 2,000 bytes do not fit 64 KiB, nor 1,400 triangles 8 KiB of indices.
    struct Case
    {
        std::uint16_t stride;
        std::uint32_t vertices;
        std::uint32_t indices;
    };
    for (const Case& c : {Case{2000, 64, 3}, Case{12, 64, 4200}})
    {
        Baker->Stride = c.stride;
        Driver->setMaterial(material("Other"), 0);
        Driver->flush();
        Baker->Compatible = false;
        Driver->setMaterial(Source, 0);
        Baker->Compatible = true;
        ASSERT_TRUE(draw(positions(*Driver, 4), primitives(4, EPT_TRIANGLES)));
        Driver->clear();
        Baker->Bakes.clear();

        ASSERT_TRUE(draw(positions(*Driver, c.vertices), indexed(c.vertices, c.indices)));
        EXPECT_TRUE(Baker->Bakes.empty()) << "stride " << c.stride;
        ASSERT_EQ(Driver->Draws.size(), 2u) << "the pending batch, then the draw itself";
        EXPECT_EQ(Driver->Draws[1].Primitives.getIndexCount(), c.indices);
        EXPECT_EQ(Driver->getAppendBuffer()->VertexBytesUsed, 0u) << "nothing was written into the buffer";
        EXPECT_EQ(Driver->getAppendBuffer()->IndexBytesUsed, 0u);
        Driver->clear();
    }
}

TEST_F(Batching, MaterialsContinueJoinOrRestartTheBatch)
{
    const auto streams = positions(*Driver, 4);
    ASSERT_TRUE(draw(streams, primitives(4)));
    const int requests = Baker->BatchMaterialRequests;

    // The same unchanged material continues without a question.
    Driver->setMaterial(Source, 0);
    EXPECT_EQ(Baker->CompatibilityQuestions, 0);
    ASSERT_NE(Driver->getSourceMaterialCopy(), nullptr);
    EXPECT_STREQ(Driver->getSourceMaterialCopy()->getName(), "Source");

    // A compatible material joins: no flush, a new source copy.
    boost::intrusive_ptr<CMaterial> other = material("Other");
    Driver->setMaterial(other, 0);
    EXPECT_EQ(Baker->CompatibilityQuestions, 1);
    EXPECT_TRUE(Driver->Draws.empty());
    // The new copy is told by its name: the old one's freed address may be reused.
    ASSERT_NE(Driver->getSourceMaterialCopy(), nullptr);
    EXPECT_STREQ(Driver->getSourceMaterialCopy()->getName(), "Other");
    EXPECT_EQ(Driver->getCurrentMaterial(), Baker->Batch.get());

    // A changed parameter asks again; an incompatible material flushes and restarts.
    ASSERT_TRUE(other->setParameter(gain(), 0, 2.f));
    Baker->Compatible = false;
    Driver->setMaterial(other, 0);
    EXPECT_EQ(Baker->CompatibilityQuestions, 2);
    EXPECT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Baker->BatchMaterialRequests, requests + 1);
    EXPECT_EQ(other->getParametersDirty() & 1u, 0u);
    float copied = 0;
    ASSERT_TRUE(Driver->getSourceMaterialCopy()->getParameter(gain(), 0, copied));
    EXPECT_EQ(copied, 2.f);
}

TEST_F(Batching, OnlyTheCurrentTechniqueOfTheBatchContinuesIt)
{
    const auto streams = positions(*Driver, 4);
    ASSERT_TRUE(draw(streams, primitives(4)));
    // Each step sets the source material with a technique: whether the baker is asked again,
    // and the technique the next draw is baked with.
    struct Step
    {
        const char* what;
        std::uint8_t technique;
        bool drawUnbatchedFirst;
        bool asked;
    };
    const Step steps[] = {
        {"technique 0 again, the batch material's technique 0 current", 0, false, false},
        {"another technique", 1, false, true},
        // The batch material is current with its technique 0, not the material's technique 1.
        {"technique 1 again, the batch material's technique 0 current", 1, false, true},
        // An unbatched draw leaves the source copy current with its technique.
        {"technique 1 again after an unbatched draw", 1, true, false},
        // The batch material's technique 0 is current, but the batch was made for technique 1.
        {"technique 0 after a batch of technique 1", 0, false, true},
        {"technique 0 again", 0, false, false},
    };
    for (const Step& s : steps)
    {
        if (s.drawUnbatchedFirst)
        {
            ASSERT_TRUE(draw(positions(*Driver, 65), primitives(65))) << s.what;
            EXPECT_EQ(Driver->getCurrentTechnique(), 1) << s.what;
        }
        const int questions = Baker->CompatibilityQuestions;
        Driver->setMaterial(Source, s.technique);
        EXPECT_EQ(Baker->CompatibilityQuestions, questions + (s.asked ? 1 : 0)) << s.what;
        ASSERT_TRUE(draw(streams, primitives(4))) << s.what;
        EXPECT_EQ(Baker->Bakes.back().SourceTechnique, s.technique) << s.what;
    }
}

TEST_F(Batching, WithoutAMaterialNothingIsBatched)
{
    Driver->setMaterial(boost::intrusive_ptr<CMaterial>(), 0);
    EXPECT_FALSE(Driver->getBatchBaker());
    EXPECT_EQ(Driver->getCurrentMaterial(), nullptr);
    ASSERT_TRUE(draw(positions(*Driver, 4), primitives(4)));
    EXPECT_TRUE(Baker->Bakes.empty());
    EXPECT_EQ(Driver->Draws.size(), 1u);
}

TEST_F(Batching, AFlushCausedByTheBatchMaterialsCommitDrawsTheBatchOnce)
{
    // An unbatchable draw leaves the source material committed; drawing the batch commits
    // the batch material again, and that commit flushes.
    ASSERT_TRUE(draw(positions(*Driver, 65), primitives(65)));
    ASSERT_TRUE(draw(positions(*Driver, 4), primitives(4)));
    Driver->clear();
    Driver->FlushOnCommit = true;
    Driver->flush();
    Driver->FlushOnCommit = false;
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].VertexCount, 4u);
    EXPECT_EQ(Driver->getAppendBufferIndex(), 1u) << "one flush, one move to the other buffer";
}

TEST_F(Batching, AMaterialDestroyedBeforeBatchingStartsIsForgotten)
{
    Driver->setOption(EVDO_BATCHING, false);
    Driver->setMaterial(material("Gone"), 0);
    // The only reference went with the call: the material is destroyed while current and
    // committed, and the null driver must forget it as every driver does.
    EXPECT_EQ(Driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(Driver->getCommittedMaterial(), nullptr);

    // Batching taken up after it finds no material to batch with.
    Driver->setOption(EVDO_BATCHING, true);
    ASSERT_TRUE(draw(positions(*Driver, 4), primitives(4)));
    EXPECT_TRUE(Baker->Bakes.empty());

    // A source material that goes is forgotten too: the batch keeps only its copy.
    {
        boost::intrusive_ptr<CMaterial> source = material("Source again");
        Driver->setMaterial(source, 0);
        EXPECT_EQ(Driver->getSourceMaterial(), source.get());
    }
    EXPECT_EQ(Driver->getSourceMaterial(), nullptr);
    EXPECT_NE(Driver->getSourceMaterialCopy(), nullptr);
}

TEST_F(Batching, EveryBatchedPrimitiveTypeWritesTheTrianglesItReserves)
{
    Baker->WriteIndices = true;
    struct Case
    {
        const char* what;
        E_PRIMITIVE_TYPE type;
        std::uint32_t vertices;
        std::vector<std::uint16_t> indices; // empty: no index buffer
        std::vector<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"triangles", EPT_TRIANGLES, 6, {}, {0, 1, 2, 3, 4, 5}},
        {"strip", EPT_TRIANGLE_STRIP, 4, {}, {0, 1, 2, 1, 3, 2}},
        {"fan", EPT_TRIANGLE_FAN, 4, {}, {0, 1, 2, 0, 2, 3}},
        {"quads", EPT_QUADS, 8, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"quad strip", EPT_QUAD_STRIP, 6, {}, {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}},
        {"indexed quads", EPT_QUADS, 5, {4, 3, 2, 1, 0, 1, 2, 3}, {4, 3, 2, 4, 2, 1, 0, 1, 2, 0, 2, 3}},
        {"indexed quad strip", EPT_QUAD_STRIP, 6, {5, 4, 3, 2, 1, 0}, {5, 4, 3, 4, 2, 3, 3, 2, 1, 2, 0, 1}},
    };
    for (const Case& c : cases)
    {
        // Batches of triangles leave their indices in both append buffers.
        for (int batch = 0; batch < 2; ++batch)
        {
            ASSERT_TRUE(draw(positions(*Driver, 60), primitives(60, EPT_TRIANGLES)));
            Driver->flush();
        }
        Driver->clear();

        CPrimitiveStream p = primitives(c.vertices, c.type);
        if (!c.indices.empty())
        {
            const std::uint32_t bytes = static_cast<std::uint32_t>(c.indices.size() * 2);
            std::uint8_t* data = new std::uint8_t[bytes];
            std::memcpy(data, c.indices.data(), bytes);
            p = CPrimitiveStream(Driver->createBuffer(EBT_INDEX, EBU_CPU_ONLY, bytes, data, true), EIT_16BIT, 0,
                                 static_cast<std::uint32_t>(c.indices.size()), 0, c.vertices, c.type);
        }
        ASSERT_TRUE(draw(positions(*Driver, c.vertices), p)) << c.what;
        Driver->flush();
        ASSERT_EQ(Driver->Draws.size(), 1u) << c.what;
        EXPECT_EQ(Driver->Draws[0].Indices, c.expected) << c.what;
        Driver->clear();
    }
}

TEST_F(Batching, ADrawWithoutIndicesReservesTheTrianglesOfItsVertexRange)
{
    Baker->WriteIndices = true;
    // The index count says one triangle, the vertex range holds two, and the baker writes two;
    // then the other way round.
    struct Case
    {
        std::uint32_t indexCount;
        std::uint32_t vertices;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {3, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {6, 3, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        const CPrimitiveStream p(boost::intrusive_ptr<IBuffer>(), EIT_NONE, 0, c.indexCount, 0, c.vertices,
                                 EPT_TRIANGLES);
        ASSERT_TRUE(draw(positions(*Driver, c.vertices), p));
        ASSERT_TRUE(draw(positions(*Driver, c.vertices), p));
        Driver->flush();
        ASSERT_EQ(Driver->Draws.size(), 1u);
        EXPECT_EQ(Driver->Draws[0].Indices, c.expected) << c.indexCount << " indices over " << c.vertices;
        Driver->clear();
    }
}
