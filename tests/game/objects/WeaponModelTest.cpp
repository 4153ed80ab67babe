// The sample's weapon models as the engine builds them: the nodes the weapon looks for, the
// sights camera, and the animations named by each weapon's model pattern.

#include <gtest/gtest.h>

#include <string>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/scene/ESceneNodeTypes.h"
#include "engine/scene/ISceneNode.h"
#include "tests/engine/collada/AnimationFixtures.h"
#include "tools/writers/WeaponModel.h"

namespace tarn
{
namespace test
{
namespace
{

using namespace korin;
using namespace korin::collada;

TEST(WeaponModelTest, EveryModelHasTheNodesTheWeaponLooksFor)
{
    HeadlessDevice device;
    for (int k = 0; k < weapon::KindCount; ++k)
    {
        const auto kind = static_cast<weapon::Kind>(k);
        const std::string name = weapon::PatternOf[k];
        const CColladaDatabase database(loadBytes(device, weapon::model(kind, ""), (name + "model.bdae").c_str()),
                                        nullptr);
        CRootSceneNode* root = database.constructScene(device.getVideoDriver(), true);
        ASSERT_NE(root, nullptr) << name;
        for (const char* node : {"muzzle_flash", "red_dot", "UpVector"})
            EXPECT_NE(root->getSceneNodeFromName(node), nullptr) << name << " " << node;
        EXPECT_NE(root->getSceneNodeFromType(scene::ESNT_COLLADA_CAMERA), nullptr) << name;
        EXPECT_EQ(root->getSceneNodeFromName("HoldRocket") != nullptr, kind == weapon::Launcher) << name;
        // Only the scoped rifle has the scope's dummies: on the sights' axis and off it at the rim.
        scene::ISceneNode* centre = root->getSceneNodeFromName("ScopeCenter");
        scene::ISceneNode* border = root->getSceneNodeFromName("ScopeBorder");
        EXPECT_EQ(centre != nullptr, kind == weapon::Sniper) << name;
        EXPECT_EQ(border != nullptr, kind == weapon::Sniper) << name;
        if (centre && border)
        {
            scene::ISceneNode* sights = root->getSceneNodeFromName((name + "sights").c_str());
            ASSERT_NE(sights, nullptr);
            EXPECT_FLOAT_EQ(centre->getPosition().X, sights->getPosition().X);
            EXPECT_FLOAT_EQ(centre->getPosition().Y, sights->getPosition().Y);
            EXPECT_GT(centre->getPosition().Z, sights->getPosition().Z + 7.f);
            EXPECT_GT(centre->getPosition().getDistanceFrom(border->getPosition()), 1.f);
        }
        // Where a part's mesh (under its node) is.
        const auto meshBox = [](scene::ISceneNode* node)
        {
            core::aabbox3d<float> box = node->getTransformedBoundingBox();
            for (const scene::ISceneNode& child : node->getChildren())
                box = child.getTransformedBoundingBox();
            return box;
        };
        // Through the sights the red dot sits on the reticle: on the sights' line (the scoped
        // rifle's stays under its scope).
        scene::ISceneNode* dot = root->getSceneNodeFromName("red_dot");
        scene::ISceneNode* eye = root->getSceneNodeFromName((name + "sights").c_str());
        if (dot && eye && kind != weapon::Sniper)
        {
            // The dot's mesh (under its node) holds where it is; the sights' node is where the
            // camera is.
            root->updateAbsolutePosition(true);
            const core::vector3d<float> at = meshBox(dot).getCenter();
            EXPECT_NEAR(at.X, eye->getAbsolutePosition().X, 0.01f) << name;
            EXPECT_NEAR(at.Y, eye->getAbsolutePosition().Y, 0.01f) << name;
            EXPECT_GT(at.Z, eye->getAbsolutePosition().Z) << name;
        }
        // The dot is held on the body by a post that reaches from the body's top to the dot.
        scene::ISceneNode* post = root->getSceneNodeFromName("sight_post");
        scene::ISceneNode* body = root->getSceneNodeFromName((name + "body").c_str());
        ASSERT_TRUE(post && body && dot) << name;
        {
            root->updateAbsolutePosition(true);
            const core::aabbox3d<float> p = meshBox(post), b = meshBox(body), d = meshBox(dot);
            EXPECT_NEAR(p.MinEdge.Y, b.MaxEdge.Y, 0.01f) << name;
            EXPECT_NEAR(p.MaxEdge.Y, d.MinEdge.Y, 0.01f) << name;
            EXPECT_GT(p.getCenter().Z, d.MinEdge.Z) << name;
            EXPECT_LT(p.getCenter().Z, d.MaxEdge.Z) << name;
        }
        root->drop();

        const CColladaDatabase rack(loadBytes(device, weapon::rackModel(kind, ""), (name + "rack.bdae").c_str()),
                                    nullptr);
        CRootSceneNode* rackRoot = rack.constructScene(device.getVideoDriver(), true);
        ASSERT_NE(rackRoot, nullptr) << name;
        rackRoot->drop();

        for (const char* animation : weapon::AnimationNames)
        {
            EXPECT_EQ(weapon::animationName(kind, animation).rfind(name, 0), 0u);
            EXPECT_NE(loadBytes(device, weapon::animationFile(kind, animation),
                                (weapon::animationName(kind, animation) + ".bdae").c_str()),
                      nullptr)
                << name << animation;
        }
        EXPECT_TRUE(weapon::animationFile(kind, "Reload").empty());
    }
}

} // namespace
} // namespace test
} // namespace tarn
