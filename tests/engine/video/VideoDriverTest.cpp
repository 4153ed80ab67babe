// The video-driver interface: a fresh driver's features and options, options that flush,
// the dynamic lights, the global parameters made by init, the frame statistics, the
// primitive-count check and the order of its virtual operations.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "engine/core/os.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "engine/video/CNullDriver.h"
#include "tests/engine/video/VideoDriverTestDoubles.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/VirtualSlot.h"

using namespace korin;
using namespace korin::video;
using tarn::test::RecordingDriver;

namespace {

// Most tests here run on the fixture's Driver, which arrives with its implementation-dependent
// data built and a renderer and baker ready for batched draws. Tests that need constructor
// defaults, another limit or access to inner members build a local driver of their own instead.
// The slot test at the end is a plain TEST, since it reads member pointers and needs no driver
// object.
class VideoDriver : public tarn::test::VideoDriverFixture
{
};

// A driver whose global parameters hold only what init(maxLights, maxDynamicLights, ...)
// registers, so that its dynamic-light parameters have consecutive ids.
void reinit(RecordingDriver& driver, std::uint16_t lights, std::uint16_t dynamicLights, std::uint8_t stencil)
{
    // The fixture's SetUp has already built this data once, so it is dropped first and built again
    // only after init has registered the new parameters.
    driver.clearImplementationDependentData();
    driver.getGlobalMaterialParameterManager()->removeAll();
    driver.init(lights, dynamicLights, stencil);
    driver.initImplementationDependentData();
}

} // namespace

TEST_F(VideoDriver, AFreshDriverHasOnlyThe2DTextureFeatureAndTheUploadOption)
{
    RecordingDriver fresh;
    // The comparison itself is the expected value, true for one feature and false for the rest, so
    // a feature newly enabled by default fails here under its own number.
    for (unsigned f = 0; f < EVDF_COUNT; ++f)
        EXPECT_EQ(fresh.queryFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(f)), f == EVDF_TEXTURE_2D) << "feature " << f;
    // The whole option word is compared, not one bit, so any further option that starts switched
    // on fails the test.
    EXPECT_EQ(fresh.getOptions(), 0x10u);
    // This is the largest 32-bit value, so no count passed as std::uint32_t can exceed the default
    // limit.
    EXPECT_EQ(fresh.getMaximalPrimitiveCount(), 0xFFFFFFFFu);
    EXPECT_FALSE(fresh.checkDriverReset());
    EXPECT_EQ(fresh.getTextureUnitCount(), 8u);
    EXPECT_EQ(fresh.getMaxBatchVertexCount(), 64u);
    // The driver made its own managers.
    EXPECT_NE(fresh.getMaterialRendererManager(), nullptr);
    EXPECT_NE(fresh.getTextureManager(), nullptr);
    EXPECT_NE(fresh.getGlobalMaterialParameterManager(), nullptr);
    // Masking with 0x30 and comparing with 0x30 requires both bits; a plain truth test would pass
    // with one. A driver made over another has neither of them.
    EXPECT_EQ(fresh.getDriverFlags() & 0x30u, 0x30u);
}

TEST_F(VideoDriver, TheDefaultLightAddsNothing)
{
    // This light also stands in for removed dynamic lights: after deleteAllDynamicLights the
    // global light parameters hold it. Its colours must therefore stay zero, or empty light places
    // would brighten a scene.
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
    // Options are bit masks, so one call switches both on. Batching must be on before the draw, or
    // the draw would not wait.
    Driver->setOption(EVDO_BATCHING | EVDO_BATCHING_KEEP_ON_UNBATCHABLE, true);
    Driver->setMaterial(material());
    // A true result means the draw was accepted, not that it was carried out: Draws records it
    // only once the batch is flushed. The four vertices form one triangle strip.
    ASSERT_TRUE(draw(positions(*Driver, 4), primitives(4)));
    ASSERT_TRUE(Driver->Draws.empty()) << "the draw waits in the batch";

    // Clearing a different option while a draw is pending must leave both the batch and the
    // batching bit as they were.
    Driver->setOption(EVDO_BATCHING_KEEP_ON_UNBATCHABLE, false);
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_EQ(Driver->getOptions() & EVDO_BATCHING, std::uint32_t(EVDO_BATCHING));

    // The pending draw has to come out as batching ends, since no later draw or scene end follows
    // in this test to push it out.
    Driver->setOption(EVDO_BATCHING, false);
    // Exactly one recorded draw shows that the waiting one was neither lost nor submitted twice.
    EXPECT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->getOptions() & EVDO_BATCHING, 0u);
}

TEST_F(VideoDriver, AScopedOptionComesBack)
{
    {
        // The inner braces matter: the scope restores the option in its destructor, which has to
        // run before the check that follows the block.
        SScopedDriverOption scope(Driver.get(), EVDO_BATCHING, true);
        EXPECT_TRUE(Driver->getOptions() & EVDO_BATCHING);
    }
    EXPECT_FALSE(Driver->getOptions() & EVDO_BATCHING);
    // The second half starts from the opposite state. A scope that merely cleared its option at
    // the end would pass the first half but fail here, where the option was on beforehand.
    Driver->setOption(EVDO_BATCHING_KEEP_ON_UNBATCHABLE, true);
    {
        SScopedDriverOption scope(Driver.get(), EVDO_BATCHING_KEEP_ON_UNBATCHABLE, false);
        EXPECT_FALSE(Driver->getOptions() & EVDO_BATCHING_KEEP_ON_UNBATCHABLE);
    }
    EXPECT_TRUE(Driver->getOptions() & EVDO_BATCHING_KEEP_ON_UNBATCHABLE);
}

TEST_F(VideoDriver, EightDynamicLightsAreAcceptedAndTheNinthIgnored)
{
    // The limits are set explicitly so that the ninth light is the first one over, whatever limits
    // the fixture's driver came with.
    reinit(*Driver, 8, 8, 8);
    EXPECT_EQ(Driver->getMaxLightCount(), 8u);
    EXPECT_EQ(Driver->getMaxDynamicLightCount(), 8u);
    EXPECT_EQ(Driver->getStencilBits(), 8u);

    // The vector keeps a reference to each light, the refused one included, so the pointers
    // compared below stay valid however many the driver holds.
    std::vector<boost::intrusive_ptr<CLight>> lights;
    for (int i = 0; i < 9; ++i)
    {
        lights.push_back(CLight::allocate());
        Driver->addDynamicLight(lights.back());
    }
    EXPECT_EQ(Driver->getDynamicLightCount(), 8u);
    // Lights are read back by index in the order they were added, so an accepted light keeps its
    // place when a later one is refused.
    for (std::uint16_t i = 0; i < 8; ++i)
        EXPECT_EQ(Driver->getDynamicLight(i), lights[i]) << "light " << i;
    EXPECT_FALSE(Driver->getDynamicLight(8)) << "beyond the count reads as no light";

    // Deleting lights empties the list but keeps the registered parameters: each of the eight must
    // still be found by name and must now hold the default light.
    Driver->deleteAllDynamicLights();
    EXPECT_EQ(Driver->getDynamicLightCount(), 0u);
    CGlobalMaterialParameterManager& globals = *Driver->getGlobalMaterialParameterManager();
    for (unsigned i = 0; i < 8; ++i)
    {
        const std::string name = "DynamicLight" + std::to_string(i);
        const std::uint16_t id = globals.getId(name.c_str());
        // 0xFFFF is the id given for an unknown name. The test stops here in that case, because
        // the id is used for the read below.
        ASSERT_NE(id, 0xFFFF) << name;
        // The pointer starts empty, so a read that reported success without storing anything would
        // not match the default light.
        boost::intrusive_ptr<CLight> held;
        ASSERT_TRUE(globals.getParameter(id, 0, held));
        EXPECT_EQ(held, Driver->getDefaultLight()) << name;
    }
}

TEST_F(VideoDriver, InitRegistersTheFogAndAmbientParametersWithTheirDefaults)
{
    // Two dynamic lights are the fewest that can show consecutive ids: DynamicLight1 must come
    // directly after DynamicLight0.
    reinit(*Driver, 1, 2, 0);
    CGlobalMaterialParameterManager& globals = *Driver->getGlobalMaterialParameterManager();
    EXPECT_EQ(globals.getId("DynamicLight1"), globals.getId("DynamicLight0") + 1);
    EXPECT_EQ(Driver->getSceneAmbientGlobalParameterId(), globals.getId("SceneAmbientLight"));
    // Each of the four fog sets takes three ids in a row. If FogColor0 had id 10, FogDensity0
    // would be 11 and FogStartEnd0 would be 12. The driver's accessor returns the colour's id,
    // from which the other two are reached by offset.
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
        // The type of the output variable selects how the parameter is read, so these reads check
        // the stored types as well as the values.
        ASSERT_TRUE(globals.getParameter(colour, 0, c));
        EXPECT_EQ(c, SColor(255, 255, 0, 128));
        // Starting at 0, which differs from the expected 1, makes a read that stores nothing fail.
        float density = 0;
        // Adding to a 16-bit id yields an int, hence the cast back to the id's type.
        ASSERT_TRUE(globals.getParameter(static_cast<std::uint16_t>(colour + 1), 0, density));
        EXPECT_EQ(density, 1.f);
        core::vector2d<float> startEnd;
        ASSERT_TRUE(globals.getParameter(static_cast<std::uint16_t>(colour + 2), 0, startEnd));
        EXPECT_EQ(startEnd, core::vector2d<float>(0.f, 1.f));
    }
}

TEST_F(VideoDriver, ADriverMadeOverAnotherFindsItsGlobalParameterIds)
{
    // The local driver uses managers owned by the fixture's Driver. It is destroyed at the end of
    // the test body, before TearDown releases Driver, and that order must be kept.
    struct Shared : CNullDriver
    {
        explicit Shared(IVideoDriver* other) : CNullDriver(other) {}
    } shared(Driver.get());
    EXPECT_EQ(shared.getGlobalMaterialParameterManager(), Driver->getGlobalMaterialParameterManager());
    // Both drivers use one manager, so equal ids mean the same parameters: the second driver has
    // to pick up the existing ones rather than end up with ids of its own.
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
            // The counters are assigned between beginScene and endScene so that they stand as the
            // frame's figures when endScene registers it. Real draws are not needed.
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
    // Mode 0 gives the last frame alone, 50, while the total is 100 + 50 = 150. The draw calls
    // likewise read 7, not 3 or the sum 10.
    EXPECT_EQ(driver.getPrimitiveCountDrawn(0), 50u);
    EXPECT_EQ(driver.getPrimitiveCountDrawn(7), 150u) << "any other mode is the total";
    EXPECT_EQ(driver.getDrawCallCount(), 7u);
    // Both frames set the same 2 and 5, so sums over the frames would show up as 4 and 10.
    EXPECT_EQ(driver.getDrawCall2DCount(), 2u);
    EXPECT_EQ(driver.getTextureBindingCount(), 5u);
}

TEST_F(VideoDriver, TooManyPrimitivesAreRefusedWithAnError)
{
    // The default limit cannot be exceeded by a 32-bit count, so the virtual getter is overridden
    // with a small one, which checkPrimitiveCount then consults.
    struct Limited : RecordingDriver
    {
        std::uint32_t getMaximalPrimitiveCount() const override { return 100; }
    } driver;
    tarn::test::ScopedGlobalLogger logged;
    // The limit is inclusive: 100 passes without a log line, and 101 is the first count refused.
    EXPECT_TRUE(driver.checkPrimitiveCount(100));
    EXPECT_TRUE(logged.logger().Lines.empty());
    EXPECT_FALSE(driver.checkPrimitiveCount(101));
    // This must be an ASSERT, since the next checks read Lines[0].
    ASSERT_EQ(logged.logger().Lines.size(), 1u);
    // The message is compared whole; the count asked for comes first, then the limit.
    EXPECT_EQ(logged.logger().Lines[0].text, "Could not draw triangles, too many primitives(101), maxium is 100.");
    EXPECT_EQ(logged.logger().Lines[0].level, ELL_ERROR);
}

TEST_F(VideoDriver, ForgetsADestroyedCurrentMaterial)
{
    boost::intrusive_ptr<CMaterial> m = material();
    boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap());
    Driver->setMaterial(m, 0, &map);
    // The commit has already happened when setMaterial returns. Without this check the test could
    // pass with nothing to forget.
    ASSERT_EQ(Driver->getCommittedMaterial(), m.get());
    // The null driver ignores the notice; the interface's own form forgets the material.
    Driver->IVideoDriver::onMaterialDestroyed(m.get());
    // The test still holds a reference to m, so the notice works by pointer identity alone.
    // Current and committed state must both be cleared, with 0xFF standing for no technique.
    EXPECT_EQ(Driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(Driver->getCurrentTechnique(), 0xFF);
    EXPECT_EQ(Driver->getCurrentVertexAttributeMap(), nullptr);
    EXPECT_EQ(Driver->getCommittedMaterial(), nullptr);
    EXPECT_EQ(Driver->getCommittedTechnique(), 0xFF);
}

TEST_F(VideoDriver, ImplementationDependentDataLaysOutTheImmediateStreamsAndAppendBuffers)
{
    // The using declarations make these inherited members accessible to the test. This driver is
    // not the fixture's, so the test builds and clears its data itself.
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

    // One row per attribute; buffer is an index into ScratchVertexBuffers.
    struct Expected
    {
        const CVertexStreams* set;
        E_VERTEX_ATTRIBUTE attribute;
        std::uint32_t offset;
        std::uint16_t stride;
        int buffer;
    };
    ASSERT_TRUE(driver.LineStreams && driver.SeparateColorStreams && driver.Streams2D);
    // Strides follow from the attribute sizes. A line vertex is a 4-byte colour and a 12-byte
    // position, 16 in all. With separate colours, positions are packed at 12 in buffer 0 and
    // colours at 4 in buffer 1. A 2D vertex has 8 bytes of texture coordinates, the colour at 8
    // and the position at 12, giving 24.
    const Expected table[] = {
        {driver.LineStreams.get(), EVA_COLOR0, 0, 16, 0},         {driver.LineStreams.get(), EVA_POSITION, 4, 16, 0},
        {driver.SeparateColorStreams.get(), EVA_POSITION, 0, 12, 0}, {driver.SeparateColorStreams.get(), EVA_COLOR0, 0, 4, 1},
        {driver.Streams2D.get(), EVA_TEXCOORD0, 0, 24, 0},        {driver.Streams2D.get(), EVA_COLOR0, 8, 24, 0},
        {driver.Streams2D.get(), EVA_POSITION, 12, 24, 0},
    };
    for (const Expected& e : table)
    {
        const SVertexStream* s = e.set->getStream(e.attribute);
        // A missing attribute is reported as end(), not as null, so this has to be checked before
        // the stream is read.
        ASSERT_NE(s, e.set->end()) << e.attribute;
        EXPECT_EQ(s->Offset, e.offset) << e.attribute;
        EXPECT_EQ(s->Stride, e.stride) << e.attribute;
        EXPECT_EQ(s->Buffer, driver.ScratchVertexBuffers[e.buffer]) << e.attribute;
    }
    // Equality, not a bit test, also rules out any extra attribute in the 2D set.
    EXPECT_EQ(driver.Streams2D->getAttributeMask(), std::uint32_t(EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_COLOR0));
    ASSERT_TRUE(driver.ScratchIndexBuffer);
    EXPECT_EQ(driver.ScratchIndexBuffer->getType(), EBT_INDEX);
    EXPECT_EQ(driver.getProcessBufferPoolSize(), 1u);

    // Two append buffers of the default sizes; the first is being filled.
    ASSERT_EQ(driver.AppendBuffers.size(), 2u);
    EXPECT_EQ(driver.AppendBuffers[0]->VertexCapacity, 65536u);
    EXPECT_EQ(driver.AppendBuffers[0]->IndexCapacity, 8192u);
    EXPECT_EQ(driver.getAppendBuffer(), driver.AppendBuffers[0].get());

    // After clearing, getAppendBuffer must answer null on the empty list instead of indexing into
    // it.
    driver.clearImplementationDependentData();
    EXPECT_FALSE(driver.LineStreams);
    EXPECT_EQ(driver.getAppendBuffer(), nullptr);
    EXPECT_TRUE(driver.AppendBuffers.empty());
}

namespace {

// The reference counter's hook, protected in its class.
struct DeleteHook : korin::IReferenceCounted
{
    using IReferenceCounted::onDelete;
};

// Pairs the operation's name, used in failure messages, with its slot. It needs a name that is not
// overloaded in the class; an overloaded one is written out with a cast, as for
// commitCurrentMaterial(bool).
#define TARN_SLOT(cls, name) {#name, tarn::test::virtualSlot(&cls::name)}

} // namespace

// The driver interface's table of virtual operations is fixed: the drivers and the batch driver
// add theirs behind its last one, so an operation put anywhere in it moves theirs.
TEST(VideoDriverSlots, TheInterfaceOperationsFollowTheReferenceCounterInTheirFixedOrder)
{
    // Slots are decoded from the representation of member pointers, which depends on the
    // compiler's ABI, so the test is skipped where that cannot be read.
    if (!tarn::test::VirtualSlotsReadable)
        GTEST_SKIP() << "this compiler's pointers to members are not read here";
    // Row order is the expected table order. An operation added to the interface needs its row at
    // the matching place, and every operation behind it shifts by one slot.
    const std::pair<const char*, long> order[] = {
        {"onDelete", tarn::test::virtualSlot(&DeleteHook::onDelete)},
        TARN_SLOT(IVideoDriver, initDriver),
        TARN_SLOT(IVideoDriver, beginScene),
        TARN_SLOT(IVideoDriver, endScene),
        TARN_SLOT(IVideoDriver, beginScene2D),
        TARN_SLOT(IVideoDriver, endScene2D),
        TARN_SLOT(IVideoDriver, draw3DLine),
        TARN_SLOT(IVideoDriver, draw3DLines),
        TARN_SLOT(IVideoDriver, draw3DTriangle),
        TARN_SLOT(IVideoDriver, draw3DBox),
        TARN_SLOT(IVideoDriver, draw2DLine),
        TARN_SLOT(IVideoDriver, draw2DLines),
        TARN_SLOT(IVideoDriver, draw2DRectangle),
        TARN_SLOT(IVideoDriver, draw),
        TARN_SLOT(IVideoDriver, getDriverType),
        TARN_SLOT(IVideoDriver, getMaximalPrimitiveCount),
        TARN_SLOT(IVideoDriver, checkDriverReset),
        TARN_SLOT(IVideoDriver, getColorFormat),
        TARN_SLOT(IVideoDriver, setTransform),
        TARN_SLOT(IVideoDriver, getTransform),
        TARN_SLOT(IVideoDriver, restoreShadowState),
        TARN_SLOT(IVideoDriver, createBuffer),
        TARN_SLOT(IVideoDriver, setMaxTextureSize),
        TARN_SLOT(IVideoDriver, createRenderBuffer),
        TARN_SLOT(IVideoDriver, createRenderTarget),
        TARN_SLOT(IVideoDriver, createMultipleRenderTarget),
        TARN_SLOT(IVideoDriver, pushRenderTarget),
        TARN_SLOT(IVideoDriver, popRenderTarget),
        TARN_SLOT(IVideoDriver, onResize),
        TARN_SLOT(IVideoDriver, createScreenShot),
        TARN_SLOT(IVideoDriver, captureFramebufferImpl),
        TARN_SLOT(IVideoDriver, setOption),
        TARN_SLOT(IVideoDriver, swapBuffers),
        TARN_SLOT(IVideoDriver, clearBuffers),
        TARN_SLOT(IVideoDriver, removeUnused),
        TARN_SLOT(IVideoDriver, getBlendEnable),
        TARN_SLOT(IVideoDriver, setBlendEnable),
        TARN_SLOT(IVideoDriver, getBlendColor),
        TARN_SLOT(IVideoDriver, setBlendColor),
        TARN_SLOT(IVideoDriver, getBlendEquation),
        TARN_SLOT(IVideoDriver, setBlendEquation),
        TARN_SLOT(IVideoDriver, getBlendFunc),
        TARN_SLOT(IVideoDriver, setBlendFunc),
        TARN_SLOT(IVideoDriver, getColorMask),
        TARN_SLOT(IVideoDriver, setColorMask),
        TARN_SLOT(IVideoDriver, getClearColor),
        TARN_SLOT(IVideoDriver, setClearColor),
        TARN_SLOT(IVideoDriver, getCullFaceEnable),
        TARN_SLOT(IVideoDriver, setCullFaceEnable),
        TARN_SLOT(IVideoDriver, getCullFace),
        TARN_SLOT(IVideoDriver, setCullFace),
        TARN_SLOT(IVideoDriver, getFrontFace),
        TARN_SLOT(IVideoDriver, setFrontFace),
        TARN_SLOT(IVideoDriver, getDepthTestEnable),
        TARN_SLOT(IVideoDriver, setDepthTestEnable),
        TARN_SLOT(IVideoDriver, getDepthFunc),
        TARN_SLOT(IVideoDriver, setDepthFunc),
        TARN_SLOT(IVideoDriver, getDepthMask),
        TARN_SLOT(IVideoDriver, setDepthMask),
        TARN_SLOT(IVideoDriver, getClearDepth),
        TARN_SLOT(IVideoDriver, setClearDepth),
        TARN_SLOT(IVideoDriver, getDepthRange),
        TARN_SLOT(IVideoDriver, setDepthRange),
        TARN_SLOT(IVideoDriver, getDitherEnable),
        TARN_SLOT(IVideoDriver, setDitherEnable),
        TARN_SLOT(IVideoDriver, getLineWidth),
        TARN_SLOT(IVideoDriver, setLineWidth),
        TARN_SLOT(IVideoDriver, getPointSize),
        TARN_SLOT(IVideoDriver, setPointSize),
        TARN_SLOT(IVideoDriver, getPolygonModeFront),
        TARN_SLOT(IVideoDriver, setPolygonModeFront),
        TARN_SLOT(IVideoDriver, getPolygonModeBack),
        TARN_SLOT(IVideoDriver, setPolygonModeBack),
        TARN_SLOT(IVideoDriver, getPolygonOffsetFillEnable),
        TARN_SLOT(IVideoDriver, setPolygonOffsetFillEnable),
        TARN_SLOT(IVideoDriver, getPolygonOffsetLineEnable),
        TARN_SLOT(IVideoDriver, setPolygonOffsetLineEnable),
        TARN_SLOT(IVideoDriver, getPolygonOffsetPointEnable),
        TARN_SLOT(IVideoDriver, setPolygonOffsetPointEnable),
        TARN_SLOT(IVideoDriver, getPolygonOffset),
        TARN_SLOT(IVideoDriver, setPolygonOffset),
        TARN_SLOT(IVideoDriver, getSampleAlphaToCoverageEnable),
        TARN_SLOT(IVideoDriver, setSampleAlphaToCoverageEnable),
        TARN_SLOT(IVideoDriver, getSampleCoverageEnable),
        TARN_SLOT(IVideoDriver, setSampleCoverageEnable),
        TARN_SLOT(IVideoDriver, getSampleCoverageInvert),
        TARN_SLOT(IVideoDriver, setSampleCoverageInvert),
        TARN_SLOT(IVideoDriver, getSampleCoverageValue),
        TARN_SLOT(IVideoDriver, setSampleCoverageValue),
        TARN_SLOT(IVideoDriver, getScissorEnable),
        TARN_SLOT(IVideoDriver, setScissorEnable),
        TARN_SLOT(IVideoDriver, getScissor),
        TARN_SLOT(IVideoDriver, setScissor),
        TARN_SLOT(IVideoDriver, getStencilTestEnable),
        TARN_SLOT(IVideoDriver, setStencilTestEnable),
        TARN_SLOT(IVideoDriver, getStencilFunc),
        TARN_SLOT(IVideoDriver, setStencilFunc),
        TARN_SLOT(IVideoDriver, getStencilFuncRef),
        TARN_SLOT(IVideoDriver, setStencilFuncRef),
        TARN_SLOT(IVideoDriver, getStencilFuncMask),
        TARN_SLOT(IVideoDriver, setStencilFuncMask),
        TARN_SLOT(IVideoDriver, getStencilOpFail),
        TARN_SLOT(IVideoDriver, setStencilOpFail),
        TARN_SLOT(IVideoDriver, getStencilOpZFail),
        TARN_SLOT(IVideoDriver, setStencilOpZFail),
        TARN_SLOT(IVideoDriver, getStencilOpZPass),
        TARN_SLOT(IVideoDriver, setStencilOpZPass),
        TARN_SLOT(IVideoDriver, getStencilMask),
        TARN_SLOT(IVideoDriver, setStencilMask),
        TARN_SLOT(IVideoDriver, getClearStencil),
        TARN_SLOT(IVideoDriver, setClearStencil),
        TARN_SLOT(IVideoDriver, getRenderState),
        TARN_SLOT(IVideoDriver, setRenderState),
        TARN_SLOT(IVideoDriver, setViewportImpl),
        TARN_SLOT(IVideoDriver, getMaxUserClipPlanes),
        TARN_SLOT(IVideoDriver, getProcessBuffer),
        TARN_SLOT(IVideoDriver, releaseProcessBuffer),
        TARN_SLOT(IVideoDriver, createBinding),
        TARN_SLOT(IVideoDriver, flush),
        TARN_SLOT(IVideoDriver, drawImpl),
        TARN_SLOT(IVideoDriver, createTextureImpl),
        TARN_SLOT(IVideoDriver, commitCurrentMaterial),
        TARN_SLOT(IVideoDriver, commitMaterialRenderer),
        TARN_SLOT(IVideoDriver, onMaterialDestroyed),
        TARN_SLOT(IVideoDriver, onShaderDestroyed),
        // The null driver's own, behind the interface's last.
        TARN_SLOT(CNullDriver, setRenderTarget),
        TARN_SLOT(CNullDriver, beginCompile),
        TARN_SLOT(CNullDriver, endCompile),
        {"commitCurrentMaterial(bool)",
         tarn::test::virtualSlot(static_cast<void (CNullDriver::*)(bool)>(&CNullDriver::commitCurrentMaterial))},
    };
    // The two destructors take slots 0 and 1.
    EXPECT_EQ(order[0].second, 2);
    // Comparing neighbours, with the first row fixed at 2, pins every slot: row i must be at i +
    // 2, so initDriver is 3 and beginScene 4. A misplaced operation is reported next to where it
    // moved, not in all later rows.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_EQ(order[i].second, order[i - 1].second + 1) << order[i].first << " after " << order[i - 1].first;

    // The accessors are plain members: a driver or a test double cannot answer them otherwise.
    const std::pair<const char*, long> plain[] = {
        TARN_SLOT(IVideoDriver, getScreenFramebuffer),
        TARN_SLOT(IVideoDriver, getCurrentViewport),
        TARN_SLOT(IVideoDriver, getFileSystem),
        TARN_SLOT(IVideoDriver, getShaderManager),
        TARN_SLOT(IVideoDriver, getGlobalMaterialParameterManager),
        TARN_SLOT(IVideoDriver, getMaterialRendererManager),
        TARN_SLOT(IVideoDriver, getOptions),
        TARN_SLOT(IVideoDriver, getMaxDynamicLightCount),
        TARN_SLOT(IVideoDriver, getFogGlobalParameterId),
        TARN_SLOT(IVideoDriver, getSceneAmbientGlobalParameterId),
    };
    // virtualSlot gives -1 for a member that is not virtual. Making one of these virtual would
    // also add a slot to the table checked above.
    for (const auto& [name, slot] : plain)
        EXPECT_EQ(slot, -1) << name;
}

#undef TARN_SLOT
