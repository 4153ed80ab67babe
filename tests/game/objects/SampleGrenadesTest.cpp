// The sample level's grenades with their automats: the pools the player's frags and flash ask
// for are made at load, and each grenade, once it goes off, deals its blast to the guard standing
// by (the flash its small one) and goes back into its pool.

#include <gtest/gtest.h>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/Grenade.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tests/game/world/SampleLevelFixture.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/GrenadeModel.h"

using korin::core::vector3d;

namespace tarn {
namespace test {
namespace {

class SampleGrenadesTest : public SampleLevelTest
{
protected:
    // Ticks until the object is back in its pool (at most `ticks`); the gallery is kept awake,
    // as the player's sight would keep it.
    bool runUntilUnspawned(GameObject& object, int ticks)
    {
        for (int i = 0; i < ticks && !object.IsUnspawned(); ++i)
        {
            if (SceneRoom* room = object.GetRoom())
                room->Activate(nullptr);
            Harness->Update(33, 1);
        }
        return object.IsUnspawned();
    }
};

TEST_F(SampleGrenadesTest, EachGrenadeGoesOffAtTheGuardAndReturnsToItsPool)
{
    World& world = *Harness->GetWorld();
    Character* player = world.GetMainCharacter();
    ASSERT_NE(player, nullptr);
    auto* guard = dynamic_cast<Character*>(world.GetGameObjectManager()->GetGameObjectByName("guard"));
    ASSERT_NE(guard, nullptr);
    // The guard takes damage (character flag 7/2), whatever his record says.
    guard->m_characterFlags |= static_cast<std::uint32_t>(GetConstant(7, 2));
    EXPECT_GE(world.CountAvailableObject(GetConstant(38, 793)), 1) << "the player's frags are pooled";
    EXPECT_GE(world.CountAvailableObject(GetConstant(38, 791)), 1) << "and its flash";

    const struct
    {
        int metatype;
        int damage;
    } cases[] = {{793, grenade::BlastDamage[grenade::Frag]}, {791, grenade::BlastDamage[grenade::Flash]}};
    for (const auto& c : cases)
    {
        guard->m_health = 100.f;
        auto* g = dynamic_cast<Grenade*>(world.GetAvailableGrenade(GetConstant(38, c.metatype)));
        ASSERT_NE(g, nullptr) << c.metatype;
        // Dropped by the player a little above the floor beside the guard: it lands, goes off
        // at once (the player's), and is unspawned by its automat.
        g->SetPosition(guard->GetPosition() + vector3d<float>(0, 40, -60));
        g->Respawn();
        g->Throw(player, {0, -100, 0}, 0);
        g->Activate(player, true);
        ASSERT_TRUE(runUntilUnspawned(*g, 60)) << c.metatype;
        EXPECT_TRUE(g->HasLanded());
        EXPECT_LT(guard->m_health, 100.f) << c.metatype;
        EXPECT_GE(100.f - guard->m_health, 1.f);
        EXPECT_LE(100.f - guard->m_health, static_cast<float>(c.damage));
    }
}

} // namespace
} // namespace test
} // namespace tarn
