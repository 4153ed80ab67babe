// Scene objects built from the figure: pruning after load, culling, boxes, the single mesh
// node, and an object whose resource gives no scene.

#include <cstring>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CSkinnedMesh.h"
#include "engine/scene/ISceneNode.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/LogCapture.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;
using korin::scene::ISceneNode;

namespace {

ISceneNode* findByName(ISceneNode* root, const char* name)
{
    if (!root)
        return nullptr;
    if (std::strcmp(root->getName(), name) == 0)
        return root;
    for (const ISceneNode& child : root->getChildren())
        if (ISceneNode* found = findByName(const_cast<ISceneNode*>(&child), name))
            return found;
    return nullptr;
}

int countType(ISceneNode* root, korin::scene::E_SCENE_NODE_TYPE type)
{
    std::vector<ISceneNode*> found;
    root->getSceneNodesFromType(type, found);
    return static_cast<int>(found.size());
}

} // namespace

class SceneObjectBuild : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        startDevice();
    }
};

TEST_F(SceneObjectBuild, PruningRemovesAuxiliaryNodesAndKeepsTheRest)
{
    SceneObject* figure = make(Ids.figure);
    ISceneNode* root = figure->GetRootNode();
    ASSERT_NE(root, nullptr);
    struct Case
    {
        const char* name;
        bool kept;
    };
    const Case cases[] = {
        {"Hips", true},        {"Hips_Spine", true},       {"Bone_arm", true},   {"limb", true},
        {"Hips_Nub", false},   {"L_Toe0", false},          {"Arm_PIVOT", false}, {"Bone_tail", false},
        {"l0_body", true},     {"l1_body", true},          {"l3_extra", true},   {"child_of_unnamed", true},
        {"box_holder", true},  {"ambient_holder", true},   {"muzzle_flash", true}, {"HD_detail", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findByName(root, c.name) != nullptr, c.kept) << c.name;
    // The "Box…" mesh and the ambient light are gone; the other meshes stay.
    EXPECT_EQ(findByName(root, "box_holder")->getChildren().size(), 0u);
    EXPECT_EQ(countType(root, korin::scene::ESNT_LIGHT), 0);
    EXPECT_EQ(countType(root, korin::scene::ESNT_COLLADA_MESH), 6);
}

TEST_F(SceneObjectBuild, AnUnnamedGroupIsCollapsedKeepingItsChildInPlace)
{
    SceneObject* figure = make(Ids.figure);
    ISceneNode* root = figure->GetRootNode();
    ISceneNode* child = findByName(root, "child_of_unnamed");
    ASSERT_NE(child, nullptr);
    // The group (at (2, 0, 0), turned 90° about Y) is gone: the child hangs from the scene.
    EXPECT_EQ(child->getParent(), root);
    root->updateAbsolutePosition(true);
    for (const ISceneNode& n : root->getChildren())
        const_cast<ISceneNode&>(n).updateAbsolutePosition(true);
    child->updateAbsolutePosition(false);
    // The child's (1, 1, 0) turned by the group: (0, 1, −1), then moved by (2, 0, 0).
    const korin::core::vector3d<float> at = child->getAbsolutePosition();
    EXPECT_NEAR(at.X, 2.0f, 1e-4f);
    EXPECT_NEAR(at.Y, 1.0f, 1e-4f);
    EXPECT_NEAR(std::abs(at.Z), 1.0f, 1e-4f);
}

// A skin keeps the addresses of its joints' transformations: an end node ("…Nub") that carries
// vertices stays through the pruning and the skin keeps following it, while an end node no
// skin uses still goes.
TEST_F(SceneObjectBuild, PruningKeepsTheJointsOfASkin)
{
    put("data/3d/nubs.bdae",
        bdae::skinnedQuadScene("shaders/Figure.vsh", "shaders/Figure.fsh", "skinned", "Arm_Nub", "Spare_Nub"));
    const int id = Index.add("data/3d/nubs.bdae");
    installIndex(Index);
    SceneObject* object = make(id);
    ISceneNode* root = object->GetRootNode();
    ASSERT_NE(root, nullptr);
    std::vector<ISceneNode*> skins;
    root->getSceneNodesFromType(korin::scene::ESNT_COLLADA_SKIN_MESH, skins);
    ASSERT_EQ(skins.size(), 1u);
    ISceneNode* arm = findByName(root, "Arm_Nub");
    EXPECT_EQ(findByName(root, "Spare_Nub"), nullptr);

    // Animated and drawn before anything is checked: the skin reads its joints. Then the arm
    // moves out to x = 5 and the skin's box (its joints' positions) reaches it.
    camera(korin::core::vector3d<float>(0, 0, -10), korin::core::vector3d<float>(0, 0, 0));
    for (std::uint32_t t = 0; t < 4; ++t)
    {
        if (t == 2 && arm)
            arm->setPosition(korin::core::vector3d<float>(5, 0, 0));
        root->onAnimate(t * 33);
        root->updateAbsolutePosition(true);
        scene()->drawAll(root);
    }
    const korin::core::aabbox3d<float> box = skins[0]->getBoundingBox();
    ASSERT_NE(arm, nullptr);
    EXPECT_NEAR(box.MaxEdge.X, 5.0f, 1e-4f);
    EXPECT_NEAR(box.MinEdge.X, 0.0f, 1e-4f);

    // Once its tree has changed a skin looks its joints up again: a joint gone is skipped.
    auto* skinNode = dynamic_cast<korin::collada::CSkinnedMeshSceneNode*>(skins[0]);
    auto* mesh = skinNode ? dynamic_cast<korin::collada::ISkinnedMesh*>(skinNode->getMesh().get()) : nullptr;
    ASSERT_NE(mesh, nullptr);
    arm->remove();
    mesh->setJointPointersDirty();
    root->onAnimate(200);
    root->updateAbsolutePosition(true);
    scene()->drawAll(root);
    EXPECT_NEAR(skins[0]->getBoundingBox().MaxEdge.X, 0.0f, 1e-4f);
}
