#pragma once
// Grenades and rockets over the corridor's rooms (the hall from z 0 to 800, its inner walls at
// x ±390, its floor at y 10, open to the sky): real Grenade and Rocket objects made from their
// records, with the sample's constants, thrown by character doubles of the two sides.

#include <string>

#include "game/app/Constants.h"
#include "game/objects/Grenade.h"
#include "game/objects/Rocket.h"
#include "game/objects/Structs.h"
#include "game/world/SceneRoom.h"
#include "tests/game/world/WorldServicesFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/GrenadeModel.h"

namespace tarn {
namespace test {

// The world's previous clock, to give its last frame a length.
struct WorldClocks : World
{
    using World::m_previousWorldClock;
};

// A character double that lives in the world (its grenades and rockets come from the world's
// pools).
class Soldier : public CharacterDouble
{
public:
    Soldier(World& world, std::uint32_t side, const korin::core::vector3d<float>& at) : CharacterDouble(side, at)
    {
        m_world = &world;
    }
};

class ProjectileTest : public WorldServicesTest
{
protected:
    // The aim's reach in these tests (24/12).
    static constexpr int k_reach = 500;
    // The air strike's metatype in these tests.
    static constexpr int k_airStrike = 900;

    void SetUp() override
    {
        RoomFixture::SetUp();
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        constants.set(24, 12, k_reach);
        // The grenade marker's offset, and a soldier's throw without a random offset.
        constants.set(24, 3, 0);
        constants.set(24, 4, 0);
        constants.set(24, 10, 0);
        // What the world over the corridor reads besides (as the world's own tests give it).
        constants.set(4, 0, 70);
        constants.set(72, 2, 4);
        constants.set(23, 0, static_cast<std::int32_t>(0xFF000000u));
        constants.set(23, 1, static_cast<std::int32_t>(0xFFFF8040u));
        constants.set(23, 2, 0);
        constants.set(47, 0, 0);
        constants.set(47, 1, 1);
        constants.set(62, 0, k::calmAt);
        constants.set(62, 1, k::musicFade);
        constants.set(62, 2, k::alertAt);
        constants.set(38, 789, k::nearMarker);
        constants.set(38, 790, k::farMarker);
        // The air strike (38/1) and the rocket it drops (38/516).
        constants.set(38, 1, k_airStrike);
        constants.set(38, 516, game::MetaRocket);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        startCorridor();
        look({0, 170, 100}, {0, 170, 1000});
    }

    void TearDown() override
    {
        // The real objects read the constants as they go: they go first, out of their rooms.
        for (GameObject* o = World.List.GetFirstObject(); o; o = o->GetNext())
            if (SceneRoom* room = o->GetRoom())
                room->RemoveObject(o);
        World.List.Clear();
        WorldServicesTest::TearDown();
    }

    // A frame of `ms` behind the world's clock.
    void lastFrame(int ms)
    {
        World.m_worldClock = 1000;
        World.*(&WorldClocks::m_previousWorldClock) = 1000 - ms;
    }

    // A grenade of the kind's class (38/793, 38/791 or 38/786) in the hall, flying state
    // reset; gravity as given (the sample's by default).
    Grenade* grenade(const korin::core::vector3d<float>& at, int metatypeConstant = 793, int gravity = grenade::Gravity,
                     int fuse = grenade::FuseMs)
    {
        Structs::Grenade record;
        record.classId = game::ClassGrenade;
        record.metatype = GetConstant(38, metatypeConstant);
        record.size = grenade::Size;
        record.fuseTime = fuse;
        record.gravity = gravity;
        record.restSpeed = grenade::RestSpeed;
        Grenade* g = World.add(new Grenade(game::ClassGrenade, nullptr, World));
        g->Load(record);
        g->SetPosition(at);
        Hall->AddObject(g);
        return g;
    }

    // Of metatype 38/1305 unless another is given.
    Rocket* rocket(const korin::core::vector3d<float>& at, int metatype = -1)
    {
        Structs::Rocket record;
        record.classId = game::ClassRocket;
        record.metatype = metatype >= 0 ? metatype : GetConstant(38, 1305);
        record.speed = grenade::RocketSpeed;
        Rocket* r = World.add(new Rocket(game::ClassRocket, nullptr, World));
        r->Load(record);
        r->SetPosition(at);
        Hall->AddObject(r);
        return r;
    }

    // A soldier of a side in the hall; the player is the world's main character.
    CharacterDouble* player(const korin::core::vector3d<float>& at)
    {
        CharacterDouble* c = soldier(game::SidePlayer, at);
        c->m_characterFlags = static_cast<std::uint32_t>(GetConstant(7, 8));
        World.m_mainCharacter = c;
        return c;
    }
    CharacterDouble* soldier(int side, const korin::core::vector3d<float>& at)
    {
        CharacterDouble* c = World.add(new Soldier(World, static_cast<std::uint32_t>(side), at));
        Hall->AddObject(c);
        return c;
    }

    // Updates until the predicate holds or `steps` ran out; whether it held.
    template <class Object, class Pred> bool flyUntil(Object* object, int dt, int steps, Pred done)
    {
        for (int i = 0; i < steps; ++i)
        {
            object->Update(dt);
            if (done())
                return true;
        }
        return false;
    }

    // Grenade counts per type (25/0, 25/1, 25/2), at most 5 each.
    static void giveGrenades(Character& c, int cannon, int flash, int frag)
    {
        delete[] c.m_grenades;
        delete[] c.m_maxGrenades;
        c.m_grenadeTypeCount = 3;
        c.m_grenades = new int[3]{};
        c.m_grenades[GetConstant(25, 0)] = cannon;
        c.m_grenades[GetConstant(25, 1)] = flash;
        c.m_grenades[GetConstant(25, 2)] = frag;
        c.m_maxGrenades = new int[3]{5, 5, 5};
    }

    // An unspawned grenade of the pool, free to take.
    Grenade* pooled(int metatypeConstant, int fuse = grenade::FuseMs)
    {
        Grenade* g = grenade({0, 10, 0}, metatypeConstant, grenade::Gravity, fuse);
        g->Unspawn(false);
        return g;
    }

    int condition(GameObject& object, int id)
    {
        Structs::SA_State record;
        StateAutomat::State state(record);
        return object.SA_CheckCondition(state, GetConstant(56, id));
    }
};

} // namespace test
} // namespace tarn
