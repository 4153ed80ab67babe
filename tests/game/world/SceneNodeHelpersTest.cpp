// The node helpers over the figure's tree: prefixes, hiding, the content cache, moving nodes,
// culling, overlay and stop flags, lighting and fog techniques, texture variants; and an object
// whose resource gives no scene (silently).

#include <cstring>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "game/world/LODSelector.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/ParticleWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;
using korin::scene::ISceneNode;

namespace {

// The tests use the result without a check, so they may name only nodes that the figure has.
ISceneNode* named(SceneObject* object, const char* name)
{
    return object->GetRootNode()->getSceneNodeFromName(name);
}

// Reads the first material of the first mesh found from the group. Without a mesh it gives 0xFF,
// which no test expects, so a wrong node fails the comparison instead of dereferencing null.
std::uint8_t techniqueOf(ISceneNode* group)
{
    ISceneNode* mesh = group->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH);
    return mesh ? mesh->getMaterial(0)->getBaseTechnique() : 0xFF;
}

} // namespace

class SceneNodeHelpers : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        startDevice();
        Figure = make(Ids.figure);
        // A fatal failure here keeps the test body from running, so the tests use the root without
        // checking it again.
        ASSERT_NE(Figure->GetRootNode(), nullptr);
    }

    SceneObject* Figure = nullptr;
};

TEST_F(SceneNodeHelpers, APrefixFindsTheLastOrTheFirstMatchOfTheWalk)
{
    // Both "Hips" and "Hips_Spine" fit the prefix. The walk goes on after a match, and the later
    // one wins.
    EXPECT_STREQ(Figure->FindNodeByPrefix("Hips")->getName(), "Hips_Spine");
    // "limb" (below Hips) comes before the levels of detail.
    EXPECT_STREQ(Figure->FindNodeByPrefix("l")->getName(), "l3_extra");
    EXPECT_EQ(Figure->FindNodeByPrefix("nobody"), nullptr);
    // The first match: a parent before its children, a deep child before later siblings.
    EXPECT_STREQ(Figure->FindFirstNodeByPrefix("Hips")->getName(), "Hips");
    EXPECT_STREQ(Figure->FindFirstNodeByPrefix("l")->getName(), "limb");
    EXPECT_STREQ(Figure->FindFirstNodeByPrefix("l1")->getName(), "l1_body");
    EXPECT_EQ(Figure->FindFirstNodeByPrefix("nobody"), nullptr);
    // A null prefix is answered with no node, not followed.
    EXPECT_EQ(Figure->FindFirstNodeByPrefix(nullptr), nullptr);
    // Removal goes by prefix as well: "muzzle" takes away "muzzle_flash", and nothing with that
    // prefix is left to find.
    Figure->RemoveNodeByPrefix("muzzle");
    EXPECT_EQ(Figure->FindNodeByPrefix("muzzle"), nullptr);
}

TEST_F(SceneNodeHelpers, NodesWhoseNameHoldsATextAreHidden)
{
    // The text may stand anywhere in a name, and the walk covers the nodes below the one given.
    // Names without it keep their visibility.
    SceneObject::HideNodesWithSubStr(Figure->GetRootNode(), "HD_");
    EXPECT_FALSE(named(Figure, "HD_detail")->isVisible());
    EXPECT_FALSE(named(Figure, "HD_more")->isVisible());
    EXPECT_TRUE(named(Figure, "crate_node")->isVisible());
    EXPECT_TRUE(named(Figure, "l0_body")->isVisible());
}

TEST_F(SceneNodeHelpers, TheContentCacheAnswersAndIsResetWhenNodesMove)
{
    ISceneNode* root = Figure->GetRootNode();
    ISceneNode* holder = named(Figure, "ambient_holder");
    // The answers seen in this test are 1 for the root, 4 for the holder as loaded, 2 with only a
    // light attached, and 1 again once the limb joins the light.
    EXPECT_EQ(SceneObject::FindContent(root), 1);
    EXPECT_EQ(SceneObject::FindContent(holder), 4);
    // The low four bits of the game flags keep the last answer. 0 there means that the next
    // question has to walk the nodes again.
    EXPECT_EQ(SceneObject::GetGameFlags(holder) & 0x0F, 4u);
    // A light below: only lights.
    auto* light = new korin::scene::CLightSceneNode();
    SceneObject::AttachNodeTo(light, holder);
    // The new parent holds the light from here on, so the creator's reference is given up.
    light->drop();
    // Attaching cleared the cached 4. Without that, the next question would still answer 4 in
    // spite of the light.
    EXPECT_EQ(SceneObject::GetGameFlags(holder) & 0x0F, 0u);
    EXPECT_EQ(SceneObject::FindContent(holder), 2);
    // Cached values stay until a move resets them.
    ISceneNode* limb = named(Figure, "limb");
    // The overlay flag is set to show that a move clears only the cache. Before it the flags are
    // 0x10 + 2 = 0x12, after it 0x10.
    SceneObject::EnableDrawOverlay(holder, true);
    SceneObject::AttachNodeTo(limb, holder);
    EXPECT_EQ(SceneObject::GetGameFlags(holder), 0x10u);
    EXPECT_EQ(SceneObject::FindContent(holder), 1);
    // Detaching moves the node to the scene's root.
    SceneObject::DetachNodeFrom(limb, named(Figure, "Hips"));
    // Hips is no longer the limb's parent, so the request to detach it from there changes nothing.
    EXPECT_EQ(limb->getParent(), holder);
    SceneObject::DetachNodeFrom(limb, holder);
    EXPECT_EQ(limb->getParent(), scene()->getRootSceneNode());
    // Detaching resets the old parent's cache too, and with the limb gone the light alone answers
    // again.
    EXPECT_EQ(SceneObject::FindContent(holder), 2);
}

TEST_F(SceneNodeHelpers, FlagsAndCullingAreSetOverTheSubtree)
{
    ISceneNode* hips = named(Figure, "Hips");
    ISceneNode* limb = named(Figure, "limb");
    EXPECT_EQ(limb->getAutomaticCulling(), korin::scene::EAC_OFF);
    // Set on the hips and read on the limb below them, which shows that the mode reaches the
    // descendants.
    SceneObject::EnableAutomaticCullingFrustum(hips, true);
    EXPECT_EQ(limb->getAutomaticCulling(), korin::scene::EAC_FRUSTUM_SPHERE);
    SceneObject::EnableGlow(hips, true);
    EXPECT_EQ(SceneObject::GetGameFlags(limb) & 0x40, 0x40u);
    // Unlike glow, the stop flag stays on the node it is given to. The limb below does not get it.
    SceneObject::ForceStopIteration(hips, true);
    EXPECT_EQ(SceneObject::GetGameFlags(hips) & 0x20, 0x20u);
    EXPECT_EQ(SceneObject::GetGameFlags(limb) & 0x20, 0u);
    // The member function covers the whole figure, so it also clears the flag that the static one
    // set from the hips down.
    Figure->EnableGlow(false);
    EXPECT_EQ(SceneObject::GetGameFlags(limb) & 0x40, 0u);
}

TEST_F(SceneNodeHelpers, FogAndLightingPickTechniquesByTheirBits)
{
    ISceneNode* red = named(Figure, "l0_body");
    ISceneNode* green = named(Figure, "l1_body");
    ISceneNode* flash = named(Figure, "muzzle_flash");
    // At load: "lighting" where the renderer has it, else the engine's technique.
    EXPECT_EQ(techniqueOf(red), 2);
    EXPECT_EQ(techniqueOf(green), 0);
    EXPECT_EQ(techniqueOf(flash), 0);
    // The technique number is made of bits: 1 for fog, 2 for lighting. Fog turns the red mesh's 2
    // into 3.
    SceneObject::EnableFog(Figure->GetRootNode(), true);
    EXPECT_EQ(techniqueOf(red), 3);
    // One technique: min(1, 0).
    EXPECT_EQ(techniqueOf(green), 0);
    // Additive (One, One): left alone.
    EXPECT_EQ(techniqueOf(flash), 0);
    // Only the lighting bit goes: 3 becomes 1, and the fog stays.
    SceneObject::DisableLighting(red);
    EXPECT_EQ(techniqueOf(red), 1);
    // Fog is already on, and a bit set twice stays the same; adding 1 instead would have given 2,
    // which is lighting.
    SceneObject::EnableFog(red, true);
    EXPECT_EQ(techniqueOf(red), 1);
    // Clearing the fog bit leaves 0. Lighting does not come back, since it was turned off on its
    // own.
    SceneObject::EnableFog(Figure->GetRootNode(), false);
    EXPECT_EQ(techniqueOf(red), 0);
}

TEST_F(SceneNodeHelpers, OneGlowAtATimeAndOnlyItsOwnPopPutsItBack)
{
    // The name belongs to a group node, and the glow works on a mesh node, so the mesh below the
    // group is looked up.
    auto* red = dynamic_cast<korin::scene::IMeshSceneNode*>(
        named(Figure, "l0_body")->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH));
    auto* green = dynamic_cast<korin::scene::IMeshSceneNode*>(
        named(Figure, "l1_body")->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH));
    // These references keep the original materials alive while a glow stands in for them, and give
    // the later comparisons something to compare with.
    const boost::intrusive_ptr<korin::video::CMaterial> redMaterial = red->getMesh()->getMaterial(0);
    const boost::intrusive_ptr<korin::video::CMaterial> greenMaterial = green->getMesh()->getMaterial(0);
    SceneObject::PushGlowEffect(red);
    ASSERT_TRUE(SceneObject::HasGlowMaterial());
    // The null driver takes the fixed-function path.
    EXPECT_STREQ(red->getMesh()->getMaterial(0)->getMaterialRenderer()->getName(),
                 "Unlit Non Textured Blend Material Color");
    // A second push first gives the first buffer its material back.
    SceneObject::PushGlowEffect(green);
    EXPECT_EQ(red->getMesh()->getMaterial(0), redMaterial);
    // The material comes back with its lighting technique, not reset to 0.
    EXPECT_EQ(redMaterial->getBaseTechnique(), 2);
    EXPECT_NE(green->getMesh()->getMaterial(0), greenMaterial);
    // The red mesh no longer glows, so its pop must not end the green one's glow.
    SceneObject::PopGlowEffect(red);
    EXPECT_NE(green->getMesh()->getMaterial(0), greenMaterial);
    SceneObject::PopGlowEffect(green);
    EXPECT_EQ(green->getMesh()->getMaterial(0), greenMaterial);
    // A pop with nothing left to put back changes nothing.
    SceneObject::PopGlowEffect(green);
    EXPECT_EQ(green->getMesh()->getMaterial(0), greenMaterial);
}

TEST_F(SceneNodeHelpers, MeshesCanBeGivenABuiltInMaterial)
{
    ISceneNode* body = named(Figure, "l0_body");
    // Called on the group, it changes the mesh below, whose material is then read back.
    SceneObject::ForceMaterialType(body, korin::video::EMT_UNLIT_NON_TEXTURED);
    ISceneNode* mesh = body->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH);
    ASSERT_TRUE(mesh->getMaterial(0));
    EXPECT_STREQ(mesh->getMaterial(0)->getMaterialRenderer()->getName(), "Unlit Non Textured");
    // Other meshes keep theirs.
    EXPECT_EQ(techniqueOf(named(Figure, "l1_body")), 0);
}

TEST_F(SceneNodeHelpers, ATextureVariantMovesWideTexturesByQuadrants)
{
    korin::video::IVideoDriver* driver = Device->getVideoDriver();
    auto* shader = new BuiltShader(0, "variant", driver);
    // The variant needs both parameters: the texture, whose width decides whether it applies, and
    // the matrix of the same index, which does the moving.
    shader->setStage(korin::video::ESS_FRAGMENT, {{"Tex", korin::video::ESPT_TEXTURE, korin::video::ESPVT_SAMPLER2D, 0},
                                                  {"TexMatrix", korin::video::ESPT_TEXTURE_MATRIX, korin::video::ESPVT_FLOAT4X4, 0}});
    korin::video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    // The order is fixed: the renderer is opened, then the technique, which takes its pass before
    // it is closed. Closing the renderer gives the handle that get() needs.
    ASSERT_TRUE(renderers.beginMaterialRenderer("variant", true));
    renderers.beginTechnique("T", true);
    // The reference made here takes over the shader created above, so the test does not drop it
    // itself.
    renderers.addRenderPass(boost::intrusive_ptr<const korin::video::IShader>(shader),
                            korin::video::detail::renderpass::SRenderState());
    renderers.endTechnique(true, 0);
    boost::intrusive_ptr<korin::video::CMaterialRenderer> renderer = renderers.get(renderers.endMaterialRenderer());
    ASSERT_TRUE(renderer);
    boost::intrusive_ptr<korin::video::CMaterial> material = korin::video::CMaterial::allocate(renderer);
    korin::video::STextureDesc wide;
    // The width is what makes this texture a wide one, which the variants move. The fake needs no
    // pixels for it.
    wide.Width = 512;
    boost::intrusive_ptr<korin::video::ITexture> texture(new FakeTexture("wide", wide));
    ASSERT_TRUE(material->setParameter(renderer->getParameterID("Tex"), 0, texture));

    // The meshes of the levels of detail are known only after this call, so it comes before
    // GetLODMesh.
    Figure->InitLOD();
    auto* level0 = dynamic_cast<korin::scene::IMeshSceneNode*>(Figure->GetLODMesh(0));
    ASSERT_NE(level0, nullptr);
    // The test material replaces the figure's own on level 0, so that the matrix written by
    // UpdateTex can be read back from it.
    level0->getMesh()->setMaterial(0, material, nullptr);
    Figure->UpdateTex(1);
    korin::core::CMatrix4<float> matrix;
    ASSERT_TRUE(material->getParameter(renderer->getParameterID("TexMatrix"), matrix));
    // Elements 8 and 9 shift the texture coordinates across and down. Flag 1 moves by half the
    // width: (0.5, 0).
    EXPECT_EQ(matrix[8], 0.5f);
    EXPECT_EQ(matrix[9], 0.0f);
    EXPECT_EQ(Figure->GetTextureFlags(), 1);
    // Flag 2 moves by half the height, and the matrix is set anew, not added to: the result is (0,
    // 0.5), without the 0.5 of the first call.
    Figure->UpdateTex(2);
    ASSERT_TRUE(material->getParameter(renderer->getParameterID("TexMatrix"), matrix));
    EXPECT_EQ(matrix[8], 0.0f);
    EXPECT_EQ(matrix[9], 0.5f);
}

TEST_F(SceneNodeHelpers, TheSingleMeshNodeIsKeptOnlyForAOneMeshScene)
{
    // The figure has several meshes, so none of them can stand for the object.
    EXPECT_EQ(Figure->GetSingleMeshNode(), nullptr);
    const int id = Index.add("data/3d/triangle.bdae");
    put("data/3d/triangle.bdae", bdae::fileWithTriangle());
    // The new id has to be in the installed index before an object can be made from it.
    installIndex(Index);
    SceneObject* triangle = make(id);
    ASSERT_NE(triangle->GetSingleMeshNode(), nullptr);
    EXPECT_EQ(triangle->GetSingleMeshNode()->getType(), korin::scene::ESNT_COLLADA_MESH);
    // With a single mesh the object's box is that mesh's box, with its transformation applied.
    EXPECT_EQ(triangle->GetBoundingBox(), triangle->GetSingleMeshNode()->getTransformedBoundingBox());
    // The figure's initial box holds its nodes.
    const korin::core::aabbox3d<float>& box = Figure->GetInitialBoundingBox();
    EXPECT_LE(box.MinEdge.Y, -50.0f);
    EXPECT_GE(box.MaxEdge.Y, 50.0f);
}

TEST_F(SceneNodeHelpers, KillingTheParticlesRunsTheSystemsAMinutePastTheObjectsTime)
{
    put("data/fx/plume.bdae", bdae::particleScene(""));
    const int plume = Index.add("data/fx/plume.bdae");
    installIndex(Index);
    SceneObject* object = make(plume);
    ASSERT_NE(object->GetRootNode(), nullptr);
    std::vector<ISceneNode*> systems;
    scene()->getSceneNodesFromType(korin::scene::ESNT_COLLADA_PARTICLE_SYSTEM, systems, object->GetRootNode());
    // Without a system the loop below would check nothing and still pass.
    ASSERT_FALSE(systems.empty());
    // The second round tells apart counting from the object's time and adding to the system's own:
    // 500 + 60000 = 60500, not 60000 + 60500 = 120500.
    for (const std::int32_t time : {0, 500})
    {
        object->SetTime(time);
        object->KillAllParticles();
        // The cast needs no check, because the nodes were collected by exactly this type.
        for (ISceneNode* system : systems)
            EXPECT_EQ(static_cast<korin::collada::CParticleSystemSceneNode*>(system)->getLastTime(),
                      static_cast<std::uint32_t>(time) + 60000u)
                << time;
    }
}

TEST_F(SceneNodeHelpers, AnObjectWithoutASceneDoesNothingAndAnswersNone)
{
    testing::internal::CaptureStdout();
    // The two ways to have no scene: a resource that is listed but holds none, and an id that the
    // index does not know.
    SceneObject* empty = make(Ids.readme, true);
    SceneObject* missing = make(9999, true);
    const std::string log = testing::internal::GetCapturedStdout();
    // Only the object's own messages are ruled out; other parts may still write to the log.
    EXPECT_EQ(log.find("SceneObject"), std::string::npos) << "nothing is reported: " << log;
    for (SceneObject* object : {empty, missing})
    {
        EXPECT_EQ(object->GetRootNode(), nullptr);
        EXPECT_EQ(object->FindAndLoadAnim(Ids.walk), -1);
        // The calls without an expectation have to return without touching the missing root, nodes
        // or animation set.
        object->InitAnimators(true, true);
        object->InitBackgroundAnimators(true, true);
        object->SwitchAnim(3, 100, SceneObject::k_timeRestart);
        object->SwitchBackgroundAnim(3, 100);
        EXPECT_FALSE(object->Update(100));
        EXPECT_FALSE(object->UpdateBackgroundAnim(100));
        EXPECT_FALSE(object->Animate());
        object->InitMotion("Hips", true, 0);
        object->ResetMotion();
        object->SetMotionNodePosition(korin::core::vector3d<float>(1, 1, 1));
        object->SetMixedAnimWeight(0, 0.5f, 0.5f);
        object->InitLOD();
        object->UpdateLOD();
        object->SelectBiggestLOD();
        object->UpdateTex(3);
        object->EnableGlow(true);
        object->ResetToInitialState();
        object->KillAllParticles();
        // Without a scene, indices answer -1 and lengths 0.
        EXPECT_EQ(object->GetCurrentLOD(), -1);
        EXPECT_EQ(object->GetAnimLength(), 0);
        EXPECT_EQ(object->GetAnimFrame(), -1);
        // A squared distance cannot be negative, so -1 cannot be mistaken for a real one.
        EXPECT_EQ(object->GetFrontDistanceSQFromCamera(), -1.0f);
        EXPECT_EQ(object->FindNodeByPrefix("Hips"), nullptr);
        EXPECT_EQ(object->GetMotionNode(), nullptr);
    }
}
