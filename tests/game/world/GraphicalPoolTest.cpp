// The shared 3D-object pools: which holder loses its instance to a new requester, and what
// happens to it then.

#include <gtest/gtest.h>

#include "tests/game/world/WorldServicesFixture.h"

namespace tarn {
namespace test {
namespace {

// Checks how a world hands out a limited number of 3D instances when more objects ask than there
// are instances. Each test sets holders, clock and life or death times directly, makes a request,
// then compares the returned instance, the reported previous holder and what became of the loser.
// An entry ties an instance to its holder and to the clock value of its last lend, which tells a
// lend of the current tick from an older one. A pool has to be filled before its entries are read.
class GraphicalPoolTest : public WorldServicesTest
{
protected:
    // A key of the tests' own, filled by hand, so it need not match the figure's id. The next two
    // numbers stand for a missing pool and an empty one.
    static constexpr int k_resource = 900;

    void SetUp() override
    {
        WorldServicesTest::SetUp();
        startDevice();
    }

    // A pool of `count` free instances of the figure.
    void pool(int count)
    {
        auto& instances = World.GetGraphicalPool()[k_resource];
        for (int i = 0; i < count; ++i)
        {
            GraphicalPoolInstance entry;
            entry.instance = make(Ids.figure);
            instances.push_back(entry);
        }
    }
    // Looks the pool up anew on each call, so no reference is kept while other pools are added.
    // The index must be below the count given to pool().
    GraphicalPoolInstance& entry(int index)
    {
        return World.GetGraphicalPool()[k_resource][static_cast<std::size_t>(index)];
    }
};

// The single instance goes to the second requester in every case. What varies is the first
// holder's fate: it is unspawned when it is dead or has lived longer than the requester (900
// against 100), and otherwise stays in the level without an instance.
TEST_F(GraphicalPoolTest, TwoRequestsInOneTickDecideWhoLoses)
{
    struct Case
    {
        const char* what;
        bool firstIsCharacter;
        int firstDeathTime;
        int firstLifeTime;
        int secondLifeTime;
        bool firstUnspawned;
    };
    const Case cases[] = {
        {"a dead first holder", true, 50, 100, 900, true},
        {"a first holder that lived longer", false, -1, 900, 100, true},
        {"a younger first holder keeps existing without an instance", false, -1, 100, 900, false},
        {"a living character younger than the requester", true, -1, 100, 900, false},
    };
    for (const Case& c : cases)
    {
        // A fresh world per case, hiding the fixture's, so no holder or lend clock carries over.
        TestWorld world;
        auto& instances = world.GetGraphicalPool()[k_resource];
        GraphicalPoolInstance one;
        one.instance = make(Ids.figure);
        instances.push_back(one);
        // Both requests happen at 1000, so the second finds an instance lent in the current tick.
        world.m_worldClock = 1000;

        Double<GameObject>* plainFirst = nullptr;
        CharacterDouble* characterFirst = nullptr;
        GameObject* first;
        if (c.firstIsCharacter)
        {
            characterFirst = world.add(new CharacterDouble());
            characterFirst->m_deathTime = c.firstDeathTime;
            characterFirst->LifeTime = c.firstLifeTime;
            first = characterFirst;
        }
        else
        {
            plainFirst = world.add(new ObjectDouble());
            plainFirst->LifeTime = c.firstLifeTime;
            first = plainFirst;
        }
        ObjectDouble* second = world.add(new ObjectDouble());
        second->LifeTime = c.secondLifeTime;
        // Set beforehand so that the later check proves the lend clears it.
        second->SetStateBits(k::invalid3D);

        EXPECT_EQ(world.GetShared3DObject(k_resource, first), one.instance) << c.what;
        GameObject* previous = nullptr;
        EXPECT_EQ(world.GetShared3DObject(k_resource, second, &previous), one.instance) << c.what;
        EXPECT_EQ(previous, first) << c.what;
        EXPECT_EQ(instances[0].holder, second);
        EXPECT_EQ(instances[0].lendClock, 1000);
        EXPECT_FALSE(second->GetState() & k::invalid3D) << c.what;
        // Both bits are masked and compared together: the loser must be marked as lacking its 3D
        // object and as needing a sync, even where it is not unspawned.
        EXPECT_EQ(first->GetState() & (k::invalid3D | k::needsSync),
                  static_cast<std::uint32_t>(k::invalid3D | k::needsSync))
            << c.what;
        EXPECT_EQ(first->IsUnspawned(), c.firstUnspawned) << c.what;
    }
}

// These holders were not lent their instances in the current tick, so importance decides instead
// of the life time comparison.
TEST_F(GraphicalPoolTest, TheLeastImportantHolderLosesFirst)
{
    pool(3);
    World.m_worldClock = 1000;
    CharacterDouble* player = World.add(new CharacterDouble());
    World.m_mainCharacter = player;
    ObjectDouble* recent = World.add(new ObjectDouble());
    recent->SinceUpdate = 10;
    ObjectDouble* stale = World.add(new ObjectDouble());
    stale->SinceUpdate = 500;
    ObjectDouble* asleep = World.add(new ObjectDouble());
    asleep->Unspawned = true;
    entry(0).holder = player;
    entry(1).holder = recent;
    // Not updated for 500 against 10 for the recent one, so this entry is the one taken; the
    // player's is passed over.
    entry(2).holder = stale;
    ObjectDouble* requester = World.add(new ObjectDouble());

    GameObject* previous = nullptr;
    EXPECT_EQ(World.GetShared3DObject(k_resource, requester, &previous), entry(2).instance);
    EXPECT_EQ(previous, stale) << "the holder updated least recently";

    entry(1).holder = asleep;
    // Putting the stale holder back also takes the instance from the requester, which would
    // otherwise just get its own back.
    entry(2).holder = stale;
    EXPECT_EQ(World.GetShared3DObject(k_resource, requester, &previous), entry(1).instance);
    EXPECT_EQ(previous, asleep) << "an unspawned holder before any spawned one";

    // The requester's own instance comes back without a loser.
    EXPECT_EQ(World.GetShared3DObject(k_resource, requester, &previous), entry(1).instance);
    // The pointer still held the sleeper from the request before, so the call must write null when
    // nobody loses.
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(requester->Unspawns, 0);

    // Held by the player everywhere: nothing to lend.
    for (int i = 0; i < 3; ++i)
        entry(i).holder = player;
    EXPECT_EQ(World.GetShared3DObject(k_resource, requester), nullptr);

    World.ClearAll3DObjectsUsers();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entry(i).holder, nullptr);
    EXPECT_EQ(World.GetShared3DObject(k_resource, requester), entry(0).instance) << "a free one at once";
    EXPECT_EQ(World.GetShared3DObject(k_resource + 1, requester), nullptr) << "no pool";
    // Indexing alone creates the pool without entries, unlike the key before it, which has none at
    // all.
    World.GetGraphicalPool()[k_resource + 2];
    EXPECT_EQ(World.GetShared3DObject(k_resource + 2, requester), nullptr) << "an empty pool";
    World.m_mainCharacter = nullptr;
}

// A dead character is preferred as loser, and when a carried object loses its instance it is the
// carrier that gets unspawned.
TEST_F(GraphicalPoolTest, TheMostRecentlyDeadLosesAndTheLoserIsItsOutermostOwner)
{
    pool(2);
    World.m_worldClock = 3000;
    CharacterDouble* soldier = World.add(new CharacterDouble());
    soldier->m_deathTime = 2000;
    soldier->m_health = 0.f;
    CharacterDouble* earlier = World.add(new CharacterDouble());
    earlier->m_deathTime = 1000;
    earlier->m_health = 0.f;
    ObjectDouble* rifle = World.add(new ObjectDouble());
    // The owner is dead, yet the rifle does not count as dead through him.
    rifle->Owner = soldier;
    entry(0).holder = earlier;
    entry(1).holder = rifle;
    // The rifle is no character: the dead holder wins the candidacy.
    ObjectDouble* requester = World.add(new ObjectDouble());
    GameObject* previous = nullptr;
    EXPECT_EQ(World.GetShared3DObject(k_resource, requester, &previous), entry(0).instance);
    EXPECT_EQ(previous, earlier);
    EXPECT_TRUE(earlier->IsUnspawned()) << "a dead character loses its place in the level";

    entry(0).holder = soldier;
    // The request above stamped this entry with 3000. Without the reset the next one would count
    // as a second lend in the same tick.
    entry(0).lendClock = 0;
    soldier->Unspawned = false;
    EXPECT_EQ(World.GetShared3DObject(k_resource, requester, &previous), entry(0).instance);
    EXPECT_TRUE(soldier->IsUnspawned());

    // An instance lent in this tick to the rifle: the soldier carrying it is unspawned.
    soldier->Unspawned = false;
    soldier->m_health = 100.f;
    soldier->m_deathTime = -1;
    entry(0).holder = requester;
    // Equal to the world clock, so the rifle's entry counts as lent in this tick, as does the
    // requester's after its last request.
    entry(1).lendClock = 3000;
    // 500 exceeds the third object's 100, so the rifle falls under the rule for a holder that
    // lived longer.
    rifle->LifeTime = 500;
    rifle->SinceUpdate = 50;
    requester->LifeTime = 100;
    ObjectDouble* third = World.add(new ObjectDouble());
    third->LifeTime = 100;
    EXPECT_EQ(World.GetShared3DObject(k_resource, third, &previous), entry(1).instance);
    // The reported loser is the direct holder, although the unspawning lands on its owner.
    EXPECT_EQ(previous, rifle);
    EXPECT_TRUE(soldier->IsUnspawned());
    EXPECT_FALSE(rifle->IsUnspawned());
}

// The wanted count is a ceiling, not an amount to add: four calls with 3 give sizes 1, 2, 3 and 3.
TEST_F(GraphicalPoolTest, AddingMakesOneInstancePerCallUpToTheWantedCount)
{
    for (int call = 0; call < 4; ++call)
        World.AddShared3DObject(Ids.figure, 3, 0);
    auto& instances = World.GetGraphicalPool()[Ids.figure];
    ASSERT_EQ(instances.size(), 3u);
    for (const GraphicalPoolInstance& instance : instances)
    {
        EXPECT_NE(instance.instance, nullptr);
        EXPECT_EQ(instance.holder, nullptr);
        EXPECT_EQ(instance.lendClock, 0);
        EXPECT_EQ(instance.flags, 1);
    }

    // Not while a checkpoint reload is asked for.
    GameplayDouble gameplay;
    gameplay.SetRestartFromCheckPoint(true);
    World.AddShared3DObject(Ids.figure, 5, 0);
    EXPECT_EQ(instances.size(), 3u);
    gameplay.SetRestartFromCheckPoint(false);
    // The same request now goes through, but adds a single instance: 4, not yet 5.
    World.AddShared3DObject(Ids.figure, 5, 0);
    EXPECT_EQ(instances.size(), 4u);
    // The world made them: they are its to delete.
    for (GraphicalPoolInstance& instance : instances)
        delete instance.instance;
    // Emptied so that the pool keeps no pointers to the deleted instances.
    instances.clear();
}

} // namespace
} // namespace test
} // namespace tarn
