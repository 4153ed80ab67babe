// The soldier the sample's characters wear, played by the engine: every animation keeps the
// lower foot on the floor and carries the motion node (the pelvis, at the standing hip height) at
// the pace it declares (that of its speed constant), bends its knees forward and leads with the
// leg it names, the figure has every bone the game looks up, and the head bone points up the head
// (the game takes the middle of the head 10 units along the head bone's x axis: a head shot is a
// shot at that point).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/scene/ISceneNode.h"
#include "tests/engine/collada/AnimationFixtures.h"
#include "tools/writers/SoldierModel.h"

using namespace korin;
using korin::core::vector3d;
using namespace korin::collada;
using namespace tarn::test;

namespace {

TEST(SoldierModelTest, EveryAnimationKeepsAFootOnTheFloorAndWalksAtItsSpeed)
{
    HeadlessDevice device;
    for (const soldier::SoldierAnimation& animation : soldier::soldierAnimations())
    {
        const std::string name = animation.name;
        const CColladaDatabase database(
            loadBytes(device, soldier::soldierPreview("", name), (name + ".bdae").c_str()), nullptr);
        CRootSceneNode* root = database.constructScene(device.getVideoDriver(), true);
        ASSERT_NE(root, nullptr) << name;
        for (const std::string& bone : soldier::boneNames())
            EXPECT_NE(root->getSceneNodeFromName(bone.c_str()), nullptr) << name << " " << bone;
        scene::ISceneNode* motion = root->getSceneNodeFromName(soldier::MotionNode);
        scene::ISceneNode* left = root->getSceneNodeFromName("Bip01_L_Foot");
        scene::ISceneNode* right = root->getSceneNodeFromName("Bip01_R_Foot");
        ASSERT_TRUE(motion && left && right) << name;
        // At its sixteen keys across the cycle (the engine, uninterpolated, shows a key's pose
        // until the next).
        for (int step = 0; step < 16; ++step)
        {
            const std::uint32_t time = static_cast<std::uint32_t>(animation.cycleMs * step / 16);
            root->onAnimate(time);
            root->updateAbsolutePosition(true);
            const float lower = std::min(left->getAbsolutePosition().Y, right->getAbsolutePosition().Y);
            EXPECT_NEAR(lower, soldier::AnkleHeight, 1.5f) << name << " at " << time << " ms";
            const float part = static_cast<float>(time) / static_cast<float>(animation.cycleMs);
            EXPECT_NEAR(motion->getPosition().X, animation.moveX * part, 1.f) << name << " at " << time << " ms";
            EXPECT_NEAR(motion->getPosition().Z, animation.moveZ * part, 1.f) << name << " at " << time << " ms";
            // The motion node is the pelvis at its standing height, whatever the hips do: the
            // game stands the object that high over its floor.
            EXPECT_NEAR(motion->getPosition().Y, soldier::HipHeight, 1e-3f) << name;
            // Crouched, the knees bend forward: each knee is ahead of its ankle.
            for (const char* side : {"L", "R"})
            {
                if (name.rfind("crouch", 0) != 0)
                    continue;
                const std::string prefix = std::string("Bip01_") + side + "_";
                const float knee = root->getSceneNodeFromName((prefix + "Calf").c_str())->getAbsolutePosition().Z;
                const float ankle = root->getSceneNodeFromName((prefix + "Foot").c_str())->getAbsolutePosition().Z;
                EXPECT_GT(knee - ankle, 10.f) << name << " " << side << " at " << time << " ms";
            }
        }
        // A quarter into a forward walk the left foot leads, into a sidestep toward +X the left
        // foot is out.
        root->onAnimate(static_cast<std::uint32_t>(animation.cycleMs / 4));
        root->updateAbsolutePosition(true);
        if (name.rfind("death_", 0) != 0)
        {
            scene::ISceneNode* head = root->getSceneNodeFromName("Bip01_Head");
            ASSERT_NE(head, nullptr) << name;
            vector3d<float> middle(10.f, 0.f, 0.f);
            head->getAbsoluteTransformation().transformVect(middle);
            const vector3d<float> neck = head->getAbsolutePosition();
            EXPECT_GT(middle.Y - neck.Y, 7.f) << name;
            EXPECT_LT(std::hypot(middle.X - neck.X, middle.Z - neck.Z), 7.f) << name;
        }
        const vector3d<float> l = left->getAbsolutePosition(), r = right->getAbsolutePosition();
        if (name == "walk_forward" || name == "run")
            EXPECT_GT(l.Z - r.Z, 20.f) << name;
        if (name == "walk_left" || name == "crouch_walk_left")
            EXPECT_GT(l.X - r.X, 25.f) << name;
        root->drop();
    }
}

// The game hangs a held weapon on a hand's hold node with the node's axes, the barrel along its
// +Z: in every pose but a death, at every key, the barrel of a 70-unit rifle in either hand points
// ahead and about level, its muzzle below the top of the head, walking or crouched aiming alike.
TEST(SoldierModelTest, HandsHoldTheRifleLevelAndAhead)
{
    HeadlessDevice device;
    for (const soldier::SoldierAnimation& animation : soldier::soldierAnimations())
    {
        const std::string name = animation.name;
        if (name.rfind("death_", 0) == 0)
            continue;
        const CColladaDatabase database(loadBytes(device, soldier::soldierPreview("", name), (name + ".bdae").c_str()),
                                        nullptr);
        CRootSceneNode* root = database.constructScene(device.getVideoDriver(), true);
        ASSERT_NE(root, nullptr) << name;
        scene::ISceneNode* top = root->getSceneNodeFromName("HelmetTop");
        ASSERT_NE(top, nullptr) << name;
        for (int step = 0; step < 16; ++step)
        {
            const std::uint32_t time = static_cast<std::uint32_t>(animation.cycleMs * step / 16);
            root->onAnimate(time);
            root->updateAbsolutePosition(true);
            for (const char* hold : {"HandGunHold", "HandLeftGunHold"})
            {
                scene::ISceneNode* node = root->getSceneNodeFromName(hold);
                ASSERT_NE(node, nullptr) << name << " " << hold;
                vector3d<float> barrel(0.f, 0.f, 1.f);
                node->getAbsoluteTransformation().rotateVect(barrel);
                barrel.normalize();
                EXPECT_GT(barrel.Z, 0.95f) << name << " " << hold << " at " << time << " ms";
                EXPECT_LT(std::fabs(barrel.Y), 0.2f) << name << " " << hold << " at " << time << " ms";
                vector3d<float> muzzle(0.f, 0.f, 70.f);
                node->getAbsoluteTransformation().transformVect(muzzle);
                EXPECT_LT(muzzle.Y, top->getAbsolutePosition().Y) << name << " " << hold << " at " << time << " ms";
            }
        }
        root->drop();
    }
}

} // namespace
