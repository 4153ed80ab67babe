// The null driver: fixed answers for everything that would reach a device, stored transforms,
// memory-only buffers and textures, its shaders, the form made over another driver; and the
// recording driver built on it that the driver-level tests read.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/core/os.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/IRenderBuffer.h"
#include "engine/video/ITexture.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;

namespace {

// Drivers are released with drop; the fixture does it for the test.
struct DriverRef
{
    // Takes over the caller's reference without adding one, so a driver should have exactly one
    // DriverRef.
    explicit DriverRef(IVideoDriver* d) : driver(d) {}
    ~DriverRef()
    {
        if (driver)
            driver->drop();
    }
    IVideoDriver* operator->() const { return driver; }
    IVideoDriver* driver;
};

// Starts from the default identity and writes elements 12 to 14, the translation. The tests rely
// on the result no longer carrying the definitely-identity flag.
core::CMatrix4<float> translation(float x, float y, float z)
{
    core::CMatrix4<float> m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

TEST(NullDriver, AnswersAsADriverWithoutDevice)
{
    DriverRef driver(createNullDriver(nullptr));
    ASSERT_NE(driver.driver, nullptr);
    EXPECT_EQ(driver->getDriverType(), EDT_NULL_DRIVER);
    EXPECT_EQ(driver->getColorFormat(), EPF_R5G6B5);
    // Pins the numeric value as well as the name, so that renumbering the enumeration would be
    // noticed.
    EXPECT_EQ(static_cast<int>(driver->getColorFormat()), 5);
    EXPECT_STREQ(driver->getName().c_str(), "NullDriver");
    EXPECT_STREQ(driver->getVendorInfo().c_str(), "Not available on this driver.");
    EXPECT_FALSE(driver->checkDriverReset());
    EXPECT_EQ(driver->getMaxUserClipPlanes(), 0u);
    EXPECT_EQ(driver->getMaximalPrimitiveCount(), 0xFFFFFFFFu);
    // The scene calls report success even though nothing is drawn, so a frame loop that checks
    // their results keeps running on this driver.
    EXPECT_TRUE(driver->beginScene());
    EXPECT_TRUE(driver->beginScene2D());
    EXPECT_TRUE(driver->endScene2D());
    EXPECT_TRUE(driver->endScene());
    EXPECT_TRUE(driver->swapBuffers(0));
    // Whatever would need a device comes back as null, so callers of these create functions have
    // to cope with a null result.
    EXPECT_EQ(driver->createScreenShot(), nullptr);
    EXPECT_EQ(driver->createRenderBuffer(core::dimension2d<std::int32_t>(4, 4), EPF_A8R8G8B8), nullptr);
    EXPECT_EQ(driver->createRenderTarget(nullptr, 0), nullptr);
    EXPECT_EQ(driver->createMultipleRenderTarget(), nullptr);

    // The framebuffer of a driver without device has no size, and the scissor is its viewport.
    ASSERT_EQ(driver->getRenderTargetCount(), 1u);
    ASSERT_NE(driver->getScreenFramebuffer(), nullptr);
    EXPECT_EQ(driver->getScreenFramebuffer()->getSize(), core::dimension2d<std::int32_t>(0, 0));
    EXPECT_EQ(driver->getScissor(), core::rect<std::int32_t>(0, 0, 0, 0));
}

TEST(NullDriver, TransformsAreStoredPerStateWithTheirIdentityFlag)
{
    DriverRef driver(createNullDriver(nullptr));
    for (int state = ETS_VIEW; state < ETS_COUNT; ++state)
    {
        const core::CMatrix4<float>& m = driver->getTransform(static_cast<E_TRANSFORMATION_STATE>(state));
        // The flag and isIdentity() are checked separately because they can disagree: a matrix may
        // equal the identity while its flag is clear, as with the unflagged one below.
        EXPECT_TRUE(m.getDefinitelyIdentityMatrix()) << state;
        EXPECT_TRUE(m.isIdentity()) << state;
    }

    const core::CMatrix4<float> world = translation(1, 2, 3);
    driver->setTransform(ETS_WORLD, world);
    EXPECT_EQ(driver->getTransform(ETS_WORLD), world);
    EXPECT_FALSE(driver->getTransform(ETS_WORLD).getDefinitelyIdentityMatrix());
    // Only the world slot was written; the view and projection slots keep their flagged
    // identities.
    EXPECT_TRUE(driver->getTransform(ETS_VIEW).getDefinitelyIdentityMatrix());
    EXPECT_TRUE(driver->getTransform(ETS_PROJECTION).getDefinitelyIdentityMatrix());

    // An identity given without its flag keeps the flag clear, as given.
    core::CMatrix4<float> unflagged;
    // The matrix is still the identity by value and only the flag is cleared. The driver has to
    // store the flag as given instead of working it out from the elements.
    unflagged.setDefinitelyIdentityMatrix(false);
    driver->setTransform(ETS_PROJECTION, unflagged);
    EXPECT_FALSE(driver->getTransform(ETS_PROJECTION).getDefinitelyIdentityMatrix());

    // A state beyond the three names none: nothing is stored and the identity is answered.
    driver->setTransform(static_cast<E_TRANSFORMATION_STATE>(7), world);
    EXPECT_TRUE(driver->getTransform(static_cast<E_TRANSFORMATION_STATE>(7)).isIdentity());
    // The world matrix is read again to show that the out-of-range store did not spill into a
    // valid slot.
    EXPECT_EQ(driver->getTransform(ETS_WORLD), world);
}

TEST(NullDriver, RenderStateSettersKeepNothingAndGettersAnswerTheDefaults)
{
    DriverRef d(createNullDriver(nullptr));
    IVideoDriver& driver = *d.driver;

    // Every setter with a value unlike the default.
    driver.setBlendEnable(true);
    driver.setBlendColor(SColor(0xFFFFFFFF));
    driver.setBlendEquation(static_cast<E_BLEND_EQUATION>(1));
    // The pair is the reverse of the default, which is read back below as 1 for the source and 0
    // for the destination, so a setter that stored it would be caught.
    driver.setBlendFunc(EBF_ZERO, EBF_ONE);
    driver.setColorMask(false, false, false, false);
    driver.setClearColor(SColor(0x12345678));
    driver.setCullFaceEnable(true);
    driver.setCullFace(static_cast<E_FACE_SIDE>(1));
    driver.setFrontFace(static_cast<E_FACE_WINDING>(1));
    driver.setDepthTestEnable(true);
    driver.setDepthFunc(static_cast<E_COMPARE_FUNC>(4));
    driver.setDepthMask(false);
    driver.setClearDepth(0.5f);
    driver.setDepthRange(0.25f, 0.75f);
    driver.setDitherEnable(true);
    driver.setLineWidth(3.0f);
    driver.setPointSize(4.0f);
    driver.setPolygonModeFront(static_cast<E_POLYGON_MODE>(1));
    driver.setPolygonModeBack(static_cast<E_POLYGON_MODE>(2));
    driver.setPolygonOffsetFillEnable(true);
    driver.setPolygonOffsetLineEnable(true);
    driver.setPolygonOffsetPointEnable(true);
    driver.setPolygonOffset(2.0f, 3.0f);
    driver.setSampleAlphaToCoverageEnable(true);
    driver.setSampleCoverageEnable(true);
    driver.setSampleCoverageInvert(true);
    driver.setSampleCoverageValue(0.5f);
    driver.setScissorEnable(true);
    driver.setScissor(core::rect<std::int32_t>(1, 2, 3, 4));
    driver.setStencilTestEnable(true);
    driver.setStencilFunc(static_cast<E_COMPARE_FUNC>(2));
    driver.setStencilFuncRef(9);
    driver.setStencilFuncMask(3);
    driver.setStencilOpFail(static_cast<E_STENCIL_OP>(2));
    driver.setStencilOpZFail(static_cast<E_STENCIL_OP>(3));
    driver.setStencilOpZPass(static_cast<E_STENCIL_OP>(4));
    driver.setStencilMask(1);
    driver.setClearStencil(7);
    detail::driver::SRenderState state;
    state.word0 = 0xABCD;
    // The whole-record setter is covered too: it must have no more effect than the single ones.
    driver.setRenderState(state);

    EXPECT_FALSE(driver.getBlendEnable());
    EXPECT_EQ(driver.getBlendColor().color, 0u);
    EXPECT_EQ(driver.getBlendEquation(), 0);
    // The out parameters start with the opposite of the expected answers, so the check passes only
    // if the getter really writes both. The colour mask, depth range and polygon offset below are
    // seeded in the same way.
    E_BLEND_FACTOR source = EBF_ZERO, destination = EBF_ONE;
    driver.getBlendFunc(source, destination);
    EXPECT_EQ(source, 1);
    EXPECT_EQ(destination, 0);
    bool mask[4] = {false, false, false, false};
    driver.getColorMask(mask[0], mask[1], mask[2], mask[3]);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    EXPECT_EQ(driver.getClearColor().color, 0u);
    EXPECT_FALSE(driver.getCullFaceEnable());
    EXPECT_EQ(driver.getCullFace(), 0);
    EXPECT_EQ(driver.getFrontFace(), 0);
    EXPECT_FALSE(driver.getDepthTestEnable());
    EXPECT_EQ(driver.getDepthFunc(), 1);
    EXPECT_TRUE(driver.getDepthMask());
    EXPECT_EQ(driver.getClearDepth(), 0.0f);
    float zNear = -1.0f, zFar = -1.0f;
    driver.getDepthRange(zNear, zFar);
    EXPECT_EQ(zNear, 0.0f);
    EXPECT_EQ(zFar, 1.0f);
    EXPECT_FALSE(driver.getDitherEnable());
    EXPECT_EQ(driver.getLineWidth(), 1.0f);
    EXPECT_EQ(driver.getPointSize(), 1.0f);
    EXPECT_EQ(driver.getPolygonModeFront(), 0);
    EXPECT_EQ(driver.getPolygonModeBack(), 0);
    EXPECT_FALSE(driver.getPolygonOffsetFillEnable());
    EXPECT_FALSE(driver.getPolygonOffsetLineEnable());
    EXPECT_FALSE(driver.getPolygonOffsetPointEnable());
    float factor = -1.0f, units = -1.0f;
    driver.getPolygonOffset(factor, units);
    EXPECT_EQ(factor, 0.0f);
    // The default offset is not zero in both parts: the factor is 0 but the units are 1.
    EXPECT_EQ(units, 1.0f);
    EXPECT_FALSE(driver.getSampleAlphaToCoverageEnable());
    EXPECT_FALSE(driver.getSampleCoverageEnable());
    EXPECT_FALSE(driver.getSampleCoverageInvert());
    EXPECT_EQ(driver.getSampleCoverageValue(), 0.0f);
    EXPECT_FALSE(driver.getScissorEnable());
    // The answer comes from the current render target's viewport, not from the rectangle 1, 2, 3,
    // 4 that was set above.
    EXPECT_EQ(driver.getScissor(), driver.getCurrentRenderTarget()->getViewport());
    EXPECT_FALSE(driver.getStencilTestEnable());
    EXPECT_EQ(driver.getStencilFunc(), 7);
    EXPECT_EQ(driver.getStencilFuncRef(), 0);
    EXPECT_EQ(driver.getStencilFuncMask(), 255);
    EXPECT_EQ(driver.getStencilOpFail(), 0);
    EXPECT_EQ(driver.getStencilOpZFail(), 0);
    EXPECT_EQ(driver.getStencilOpZPass(), 0);
    EXPECT_EQ(driver.getStencilMask(), 255);
    EXPECT_EQ(driver.getClearStencil(), 0);
    // The record handed to the getter is left as it was.
    detail::driver::SRenderState read;
    // Recognizable values are put in first, because getRenderState writes nothing and a caller
    // gets back whatever the record held before.
    read.word0 = 0x5A5A;
    read.clearDepth = 0.125f;
    driver.getRenderState(read);
    EXPECT_EQ(read.word0, 0x5A5Au);
    EXPECT_EQ(read.clearDepth, 0.125f);
}

TEST(NullDriver, BuffersWorkOnTheirCpuCopy)
{
    DriverRef driver(createNullDriver(nullptr));

    std::uint8_t* block = new std::uint8_t[16];
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<std::uint8_t>(i);
    // The last argument hands the array over to the buffer, so the test never deletes block. The
    // buffer uses the array itself, not a copy, which is why getData() has to return the same
    // address.
    boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(EBT_VERTEX, EBU_STATIC, 16, block, true);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getType(), EBT_VERTEX);
    EXPECT_EQ(buffer->getUsage(), EBU_STATIC);
    EXPECT_EQ(buffer->getSize(), 16u);
    EXPECT_EQ(buffer->getData(), block);
    EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_OWNS_DATA);

    // A bind reaches no device: no storage, and maps keep going to the CPU copy.
    buffer->bind();
    EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_HAS_STORAGE);
    std::uint8_t* written = static_cast<std::uint8_t*>(buffer->map(EBMA_WRITE));
    ASSERT_EQ(written, block);
    written[3] = 0xEE;
    buffer->unmap();
    // The cast to const selects the read-only overload of map(). The earlier write has been
    // unmapped by now, so the two mappings do not overlap.
    const std::uint8_t* read = static_cast<const std::uint8_t*>(
        static_cast<const IBuffer&>(*buffer).map(EBRMA_READ));
    ASSERT_EQ(read, block);
    EXPECT_EQ(read[3], 0xEE);
    buffer->unmap();
    EXPECT_FALSE(buffer->isMapped());

    // A clone of an owning buffer has its own copy with the same bytes.
    boost::intrusive_ptr<IBuffer> clone = buffer->clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->getData(), buffer->getData());
    EXPECT_EQ(clone->getSize(), 16u);
    EXPECT_EQ(clone->getType(), EBT_VERTEX);
    // Byte 3 was changed to 0xEE through the mapping, so this also shows that the clone copies the
    // current contents and not the initial ones.
    EXPECT_EQ(std::memcmp(clone->getData(), block, 16), 0);
    EXPECT_TRUE(clone->getFlags() & IBuffer::EF_OWNS_DATA);

    // A clone of a buffer that shares its data shares it as well.
    std::uint8_t shared[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Passing false leaves ownership with the caller. The array is declared before both buffers
    // and therefore outlives them, which a borrowing buffer and its clones depend on.
    boost::intrusive_ptr<IBuffer> borrowing = driver->createBuffer(EBT_INDEX, EBU_CPU_ONLY, 8, shared, false);
    boost::intrusive_ptr<IBuffer> sharingClone = borrowing->clone();
    ASSERT_NE(sharingClone, nullptr);
    EXPECT_EQ(sharingClone->getData(), shared);
    EXPECT_EQ(sharingClone->getUsage(), EBU_CPU_ONLY);
    EXPECT_FALSE(sharingClone->getFlags() & IBuffer::EF_OWNS_DATA);

    // An empty buffer maps to nothing.
    boost::intrusive_ptr<IBuffer> empty = driver->createBuffer(EBT_VERTEX, EBU_CPU_ONLY, 0, nullptr, true);
    ASSERT_NE(empty, nullptr);
    // With a size of zero there is nothing to map: the result is null and the buffer does not
    // count as mapped, so no unmap() is due.
    EXPECT_EQ(empty->map(EBMA_WRITE), nullptr);
    EXPECT_FALSE(empty->isMapped());
}

TEST(NullDriver, TexturesAreMemoryOnlyAndBindingClearsTheUploadBits)
{
    DriverRef driver(createNullDriver(nullptr));
    STextureDesc description;
    description.Width = description.Height = 4;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("t", description);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->getName(), "t");
    EXPECT_EQ(texture->getType(), ETT_2D);
    // A new texture starts with its data marked for upload, which gives the bind below something
    // to clear.
    EXPECT_EQ(texture->getDirtyMask() & ITexture::EDF_DATA, ITexture::EDF_DATA);

    // The null driver's bind reports that nothing went to a device, and nothing is left to send.
    EXPECT_FALSE(texture->bind());
    EXPECT_EQ(texture->getDirtyMask() & (ITexture::EDF_DATA | ITexture::EDF_DRIVER), 0);
}

// The shader manager, the material-renderer manager and the rest run between the shared
// string heap's start-up and shut-down.
class NullDriverWithStrings : public testing::Test
{
protected:
    // Drivers and smart pointers local to a test body are destroyed before TearDown runs, so they
    // are gone by the time the heap shuts down.
    void SetUp() override { core::initSharedStringHeap(true); }
    void TearDown() override { core::initSharedStringHeap(false); }
};

TEST_F(NullDriverWithStrings, HasOneLightAndOneDynamicLight)
{
    DriverRef driver(createNullDriver(nullptr));
    EXPECT_EQ(driver->getMaxLightCount(), 1);
    EXPECT_EQ(driver->getMaxDynamicLightCount(), 1u);
    EXPECT_EQ(driver->getStencilBits(), 0);
    boost::intrusive_ptr<CLight> light(new CLight());
    boost::intrusive_ptr<CLight> second(new CLight());
    driver->addDynamicLight(light);
    // The limit is one dynamic light, so this second light is dropped quietly: the count stays at
    // 1 and slot 1 reads as null.
    driver->addDynamicLight(second);
    EXPECT_EQ(driver->getDynamicLightCount(), 1);
    EXPECT_EQ(driver->getDynamicLight(0), light);
    EXPECT_EQ(driver->getDynamicLight(1), nullptr);
    driver->deleteAllDynamicLights();
    EXPECT_EQ(driver->getDynamicLightCount(), 0);
    EXPECT_NE(driver->getSceneAmbientGlobalParameterId(), 0xFFFF);
    EXPECT_NE(driver->getFogGlobalParameterId(3), 0xFFFF);
}

TEST_F(NullDriverWithStrings, ItsEndLetsGoOfTheLightsItsGlobalParametersHold)
{
    // The global parameters' values hold the default light and the dynamic ones; the driver
    // releases them as it goes, since the parameter manager's own end does not.
    boost::intrusive_ptr<CLight> light(new CLight());
    boost::intrusive_ptr<CLight> fallback;
    {
        DriverRef driver(createNullDriver(nullptr));
        // This extra reference keeps the default light alive past the driver's end, so that its
        // count can still be read afterwards.
        fallback = driver->getDefaultLight();
        ASSERT_TRUE(fallback);
        const int before = light->getReferenceCount();
        driver->addDynamicLight(light);
        // Only an increase is checked, since how many places inside the driver hold the light does
        // not matter here. What matters is that all of them let go, which the exact counts after
        // the block verify.
        EXPECT_GT(light->getReferenceCount(), before);
    }
    // A count of 1 is the test's own pointer alone; a reference left behind in a global parameter
    // value would make it 2 or more.
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(fallback->getReferenceCount(), 1);
}

TEST_F(NullDriverWithStrings, ShadersHashToTheirIdAndReadPositionsOnly)
{
    DriverRef driver(createNullDriver(nullptr));
    // The checked cast confirms that a null driver creates the null kind of shader manager, and
    // yields the type needed for the calls below.
    CNullShaderManager* shaders = dynamic_cast<CNullShaderManager*>(driver->getShaderManager());
    ASSERT_NE(shaders, nullptr);
    EXPECT_EQ(shaders->getDriver(), driver.driver);

    boost::intrusive_ptr<IShader> a = shaders->createShader("A");
    boost::intrusive_ptr<IShader> b = shaders->createShader("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->getID(), b->getID());
    EXPECT_EQ(a->getHashValue(), a->getID());
    EXPECT_EQ(b->getHashValue(), b->getID());
    EXPECT_EQ(a->getShaderSize(), 0u);
    EXPECT_EQ(a->getVertexAttributeMask(), 1u);
    // Asking for a name that exists already returns the same shader object, so shaders are shared
    // by name.
    EXPECT_EQ(shaders->createShader("A"), a);

    // The empty shader has the fixed id 0, and with it the hash 0; the name passed in is not kept.
    boost::intrusive_ptr<IShader> empty = shaders->createEmptyShader("ignored");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getID(), 0);
    EXPECT_STREQ(empty->getName(), "");
    EXPECT_EQ(empty->getHashValue(), 0u);

    // Binding a null shader does nothing: there is no device to bind it on.
    static_cast<CNullShader*>(a.get())->bindShader();
    EXPECT_EQ(a->getHashValue(), a->getID());
    EXPECT_EQ(a->getShaderSize(), 0u);
}

TEST_F(NullDriverWithStrings, OverAnotherDriverSharesItsManagersButNotItsShadersOrName)
{
    // Declared before the driver made over it, and so destroyed after it; the other driver borrows
    // these managers.
    DriverRef real(createNullDriver(nullptr));
    // Capturing starts after the first driver is made, so anything logged while creating that one
    // is not counted in the two lines expected below.
    tarn::test::ScopedGlobalLogger logger;
    {
        DriverRef over(new CNullDriver(real.driver));
        EXPECT_EQ(over->getTextureManager(), real->getTextureManager());
        EXPECT_EQ(over->getMaterialRendererManager(), real->getMaterialRendererManager());
        EXPECT_EQ(over->getGlobalMaterialParameterManager(), real->getGlobalMaterialParameterManager());
        EXPECT_EQ(over->getDefaultLight(), real->getDefaultLight());
        // Shaders are the exception to the sharing: the driver on top makes its own null shader
        // manager, so shaders created through it never reach the real driver's manager.
        EXPECT_NE(over->getShaderManager(), real->getShaderManager());
        EXPECT_NE(dynamic_cast<CNullShaderManager*>(over->getShaderManager()), nullptr);
        EXPECT_EQ(over->getDevice(), real->getDevice());
        EXPECT_TRUE(over->getName().empty());
        EXPECT_TRUE(over->getVendorInfo().empty());
        // No light set-up of its own.
        EXPECT_EQ(over->getMaxDynamicLightCount(), 0u);
        EXPECT_EQ(over->getRenderTargetCount(), 1u);

        static_cast<CNullDriver*>(over.driver)->printVersion();
        static_cast<CNullDriver*>(real.driver)->printVersion();
    }
    // The managers outlive the driver made over the real one.
    EXPECT_NE(real->getMaterialRendererManager(), nullptr);
    // Read after the upper driver has gone, so exactly two lines also means that its creation and
    // destruction logged nothing.
    ASSERT_EQ(logger.logger().Lines.size(), 2u);
    EXPECT_EQ(logger.logger().Lines[0].text, "Using renderer: ");
    EXPECT_EQ(logger.logger().Lines[1].text, "Using renderer: NullDriver");
    EXPECT_EQ(logger.logger().Lines[1].level, ELL_INFORMATION);
}

} // namespace

namespace {

// A recording driver with one material renderer of two techniques over a null shader.
class Recording : public NullDriverWithStrings
{
protected:
    void SetUp() override
    {
        NullDriverWithStrings::SetUp();
        // The raw pointer owns one reference, which TearDown gives back with drop().
        Driver = new tarn::test::RecordingDriver();
        CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        boost::intrusive_ptr<IShader> shader =
            static_cast<CNullShaderManager*>(Driver->getShaderManager())->createShader("Flat");
        ASSERT_TRUE(renderers.beginMaterialRenderer("Flat", true));
        // Two identical one-pass techniques let a test switch technique while keeping the same
        // material, and so tell the two kinds of change apart.
        for (int technique = 0; technique < 2; ++technique)
        {
            ASSERT_TRUE(renderers.beginTechnique(nullptr, false));
            renderers.addRenderPass(boost::intrusive_ptr<const IShader>(shader), PassState);
            renderers.endTechnique(true, 0);
        }
        Renderer = renderers.get(renderers.endMaterialRenderer());
        ASSERT_NE(Renderer, nullptr);
        ASSERT_EQ(Renderer->getTechniqueCount(), 2);
    }
    void TearDown() override
    {
        // The renderer came from the driver's manager, so the fixture's reference goes before the
        // driver is dropped.
        Renderer = nullptr;
        if (Driver)
            Driver->drop();
        NullDriverWithStrings::TearDown();
    }

    // Four positions (x = 10 × vertex) and six 16-bit indices over them.
    void makeQuad()
    {
        // Four vertices of three floats make 12 floats, or 48 bytes. The buffer created below
        // takes ownership, as the index buffer does with its array.
        float* positions = new float[12];
        for (int v = 0; v < 4; ++v)
        {
            positions[v * 3] = 10.0f * v;
            positions[v * 3 + 1] = 1.0f;
            positions[v * 3 + 2] = -1.0f;
        }
        boost::intrusive_ptr<IBuffer> vertices = Driver->createBuffer(EBT_VERTEX, EBU_STATIC, 48, positions, true);
        // Three floats per position, starting at offset 0 with a stride of 12 bytes, so the
        // vertices are tightly packed.
        const SVertexStream stream(vertices, 0, EVA_POSITION, EVAVT_FLOAT, 3, 12);
        Streams = CVertexStreams::allocate(4, EVAM_POSITION, 0, 1, &stream);
        ASSERT_NE(Streams, nullptr);

        // Six 16-bit indices take 12 bytes and describe two triangles, 0-1-2 and 2-1-3, which
        // share the edge between vertices 1 and 2.
        std::uint16_t* indices = new std::uint16_t[6]{0, 1, 2, 2, 1, 3};
        boost::intrusive_ptr<IBuffer> indexBuffer = Driver->createBuffer(EBT_INDEX, EBU_STATIC, 12, indices, true);
        // Reads 6 indices from the start of the buffer, over the vertex range 0 to 4; the vertex
        // count has to match the 4 vertices in Streams.
        Primitives = CPrimitiveStream(indexBuffer, EIT_16BIT, 0, 6, 0, 4, EPT_TRIANGLES);
    }

    tarn::test::RecordingDriver* Driver = nullptr;
    boost::intrusive_ptr<CMaterialRenderer> Renderer;
    detail::renderpass::SRenderState PassState;
    boost::intrusive_ptr<const CVertexStreams> Streams;
    CPrimitiveStream Primitives;
};

TEST_F(Recording, UnchangedMaterialIsCommittedOnce)
{
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(Renderer);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(Renderer);
    ASSERT_NE(a, nullptr);

    Driver->setMaterial(a, 0);
    Driver->setMaterial(a, 0);
    // Commits happen inside setMaterial, without waiting for a draw. The second call has the same
    // material and technique and is skipped.
    ASSERT_EQ(Driver->materialCommitCount(), 1u);
    EXPECT_EQ(Driver->Commits[0].Material, a.get());
    EXPECT_EQ(Driver->Commits[0].Technique, 0);
    EXPECT_EQ(Driver->getCommittedMaterial(), a.get());

    // Another technique, then another material, go to the device.
    Driver->setMaterial(a, 1);
    Driver->setMaterial(b, 1);
    // One commit from before, one for the change of technique and one for the change of material.
    // Either change alone is enough to commit again.
    ASSERT_EQ(Driver->materialCommitCount(), 3u);
    EXPECT_EQ(Driver->Commits.back().Material, b.get());
    EXPECT_EQ(Driver->Commits.back().Technique, 1);

    // No material: nothing is committed, and nothing is current.
    Driver->setMaterial(nullptr, 0);
    EXPECT_EQ(Driver->materialCommitCount(), 3u);
    EXPECT_EQ(Driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(Driver->getCurrentTechnique(), 0xFF);
    // The recording holds no reference on the materials.
    Driver->setMaterial(a, 0);
    // The single reference is the test's own, so neither the driver's current material nor the
    // recorded commits keep a material alive.
    EXPECT_EQ(a->getReferenceCount(), 1);
    // A material that goes while current leaves the driver without one, never pointing at it.
    ASSERT_EQ(Driver->getCommittedMaterial(), a.get());
    // Releases the last reference while the material is current. The driver has to forget the
    // material at that moment, since it holds no reference that would keep the pointer valid.
    a.reset();
    EXPECT_EQ(Driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(Driver->getCurrentTechnique(), 0xFF);
    EXPECT_EQ(Driver->getCommittedMaterial(), nullptr);
}

TEST_F(Recording, DrawIsRecordedWithItsStreamsIndicesMapAndMaterial)
{
    makeQuad();
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(Renderer);
    // Built from the streams, the map sends each attribute to the index of its stream: position
    // goes to stream 0, and an attribute without a stream, such as the normal, reads 0xFF.
    boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap(Streams.get()));
    Driver->setMaterial(material, 1, &map);
    // Set before the draw, because the record takes the world matrix that is in force when draw()
    // is called.
    Driver->setTransform(ETS_WORLD, translation(5, 0, 0));

    // The recording driver still returns false from draw(), so success has to be judged by the
    // record and not by the result.
    EXPECT_FALSE(Driver->draw(Streams, Primitives, nullptr, nullptr));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    // Refers into the driver's list, which clear() empties further down, so it must not be used
    // after that.
    const tarn::test::RecordedDraw& draw = Driver->Draws[0];
    EXPECT_EQ(draw.Streams, Streams);
    EXPECT_EQ(draw.VertexCount, 4u);
    // Six indices at three per triangle make two primitives.
    EXPECT_EQ(draw.PrimitiveCount, 2u);
    EXPECT_EQ(draw.Primitives.getIndexCount(), 6u);
    // The record widens the 16-bit indices to 32 bits, so tests compare one type whatever the
    // index format.
    EXPECT_EQ(draw.Indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(draw.Layout.size(), 1u);
    EXPECT_EQ(draw.Layout[0].Attribute, EVA_POSITION);
    EXPECT_EQ(draw.Layout[0].Stride, 12);
    // Arguments are attribute, vertex and component: vertex 3 has x = 10 × 3 = 30, and component 2
    // of vertex 2 is its z, -1. An attribute that no stream supplies reads as 0.
    EXPECT_EQ(draw.value(EVA_POSITION, 3, 0), 30.0f);
    EXPECT_EQ(draw.value(EVA_POSITION, 2, 2), -1.0f);
    EXPECT_EQ(draw.value(EVA_NORMAL, 0, 0), 0.0f);
    EXPECT_TRUE(draw.HasAttributeMap);
    EXPECT_EQ(draw.AttributeMap[EVA_POSITION], 0);
    EXPECT_EQ(draw.AttributeMap[EVA_NORMAL], 0xFF);
    EXPECT_EQ(draw.Material, material.get());
    EXPECT_EQ(draw.Technique, 1);
    EXPECT_EQ(draw.CommittedMaterial, material.get());
    EXPECT_FALSE(draw.HasBinding);
    EXPECT_EQ(draw.World, translation(5, 0, 0));
    // The commit came before the draw.
    ASSERT_EQ(Driver->materialCommitCount(), 1u);
    // The commit notes how many draws had been recorded when it happened; 0 places it ahead of the
    // first draw.
    EXPECT_EQ(Driver->Commits[0].DrawsBefore, 0u);

    // Later changes to the buffers do not change what was recorded.
    static_cast<float*>(Streams->begin()->Buffer->map(EBMA_WRITE))[9] = 99.0f;
    Streams->begin()->Buffer->unmap();
    EXPECT_EQ(Driver->Draws[0].value(EVA_POSITION, 3, 0), 30.0f);

    // A draw of no indices reaches nothing.
    CPrimitiveStream none = Primitives;
    // Works on a copy, so the fixture's primitives keep their six indices.
    none.setIndexCount(0);
    Driver->draw(Streams, none, nullptr, nullptr);
    EXPECT_EQ(Driver->Draws.size(), 1u);

    Driver->clear();
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_TRUE(Driver->Commits.empty());
}

TEST_F(Recording, WithoutCaptureOnlyTheLayoutIsKept)
{
    makeQuad();
    // Has to be switched off before the draw, since data is copied while draw() runs. The layout
    // entry is still recorded, but its values and the index list stay empty.
    Driver->CaptureData = false;
    Driver->draw(Streams, Primitives, nullptr, nullptr);
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_TRUE(Driver->Draws[0].Indices.empty());
    ASSERT_EQ(Driver->Draws[0].Layout.size(), 1u);
    EXPECT_TRUE(Driver->Draws[0].Layout[0].Values.empty());
    EXPECT_FALSE(Driver->Draws[0].HasAttributeMap);
    // No material was set in this test, so the draw is recorded with a null material and without
    // an attribute map; a draw does not need either to be recorded.
    EXPECT_EQ(Driver->Draws[0].Material, nullptr);
}

} // namespace
