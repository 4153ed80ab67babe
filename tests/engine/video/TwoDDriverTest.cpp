// The 2D driver: which of its three materials each call makes current and with which
// texture, what it hands the video driver's line and rectangle, the polygon and image
// arithmetic, letting go of textures, and the static forms that reach the device's 2D driver.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/IDevice.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/ITexture.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/HeadlessDevice.h"

using namespace korin;
using namespace korin::video;
using korin::core::position2d;
using korin::core::rect;

namespace {

typedef rect<std::int32_t> recti;
typedef rect<float> rectf;
typedef position2d<std::int32_t> pos;

// The four-number form takes alpha first, so Grey is the one colour here that is not opaque (alpha
// 128). The others differ from one another, so a swapped corner shows up in a comparison.
const SColor White(0xFFFFFFFFu);
const SColor Red(255, 255, 0, 0);
const SColor Green(255, 0, 255, 0);
const SColor Blue(255, 0, 0, 255);
const SColor Grey(128, 90, 90, 90);

// The texture of the material's first texture parameter; null without one.
ITexture* textureOf(const CMaterial* material)
{
    // The current material is null until a 2D call sets one, and stays null when the effects
    // cannot be built, so the recording methods must be able to ask about it.
    if (!material)
        return nullptr;
    // The renderer's first ESPT_TEXTURE parameter is looked up by type and index, so the sampler's
    // name does not matter. The NoParameter test comes first, so an untextured material is never
    // queried with that id.
    const std::uint16_t id = material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
    boost::intrusive_ptr<ITexture> texture;
    if (id == CMaterialRenderer::NoParameter || !material->getParameter(id, 0, texture))
        return nullptr;
    // The counted pointer ends with this function. The raw result is good for comparing while a
    // material or the test still holds the texture, and it keeps nothing alive.
    return texture.get();
}

// A null material gives the text "(none)", so a comparison with a renderer name fails with a
// readable message instead of dereferencing null.
std::string rendererOf(const CMaterial* material)
{
    return material ? material->getMaterialRenderer()->getName() : "(none)";
}

// One recorded line. Material is the driver's current material at the time of the call and is not
// owned, so tests compare it while the 2D driver still holds its materials.
struct LineCall
{
    pos Start;
    pos End;
    SColor Colour;
    CMaterial* Material;
};

// One recorded rectangle. The colours and the clip arrive as pointers that may be null or point at
// the caller's locals, so they are copied by value, with a flag telling whether they were given.
// The tests check the flag before trusting the copy.
struct RectangleCall
{
    recti Destination;
    rectf Source;
    bool HasColours = false;
    SColor Colours[4];
    bool HasClip = false;
    recti Clip;
    CMaterial* Material = nullptr;
    std::uint8_t Technique = 0xFF;
    // The current material's texture as the rectangle was drawn.
    ITexture* Texture = nullptr;
};

// The recording driver with the 2D line and rectangle recorded: the line is also drawn as the
// interface draws it, the rectangle only recorded (how it becomes vertices is the driver's).
class TwoDRecordingDriver : public tarn::test::RecordingDriver
{
public:
    explicit TwoDRecordingDriver(IDevice* device) : RecordingDriver(device)
    {
        initImplementationDependentData();
        // Images are rarely square.
        setFeature(EVDF_TEXTURE_NON_SQUARE, true);
    }

    // The qualified call runs the interface's own drawing after the entry is made, so one line
    // leaves an entry in Lines and a recorded draw in Draws. Calling draw2DLine unqualified would
    // recurse into this override.
    void draw2DLine(const pos& start, const pos& end, SColor colour) override
    {
        Lines.push_back({start, end, colour, getCurrentMaterial()});
        IVideoDriver::draw2DLine(start, end, colour);
    }

    // Nothing is drawn: the arguments and the driver's state are stored, and RectangleAnswer is
    // returned so that a test can see whether a caller passes the result on.
    bool draw2DRectangle(const recti& destination, const rectf& source, const SColor* colours,
                         const recti* clip) override
    {
        RectangleCall call;
        call.Destination = destination;
        call.Source = source;
        call.HasColours = colours != nullptr;
        if (colours)
            for (int i = 0; i < 4; ++i)
                call.Colours[i] = colours[i];
        call.HasClip = clip != nullptr;
        if (clip)
            call.Clip = *clip;
        call.Material = getCurrentMaterial();
        call.Technique = getCurrentTechnique();
        // The texture is read now, not when the test looks at it: the 2D driver reuses one
        // material and repoints its texture, so a later look would show the last texture set.
        call.Texture = textureOf(call.Material);
        Rectangles.push_back(call);
        return RectangleAnswer;
    }

    // Records, for each flush, whether the 2D driver's textured materials still held their
    // textures then.
    void flush() override
    {
        // The entry is made before the base class flushes. With Watched null it is false, so a
        // test has to set Watched before the flush it wants to examine.
        FlushSawTextures.push_back(Watched && textureOf(Watched) != nullptr);
        RecordingDriver::flush();
    }

    std::vector<LineCall> Lines;
    std::vector<RectangleCall> Rectangles;
    std::vector<bool> FlushSawTextures;
    // The material whose texture flush looks for. It is not owned; the test that sets it keeps its
    // own reference.
    CMaterial* Watched = nullptr;
    // What draw2DRectangle returns. Tests set it to false to see the answer come back through the
    // 2D driver.
    bool RectangleAnswer = true;
};

// A device that holds a recording driver and the 2D driver over it, as the platform device
// holds its own.
class TestDevice : public tarn::test::HeadlessDevice
{
public:
    // The video driver is made first because the 2D driver is built over it. Without the second
    // argument the device gets no 2D driver, the state in which the static forwarding forms have
    // nothing to reach.
    explicit TestDevice(const SCreationParameters& parameters, bool with2DDriver) : HeadlessDevice(parameters)
    {
        VideoDriver = Recording = new TwoDRecordingDriver(this);
        if (with2DDriver)
            Driver2D = new C2DDriver(VideoDriver);
    }

    // The same object as VideoDriver under its concrete type, so that tests can read the recorded
    // lists without a cast.
    TwoDRecordingDriver* Recording;
};

// Builds each built-in type from a one-pass renderer: types with "Textured" but not "Non
// Textured" in their names over a shader with one 2D sampler, the others over one without.
class TwoDEffectProvider : public IEffectProvider
{
public:
    boost::intrusive_ptr<CMaterialRenderer> constructEffect(IVideoDriver* driver, const char*,
                                                            const char* effectName) override
    {
        // Counted before the Missing test, so failed requests count too; that is how a test sees
        // that a later need asks again.
        ++Requests;
        if (Missing)
            return nullptr;
        CMaterialRendererManager& m = *driver->getMaterialRendererManager();
        const std::string name(effectName);
        // Both searches are needed because "Unlit Non Textured Blend No Depth" also contains
        // "Textured". The first finds it, the second rules it out, and it gets the shader without
        // a sampler.
        const bool textured = name.find("Textured") != std::string::npos && name.find("Non Textured") == std::string::npos;
        // When begin answers false no technique is added, but end is still called, since the id it
        // returns is what the renderer is looked up by.
        if (!m.beginMaterialRenderer(effectName, true))
            return m.get(m.endMaterialRenderer());
        m.beginTechnique("Default", true);
        // The pass has a default render state, so the words on blending, culling and depth in an
        // effect name change nothing here. The renderers differ by name and by shader.
        m.addRenderPass(boost::intrusive_ptr<const IShader>(textured ? Textured.get() : Untextured.get()),
                        detail::renderpass::SRenderState());
        m.endTechnique(true, 0);
        return m.get(m.endMaterialRenderer());
    }

    // Both shaders are set by the fixture once the driver exists, since they are built with it,
    // and must be in place before the first effect is asked for.
    boost::intrusive_ptr<tarn::test::BuiltShader> Textured;
    boost::intrusive_ptr<tarn::test::BuiltShader> Untextured;
    int Requests = 0;
    // While true, constructEffect returns null, as if the built-in effects could not be found.
    bool Missing = false;
};

// Gives each test a fresh device with a recording driver, a 2D driver and an effect provider. No
// material is made during the set-up, so a test can watch the first need itself.
class TwoD : public ::testing::Test
{
protected:
    void SetUp() override { make(true); }

    // The order matters: the log is named in the parameters before the device is made, the shaders
    // need the driver's shader manager, and the provider is registered last, when both of its
    // shaders are ready.
    void make(bool with2DDriver)
    {
        SCreationParameters parameters;
        parameters.WindowSize = core::dimension2d<int>(320, 200);
        parameters.EventReceiver = &Log;
        Device = new TestDevice(parameters, with2DDriver);
        Driver = Device->Recording;

        // The cast relies on the recording driver having a CNullShaderManager; with another kind
        // of manager the calls through this reference would be undefined.
        CNullShaderManager& shaders = *static_cast<CNullShaderManager*>(Driver->getShaderManager());
        Provider.Textured = new tarn::test::BuiltShader(shaders.getNextId(), "Textured2D", Driver);
        Provider.Textured->setStage(ESS_VERTEX, {{"u_wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4}});
        // This sampler is the single ESPT_TEXTURE parameter that textureOf finds. The untextured
        // shader below has none, which is why textureOf gives null for its material.
        Provider.Textured->setStage(ESS_FRAGMENT, {{"Texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0}});
        shaders.insert(Provider.Textured->getName(), Provider.Textured, false);
        Provider.Untextured = new tarn::test::BuiltShader(shaders.getNextId(), "Untextured2D", Driver);
        Provider.Untextured->setStage(ESS_VERTEX, {{"u_wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4}});
        shaders.insert(Provider.Untextured->getName(), Provider.Untextured, false);
        // The manager is given the address of a fixture member. That holds because TearDown drops
        // the device before the fixture's members are destroyed.
        Driver->getMaterialRendererManager()->setEffectProvider(&Provider);
    }

    // The provider's references to the shaders go first, while the driver they were built with
    // still exists, and the device is dropped after them. The null test covers a set-up that ended
    // before the device was made.
    void TearDown() override
    {
        Provider.Textured = nullptr;
        Provider.Untextured = nullptr;
        if (Device)
            Device->drop();
    }

    // Dereferences the device's 2D driver, so it may be used only on a device made with one.
    C2DDriver& d() { return *Device->get2DDriver(); }

    boost::intrusive_ptr<ITexture> texture(const char* name, std::uint32_t width, std::uint32_t height)
    {
        STextureDesc description;
        description.Width = width;
        description.Height = height;
        boost::intrusive_ptr<ITexture> t = Driver->createTexture(name, description);
        // EXPECT rather than ASSERT, because a googletest ASSERT returns without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(t);
        return t;
    }

    tarn::test::LogCapture Log;
    TwoDEffectProvider Provider;
    TestDevice* Device = nullptr;
    TwoDRecordingDriver* Driver = nullptr;
};

} // namespace

TEST_F(TwoD, ThreeBuiltInMaterialsAreMadeOnFirstNeedAndReused)
{
    EXPECT_FALSE(d().isInitialized());
    EXPECT_EQ(Provider.Requests, 0) << "nothing is made before it is needed";

    boost::intrusive_ptr<ITexture> t = texture("t", 8, 4);
    const boost::intrusive_ptr<CMaterial> untextured = d().get2DMaterial(nullptr, true);
    EXPECT_TRUE(d().isInitialized());
    // The count is noted once the materials exist and compared again at the end. How many requests
    // the three materials take is left open; what matters is that the number no longer grows.
    const int requests = Provider.Requests;
    EXPECT_GT(requests, 0);
    const boost::intrusive_ptr<CMaterial> alpha = d().get2DMaterial(t, true);
    const boost::intrusive_ptr<CMaterial> plain = d().get2DMaterial(t, false);

    EXPECT_EQ(rendererOf(untextured.get()), "Unlit Non Textured Blend No Depth") << "null texture, alpha or not";
    EXPECT_EQ(rendererOf(alpha.get()), "Unlit Textured Blend Texture Alpha No Culling No Depth");
    EXPECT_EQ(rendererOf(plain.get()), "Unlit Textured Blend No Depth");
    EXPECT_EQ(d().get2DMaterial(nullptr, false), untextured);
    EXPECT_EQ(textureOf(alpha.get()), t.get());
    EXPECT_EQ(textureOf(plain.get()), t.get());

    // Later calls reuse the same three materials and only repoint the texture.
    boost::intrusive_ptr<ITexture> u = texture("u", 2, 2);
    // The comparison is of pointers, so it shows that the very same material came back with
    // another texture, not an equal copy.
    EXPECT_EQ(d().get2DMaterial(u, true), alpha);
    EXPECT_EQ(d().get2DMaterial(u, false), plain);
    EXPECT_EQ(d().get2DMaterial(nullptr, true), untextured);
    EXPECT_EQ(textureOf(alpha.get()), u.get());
    EXPECT_EQ(textureOf(plain.get()), u.get());
    d().init();
    EXPECT_EQ(Provider.Requests, requests) << "no material is created per call";
    EXPECT_EQ(d().get2DMaterial(u, true), alpha);
}

TEST_F(TwoD, Set2DTextureMakesTheChosenMaterialCurrentWithItsTechnique)
{
    boost::intrusive_ptr<ITexture> t = texture("t", 8, 4);
    const boost::intrusive_ptr<CMaterial> alpha = d().set2DTexture(t, true);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(Driver->getCurrentMaterial(), alpha.get());
    EXPECT_EQ(Driver->getCurrentTechnique(), alpha->getTechnique());
    EXPECT_EQ(Driver->getCurrentVertexAttributeMap(), nullptr);
    // ASSERT, because the next line reads the last commit and back() on an empty list is
    // undefined.
    ASSERT_EQ(Driver->materialCommitCount(), 1u);
    EXPECT_EQ(Driver->Commits.back().Material, alpha.get());

    const boost::intrusive_ptr<CMaterial> untextured = d().set2DTexture(nullptr, true);
    EXPECT_EQ(Driver->getCurrentMaterial(), untextured.get());
    EXPECT_EQ(Driver->materialCommitCount(), 2u);
    // With a null texture the alpha flag makes no difference, so this call picks the material that
    // is already current and the count of commits stays at 2.
    d().set2DTexture(nullptr, false);
    EXPECT_EQ(Driver->materialCommitCount(), 2u) << "an unchanged material is not sent again";

    // The static form reaches the device's 2D driver.
    EXPECT_EQ(C2DDriver::set2DTexture(Driver, t, false), d().get2DMaterial(t, false));
    EXPECT_EQ(rendererOf(Driver->getCurrentMaterial()), "Unlit Textured Blend No Depth");
    EXPECT_EQ(C2DDriver::get2DMaterial(Driver, nullptr, false), untextured);
}

TEST_F(TwoD, FilledAndGradientRectanglesAreUntexturedWithTheLastTwoColoursSwapped)
{
    // A textured material was current; the rectangles choose the untextured one themselves.
    boost::intrusive_ptr<ITexture> t = texture("t", 8, 4);
    d().set2DTexture(t, true);

    const recti clip(0, 0, 50, 50);
    // Four different colours make the reordering visible: passed as Red, Green, Blue, White, they
    // reach the driver as Red, Green, White, Blue.
    EXPECT_TRUE(d().draw2DRectangle(recti(1, 2, 30, 40), Red, Green, Blue, White, &clip));
    EXPECT_TRUE(d().draw2DRectangle(Grey, recti(5, 6, 7, 8), nullptr));
    // From here on the driver answers false, so the two static calls show that the result is
    // handed back and not replaced by true.
    Driver->RectangleAnswer = false;
    EXPECT_FALSE(C2DDriver::draw2DRectangle(Driver, Grey, recti(5, 6, 7, 8))) << "the driver's answer passes through";
    EXPECT_FALSE(C2DDriver::draw2DRectangle(Driver, recti(1, 2, 3, 4), Red, Green, Blue, White));

    ASSERT_EQ(Driver->Rectangles.size(), 4u);
    const RectangleCall& gradient = Driver->Rectangles[0];
    EXPECT_EQ(rendererOf(gradient.Material), "Unlit Non Textured Blend No Depth");
    EXPECT_EQ(gradient.Texture, nullptr);
    EXPECT_EQ(gradient.Destination, recti(1, 2, 30, 40));
    EXPECT_EQ(gradient.Source, rectf(0, 0, 0, 0));
    ASSERT_TRUE(gradient.HasColours);
    EXPECT_EQ(gradient.Colours[0], Red);
    EXPECT_EQ(gradient.Colours[1], Green);
    EXPECT_EQ(gradient.Colours[2], White) << "the fourth colour goes to the lower right";
    EXPECT_EQ(gradient.Colours[3], Blue) << "the third colour goes to the upper right";
    ASSERT_TRUE(gradient.HasClip);
    EXPECT_EQ(gradient.Clip, clip);

    const RectangleCall& filled = Driver->Rectangles[1];
    EXPECT_EQ(rendererOf(filled.Material), "Unlit Non Textured Blend No Depth");
    EXPECT_EQ(filled.Destination, recti(5, 6, 7, 8));
    EXPECT_FALSE(filled.HasClip);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(filled.Colours[i], Grey);
    // The static gradient form swaps as well: its fourth colour, White, arrives at index 2.
    EXPECT_EQ(Driver->Rectangles[3].Colours[2], White);
}

TEST_F(TwoD, TheRectangleWithSourceAndLinesKeepTheCurrentMaterial)
{
    boost::intrusive_ptr<ITexture> t = texture("t", 8, 4);
    const boost::intrusive_ptr<CMaterial> alpha = d().set2DTexture(t, true);
    const SColor colours[4] = {Red, Green, Blue, White};
    // Colours given as an array are already in the driver's order and are not swapped: Blue stays
    // at index 2, where the four-colour gradient form would have put White.
    EXPECT_TRUE(d().draw2DRectangle(recti(0, 0, 8, 4), rectf(0.5f, 1, 2, 3), colours, nullptr));
    EXPECT_TRUE(C2DDriver::draw2DRectangle(Driver, recti(0, 0, 8, 4), rectf(0, 0, 8, 4), nullptr));
    d().draw2DLine(pos(1, 2), pos(30, 40), Red);
    C2DDriver::draw2DLine(Driver, pos(3, 4), pos(5, 6), Blue);

    ASSERT_EQ(Driver->Rectangles.size(), 2u);
    EXPECT_EQ(Driver->Rectangles[0].Material, alpha.get());
    EXPECT_EQ(Driver->Rectangles[0].Texture, t.get());
    EXPECT_EQ(Driver->Rectangles[0].Source, rectf(0.5f, 1, 2, 3)) << "handed on unchanged";
    EXPECT_EQ(Driver->Rectangles[0].Colours[2], Blue);
    EXPECT_FALSE(Driver->Rectangles[1].HasColours);

    // The line is drawn by the interface as a two-vertex line list with that material.
    ASSERT_EQ(Driver->Lines.size(), 2u);
    EXPECT_EQ(Driver->Lines[0].Material, alpha.get());
    // Two draws for two lines. The rectangles add none, because the recording driver stores them
    // without drawing.
    ASSERT_EQ(Driver->Draws.size(), 2u);
    const tarn::test::RecordedDraw& line = Driver->Draws[0];
    EXPECT_EQ(line.Material, alpha.get());
    EXPECT_EQ(line.Primitives.getPrimitiveType(), EPT_LINES);
    EXPECT_EQ(line.Primitives.getIndexCount(), 2u);
    // The last two arguments are the vertex and the component, so (1, 0) is the x of the line's
    // end, 30.
    EXPECT_FLOAT_EQ(line.value(EVA_POSITION, 0, 0), 1.f);
    EXPECT_FLOAT_EQ(line.value(EVA_POSITION, 0, 1), 2.f);
    EXPECT_FLOAT_EQ(line.value(EVA_POSITION, 1, 0), 30.f);
    EXPECT_FLOAT_EQ(line.value(EVA_POSITION, 1, 1), 40.f);
    EXPECT_EQ(Driver->Lines[1].Start, pos(3, 4));
    EXPECT_EQ(Driver->Lines[1].Colour, Blue);
}

TEST_F(TwoD, APolygonIsTheOutlineThroughItsCornersBelowTheCentreFirst)
{
    // Corner i lies at the centre plus radius times (sin, cos) of i quarter turns. Corner 0 is
    // (100, 110), which is below the centre as y grows downwards. At corner 1 the cosine product
    // is almost 0 and truncates to 0, giving exactly (110, 100).
    d().draw2DPolygon(pos(100, 100), 10.f, Green, 4);
    ASSERT_EQ(Driver->Lines.size(), 4u);
    // Each line runs from a corner back to the one before it; the last closes the outline.
    const pos corners[4] = {pos(100, 110), pos(110, 100), pos(100, 90), pos(90, 100)};
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ(Driver->Lines[i - 1].Start, corners[i]) << i;
        EXPECT_EQ(Driver->Lines[i - 1].End, corners[i - 1]) << i;
    }
    // The closing line runs the other way round in index terms, from the last corner to corner 0.
    EXPECT_EQ(Driver->Lines[3].Start, corners[3]);
    EXPECT_EQ(Driver->Lines[3].End, corners[0]);
    for (const LineCall& line : Driver->Lines)
        EXPECT_EQ(line.Colour, Green);
    EXPECT_EQ(Driver->getCurrentMaterial(), nullptr) << "the polygon sets no material";
    EXPECT_FALSE(d().isInitialized());

    // Products are truncated towards zero: radius 7 at a third of a turn gives 7·sin = 6.06
    // and 7·cos = -3.5.
    Driver->Lines.clear();
    // The negative products tell truncation from rounding down: -3.5 becomes -3 and, at the third
    // corner, -6.06 becomes -6, where rounding down would give -4 and -7.
    C2DDriver::draw2DPolygon(Driver, pos(0, 0), 7.f, Green, 3);
    ASSERT_EQ(Driver->Lines.size(), 3u);
    EXPECT_EQ(Driver->Lines[0].Start, pos(6, -3));
    EXPECT_EQ(Driver->Lines[0].End, pos(0, 7));
    EXPECT_EQ(Driver->Lines[1].Start, pos(-6, -3));

    Driver->Lines.clear();
    d().draw2DPolygon(pos(0, 0), 7.f, Green, 0);
    EXPECT_TRUE(Driver->Lines.empty()) << "no corners, no outline";
}

TEST_F(TwoD, ImagesDrawTheirSourceTexelsWithTheTexturedMaterials)
{
    // Width and height differ, so a swap of the two would show in the whole-texture cases.
    boost::intrusive_ptr<ITexture> t = texture("t", 16, 8);
    const recti clip(0, 0, 10, 10);

    struct Case
    {
        const char* what;
        // Held as a function so that the drawing happens inside the loop, after the list is
        // cleared and under the case's own trace.
        std::function<void()> draw;
        recti destination;
        rectf source;
        SColor colour;
        bool clipped;
        const char* renderer;
    };
    const char* const alpha = "Unlit Textured Blend Texture Alpha No Culling No Depth";
    const char* const plain = "Unlit Textured Blend No Depth";
    // At a position, the destination is the position plus the size of the source. The first source
    // runs backwards, from (10, 10) to (4, 2); its size counts as 6 by 8, giving (5, 5, 11, 13),
    // while the source itself is passed on as given. The whole-texture form adds the texture's
    // size: (3, 4) plus 16 by 8 ends at (19, 12).
    const std::vector<Case> cases = {
        {"at a position, natural size", [&] { d().draw2DImage(t, pos(5, 5), recti(10, 10, 4, 2), &clip, Red, true); },
         recti(5, 5, 11, 13), rectf(10, 10, 4, 2), Red, true, alpha},
        {"static, at a position", [&] { C2DDriver::draw2DImage(Driver, t, pos(1, 2), recti(0, 0, 3, 4), nullptr, Blue, false); },
         recti(1, 2, 4, 6), rectf(0, 0, 3, 4), Blue, false, plain},
        {"into a rectangle, white without colours",
         [&] { d().draw2DImage(t, recti(0, 0, 32, 16), recti(2, 2, 6, 6), nullptr, nullptr, false); },
         recti(0, 0, 32, 16), rectf(2, 2, 6, 6), White, false, plain},
        {"static, into a rectangle",
         [&] { C2DDriver::draw2DImage(Driver, t, recti(0, 0, 32, 16), recti(2, 2, 6, 6), &clip, nullptr, true); },
         recti(0, 0, 32, 16), rectf(2, 2, 6, 6), White, true, alpha},
        {"the whole texture", [&] { d().draw2DImage(t, pos(3, 4)); }, recti(3, 4, 19, 12), rectf(0, 0, 16, 8), White,
         false, plain},
        {"static, the whole texture", [&] { C2DDriver::draw2DImage(Driver, t, pos(0, 0)); }, recti(0, 0, 16, 8),
         rectf(0, 0, 16, 8), White, false, plain},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Driver->Rectangles.clear();
        c.draw();
        // Reading the first entry needs exactly one rectangle; a failure here ends the whole test,
        // not just this case.
        ASSERT_EQ(Driver->Rectangles.size(), 1u);
        const RectangleCall& call = Driver->Rectangles[0];
        EXPECT_EQ(call.Destination, c.destination);
        EXPECT_EQ(call.Source, c.source);
        ASSERT_TRUE(call.HasColours);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(call.Colours[i], c.colour);
        EXPECT_EQ(call.HasClip, c.clipped);
        EXPECT_EQ(rendererOf(call.Material), c.renderer);
        EXPECT_EQ(call.Texture, t.get());
    }

    // Given colours are handed on as they are.
    Driver->Rectangles.clear();
    // Four different colours, unlike the single colour of the cases above, show that the array
    // keeps its order.
    const SColor colours[4] = {Red, Green, Blue, White};
    d().draw2DImage(t, recti(0, 0, 1, 1), recti(0, 0, 1, 1), nullptr, colours, true);
    ASSERT_EQ(Driver->Rectangles.size(), 1u);
    EXPECT_EQ(Driver->Rectangles[0].Colours[1], Green);

    // A missing texture falls back to the untextured material; the whole-texture form has no
    // size to draw and draws nothing.
    Driver->Rectangles.clear();
    d().draw2DImage(nullptr, pos(1, 1), recti(0, 0, 4, 4), nullptr, Red, true);
    ASSERT_EQ(Driver->Rectangles.size(), 1u);
    EXPECT_EQ(rendererOf(Driver->Rectangles[0].Material), "Unlit Non Textured Blend No Depth");
    // The count stays at the one rectangle from the call before.
    d().draw2DImage(nullptr, pos(1, 1));
    EXPECT_EQ(Driver->Rectangles.size(), 1u);
}

TEST_F(TwoD, ARowOfSubImagesAdvancesByEachWidthAndTheKerning)
{
    boost::intrusive_ptr<ITexture> t = texture("glyphs", 32, 8);
    // The widths are 5, 3 and 8 and the last rectangle is less tall, so both the advance and the
    // height of a destination show which source was used.
    const std::vector<recti> glyphs = {recti(0, 0, 5, 8), recti(5, 0, 8, 8), recti(8, 0, 16, 6)};

    // Each step moves x by the width just drawn plus the kerning of 1: 10 + 8 + 1 = 19, 19 + 5 + 1
    // = 25, 25 + 8 + 1 = 34. The top stays at 20 and the bottom follows the height of the source,
    // 26 or 28.
    d().draw2DImage(t, pos(10, 20), glyphs, {2, 0, 2, 1}, 1, nullptr, Red, true);
    ASSERT_EQ(Driver->Rectangles.size(), 4u);
    const recti expected[4] = {recti(10, 20, 18, 26), recti(19, 20, 24, 28), recti(25, 20, 33, 26),
                               recti(34, 20, 37, 28)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Driver->Rectangles[i].Destination, expected[i]) << i;
        EXPECT_EQ(Driver->Rectangles[i].Texture, t.get());
        EXPECT_EQ(Driver->Rectangles[i].Colours[3], Red);
    }
    EXPECT_EQ(Driver->Rectangles[1].Source, rectf(0, 0, 5, 8));

    Driver->Rectangles.clear();
    C2DDriver::draw2DImage(Driver, t, pos(0, 0), glyphs, {}, 1, nullptr, Red, true);
    EXPECT_TRUE(Driver->Rectangles.empty()) << "no indices, nothing drawn";

    // An index naming no rectangle is skipped, with a log line, instead of read past the end.
    C2DDriver::draw2DImage(Driver, t, pos(0, 0), glyphs, {0, 3, -1, 1}, -2, nullptr, Red, false);
    // A skipped index moves nothing, not even by the kerning: after the first rectangle x is 0 + 5
    // - 2 = 3, and the last one starts there although two bad indices lie between them.
    ASSERT_EQ(Driver->Rectangles.size(), 2u);
    EXPECT_EQ(Driver->Rectangles[0].Destination, recti(0, 0, 5, 8));
    EXPECT_EQ(Driver->Rectangles[1].Destination, recti(3, 0, 6, 8)) << "a negative kerning moves back";
    EXPECT_EQ(Log.count("draw2DImage: source rectangle 3 of 3 does not exist"), 1);
    EXPECT_EQ(Log.count("draw2DImage: source rectangle -1 of 3 does not exist"), 1);
}

TEST_F(TwoD, FreeTexturesDrawsWhatIsPendingThenLetsGoOfBothTextures)
{
    boost::intrusive_ptr<ITexture> a = texture("a", 4, 4);
    boost::intrusive_ptr<ITexture> p = texture("p", 4, 4);
    // The counts before any 2D drawing serve as the baseline, so the test does not depend on how
    // many references are held elsewhere.
    const int bareA = a->getReferenceCount();
    const int bareP = p->getReferenceCount();
    d().draw2DImage(a, pos(0, 0));
    const boost::intrusive_ptr<CMaterial> plain = d().get2DMaterial(a, false);
    // Puts the second texture into the alpha material, so that both textured materials hold one
    // when freeTextures is called.
    const boost::intrusive_ptr<CMaterial> alpha = d().get2DMaterial(p, true);
    EXPECT_EQ(a->getReferenceCount(), bareA + 1) << "the plain material holds its texture";

    Driver->Watched = plain.get();
    // Flushes from the drawing above are dropped from the list, so that its first entry belongs to
    // freeTextures.
    Driver->FlushSawTextures.clear();
    C2DDriver::freeTextures(Driver);
    ASSERT_FALSE(Driver->FlushSawTextures.empty());
    EXPECT_TRUE(Driver->FlushSawTextures.front()) << "the pending batch is drawn while the textures are held";
    EXPECT_EQ(textureOf(plain.get()), nullptr);
    EXPECT_EQ(textureOf(alpha.get()), nullptr);
    // Back at the baseline: the materials still exist but no longer hold a reference to either
    // texture.
    EXPECT_EQ(a->getReferenceCount(), bareA);
    EXPECT_EQ(p->getReferenceCount(), bareP);

    // The driver's clean-up lets the 2D driver go of its textures first.
    d().draw2DImage(a, pos(0, 0));
    // The same material takes a texture again after being emptied, so letting go does not end its
    // use.
    EXPECT_EQ(textureOf(plain.get()), a.get());
    Driver->removeUnused();
    EXPECT_EQ(textureOf(plain.get()), nullptr);
}

TEST_F(TwoD, WithoutTheBuiltInEffectsItDrawsWithoutAMaterialAndTriesAgainOnTheNextNeed)
{
    Provider.Missing = true;
    boost::intrusive_ptr<ITexture> t = texture("t", 4, 4);
    EXPECT_EQ(d().set2DTexture(t, true), nullptr);
    EXPECT_EQ(Driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(Driver->getCurrentTechnique(), 0xFF);
    EXPECT_FALSE(d().isInitialized()) << "not until the materials exist";
    EXPECT_FALSE(Log.contains("2D driver")) << "the 2D driver reports nothing";
    const int requests = Provider.Requests;

    d().draw2DImage(t, pos(0, 0));
    d().draw2DRectangle(Red, recti(0, 0, 2, 2));
    // With no materials made there is nothing to let go of; the call has to cope with that and
    // must not add a rectangle.
    d().freeTextures();
    ASSERT_EQ(Driver->Rectangles.size(), 2u) << "the rectangles still reach the driver";
    EXPECT_EQ(Driver->Rectangles[0].Material, nullptr);
    EXPECT_GT(Provider.Requests, requests) << "each need asks again";

    // Once the effects are there, the next need makes the materials, and they stay.
    Provider.Missing = false;
    // No new set-up is needed: the failed attempts left the 2D driver uninitialised, so this need
    // asks the provider again and now succeeds.
    const boost::intrusive_ptr<CMaterial> alpha = d().set2DTexture(t, true);
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(d().isInitialized());
    EXPECT_EQ(rendererOf(alpha.get()), "Unlit Textured Blend Texture Alpha No Culling No Depth");
    const int made = Provider.Requests;
    EXPECT_EQ(d().set2DTexture(t, true), alpha);
    EXPECT_EQ(Provider.Requests, made);
}

// Uses a plain TEST because the fixture would make a device with a 2D driver. No effect provider
// is set either, as no material is ever asked for.
TEST(TwoDStatic, WithoutADevice2DDriverTheForwardingFormsDoNothing)
{
    tarn::test::LogCapture log;
    SCreationParameters parameters;
    parameters.EventReceiver = &log;
    TestDevice* device = new TestDevice(parameters, false);
    TwoDRecordingDriver* driver = device->Recording;

    EXPECT_EQ(C2DDriver::get2DMaterial(driver, nullptr, true), nullptr);
    EXPECT_EQ(C2DDriver::set2DTexture(driver, nullptr, true), nullptr);
    // The forms that return something answer null or false here, so a caller can tell that nothing
    // was done.
    EXPECT_FALSE(C2DDriver::draw2DRectangle(driver, Red, recti(0, 0, 1, 1)));
    C2DDriver::draw2DPolygon(driver, pos(0, 0), 5.f, Red, 3);
    C2DDriver::draw2DImage(driver, nullptr, pos(0, 0), recti(0, 0, 1, 1), nullptr, Red, false);
    C2DDriver::freeTextures(driver);
    EXPECT_TRUE(driver->Rectangles.empty());
    EXPECT_TRUE(driver->Lines.empty());

    // The two forms that go straight to the video driver still draw.
    C2DDriver::draw2DLine(driver, pos(0, 0), pos(1, 1), Red);
    EXPECT_TRUE(C2DDriver::draw2DRectangle(driver, recti(0, 0, 1, 1), rectf(0, 0, 1, 1), nullptr));
    // One line and one rectangle in all, which also confirms that the forwarding calls above added
    // nothing.
    EXPECT_EQ(driver->Lines.size(), 1u);
    EXPECT_EQ(driver->Rectangles.size(), 1u);
    // The clean-up reaches for the device's 2D driver first, so it too has to work when there is
    // none.
    driver->removeUnused();

    // A null video driver is accepted as well, both by a forwarding form and by the line, which
    // otherwise goes straight to the driver.
    EXPECT_EQ(C2DDriver::get2DMaterial(nullptr, nullptr, true), nullptr);
    C2DDriver::draw2DLine(nullptr, pos(0, 0), pos(1, 1), Red);
    device->drop();
}
