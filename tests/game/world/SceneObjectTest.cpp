// Scene objects built from the figure: pruning after load (and the pruning itself over any
// tree), culling, boxes, the single mesh node, and an object whose resource gives no scene.

#include <cstring>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CSkinnedMesh.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/world/CustomColladaFactory.h"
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

// A Collada group node named `name` under `parent`, placed and turned about `axis`.
ISceneNode* group(const korin::collada::CColladaDatabase& database, ISceneNode* parent, const char* name,
                  const korin::core::vector3d<float>& at = {}, const korin::core::vector3d<float>& axis = {0, 1, 0},
                  float angle = 0)
{
    auto* made = new korin::collada::CSceneNode(database, nullptr);
    made->setName(name);
    made->setPosition(at);
    korin::core::quaternion turn;
    turn.fromAngleAxis(angle, axis);
    made->setRotation(turn);
    if (parent)
    {
        parent->addChild(made);
        made->drop();
    }
    return made;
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

// The raw figure (as its file builds it, before any object prunes it) loses exactly its seven
// auxiliary nodes; a tree already pruned has nothing left to lose.
TEST_F(SceneObjectBuild, PruningCountsTheNodesItRemovesAndLeavesAPrunedTreeAlone)
{
    const korin::collada::CColladaDatabase database(SceneObject::LoadSharedResFile(Ids.figure),
                                                    &CustomColladaFactory::factory);
    ISceneNode* raw = database.constructScene(scene()->getVideoDriver());
    ASSERT_NE(raw, nullptr);
    ASSERT_NE(findByName(raw, "Hips_Nub"), nullptr);
    ASSERT_EQ(countType(raw, korin::scene::ESNT_LIGHT), 1);
    // "Hips_Nub", "L_Toe0", "Arm_PIVOT", "Bone_tail", the unnamed group, the "Box…" mesh and
    // the ambient light.
    EXPECT_EQ(SceneObject::OptimizeHierarchy(raw), 7);
    EXPECT_EQ(findByName(raw, "Bone_tail"), nullptr);
    EXPECT_EQ(countType(raw, korin::scene::ESNT_LIGHT), 0);
    EXPECT_EQ(SceneObject::OptimizeHierarchy(raw), 0);
    raw->drop();
    EXPECT_EQ(SceneObject::OptimizeHierarchy(nullptr), 0);
}

// Children go first: a bone left childless by its pruned end node goes too, one that keeps a
// child stays; nested unnamed groups fold into the nearest named ancestor and the node below
// them keeps its place and orientation in the world.
TEST_F(SceneObjectBuild, PruningWorksBottomUpAndFoldsUnnamedGroupsWithoutMovingTheirChildren)
{
    const korin::collada::CColladaDatabase database(SceneObject::LoadSharedResFile(Ids.figure),
                                                    &CustomColladaFactory::factory);
    typedef korin::core::vector3d<float> V3;
    ISceneNode* top = group(database, nullptr, "top", V3(0, 0, 3), V3(1, 0, 0), 0.2f);
    group(database, group(database, top, "Bone_hand"), "Hand_Nub");
    ISceneNode* leg = group(database, top, "Bone_leg");
    group(database, leg, "foot");
    group(database, top, "Shoulder_PIVOT");
    group(database, top, "keeper");
    ISceneNode* outer = group(database, top, "", V3(10, 0, 0), V3(0, 1, 0), 0.3f);
    ISceneNode* inner = group(database, outer, nullptr, V3(0, 5, 0), V3(0, 1, 0), 1.5707964f);
    ISceneNode* tip = group(database, inner, "tip", V3(1, 0, 0), V3(1, 0, 0), 0.5f);
    top->updateAbsolutePosition(true);
    const korin::core::CMatrix4<float> before = tip->getAbsoluteTransformation();

    // The two unnamed groups, the end node and its bone, the pivot.
    EXPECT_EQ(SceneObject::OptimizeHierarchy(top), 5);
    EXPECT_EQ(tip->getParent(), top);
    EXPECT_NE(leg->getSceneNodeFromName("foot"), nullptr);
    EXPECT_EQ(leg->getParent(), top);
    for (const char* gone : {"Bone_hand", "Hand_Nub", "Shoulder_PIVOT"})
        EXPECT_EQ(findByName(top, gone), nullptr) << gone;
    EXPECT_NE(findByName(top, "keeper"), nullptr);
    EXPECT_EQ(top->getChildren().size(), 3u);

    top->updateAbsolutePosition(true);
    tip->updateAbsolutePosition(false);
    const korin::core::CMatrix4<float> after = tip->getAbsoluteTransformation();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-4f) << i;
    top->drop();
}
