// The video-driver interface: a fresh driver's features and options, options that flush,
// the dynamic lights, the global parameters made by init, the frame statistics and the
// primitive-count check.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/os.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "tests/engine/video/VideoDriverTestDoubles.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;
using tarn::test::RecordingDriver;

namespace {

class VideoDriver : public tarn::test::VideoDriverFixture
{
};

// A driver whose global parameters hold only what init(maxLights, maxDynamicLights, ...)
// registers, so that its dynamic-light parameters have consecutive ids.
void reinit(RecordingDriver& driver, std::uint16_t lights, std::uint16_t dynamicLights, std::uint8_t stencil)
{
    driver.clearImplementationDependentData();
    driver.getGlobalMaterialParameterManager()->removeAll();
    driver.init(lights, dynamicLights, stencil);
    driver.initImplementationDependentData();
}

} // namespace

TEST_F(VideoDriver, AFreshDriverHasOnlyThe2DTextureFeatureAndTheUploadOption)
{
    RecordingDriver fresh;
    for (unsigned f = 0; f < EVDF_COUNT; ++f)
        EXPECT_EQ(fresh.queryFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(f)), f == EVDF_TEXTURE_2D) << "feature " << f;
    EXPECT_EQ(fresh.getOptions(), 0x10u);
    EXPECT_EQ(fresh.getMaximalPrimitiveCount(), 0xFFFFFFFFu);
    EXPECT_FALSE(fresh.checkDriverReset());
    EXPECT_EQ(fresh.getTextureUnitCount(), 8u);
    EXPECT_EQ(fresh.getMaxBatchVertexCount(), 64u);
    // The driver made its own managers.
    EXPECT_NE(fresh.getMaterialRendererManager(), nullptr);
    EXPECT_NE(fresh.getTextureManager(), nullptr);
    EXPECT_NE(fresh.getGlobalMaterialParameterManager(), nullptr);
    EXPECT_EQ(fresh.getDriverFlags() & 0x30u, 0x30u);
}

TEST_F(VideoDriver, TheDefaultLightAddsNothing)
{
    const boost::intrusive_ptr<CLight>& light = Driver->getDefaultLight();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->getAmbientColor(), SColorf(0, 0, 0, 0));
    EXPECT_EQ(light->getDiffuseColor(), SColorf(0, 0, 0, 0));
    EXPECT_EQ(light->getSpecularColor(), SColorf(0, 0, 0, 0));
    EXPECT_EQ(light->getAttenuation(), core::vector3d<float>(1, 0, 0));
    EXPECT_EQ(light->getRadius(), 0.f);
    EXPECT_EQ(light->getType(), ELT_AMBIENT);
    EXPECT_FALSE(light->getCastShadows());
}

TEST_F(VideoDriver, SwitchingBatchingOffFlushesTheBatchOtherOptionsDoNot)
{
    Driver->setOption(EVDO_BATCHING | EVDO_BATCHING_KEEP_ON_UNBATCHABLE, true);
    Driver->setMaterial(material());
    ASSERT_TRUE(draw(positions(*Driver, 4), primitives(4)));
    ASSERT_TRUE(Driver->Draws.empty()) << "the draw waits in the batch";

    Driver->setOption(EVDO_BATCHING_KEEP_ON_UNBATCHABLE, false);
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_EQ(Driver->getOptions() & EVDO_BATCHING, std::uint32_t(EVDO_BATCHING));

    Driver->setOption(EVDO_BATCHING, false);
    EXPECT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->getOptions() & EVDO_BATCHING, 0u);
}

TEST_F(VideoDriver, AScopedOptionComesBack)
{
    {
        SScopedDriverOption scope(Driver.get(), EVDO_BATCHING, true);
        EXPECT_TRUE(Driver->getOptions() & EVDO_BATCHING);
    }
    EXPECT_FALSE(Driver->getOptions() & EVDO_BATCHING);
    Driver->setOption(EVDO_BATCHING_KEEP_ON_UNBATCHABLE, true);
    {
        SScopedDriverOption scope(Driver.get(), EVDO_BATCHING_KEEP_ON_UNBATCHABLE, false);
        EXPECT_FALSE(Driver->getOptions() & EVDO_BATCHING_KEEP_ON_UNBATCHABLE);
    }
    EXPECT_TRUE(Driver->getOptions() & EVDO_BATCHING_KEEP_ON_UNBATCHABLE);
}

TEST_F(VideoDriver, EightDynamicLightsAreAcceptedAndTheNinthIgnored)
{
    reinit(*Driver, 8, 8, 8);
    EXPECT_EQ(Driver->getMaxLightCount(), 8u);
    EXPECT_EQ(Driver->getMaxDynamicLightCount(), 8u);
    EXPECT_EQ(Driver->getStencilBits(), 8u);

    std::vector<boost::intrusive_ptr<CLight>> lights;
    for (int i = 0; i < 9; ++i)
    {
        lights.push_back(CLight::allocate());
        Driver->addDynamicLight(lights.back());
    }
    EXPECT_EQ(Driver->getDynamicLightCount(), 8u);
    for (std::uint16_t i = 0; i < 8; ++i)
        EXPECT_EQ(Driver->getDynamicLight(i), lights[i]) << "light " << i;
    EXPECT_FALSE(Driver->getDynamicLight(8)) << "beyond the count reads as no light";

    Driver->deleteAllDynamicLights();
    EXPECT_EQ(Driver->getDynamicLightCount(), 0u);
    CGlobalMaterialParameterManager& globals = *Driver->getGlobalMaterialParameterManager();
    for (unsigned i = 0; i < 8; ++i)
    {
        const std::string name = "DynamicLight" + std::to_string(i);
        const std::uint16_t id = globals.getId(name.c_str());
        ASSERT_NE(id, 0xFFFF) << name;
        boost::intrusive_ptr<CLight> held;
        ASSERT_TRUE(globals.getParameter(id, 0, held));
        EXPECT_EQ(held, Driver->getDefaultLight()) << name;
    }
}

TEST_F(VideoDriver, InitRegistersTheFogAndAmbientParametersWithTheirDefaults)
{
    reinit(*Driver, 1, 2, 0);
    CGlobalMaterialParameterManager& globals = *Driver->getGlobalMaterialParameterManager();
    EXPECT_EQ(globals.getId("DynamicLight1"), globals.getId("DynamicLight0") + 1);
    EXPECT_EQ(Driver->getSceneAmbientGlobalParameterId(), globals.getId("SceneAmbientLight"));
    for (std::uint8_t i = 0; i < 4; ++i)
    {
        const std::string index = std::to_string(i);
        const std::uint16_t colour = globals.getId(("FogColor" + index).c_str());
        ASSERT_NE(colour, 0xFFFF);
        EXPECT_EQ(Driver->getFogGlobalParameterId(i), colour);
        // Density and start-end follow the colour directly.
        EXPECT_EQ(globals.getId(("FogDensity" + index).c_str()), colour + 1);
        EXPECT_EQ(globals.getId(("FogStartEnd" + index).c_str()), colour + 2);

        SColor c;
        ASSERT_TRUE(globals.getParameter(colour, 0, c));
        EXPECT_EQ(c, SColor(255, 255, 0, 128));
        float density = 0;
        ASSERT_TRUE(globals.getParameter(static_cast<std::uint16_t>(colour + 1), 0, density));
        EXPECT_EQ(density, 1.f);
        core::vector2d<float> startEnd;
        ASSERT_TRUE(globals.getParameter(static_cast<std::uint16_t>(colour + 2), 0, startEnd));
        EXPECT_EQ(startEnd, core::vector2d<float>(0.f, 1.f));
    }
}

TEST_F(VideoDriver, ADriverMadeOverAnotherFindsItsGlobalParameterIds)
{
    struct Shared : CNullDriver
    {
        explicit Shared(IVideoDriver* other) : CNullDriver(other) {}
    } shared(Driver.get());
    EXPECT_EQ(shared.getGlobalMaterialParameterManager(), Driver->getGlobalMaterialParameterManager());
    EXPECT_EQ(shared.getSceneAmbientGlobalParameterId(), Driver->getSceneAmbientGlobalParameterId());
    for (std::uint8_t i = 0; i < 4; ++i)
        EXPECT_EQ(shared.getFogGlobalParameterId(i), Driver->getFogGlobalParameterId(i));
    EXPECT_EQ(shared.getDriverFlags() & 0x30u, 0u) << "the managers stay the other driver's";
}

TEST_F(VideoDriver, StatisticsComeFromTheLastRegisteredFrame)
{
    struct Counting : RecordingDriver
    {
        void frame(std::uint32_t primitives, std::uint32_t calls)
        {
            beginScene();
            PrimitivesDrawn = primitives;
            DrawCalls = calls;
            DrawCalls2D = 2;
            TextureBindings = 5;
            endScene();
        }
    } driver;
    driver.frame(100, 3);
    driver.frame(50, 7);
    EXPECT_EQ(driver.getPrimitiveCountDrawn(0), 50u);
    EXPECT_EQ(driver.getPrimitiveCountDrawn(7), 150u) << "any other mode is the total";
    EXPECT_EQ(driver.getDrawCallCount(), 7u);
    EXPECT_EQ(driver.getDrawCall2DCount(), 2u);
    EXPECT_EQ(driver.getTextureBindingCount(), 5u);
}

TEST_F(VideoDriver, TooManyPrimitivesAreRefusedWithAnError)
{
    struct Limited : RecordingDriver
    {
        std::uint32_t getMaximalPrimitiveCount() const override { return 100; }
    } driver;
    tarn::test::ScopedGlobalLogger logged;
    EXPECT_TRUE(driver.checkPrimitiveCount(100));
    EXPECT_TRUE(logged.logger().Lines.empty());
    EXPECT_FALSE(driver.checkPrimitiveCount(101));
    ASSERT_EQ(logged.logger().Lines.size(), 1u);
    EXPECT_EQ(logged.logger().Lines[0].text, "Could not draw triangles, too many primitives(101), maxium is 100.");
    EXPECT_EQ(logged.logger().Lines[0].level, ELL_ERROR);
}

TEST_F(VideoDriver, ForgetsADestroyedCurrentMaterial)
{
    boost::intrusive_ptr<CMaterial> m = material();
    boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap());
    Driver->setMaterial(m, 0, &map);
    ASSERT_EQ(Driver->getCommittedMaterial(), m.get());
    // The null driver ignores the notice; the interface's own form forgets the material.
    Driver->IVideoDriver::onMaterialDestroyed(m.get());
    EXPECT_EQ(Driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(Driver->getCurrentTechnique(), 0xFF);
    EXPECT_EQ(Driver->getCurrentVertexAttributeMap(), nullptr);
    EXPECT_EQ(Driver->getCommittedMaterial(), nullptr);
    EXPECT_EQ(Driver->getCommittedTechnique(), 0xFF);
}

TEST_F(VideoDriver, ImplementationDependentDataLaysOutTheImmediateStreamsAndAppendBuffers)
{
    struct Inspected : RecordingDriver
    {
        using IVideoDriver::AppendBuffers;
        using IVideoDriver::LineStreams;
        using IVideoDriver::ScratchIndexBuffer;
        using IVideoDriver::ScratchVertexBuffers;
        using IVideoDriver::SeparateColorStreams;
        using IVideoDriver::Streams2D;
    } driver;
    driver.initImplementationDependentData();

    struct Expected
    {
        const CVertexStreams* set;
        E_VERTEX_ATTRIBUTE attribute;
        std::uint32_t offset;
        std::uint16_t stride;
        int buffer;
    };
    ASSERT_TRUE(driver.LineStreams && driver.SeparateColorStreams && driver.Streams2D);
    const Expected table[] = {
        {driver.LineStreams.get(), EVA_COLOR0, 0, 16, 0},         {driver.LineStreams.get(), EVA_POSITION, 4, 16, 0},
        {driver.SeparateColorStreams.get(), EVA_POSITION, 0, 12, 0}, {driver.SeparateColorStreams.get(), EVA_COLOR0, 0, 4, 1},
        {driver.Streams2D.get(), EVA_TEXCOORD0, 0, 24, 0},        {driver.Streams2D.get(), EVA_COLOR0, 8, 24, 0},
        {driver.Streams2D.get(), EVA_POSITION, 12, 24, 0},
    };
    for (const Expected& e : table)
    {
        const SVertexStream* s = e.set->getStream(e.attribute);
        ASSERT_NE(s, e.set->end()) << e.attribute;
        EXPECT_EQ(s->Offset, e.offset) << e.attribute;
        EXPECT_EQ(s->Stride, e.stride) << e.attribute;
        EXPECT_EQ(s->Buffer, driver.ScratchVertexBuffers[e.buffer]) << e.attribute;
    }
    EXPECT_EQ(driver.Streams2D->getAttributeMask(), std::uint32_t(EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_COLOR0));
    ASSERT_TRUE(driver.ScratchIndexBuffer);
    EXPECT_EQ(driver.ScratchIndexBuffer->getType(), EBT_INDEX);
    EXPECT_EQ(driver.getProcessBufferPoolSize(), 1u);

    // Two append buffers of the default sizes; the first is being filled.
    ASSERT_EQ(driver.AppendBuffers.size(), 2u);
    EXPECT_EQ(driver.AppendBuffers[0]->VertexCapacity, 65536u);
    EXPECT_EQ(driver.AppendBuffers[0]->IndexCapacity, 8192u);
    EXPECT_EQ(driver.getAppendBuffer(), driver.AppendBuffers[0].get());

    driver.clearImplementationDependentData();
    EXPECT_FALSE(driver.LineStreams);
    EXPECT_EQ(driver.getAppendBuffer(), nullptr);
    EXPECT_TRUE(driver.AppendBuffers.empty());
}
