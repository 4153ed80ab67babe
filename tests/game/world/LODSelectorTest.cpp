// Levels of detail: level nodes by name, thresholds by distance, the camera's distance with its
// field of view, and the scene object's side.

#include <string>
#include <vector>

#include "engine/scene/CEmptySceneNode.h"
#include "game/world/LODSelector.h"
#include "tests/game/world/WorldFixture.h"

using namespace tarn::test;
using korin::core::vector3d;
using korin::scene::ISceneNode;

namespace {

// A root with one child per name (the root owns them).
struct Tree
{
    // addChild takes its own reference, so dropping the creating one leaves the root as sole owner
    // and a single drop of the root frees the whole tree.
    explicit Tree(const std::vector<std::string>& names) : Root(new korin::scene::CEmptySceneNode())
    {
        for (const std::string& name : names)
        {
            auto* child = new korin::scene::CEmptySceneNode();
            child->setName(name.c_str());
            Root->addChild(child);
            child->drop();
        }
    }
    ~Tree() { Root->drop(); }
    ISceneNode* node(const char* name) const { return Root->getSceneNodeFromName(name); }

    korin::scene::CEmptySceneNode* Root;
};

} // namespace

// Thresholds are the squares of the table's distances, here 0, 100 and 400, and reaching one
// exactly is enough.
TEST(LODSelector, TheLevelOfASquaredDistanceIsTheLastWhoseThresholdItReaches)
{
    Tree tree({"l0_a", "l1_a", "l2_a"});
    float distances[] = {0, 10, 20};
    LODSelector lod(tree.Root, distances, 3);
    ASSERT_EQ(lod.GetNumLevels(), 3);
    // Every level starts hidden.
    EXPECT_EQ(lod.GetCurrentLevel(), -1);
    EXPECT_FALSE(tree.node("l0_a")->isVisible());
    struct Case
    {
        float d2;
        int level;
        bool changed;
    };
    // One selector runs through the rows in order, so the changed flag depends on the row before:
    // 250 picks level 1, and 260 stays there and reports no change.
    const Case cases[] = {{250, 1, true}, {260, 1, false}, {400, 2, true}, {0, 0, true}, {99.9f, 0, false}, {1e9f, 2, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(lod.SelectLevelByDistanceSQ(c.d2), c.changed) << c.d2;
        EXPECT_EQ(lod.GetCurrentLevel(), c.level) << c.d2;
        // Exactly the chosen level's node may be visible; the previous one must have been hidden
        // again.
        for (int level = 0; level < 3; ++level)
            EXPECT_EQ(tree.node(("l" + std::to_string(level) + "_a").c_str())->isVisible(), level == c.level);
    }
}

// With a first threshold of 100, smaller values match no level, and the selector then leaves its
// state alone instead of falling back to level 0.
TEST(LODSelector, NearerThanTheFirstLevelsDistanceTheLevelStays)
{
    Tree tree({"l0_a", "l1_a"});
    float distances[] = {10, 20};
    LODSelector lod(tree.Root, distances, 2);
    // Before any level was chosen nothing qualifies either: still none.
    EXPECT_FALSE(lod.SelectLevelByDistanceSQ(50));
    EXPECT_EQ(lod.GetCurrentLevel(), -1);
    struct Case
    {
        float d2;
        int level;
        bool changed;
    };
    // After 400 picks level 1, 99.9 and 0 reach nothing and level 1 stays. Only 100 brings level
    // 0, which 50 then keeps.
    const Case cases[] = {{400, 1, true}, {99.9f, 1, false}, {0, 1, false}, {100, 0, true}, {50, 0, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(lod.SelectLevelByDistanceSQ(c.d2), c.changed) << c.d2;
        EXPECT_EQ(lod.GetCurrentLevel(), c.level) << c.d2;
        EXPECT_EQ(tree.node("l0_a")->isVisible(), c.level == 0) << c.d2;
        EXPECT_EQ(tree.node("l1_a")->isVisible(), c.level == 1) << c.d2;
    }
}

// Levels are counted upwards from l0 and the count ends at the first number without a node, so l3
// is ignored once l2 is absent.
TEST(LODSelector, LevelsStopAtTheFirstMissingOneAndAtEight)
{
    Tree gap({"l0_a", "l1_a", "l3_a"});
    EXPECT_EQ(LODSelector(gap.Root, nullptr, 0).GetNumLevels(), 2);
    // The node count for one level searches by name alone and still finds l3 behind the gap.
    EXPECT_EQ(LODSelector::CountNodesForLevel(gap.Root, 3), 1);
    Tree many({"l0_", "l1_", "l2_", "l3_", "l4_", "l5_", "l6_", "l7_", "l8_", "l9_"});
    EXPECT_EQ(LODSelector(many.Root, nullptr, 0).GetNumLevels(), 8);
    // The prefix must match in form and in case, so neither name counts as a level.
    Tree none({"lod0", "L0_a"});
    EXPECT_FALSE(LODSelector::HasLOD(none.Root));
}

// With all thresholds at zero, even a distance of 0 reaches the last level, so level 2 is chosen
// at once.
TEST(LODSelector, WithoutDistancesOrBeyondTheTableEveryThresholdIsZero)
{
    Tree tree({"l0_a", "l1_a", "l2_a"});
    LODSelector plain(tree.Root, nullptr, 0);
    EXPECT_TRUE(plain.SelectLevelByDistanceSQ(0));
    EXPECT_EQ(plain.GetCurrentLevel(), 2);
    float one[] = {5};
    LODSelector shortTable(tree.Root, one, 1);
    // The table holds plain distances while thresholds are kept squared: 5 becomes 25.
    EXPECT_EQ(shortTable.GetThreshold(0), 25.0f);
    EXPECT_EQ(shortTable.GetThreshold(1), 0.0f);
    EXPECT_EQ(shortTable.GetThreshold(2), 0.0f);
}

// Tests the scene object's side with a real figure. No camera exists until look() is first called,
// which the checks without a camera rely on.
class SceneObjectLOD : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        startDevice();
        Figure = make(Ids.figure);
        ASSERT_NE(Figure->GetRootNode(), nullptr);
    }

    void look(const vector3d<float>& eye, const vector3d<float>& target, float fov = 1.0f)
    {
        // Made once and then moved, so a test works with the same camera throughout.
        if (!Eye)
            Eye = camera(eye, target);
        Eye->setPosition(eye);
        Eye->setTarget(target);
        Eye->setFOV(fov);
        // No frame is drawn here, so the new position has to be brought into the absolute
        // transform by hand.
        Eye->updateAbsolutePosition(false);
    }

    SceneObject* Figure = nullptr;
    korin::scene::ICameraSceneNode* Eye = nullptr;
};

// Covers building the selector from the figure's own nodes, reaching each level's mesh, and
// resetting to no level.
TEST_F(SceneObjectLOD, TheFigureHasTwoLevelsEachWithItsMesh)
{
    Figure->InitLOD();
    ASSERT_NE(Figure->GetLODSelector(), nullptr);
    EXPECT_EQ(Figure->GetLODSelector()->GetNumLevels(), 2);
    EXPECT_EQ(Figure->GetCurrentLOD(), -1);
    ASSERT_NE(Figure->GetLODMesh(0), nullptr);
    EXPECT_EQ(Figure->GetLODMesh(0)->getParent()->getName(), std::string("l0_body"));
    EXPECT_EQ(Figure->GetLODMesh(1)->getParent()->getName(), std::string("l1_body"));
    EXPECT_EQ(Figure->GetLODMesh(2), nullptr);
    // Level 1 holds two boxes in its buffer.
    Figure->SelectBiggestLOD();
    EXPECT_EQ(Figure->GetCurrentLOD(), 1);
    Figure->ResetLOD();
    EXPECT_EQ(Figure->GetCurrentLOD(), -1);
    // A count of 0 makes no selector.
    float distances[] = {0, 10};
    // The old selector is discarded, yet the factor is stored all the same.
    Figure->InitLOD(2.0f, distances, 0);
    EXPECT_EQ(Figure->GetLODSelector(), nullptr);
    EXPECT_EQ(Figure->GetLODFactor(), 2.0f);
}

TEST_F(SceneObjectLOD, TheCameraDistanceIsScaledByTheFieldOfView)
{
    // Without an active camera: none.
    EXPECT_EQ(Figure->GetFrontDistanceSQFromCamera(), -1.0f);
    struct Case
    {
        float fov;
        float scale;
    };
    // The scales rise linearly from 0 at a field of view of 1/6 to 1 at 1.0 and are clamped
    // outside: (0.8976 - 1/6) / (5/6) = 0.87712. They multiply the squared distance, so 100
    // becomes 87.712.
    const Case cases[] = {{0.8976f, 0.87712f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {1.0f / 6.0f, 0.0f}, {0.1f, 0.0f}};
    for (const Case& c : cases)
    {
        look(vector3d<float>(0, 0, 10), vector3d<float>(0, 0, 0), c.fov);
        EXPECT_NEAR(Figure->GetFrontDistanceSQFromCamera(), 100.0f * c.scale, 1e-3f) << c.fov;
    }
    // The eye looks away from the figure, which gives the same -1 as having no camera.
    look(vector3d<float>(0, 0, 10), vector3d<float>(0, 0, 20));
    EXPECT_EQ(Figure->GetFrontDistanceSQFromCamera(), -1.0f);
}

// UpdateLOD treats a distance of -1 as level 0, unlike a real distance below the first threshold,
// which changes nothing.
TEST_F(SceneObjectLOD, UpdateChoosesByDistanceAndFallsBackToTheFirstLevel)
{
    float distances[] = {0, 10};
    Figure->InitLOD(1.0f, distances, 2);
    // No active camera: level 0.
    Figure->UpdateLOD();
    EXPECT_EQ(Figure->GetCurrentLOD(), 0);
    look(vector3d<float>(0, 0, 30), vector3d<float>(0, 0, 0));
    Figure->UpdateLOD();
    // 30 units away is 900 squared, well past the second threshold of 100.
    EXPECT_EQ(Figure->GetCurrentLOD(), 1);
    // Behind the camera: level 0.
    look(vector3d<float>(0, 0, 30), vector3d<float>(0, 0, 40));
    Figure->UpdateLOD();
    EXPECT_EQ(Figure->GetCurrentLOD(), 0);
    // An invisible object keeps its level.
    look(vector3d<float>(0, 0, 30), vector3d<float>(0, 0, 0));
    Figure->GetRootNode()->setVisible(false);
    // At 900 a visible figure would switch to level 1, so staying at 0 shows that the update was
    // skipped.
    Figure->UpdateLOD();
    EXPECT_EQ(Figure->GetCurrentLOD(), 0);
    Figure->GetRootNode()->setVisible(true);
    // The factor scales the distance.
    Figure->InitLOD(0.1f, distances, 2);
    // From the same spot the factor of 0.1 brings the value below 100, so level 1 is no longer
    // reached.
    Figure->UpdateLOD();
    EXPECT_EQ(Figure->GetCurrentLOD(), 0);
    // Nearer than the first level's distance the object keeps the level it shows.
    float far[] = {10, 40};
    Figure->InitLOD(1.0f, far, 2);
    // Thresholds are now 100 and 1600, and 900 lies between them, which selects level 0.
    Figure->UpdateLOD();
    EXPECT_EQ(Figure->GetCurrentLOD(), 0);
    look(vector3d<float>(0, 0, 5), vector3d<float>(0, 0, 0));
    // 5 units away is 25 squared, below the first threshold of 100, so the level chosen before
    // remains.
    Figure->UpdateLOD();
    EXPECT_EQ(Figure->GetCurrentLOD(), 0);
}
