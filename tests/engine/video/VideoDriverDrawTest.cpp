// The draw path of the video-driver interface: the commit rule, draws, the validation of
// texture descriptions and the process buffers.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/processBuffer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/ITexture.h"
#include "tests/engine/video/VideoDriverTestDoubles.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;
using tarn::test::RecordedCommit;
using tarn::test::RecordingDriver;

namespace {

// Adds nothing to the shared fixture. Unlike the Batching fixture it does not switch batching on,
// so a test that wants a batch sets the option itself.
class DrawPath : public tarn::test::VideoDriverFixture
{
};

// A recording driver whose features a test chooses.
struct FeatureDriver : RecordingDriver
{
    using IVideoDriver::setFeature;
};

} // namespace

// Two kinds of commit are counted apart: a full material commit, and a renderer commit that sends
// render state without the material. Which one a repeated setMaterial causes depends on the
// material, the technique, the parameter change bits and the pass's dirty flag, and each step
// below changes one of them.
TEST_F(DrawPath, AnUnchangedMaterialIsCommittedOnceAChangedOneAgain)
{
    // The device has applied the pass's render state.
    Renderer->getPasses()[0].stateDirty = 0;
    boost::intrusive_ptr<CMaterial> m = material();
    Driver->setMaterial(m, 0);
    Driver->setMaterial(m, 0);
    ASSERT_EQ(Driver->materialCommitCount(), 1u);
    EXPECT_EQ(Driver->Commits[0].Material, m.get());
    EXPECT_EQ(Driver->Commits[0].Technique, 0);
    EXPECT_EQ(Driver->rendererCommitCount(), 0u) << "one clean pass needs nothing sent again";

    // A render state changed since it was applied is sent again, without the material.
    Renderer->getPasses()[0].stateDirty = 1;
    // Same material and technique, so the material count stays at 1; the dirty pass alone raises
    // the renderer count from 0 to 1.
    Driver->setMaterial(m, 0);
    EXPECT_EQ(Driver->materialCommitCount(), 1u);
    EXPECT_EQ(Driver->rendererCommitCount(), 1u);
    Renderer->getPasses()[0].stateDirty = 0;

    // The flag is back to 0 before this, so the second material commit can come from nothing but
    // the changed parameter.
    ASSERT_TRUE(m->setParameter(gain(), 0, 0.5f));
    Driver->setMaterial(m, 0);
    EXPECT_EQ(Driver->materialCommitCount(), 2u) << "a parameter changed";
    EXPECT_EQ(m->getParametersDirty() & 1u, 0u) << "the commit clears the change bit";
    Driver->setMaterial(m, 0);
    EXPECT_EQ(Driver->materialCommitCount(), 2u);

    boost::intrusive_ptr<CMaterial> other = material();
    Driver->setMaterial(other, 0);
    EXPECT_EQ(Driver->materialCommitCount(), 3u) << "another material";
    // The comparison is with the last commit alone, not with everything committed before: going to
    // technique 1 and back to 0 costs a commit each way, which takes the count from 3 to 5.
    Driver->setMaterial(other, 1);
    EXPECT_EQ(Driver->materialCommitCount(), 4u) << "another technique";
    Driver->setMaterial(other, 0);
    EXPECT_EQ(Driver->materialCommitCount(), 5u);
    EXPECT_EQ(Driver->getCommittedMaterial(), other.get());
    EXPECT_EQ(Driver->getCommittedTechnique(), 0);
}

// The counterpart of the one-pass case above, where a repeated call sent nothing. With two passes
// the repeated call skips the material but still sends the renderer once.
TEST_F(DrawPath, AnUnchangedTechniqueOfTwoPassesSendsItsRendererStateAgain)
{
    boost::intrusive_ptr<CMaterial> m = material();
    m->setBaseTechnique(1);
    Driver->setMaterial(m, 1);
    Driver->setMaterial(m, 1);
    EXPECT_EQ(Driver->materialCommitCount(), 1u);
    ASSERT_EQ(Driver->rendererCommitCount(), 1u);
    EXPECT_EQ(Driver->Commits.back().Kind, RecordedCommit::RENDERER);
    // A renderer commit is recorded with the renderer it was made for, so the test can tell that
    // the state came from the fixture's own effect.
    EXPECT_EQ(Driver->Commits.back().Renderer, Renderer.get());
}

TEST_F(DrawPath, NoMaterialLeavesNothingCurrent)
{
    boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap());
    Driver->setMaterial(material(), 0);
    // A null material is a valid argument. It resets the technique to 0xFF, the value for no
    // technique, yet the attribute map passed along is still taken over.
    Driver->setMaterial(boost::intrusive_ptr<CMaterial>(), 0, &map);
    EXPECT_EQ(Driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(Driver->getCurrentTechnique(), 0xFF);
    // The driver hands back the address of the caller's own smart pointer, so this compares
    // pointer objects, not maps. The variable has to outlive its use as the current map.
    EXPECT_EQ(Driver->getCurrentVertexAttributeMap(), &map);
    // The one commit is that of the first material; setting none commits nothing.
    EXPECT_EQ(Driver->materialCommitCount(), 1u);
}

// No setMaterial follows the last change of the option, so the draw itself has to notice that the
// batch's source copy ("first") is older than the current material ("second") and take up the
// latter.
TEST_F(DrawPath, AMaterialSetWithBatchingOffIsBakedOnceBatchingTurnsOn)
{
    const auto streams = positions(*Driver, 4);
    const auto first = material("first");
    const auto second = material("second");
    // An earlier batch leaves its source material behind.
    Driver->setOption(EVDO_BATCHING, true);
    Driver->setMaterial(first, 0);
    // Bakes one draw with "first", so that the driver holds a source copy which could wrongly be
    // used later.
    EXPECT_TRUE(draw(streams, primitives(4)));
    Driver->setOption(EVDO_BATCHING, false);
    Driver->setMaterial(second, 0);
    Driver->setOption(EVDO_BATCHING, true);
    // Drops whatever the first batch has recorded up to here, so the counts below belong to the
    // second draw alone.
    Driver->Draws.clear();
    Baker->Bakes.clear();

    EXPECT_TRUE(draw(streams, primitives(4)));
    Driver->flush();
    // Baked with the material set last, not lost and not drawn with the earlier batch's copy.
    ASSERT_EQ(Baker->Bakes.size(), 1u);
    ASSERT_NE(Baker->Bakes[0].SourceMaterial, nullptr);
    // The name is compared because the baker is given a copy of the source material, whose address
    // differs from that of the material set here.
    EXPECT_STREQ(Baker->Bakes[0].SourceMaterial->getName(), "second");
    EXPECT_EQ(Driver->Draws.size(), 1u);
}

TEST_F(DrawPath, ADrawOfNoIndicesDrawsNothingWithBatchingOrWithout)
{
    Driver->setMaterial(material(), 0);
    const auto streams = positions(*Driver, 4);
    // Both paths are tried because they end in different places: without batching an empty draw
    // would show up in Draws, with batching in Bakes, or in Draws after the flush.
    for (bool batching : {false, true})
    {
        Driver->setOption(EVDO_BATCHING, batching);
        // Set again after the option changes, so the batching round has a source to batch with.
        // The material itself dies with this statement, and what the batch keeps is its copy.
        Driver->setMaterial(material(), 0);
        EXPECT_FALSE(draw(streams, primitives(0)));
        Driver->flush();
        EXPECT_TRUE(Driver->Draws.empty()) << "batching " << batching;
        EXPECT_TRUE(Baker->Bakes.empty());
    }
    Driver->setOption(EVDO_BATCHING, false);
    // The counter-check: the same streams with four vertices do reach the device, so the empty
    // records above come from the zero count and not from a setup that cannot draw.
    draw(streams, primitives(4));
    EXPECT_EQ(Driver->Draws.size(), 1u);
}

TEST_F(DrawPath, ForcingATextureWithoutThePointSourceDoesNothing)
{
    // The fixture's driver starts without the point source. If that changed, the test would no
    // longer exercise the early return, so it stops here.
    ASSERT_FALSE(Driver->getOptions() & EVDO_POINT_SOURCE);
    STextureDesc description;
    boost::intrusive_ptr<ITexture> texture = Driver->createTexture("t", description);
    ASSERT_TRUE(texture);
    Driver->forceCommitTexture(texture);
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_TRUE(Driver->Commits.empty());
}

namespace {

// Builds the "Force Commit Texture" effect: one sampler parameter and one technique per
// texture type; no other effect exists.
class ForceCommitEffect : public IEffectProvider
{
public:
    // Registers the shader that all passes share. The driver must use the null shader manager,
    // since the cast is not checked. The order of the samplers fixes the parameter indices:
    // Texture2D is parameter 0, which a test below reads back by number.
    explicit ForceCommitEffect(IVideoDriver& driver, unsigned passes = 1) : Driver(driver), Passes(passes)
    {
        CNullShaderManager& shaders = *static_cast<CNullShaderManager*>(driver.getShaderManager());
        Shader = new tarn::test::BuiltShader(shaders.getNextId(), "ForceCommit", &driver);
        Shader->setStage(ESS_FRAGMENT, {{"Texture2D", ESPT_TEXTURE, ESPVT_SAMPLER2D},
                                        {"Texture3D", ESPT_TEXTURE, ESPVT_SAMPLER3D},
                                        {"TextureCube", ESPT_TEXTURE, ESPVT_SAMPLERCUBE},
                                        {"TextureRect", ESPT_TEXTURE, ESPVT_SAMPLERRECT}});
        shaders.insert(Shader->getName(), Shader, false);
    }

    // Builds the effect on request through the manager's begin and end calls, which must nest:
    // renderer, technique, passes. Any other name gives null, as does a renderer that cannot be
    // begun. The provider works on the driver given to the constructor and ignores the one passed
    // in.
    boost::intrusive_ptr<CMaterialRenderer> constructEffect(IVideoDriver*, const char*, const char* effectName) override
    {
        if (std::string(effectName) != "Force Commit Texture")
            return nullptr;
        CMaterialRendererManager& m = *Driver.getMaterialRendererManager();
        if (!m.beginMaterialRenderer(effectName, true))
            return nullptr;
        // The order sets the technique indices, 2D being 0, and the test of a forced 2D texture
        // relies on that number.
        for (const char* technique : {"2D", "3D", "Cube", "Rect"})
        {
            m.beginTechnique(technique, true);
            for (unsigned p = 0; p < Passes; ++p)
                m.addRenderPass(boost::intrusive_ptr<const IShader>(Shader), detail::renderpass::SRenderState());
            m.endTechnique(true, 0);
        }
        // Ending the renderer yields the key under which the manager finds it, and the lookup
        // turns it into the pointer to return.
        return m.get(m.endMaterialRenderer());
    }

    // A plain reference: the driver has to outlive the provider.
    IVideoDriver& Driver;
    unsigned Passes;
    boost::intrusive_ptr<tarn::test::BuiltShader> Shader;
};

} // namespace

TEST_F(DrawPath, AForcedTextureIsDrawnAsOnePointAndTheMaterialComesBack)
{
    // The point source is built during initialisation and depends on the feature, so the driver is
    // taken down, given the feature and initialised again. Setting the feature alone would leave
    // EVDO_POINT_SOURCE off.
    Driver->clearImplementationDependentData();
    Driver->setFeature(EVDF_POINT_SOURCE, true);
    Driver->initImplementationDependentData();
    ASSERT_TRUE(Driver->getOptions() & EVDO_POINT_SOURCE);
    ForceCommitEffect effect(*Driver);
    // The manager gets a raw pointer to a local object, so it is reset to null at the end of the
    // test, before the effect goes out of scope.
    Driver->getMaterialRendererManager()->setEffectProvider(&effect);

    boost::intrusive_ptr<ITexture> texture = Driver->createTexture("t", STextureDesc());
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<CMaterial> m = material();
    boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap());
    Driver->setMaterial(m, 0, &map);
    // Switched on after the material is set, to show that the forced point bypasses the batch and
    // that the option survives the call.
    Driver->setOption(EVDO_BATCHING, true);
    Driver->clear();

    Driver->forceCommitTexture(texture);
    ASSERT_EQ(Driver->Draws.size(), 1u) << "drawn at once, not batched";
    // A reference into the driver's records: it holds as long as Draws is not added to or cleared,
    // so nothing below may draw.
    const tarn::test::RecordedDraw& point = Driver->Draws[0];
    EXPECT_EQ(point.Primitives.getPrimitiveType(), EPT_POINTS);
    EXPECT_EQ(point.Primitives.getIndexCount(), 1u);
    EXPECT_EQ(point.Primitives.getVertexEnd(), 1u);
    EXPECT_FALSE(point.Primitives.getIndexBuffer());
    EXPECT_EQ(point.VertexCount, 1u);
    ASSERT_TRUE(point.HasAttributeMap);
    EXPECT_EQ(point.AttributeMap[EVA_POSITION], 0);
    // Position and texture coordinate both read stream 0, so a single vertex attribute feeds the
    // whole point.
    EXPECT_EQ(point.AttributeMap[EVA_TEXCOORD0], 0);
    ASSERT_NE(point.CommittedMaterial, nullptr);
    EXPECT_EQ(point.CommittedMaterial->getMaterialRenderer()->getName(), std::string("Force Commit Texture"));
    EXPECT_EQ(point.CommittedTechnique, 0) << "the technique of 2D textures";

    // The instance lets go of the texture; the caller's material, map and option come back.
    boost::intrusive_ptr<ITexture> held;
    // The read succeeds and yields null: the parameter still exists but has been emptied after the
    // draw, so the effect's instance does not keep the texture alive.
    ASSERT_TRUE(point.CommittedMaterial->getParameter(0, 0, held));
    EXPECT_FALSE(held);
    EXPECT_EQ(Driver->getCurrentMaterial(), m.get());
    EXPECT_EQ(Driver->getCommittedMaterial(), m.get());
    EXPECT_EQ(Driver->getCurrentVertexAttributeMap(), &map);
    EXPECT_TRUE(Driver->getOptions() & EVDO_BATCHING);
    Driver->setOption(EVDO_BATCHING, false);
    Driver->getMaterialRendererManager()->setEffectProvider(nullptr);
}

TEST_F(DrawPath, ThePointSourceIsBuiltOnlyWithItsFeature)
{
    // A driver of its own, not yet initialised, so the feature can be set before the first
    // initialisation. Clearing must take the option away again, or a later forced texture would
    // use a point source that is gone.
    FeatureDriver driver;
    driver.setFeature(EVDF_POINT_SOURCE, true);
    driver.initImplementationDependentData();
    EXPECT_TRUE(driver.getOptions() & EVDO_POINT_SOURCE);
    driver.clearImplementationDependentData();
    EXPECT_FALSE(driver.getOptions() & EVDO_POINT_SOURCE);
}

// Each failing case logs one error, for the first check it fails. The order is type, null
// dimension, square, power of two, block size. Case d shows it: 0x64 is not square either, but the
// null dimension is what gets reported.
TEST_F(DrawPath, TextureDescriptionsAreValidatedInOrder)
{
    struct Case
    {
        const char* name;
        E_TEXTURE_TYPE type;
        E_PIXEL_FORMAT format;
        std::uint32_t width, height, depth;
        std::vector<E_VIDEO_DRIVER_FEATURE> features;
        const char* message; // null: the texture is made
    };
    // Sizes and features are chosen so that the earlier checks pass. In e, 256x128 has two powers
    // of two and fails on squareness alone; in h, 100x100 is square and fails on the power of two.
    // Case k needs the non-power-of-two feature for 6x6 to get as far as the block check, where 6
    // is not a multiple of 4.
    const std::vector<Case> cases = {
        {"a", ETT_2D, EPF_A8R8G8B8, 64, 64, 1, {}, nullptr},
        {"b", ETT_3D, EPF_A8R8G8B8, 64, 64, 64, {}, "adding texture b: 3D type not supported"},
        {"c", ETT_UNKNOWN, EPF_A8R8G8B8, 64, 64, 1, {}, "adding texture c: unknown type not supported"},
        {"d", ETT_2D, EPF_A8R8G8B8, 0, 64, 1, {},
         "adding texture d: null dimension not supported (provided: 0x64x1)"},
        {"e", ETT_2D, EPF_A8R8G8B8, 256, 128, 1, {},
         "adding texture e: non square dimension not supported (provided: 256x128x1)"},
        {"f", ETT_3D, EPF_A8R8G8B8, 64, 64, 32, {EVDF_TEXTURE_3D},
         "adding texture f: non square dimension not supported (provided: 64x64x32)"},
        {"g", ETT_2D, EPF_A8R8G8B8, 256, 128, 1, {EVDF_TEXTURE_NON_SQUARE}, nullptr},
        {"h", ETT_2D, EPF_A8R8G8B8, 100, 100, 1, {},
         "adding texture h: non power-of-two dimension not supported (provided: 100x100x1)"},
        {"i", ETT_RECTANGLE, EPF_A8R8G8B8, 100, 100, 1, {EVDF_TEXTURE_RECTANGLE}, nullptr},
        {"j", ETT_2D, EPF_A8R8G8B8, 100, 100, 1, {EVDF_TEXTURE_NON_POWER_OF_TWO}, nullptr},
        {"k", ETT_2D, EPF_COMPRESSED_RGB_S3TC_DXT1, 6, 6, 1, {EVDF_TEXTURE_NON_POWER_OF_TWO},
         "adding texture k: texture size is not a multiple of its pixel format's (COMPRESSED_RGB_S3TC_DXT1) block size (4x4x1)"},
        {"l", ETT_2D, EPF_COMPRESSED_RGB_S3TC_DXT1, 8, 8, 1, {}, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new driver for each case, so that features set for one do not carry over to the next.
        FeatureDriver driver;
        for (E_VIDEO_DRIVER_FEATURE f : c.features)
            driver.setFeature(f, true);
        STextureDesc description;
        description.Type = c.type;
        description.PixelFormat = c.format;
        description.Width = c.width;
        description.Height = c.height;
        description.Depth = c.depth;
        // Created after the driver, so the captured lines come from createTexture and not from the
        // driver's construction.
        tarn::test::ScopedGlobalLogger logged;
        boost::intrusive_ptr<ITexture> texture = driver.createTexture(c.name, description);
        if (!c.message)
        {
            EXPECT_TRUE(texture) << c.name;
            EXPECT_TRUE(logged.logger().Lines.empty()) << c.name;
            continue;
        }
        EXPECT_FALSE(texture) << c.name;
        ASSERT_EQ(logged.logger().Lines.size(), 1u) << c.name;
        EXPECT_EQ(logged.logger().Lines[0].text, c.message);
        EXPECT_EQ(logged.logger().Lines[0].level, ELL_ERROR);
    }
}

// ---- Process buffers ----------------------------------------------------------------------

namespace {

// Two streams of three floats, 12 bytes per vertex each. Neither buffer, stride nor offset is set
// here; the tests leave those to the code they exercise.
boost::intrusive_ptr<CVertexStreams> positionAndNormal()
{
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(EVAM_POSITION | EVAM_NORMAL);
    for (SVertexStream* s = streams->begin(); s != streams->end(); ++s)
    {
        s->ValueType = EVAVT_FLOAT;
        s->ComponentCount = 3;
    }
    return streams;
}

} // namespace

TEST_F(DrawPath, StreamHelpersLayOutPointAndDetach)
{
    boost::intrusive_ptr<CVertexStreams> streams = positionAndNormal();
    // getStrides returns the bytes per vertex and also writes the offsets: position takes bytes 0
    // to 11 and the normal starts at 12, which makes 24.
    EXPECT_EQ(detail::getStrides(EVAM_POSITION | EVAM_NORMAL, *streams), 24);
    EXPECT_EQ(streams->getStream(EVA_NORMAL)->Offset, 12u);
    // Streams outside the mask take no room, so the normal moves to offset 0.
    EXPECT_EQ(detail::getStrides(EVAM_NORMAL, *streams), 12);
    EXPECT_EQ(streams->getStream(EVA_NORMAL)->Offset, 0u);

    // Called for its effect on the offsets: the previous call left the normal at 0, and the sums
    // below start from 12.
    detail::getStrides(EVAM_POSITION | EVAM_NORMAL, *streams);
    boost::intrusive_ptr<IBuffer> buffer = Driver->createBuffer(EBT_VERTEX, EBU_CPU_ONLY, 0, nullptr, true);
    // The base offset of -48 is that of a buffer whose first vertex is number 2, at 24 bytes each.
    // It is added to each stream's own offset, so the normal ends at 12 - 48 = -36.
    detail::assignBuffer(buffer, 24, -48, EVAM_POSITION | EVAM_NORMAL, *streams);
    EXPECT_EQ(streams->getStream(EVA_POSITION)->Buffer, buffer);
    EXPECT_EQ(streams->getStream(EVA_NORMAL)->Stride, 24);
    // Offset is unsigned, so a negative value wraps round; the cast to a signed type makes it
    // readable again.
    EXPECT_EQ(static_cast<std::int32_t>(streams->getStream(EVA_NORMAL)->Offset), 12 - 48);

    // Returns the buffer it detaches. It needs the old stride to work out 2 * 24 = 48 before
    // setting the stride to 0, which leaves the normal at -36 - 48 = -84.
    EXPECT_EQ(detail::clearBuffer(2, EVAM_POSITION | EVAM_NORMAL, *streams), buffer);
    EXPECT_FALSE(streams->getStream(EVA_POSITION)->Buffer);
    EXPECT_EQ(streams->getStream(EVA_NORMAL)->Stride, 0);
    EXPECT_EQ(static_cast<std::int32_t>(streams->getStream(EVA_NORMAL)->Offset), 12 - 48 - 48)
        << "first times the old stride is taken off the offset once more";
}

TEST_F(DrawPath, AScratchBufferComesFromThePoolAndGoesBack)
{
    boost::intrusive_ptr<CVertexStreams> streams = positionAndNormal();
    const std::uint32_t pool = Driver->getProcessBufferPoolSize();
    ASSERT_EQ(pool, 1u);

    // The vertex range is half open, so 10 to 10 is empty. An empty range and an empty attribute
    // mask both mean there is nothing to do, which is a result of its own and not a refusal.
    EXPECT_EQ(Driver->getProcessBuffer(EPBT_SCRATCH, 10, 10, EVAM_POSITION, streams, nullptr, true), EDAR_NOTHING);
    EXPECT_EQ(Driver->getProcessBuffer(EPBT_SCRATCH, 0, 10, 0, streams, nullptr, true), EDAR_NOTHING);
    EXPECT_EQ(Driver->getProcessBufferPoolSize(), pool) << "nothing left the pool";

    ASSERT_EQ(Driver->getProcessBuffer(EPBT_SCRATCH, 4, 10, EVAM_POSITION | EVAM_NORMAL, streams, nullptr, true),
              EDAR_OK);
    EXPECT_EQ(Driver->getProcessBufferPoolSize(), pool - 1);
    const SVertexStream& position = *streams->getStream(EVA_POSITION);
    ASSERT_TRUE(position.Buffer);
    // Vertices 4 to 9 are six, of 24 bytes each: 144 bytes. Storage is made for the range alone,
    // not for vertices 0 to 3, which is why the offsets must be negative.
    EXPECT_EQ(position.Buffer->getSize(), 6u * 24u);
    EXPECT_EQ(position.Stride, 24);
    // Vertex 4 lands at byte 0.
    EXPECT_EQ(static_cast<std::int32_t>(position.Offset) + 4 * 24, 0);
    EXPECT_EQ(static_cast<std::int32_t>(streams->getStream(EVA_NORMAL)->Offset) + 4 * 24, 12);

    // The pool is empty: the next request grows it by one buffer.
    boost::intrusive_ptr<CVertexStreams> second = positionAndNormal();
    ASSERT_EQ(Driver->getProcessBuffer(EPBT_SCRATCH, 0, 2, EVAM_POSITION, second, nullptr, true), EDAR_OK);
    EXPECT_NE(second->getStream(EVA_POSITION)->Buffer, position.Buffer);

    Driver->releaseProcessBuffer(EPBT_SCRATCH, second, 0, EVAM_POSITION, nullptr);
    Driver->releaseProcessBuffer(EPBT_SCRATCH, streams, 4, EVAM_POSITION | EVAM_NORMAL, nullptr);
    // One buffer was there at the start and one was added when the pool ran dry. Both go back, so
    // the pool keeps its larger size.
    EXPECT_EQ(Driver->getProcessBufferPoolSize(), pool + 1);
    EXPECT_FALSE(streams->getStream(EVA_POSITION)->Buffer);
    // Detaching takes vertex 4's offset off once more; the next request lays the streams out anew.
    EXPECT_EQ(static_cast<std::int32_t>(streams->getStream(EVA_POSITION)->Offset), -2 * 4 * 24);
    EXPECT_EQ(static_cast<std::int32_t>(streams->getStream(EVA_NORMAL)->Offset), 12 - 2 * 4 * 24);
    // The stale offset of 12 - 192 = -180 must not leak into this request: the layout starts again
    // from 12, giving 12 - 96 = -84, and vertex 4 has its normal at byte 12.
    ASSERT_EQ(Driver->getProcessBuffer(EPBT_SCRATCH, 4, 10, EVAM_POSITION | EVAM_NORMAL, streams, nullptr, true),
              EDAR_OK);
    EXPECT_EQ(static_cast<std::int32_t>(streams->getStream(EVA_NORMAL)->Offset) + 4 * 24, 12);
    Driver->releaseProcessBuffer(EPBT_SCRATCH, streams, 4, EVAM_POSITION | EVAM_NORMAL, nullptr);
}

TEST_F(DrawPath, AFailedScratchAllocationReportsNoBuffer)
{
    // A global setting shared with other tests, so it is saved here and put back right after the
    // call. The check in between is an EXPECT, which does not leave the test early and skip the
    // restore.
    const bool excess = core::isProcessBufferHeapExcessEnabled();
    core::setProcessBufferHeapExcessEnabled(false);
    boost::intrusive_ptr<CVertexStreams> streams = positionAndNormal();
    const std::uint32_t pool = Driver->getProcessBufferPoolSize();
    // Far more than the scratch heap holds.
    EXPECT_EQ(Driver->getProcessBuffer(EPBT_SCRATCH, 0, 0x100000, EVAM_POSITION | EVAM_NORMAL, streams, nullptr, true),
              EDAR_REFUSED);
    core::setProcessBufferHeapExcessEnabled(excess);
    // The buffer object is back in the pool although its allocation failed; otherwise each failure
    // would shrink the pool by one.
    EXPECT_EQ(Driver->getProcessBufferPoolSize(), pool);
    EXPECT_FALSE(streams->getStream(EVA_POSITION)->Buffer) << "the streams were left alone";
}

TEST_F(DrawPath, ABindingKeepsItsBufferWhileTheRangeStays)
{
    boost::intrusive_ptr<CVertexStreams> streams = positionAndNormal();
    // Starts null and is filled in by the first request. From then on the test owns the binding
    // and deletes it at the end.
    CDriverBinding* binding = nullptr;
    const std::uint32_t mask = EVAM_POSITION | EVAM_NORMAL;

    EXPECT_EQ(Driver->getProcessBuffer(EPBT_BINDING, 0, 8, mask, streams, &binding, false), EDAR_REFUSED)
        << "no buffer and no permission";
    ASSERT_NE(binding, nullptr) << "the binding is made all the same";

    ASSERT_EQ(Driver->getProcessBuffer(EPBT_BINDING, 0, 8, mask, streams, &binding, true), EDAR_OK);
    boost::intrusive_ptr<IBuffer> kept = binding->ProcessBuffer;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->getSize(), 8u * 24u);
    EXPECT_EQ(binding->VertexStride, 24);
    EXPECT_EQ(streams->getStream(EVA_NORMAL)->Buffer, kept);

    // The same range is served from the data already there, so no permission to allocate is
    // needed. One vertex more, and the request without permission reports the other range instead
    // of reallocating.
    EXPECT_EQ(Driver->getProcessBuffer(EPBT_BINDING, 0, 8, mask, streams, &binding, false), EDAR_OK);
    EXPECT_EQ(Driver->getProcessBuffer(EPBT_BINDING, 0, 9, mask, streams, &binding, false), EDAR_OTHER_RANGE);
    EXPECT_EQ(Driver->getProcessBuffer(EPBT_SCRATCH, 0, 8, mask, streams, &binding, true), EDAR_REFUSED)
        << "the binding already holds data";

    // With permission the range may change: vertices 2 to 5 need 4 * 24 = 96 bytes. The buffer
    // object stays the same, so holders of a reference such as kept see the new size.
    ASSERT_EQ(Driver->getProcessBuffer(EPBT_BINDING, 2, 6, mask, streams, &binding, true), EDAR_OK);
    EXPECT_EQ(binding->ProcessBuffer, kept) << "the buffer object is reused";
    EXPECT_EQ(kept->getSize(), 4u * 24u);

    // Releasing a binding frees the data but leaves the buffer object attached, unlike a scratch
    // buffer, which goes back to the pool.
    Driver->releaseProcessBuffer(EPBT_BINDING, streams, 2, mask, binding);
    EXPECT_EQ(kept->getData(), nullptr);
    EXPECT_EQ(binding->ProcessBuffer, kept);
    delete binding;
}

TEST_F(DrawPath, AForcedTextureWhoseEffectHasMorePassesThanThePointSourceHasMapsIsNotDrawn)
{
    // The point source holds one attribute map per pass, four in all; a fifth pass would draw
    // with a map past them.
    Driver->clearImplementationDependentData();
    Driver->setFeature(EVDF_POINT_SOURCE, true);
    Driver->initImplementationDependentData();
    // Five passes are one more than the four maps, the smallest count that must be turned down.
    ForceCommitEffect effect(*Driver, 5);
    Driver->getMaterialRendererManager()->setEffectProvider(&effect);
    boost::intrusive_ptr<ITexture> texture = Driver->createTexture("t", STextureDesc());
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<CMaterial> m = material();
    Driver->setMaterial(m, 0);
    Driver->clear();

    tarn::test::ScopedGlobalLogger logged;
    Driver->forceCommitTexture(texture);
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_TRUE(logged.logger().contains("forcing texture t: the effect has 5 passes, more than the 4 the point source serves; not drawn"));
    EXPECT_EQ(Driver->getCurrentMaterial(), m.get()) << "the caller's material stays current";
    // The one reference left is the test's own, so the refused call has not left the texture set
    // in the effect's material.
    EXPECT_EQ(texture->getReferenceCount(), 1) << "the effect's instance holds no texture";
    Driver->getMaterialRendererManager()->setEffectProvider(nullptr);
}
