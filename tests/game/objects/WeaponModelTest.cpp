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
