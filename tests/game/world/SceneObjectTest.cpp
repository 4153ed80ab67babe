// Scene objects built from the figure: pruning after load, culling, boxes, the single mesh
// node, and an object whose resource gives no scene.

#include <cstring>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/scene/ISceneNode.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/LogCapture.h"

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
