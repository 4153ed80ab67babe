// The built-in effects file that the sample folder carries: its effects become the built-in
// material types on the OpenGL ES 2 driver, and the 2D driver draws with them.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/scene/CSceneManager.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CMaterialRendererManager.h"
#include "tests/engine/video/opengles2/GLResourceFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace korin;
using namespace korin::video;

namespace {

// Runs effect files through the whole chain: bytes written to a temporary folder, a Collada
// database reading them, renderers and materials built on the real driver, and pixels read back
// from the screen. SetUp points the global application path at that folder, so the relative file
// names in the tests and in the effects resolve there, and TearDown puts the old path back after
// the driver's own teardown. One test uses the built-in effects, the others a small "tinted"
// effect composed by tintedFile().
class GLBuiltInEffectsTest : public tarn::test::GLDriverFixture
{
protected:
    void SetUp() override
    {
        // Comes first because it makes Driver; without one the rest is left out and Root stays
        // empty.
        tarn::test::GLDriverFixture::SetUp();
        if (!Driver)
            return;
        // Named relative to the application folder, as in the game.
        SavedRoot = m_gAppPath;
        // The global path is a bare char pointer, so the string behind it has to live in a member
        // and stay unmodified while the path points into it.
        Root = Folder.path();
        m_gAppPath = Root.data();
        const std::string folder = Folder.path() + "/";
        // The effects name their shaders under "shaders/", so the shader files written below must
        // go into that subfolder.
        tarn::test::writeBytes(Folder / "DefaultEffects.bdae", tarn::test::bdae::builtInEffects("shaders/"));
        std::filesystem::create_directories(folder + "shaders");
        for (const auto& shader : tarn::test::bdae::builtInShaders())
            tarn::test::writeBytes(Folder / ("shaders/" + shader.first), shader.second);
    }

    void TearDown() override
    {
        // The driver goes while the path still points at the test's folder. The check on Root then
        // keeps an early-ended SetUp from putting a null SavedRoot into the global path.
        tarn::test::GLDriverFixture::TearDown();
        if (!Root.empty())
            m_gAppPath = SavedRoot;
    }

    tarn::test::TempFolder Folder{"tarn_effects"};
    std::string Root;
    char* SavedRoot = nullptr;
};

// Reads the effects from the test's file instead of the working folder's.
class FileEffects : public IEffectProvider
{
public:
    // The path is kept as given; constructEffect() passes it on in place of the file name the
    // caller asks for.
    explicit FileEffects(std::string path) : Path(std::move(path)) {}
    boost::intrusive_ptr<CMaterialRenderer> constructEffect(IVideoDriver* driver, const char*,
                                                            const char* effectName) override
    {
        // Uses the shared Collada provider for the actual loading, so the test goes through the
        // real reading code with just the file exchanged.
        return collada::CColladaEffectProvider::Instance.constructEffect(driver, Path.c_str(), effectName);
    }
    std::string Path;
};

} // namespace

TEST_F(GLBuiltInEffectsTest, EveryBuiltInTypeResolvesAndTheTwoDDriverDrawsWithIt)
{
    FileEffects effects("./DefaultEffects.bdae");
    CMaterialRendererManager& manager = *Driver->getMaterialRendererManager();
    manager.setEffectProvider(&effects);
    // Asking for one material makes the manager fetch its effect through the provider set above.
    const boost::intrusive_ptr<CMaterial> plain = manager.createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH);
    // Reports whatever was logged before the assertion below can end the test, so a missing effect
    // comes with its reason.
    for (const auto& line : Log.Lines)
        ADD_FAILURE() << line.text;
    ASSERT_TRUE(plain);
    // A textured type is of no use to the 2D driver unless its renderer has a first texture
    // parameter to set.
    EXPECT_NE(plain->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0), CMaterialRenderer::NoParameter);
    for (int type = 0; type < EMT_COUNT; ++type)
    {
        // EMT_TODO is left out of the check; the other types below EMT_COUNT must each find a
        // renderer.
        if (type != EMT_TODO)
        {
            EXPECT_NE(manager.getBuiltInRenderer(static_cast<E_MATERIAL_TYPE>(type)), CMaterialRendererManager::NoRenderer)
                << type;
        }
    }
    // Looser than the check after the first material: by now other lines are accepted, but none
    // may say that something was not found.
    for (const auto& line : Log.Lines)
        EXPECT_EQ(line.text.find("not found"), std::string::npos) << line.text;

    Driver2D = new C2DDriver(Driver);
    Driver->beginScene();
    Driver->setClearColor(SColor(255, 0, 0, 0));
    Driver->clearBuffers(1);
    Driver->beginScene2D();
    EXPECT_TRUE(Driver2D->draw2DRectangle(SColor(255, 255, 0, 0), core::rect<std::int32_t>(0, 0, 16, 16)));
    Driver->endScene2D();
    Driver->endScene();
    // Pixels read as 0xAABBGGRR, so opaque red is 0xFF0000FF; (40, 40) lies outside the 16×16
    // rectangle and keeps the clear colour.
    EXPECT_EQ(screenPixel(8, 8), 0xFF0000FFu);
    EXPECT_EQ(screenPixel(40, 40), 0xFF000000u);
    Driver2D->drop();
    // Cleared so that the dropped 2D driver is not reached through this pointer again.
    Driver2D = nullptr;
    // The provider is a local of this test, while the manager lives on until TearDown and would
    // keep a dangling pointer.
    manager.setEffectProvider(nullptr);
}

namespace {

// Extra takes part in the position so that it stays an active uniform; a GLSL linker may remove an
// unused one, and its binding would then find no symbol. As an identity matrix it moves nothing.
const char* const TintVertex = R"(attribute highp vec4 Vertex;
uniform highp mat4 WorldViewProjection;
uniform highp mat4 Extra;
void main() { gl_Position = WorldViewProjection * Extra * Vertex; }
)";

// The colour comes from Tint alone, so a pixel shows directly which parameter value reached the
// shader.
const char* const TintFragment = R"(precision mediump float;
uniform vec4 Tint;
void main() { gl_FragColor = Tint; }
)";

std::string floatBytes(std::initializer_list<float> values) { return tarn::test::bdae::floats(values); }

// A file with the effect "tinted" (a float4 "Tint" and a float4x4 "Extra", both bound to the
// shader) and the material "mat" of it with the given values. With a triangle: also a triangle
// over the upper right of the screen (identity transformations) instanced by node "n" with the
// material, whose OpenGL ES 2 binding table feeds shader slot 0 from the positions.
std::string tintedFile(const std::vector<tarn::test::BdaeParam>& materialValues, const std::string& techniqueName,
                       bool withTriangle = false)
{
    using namespace tarn::test;
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeGLES2Pass pass;
    pass.vertexShader = "tint.vsh";
    pass.fragmentShader = "tint.fsh";
    pass.renderState = bdae::renderStateBlock(bdae::RenderState());
    BdaeGLES2Pass::Binding tint;
    tint.symbol = "Tint";
    // Tint is a uniform of the fragment shader, hence stage 1; Extra belongs to the vertex shader
    // and keeps the default stage.
    tint.stage = 1;
    // An index into the parameter list given to db.effect() below: 0 is Tint and 1 is Extra, so
    // the two orders must stay the same.
    tint.parameter = 0;
    BdaeGLES2Pass::Binding extra;
    extra.symbol = "Extra";
    extra.parameter = 1;
    BdaeGLES2Pass::Binding missing;
    // Neither shader has this symbol; the loader is expected to log it and still build the effect.
    missing.symbol = "Nowhere";
    pass.bindings = {tint, extra, missing};
    BdaeTechnique technique;
    technique.name = techniqueName;
    technique.gles2Passes = {pass};
    BdaeParam tintDefault;
    tintDefault.name = "Tint";
    tintDefault.type = 7; // float4
    // Unequal channels, so that mixed-up components show in the values and in the pixels.
    tintDefault.values = floatBytes({1, 0.5f, 0.25f, 1});
    BdaeParam extraDefault;
    extraDefault.name = "Extra";
    extraDefault.type = 10; // float4x4
    extraDefault.values = floatBytes({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    db.effect(db.library(bdae::Effects, 1), "tinted", {}, {}, {technique}, {tintDefault, extraDefault});
    // The material refers to the effect by its id with a leading "#". With an empty value list it
    // runs on the effect's defaults.
    db.material(db.library(bdae::Materials, 1), "mat", 0, "", "#tinted", materialValues);
    if (withTriangle)
    {
        BdaeMesh mesh = bdae::meshTriangle();
        db.geometry(db.library(bdae::Geometries, 1), "tri", &mesh);
        BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
        db.visualScene(scenes, "scene", "Scene");
        BdaeLoc record = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
        db.node(record, "n", "N", "n");
        BdaeInstanceMaterial material;
        material.materialIndex = 0;
        BdaeInstanceMaterial::Binding binding;
        // Must be the name given to the effect's technique above, since the binding table belongs
        // to that technique.
        binding.technique = techniqueName;
        binding.passes = {BdaeInstanceMaterial::Pass{{{0, 0}}}};
        // Index 2 is the OpenGL ES 2 table; the other families stay empty.
        material.families[2] = {binding};
        // "#tri" is the geometry written above, and the material passed here carries the binding
        // table with it.
        db.instanceGeometry(db.nodeInstance(db.libraryAt(record + 64, 1, 8), 3), "", "#tri", {material});
        db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    }
    return file.finish();
}

} // namespace

TEST_F(GLBuiltInEffectsTest, EffectsShareRenderersByNameAndMaterialsCheckValueTypes)
{
    tarn::test::writeBytes(Folder / "tint.vsh", TintVertex);
    tarn::test::writeBytes(Folder / "tint.fsh", TintFragment);
    // A float4x4 under the name of a float4 parameter: a wrong type on purpose, for the material
    // check further down.
    tarn::test::BdaeParam matrixForTint;
    matrixForTint.name = "Tint";
    matrixForTint.type = 10;
    matrixForTint.values = floatBytes({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    // Both files call their effect "tinted" and differ in the technique's name, which later tells
    // whose effect was read.
    tarn::test::writeBytes(Folder / "a.bdae", tintedFile({matrixForTint}, "First"));
    tarn::test::writeBytes(Folder / "b.bdae", tintedFile({}, "Second"));

    const collada::CColladaDatabase a("a.bdae", collada::CColladaDatabase::DefaultFactory);
    const collada::CColladaDatabase b("b.bdae", collada::CColladaDatabase::DefaultFactory);
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    const boost::intrusive_ptr<CMaterialRenderer> renderer = a.constructEffect(Driver, "tinted");
    ASSERT_TRUE(renderer);
    EXPECT_STREQ(renderer->getName(), "tinted");
    EXPECT_EQ(Log.count("tinted/First: invalid bind symbol: Nowhere"), 1);
    // The second file's effect of that name is not read: its technique is not there.
    EXPECT_EQ(b.constructEffect(Driver, "tinted"), renderer);
    // "First" present and "Second" absent proves that the shared renderer was built from the first
    // file.
    EXPECT_NE(renderer->getTechniqueID("First"), CMaterialRenderer::NoTechnique);
    EXPECT_EQ(renderer->getTechniqueID("Second"), CMaterialRenderer::NoTechnique);

    const std::uint16_t tint = renderer->getParameterID("Tint", 0);
    const std::uint16_t extra = renderer->getParameterID("Extra", 0);
    ASSERT_NE(tint, CMaterialRenderer::NoParameter);
    ASSERT_NE(extra, CMaterialRenderer::NoParameter);
    core::vector4d<float> value;
    ASSERT_TRUE(renderer->getParameterCvt(tint, 0, value));
    // The second and third components, 0.5 and 0.25, are the effect's defaults in their written
    // order.
    EXPECT_FLOAT_EQ(value.Y, 0.5f);
    EXPECT_FLOAT_EQ(value.Z, 0.25f);
    core::CMatrix4<float> matrix;
    ASSERT_TRUE(renderer->getParameter(extra, matrix));
    EXPECT_TRUE(matrix.isIdentity());

    // From here on just the material's own messages count.
    Log.Lines.clear();
    const boost::intrusive_ptr<CMaterial> material = a.constructMaterial(Driver, "mat");
    ASSERT_TRUE(material);
    EXPECT_EQ(material->getMaterialRenderer(), renderer.get());
    EXPECT_EQ(Log.count("parameter type mismatch when setting \"mat/Tint\": want float4, got float4x4"), 1);
    // The renderer's parameter id also works on the material, which is built on that renderer. Had
    // the first floats of the refused matrix (2, 0, 0, 0) been copied, Y would now be 0.
    ASSERT_TRUE(material->getParameterCvt(tint, 0, value));
    EXPECT_FLOAT_EQ(value.Y, 0.5f) << "the refused value leaves the renderer's default";
}

TEST_F(GLBuiltInEffectsTest, AOneTriangleFileDrawsThroughItsMaterialAndAttributeMap)
{
    tarn::test::writeBytes(Folder / "tint.vsh", TintVertex);
    tarn::test::writeBytes(Folder / "tint.fsh", TintFragment);
    // No material values are given, so the triangle is drawn with the default Tint of 1, 0.5,
    // 0.25.
    tarn::test::writeBytes(Folder / "tri.bdae", tintedFile({}, "Main", true));

    const collada::CColladaDatabase database("tri.bdae");
    collada::CRootSceneNode* root = database.constructScene(Driver);
    ASSERT_NE(root, nullptr);
    scene::CSceneManager* manager = new scene::CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
    manager->getRootSceneNode()->addChild(root);
    // Gives up this test's own reference; the parent node now keeps root alive, which is why it
    // can still be used below.
    root->drop();
    // The cast relies on the type asked for: ESNT_COLLADA_MESH.
    auto* node = static_cast<collada::CMeshSceneNode*>(manager->getSceneNodeFromType(scene::ESNT_COLLADA_MESH, root));
    ASSERT_NE(node, nullptr);
    const boost::intrusive_ptr<collada::IMesh>& triangle = node->getColladaMesh();
    ASSERT_TRUE(triangle->getMaterial(0));
    // The attribute map is the instance material's, cached in its record.
    const boost::intrusive_ptr<CMaterialVertexAttributeMap> map = triangle->getMaterialVertexAttributeMap(0);
    ASSERT_TRUE(map);
    // Follows the file's own records: node "n", its first instance, and the first material of that
    // instance.
    collada::SInstanceMaterial* instance = static_cast<collada::SInstanceGeometry*>(
        database.getNode("n")->Instances[0].Instance.get())->Materials.begin();
    EXPECT_EQ(instance->AttributeMap.get(), map.get());
    // Not forced, the factory must hand back the map already stored in the record, so the same
    // pointer is expected.
    EXPECT_EQ(collada::CColladaDatabase::DefaultFactory->createMaterialVertexAttributeMap(
                  nullptr, instance, triangle, triangle->getMaterial(0), 0, false),
              map);
    EXPECT_NE(collada::CColladaDatabase::DefaultFactory->createMaterialVertexAttributeMap(
                  nullptr, instance, triangle, triangle->getMaterial(0), 0, true),
              map)
        << "forced: a new map, the cached one stays";
    // The forced call must not have replaced the stored map either.
    EXPECT_EQ(instance->AttributeMap.get(), map.get());

    Driver->beginScene();
    Driver->setClearColor(SColor(255, 0, 0, 0));
    Driver->clearBuffers(1 | 2);
    // The node is rendered directly rather than through the scene manager, so its absolute
    // transformation is brought up to date by hand first.
    node->updateAbsolutePosition(false);
    node->render(reinterpret_cast<void*>(1));
    Driver->endScene();
    const std::uint32_t inside = screenPixel(40, 24);
    EXPECT_EQ(inside & 0xFF, 0xFFu) << std::hex << inside;
    // Green is 0.5 × 255 = 127.5 and blue 0.25 × 255 = 63.75; the tolerance of 2 covers rounding
    // on the device.
    EXPECT_NEAR(static_cast<int>((inside >> 8) & 0xFF), 128, 2) << std::hex << inside;
    EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 64, 2) << std::hex << inside;
    EXPECT_EQ(screenPixel(16, 48), 0xFF000000u) << "outside the triangle";
    // Takes the scene tree with it, node and root included, while the driver still exists;
    // TearDown comes afterwards.
    manager->drop();
}
