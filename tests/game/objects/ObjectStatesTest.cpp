// The animation-id lists of automat states: picking an id, growing a list, resolving the special
// names, walking directions to move animations, per-weapon slots and the shortest matching name.

#include <cmath>
#include <cstring>
#include <set>

#include "game/app/FileManager.h"
#include "game/characters/FPArms.h"
#include "tests/game/objects/AutomatFixture.h"
#include "tools/writers/ResArrayWriter.h"

namespace tarn {
namespace test {
namespace {

// Makes a list holding the given ids. `ids` ends with this call, so the tests rely on SetIds
// keeping the ids themselves and not the pointer.
std::unique_ptr<GameObjectStateAnimId> listOf(std::vector<int> ids)
{
    auto list = std::make_unique<GameObjectStateAnimId>();
    list->SetIds(ids.data(), static_cast<int>(ids.size()));
    return list;
}

TEST(AnimIdList, PicksOneHandedVariantsAndAvoidsTheIdAskedTo)
{
    // An empty list answers -1, the same value that stands for an unresolved slot.
    EXPECT_EQ(listOf({})->GetAnimId(false, -1), -1);
    // With a single id there is nothing else to pick, so it is given even when it is the one to
    // avoid. The loop is there because a pick may vary from call to call.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(listOf({4})->GetAnimId(true, 4), 4);

    // Two ids are read as a pair: the first for the normal pick, the second for the one-handed
    // one. Avoiding an id outranks that choice, so false with 4 to avoid gives 9, and true with 9
    // to avoid gives 4.
    const auto pairList = listOf({4, 9});
    const GameObjectStateAnimId& pair = *pairList;
    EXPECT_EQ(pair.GetAnimId(false, -1), 4);
    EXPECT_EQ(pair.GetAnimId(true, -1), 9);
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(pair.GetAnimId(false, 4), 9);
        EXPECT_EQ(pair.GetAnimId(true, 9), 4);
    }

    // Three ids are no longer a pair: the pick is any of them but the avoided one. At even odds,
    // 300 draws would miss 4 or 12 with a chance of 2^-299, so the set below can ask for both.
    const auto threeList = listOf({4, 9, 12});
    const GameObjectStateAnimId& three = *threeList;
    std::set<int> seen;
    for (int i = 0; i < 300; ++i)
    {
        const int id = three.GetAnimId(false, 9);
        EXPECT_NE(id, 9);
        seen.insert(id);
    }
    EXPECT_EQ(seen, (std::set<int>{4, 12}));
    // The form with one number takes a place in the list, not a hand. Places 0 to 2 exist here; 3
    // and -1 lie just outside and give -1.
    EXPECT_EQ(three.GetAnimId(2), 12);
    EXPECT_EQ(three.GetAnimId(3), -1);
    EXPECT_EQ(three.GetAnimId(-1), -1);
}

TEST(AnimIdList, GrowingKeepsTheIdsAndMarksNewSlotsUnresolved)
{
    // Asking for no slots without an array allocates nothing.
    EXPECT_EQ(ReallocateEconomicArray(nullptr, 0), nullptr);
    int* array = ReallocateEconomicArray(nullptr, 2);
    ASSERT_NE(array, nullptr);
    // 0 is a valid id, so growing must carry it over and not take it for an empty slot.
    array[0] = 0;
    array[1] = 7;
    // Big enough already: the same array.
    EXPECT_EQ(ReallocateEconomicArray(array, 1), array);
    // Growing may move the array, so the result has to replace the old pointer, which must not be
    // used afterwards.
    array = ReallocateEconomicArray(array, 5);
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(array[1], 7);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(array[i], -1);
    // The array goes back through the function that belongs to its allocator, not through
    // delete[].
    FreeEconomicArray(array);
}

class ObjectStatesTest : public AutomatTest
{
};

TEST_F(ObjectStatesTest, SpecialNamesResolveToSelfAndBaseAndSlotsKeepTheirPlaces)
{
    Prop door(*Level, "door");
    GameObjectStateAnimId list;
    GameObjectStateAnimId::AnimNames names;
    EXPECT_TRUE(list.ResolveAnimNames("self", door, names, true));
    ASSERT_EQ(names.count, 1);
    EXPECT_EQ(names.ids[0], GameObjectStateAnimId::k_nameSelf);
    EXPECT_TRUE(list.ResolveAnimNames("&", door, names, true));
    EXPECT_EQ(names.ids[0], GameObjectStateAnimId::k_nameBase);
    // `names` still holds one id from the call before, so the count of 0 shows that a failed
    // resolve clears the output as well as returning false.
    EXPECT_FALSE(list.ResolveAnimNames("", door, names, true));
    EXPECT_EQ(names.count, 0);

    // Once resolved, the special names are stored as small ids: self as 0 and base as 1. The
    // second call replaces the first one's id.
    list.ResolveAnims("self", door);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAnimId(0), 0);
    list.ResolveAnims("&", door);
    EXPECT_EQ(list.GetAnimId(0), 1);

    // Names that resolve to nothing: skipped, or kept as unresolved slots in their places.
    GameObjectStateAnimId::AnimNames mixed;
    // An unresolved name in front of two good ones, so that keeping and skipping give different
    // places.
    mixed.count = 3;
    mixed.ids[0] = -1;
    mixed.ids[1] = GameObjectStateAnimId::k_nameBase;
    mixed.ids[2] = GameObjectStateAnimId::k_nameSelf;
    GameObjectStateAnimId slots;
    // With true the gap stays and the slots are -1, 1, 0. With false, further down, it is dropped
    // and the rest move up to 1, 0. Lists indexed by place need the first form.
    slots.ResolveAnimIds(door, mixed, true);
    ASSERT_EQ(slots.GetCount(), 3);
    EXPECT_EQ(slots.GetAnimId(0), -1);
    EXPECT_EQ(slots.GetAnimId(1), 1);
    EXPECT_EQ(slots.GetAnimId(2), 0);
    GameObjectStateAnimId packed;
    packed.ResolveAnimIds(door, mixed, false);
    ASSERT_EQ(packed.GetCount(), 2);
    EXPECT_EQ(packed.GetAnimId(0), 1);
    EXPECT_EQ(packed.GetAnimId(1), 0);
}

TEST_F(ObjectStatesTest, NamesResolveToResourcesWithOneHandedVariantsAndWildcards)
{
    ResArrayWriter index;
    const int open = index.add("data/props/door/animations/door_open_bdae");
    const int openOneHanded = index.add("data/props/door/animations/door_open_1h_bdae");
    // Forty matches, numbered 10 to 49, are more than one lookup may return, so the limit is
    // really reached.
    for (int i = 0; i < 40; ++i)
        index.add("data/props/door/animations/door_swing" + std::to_string(10 + i) + "_bdae");
    // This name fits the wildcard too but lies in another folder, so it must not be among the ids
    // found.
    index.add("data/props/other/door_swing99_bdae");
    const std::string bytes = index.finish();
    FileManager files(bytes.data(), static_cast<int>(bytes.size()));
    FileManager* previous = FileManager::s_mgr;
    // Names are looked up through this global, so the test's own index takes its place until the
    // end.
    FileManager::s_mgr = &files;

    Prop door(*Level, "door");
    GameObjectStateAnimId list;
    GameObjectStateAnimId::AnimNames names;
    // The capitals still find the lower-case resource. A plain prop gets one id although a
    // one-handed variant is in the index.
    EXPECT_TRUE(list.ResolveAnimNames("Door_Open", door, names, false));
    ASSERT_EQ(names.count, 1);
    EXPECT_EQ(names.ids[0], open);
    // Characters also look for the one-handed variant.
    BusySoldier soldier(*Level);
    EXPECT_TRUE(list.ResolveAnimNames("door_open", soldier, names, false));
    ASSERT_EQ(names.count, 2);
    // The plain id comes first and the one-handed one second, the order in which a list of two is
    // read when an id is picked.
    EXPECT_EQ(names.ids[1], openOneHanded);

    // A wildcard takes the folder of the shortest match, at most 32 of its resources.
    EXPECT_TRUE(list.ResolveAnimNames("door_swing*", door, names, false));
    EXPECT_EQ(names.count, GameObjectStateAnimId::k_maxNames);
    for (int i = 0; i < names.count; ++i)
        EXPECT_NE(std::string(files._GetDvdName(names.ids[i])).find("/door/animations/door_swing"), std::string::npos);
    // No match gives false and clears the 32 ids left from the wildcard before.
    EXPECT_FALSE(list.ResolveAnimNames("window*", door, names, false));
    EXPECT_EQ(names.count, 0);

    // Put back while `files` still exists; afterwards the global would point at a dead object.
    FileManager::s_mgr = previous;
}

TEST_F(ObjectStatesTest, TheEyelidListResolvesOnTheEyelidsTheArmsSpawned)
{
    // A derived class can set m_eyelids directly, so the test needs no arms that really spawn
    // them.
    struct EyedArms : FPArms
    {
        EyedArms(World& world, GameObject* eyelids) : FPArms(game::ClassFPArms, nullptr, world) { m_eyelids = eyelids; }
    };
    Prop eyelids(*Level, "eyelids");
    EyedArms arms(*Level, &eyelids);
    EyedArms blind(*Level, nullptr);
    Prop door(*Level, "door");

    ObjectStateFields armsState;
    // The arms' own name resolves to base, which is 1, and the eyelids' name below to self, which
    // is 0. The result therefore tells which of the two names was used.
    armsState.animName = "&";
    const struct
    {
        GameObject* object;
        const char* eyelidName;
        int expected;
    } cases[] = {
        // The eyelids' own name of the state, else the arms' animation name.
        {&arms, "self", 0},
        {&arms, "", 1},
        // No eyelids, or no arms: nothing to resolve on.
        {&blind, "self", -1},
        {&door, "self", -1},
    };
    for (const auto& c : cases)
    {
        // std::string cannot be built from a null pointer, so an object without a name is shown as
        // "arms".
        SCOPED_TRACE(std::string(c.object->GetName() ? c.object->GetName() : "arms") + " / " + c.eyelidName);
        auto record = read(*c.object, 3, extraNameStateTail(armsState, c.eyelidName));
        ASSERT_NE(record, nullptr);
        // The state is built from the record and declared after it, so the record outlives it.
        FPEyeLidsState state(*record);
        state.ResolveAnims(*c.object);
        EXPECT_EQ(state.GetEyeLidsAnim(false), c.expected);
    }
}

// Gives each test a move state with four plain lists and no blends; a test that wants blends calls
// blend() itself.
class MoveStateTest : public ObjectStatesTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the owner needs the world it creates.
        ObjectStatesTest::SetUp();
        Owner = std::make_unique<Prop>(*Level, "walker");
        Record = read(*Owner, 2, moveStateTail({}, "", "", "", true));
        State = std::make_unique<MoveState>(*Record);
        // The tens digit names the list and the last digit the hand: 31 is the one-handed entry of
        // the negative x list. A returned id thus shows which list and which hand were picked.
        const int forward[] = {10, 11};
        const int back[] = {20, 21};
        const int negX[] = {30, 31};
        const int posX[] = {40, 41};
        State->Primary().SetIds(forward, 2);
        State->Back().SetIds(back, 2);
        State->NegX().SetIds(negX, 2);
        State->PosX().SetIds(posX, 2);
    }
    // Gives each blend slot the id 100 plus its number, so the id returned is the slot chosen.
    void blend()
    {
        for (int slot = 0; slot < MoveState::k_blendCount; ++slot)
            State->SetBlendedId(slot, 100 + slot);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of building, and before the base, since the owner refers
        // to the world.
        State.reset();
        Record.reset();
        Owner.reset();
        ObjectStatesTest::TearDown();
    }

    std::unique_ptr<Prop> Owner;
    std::unique_ptr<Structs::SA_State> Record;
    std::unique_ptr<MoveState> State;
};

TEST_F(MoveStateTest, DirectionsPickBlendsOrPlainListsWithTheirSpeed)
{
    blend();
    float speed = 0.f, wz = 0.f, wx = 0.f;
    // The weights are the shares of |z| and |x| in their sum: 1 / 2 each here. The slot adds 4 for
    // backward, 2 for negative x and 1 for one-handed, so (-2, 0, -1) one-handed gives 4 + 2 + 1 =
    // 7, the id 107 below.
    EXPECT_EQ(State->GetAnimFromDir({1.f, 0.f, 1.f}, false, speed, wz, wx), 100);
    EXPECT_FLOAT_EQ(speed, 1.f / std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(wz, 0.5f);
    EXPECT_FLOAT_EQ(wx, 0.5f);
    EXPECT_EQ(State->GetAnimFromDir({1.f, 0.f, 1.f}, true, speed, wz, wx), 101);
    EXPECT_EQ(State->GetAnimFromDir({-1.f, 0.f, 2.f}, false, speed, wz, wx), 102);
    EXPECT_EQ(State->GetAnimFromDir({1.f, 0.f, -2.f}, false, speed, wz, wx), 104);
    EXPECT_EQ(State->GetAnimFromDir({-2.f, 0.f, -1.f}, true, speed, wz, wx), 107);

    // A sideways weight of 0.05 is no blend: the plain forward or backward list at |dir|.
    EXPECT_EQ(State->GetAnimFromDir({0.1f, 0.f, 1.9f}, false, speed, wz, wx), 10);
    // 0.1 / (0.1 + 1.9) = 0.05. The weight is still reported although no blend is used.
    EXPECT_FLOAT_EQ(wx, 0.05f);
    EXPECT_FLOAT_EQ(speed, std::sqrt(0.1f * 0.1f + 1.9f * 1.9f));
    EXPECT_EQ(State->GetAnimFromDir({0.1f, 0.f, -1.9f}, true, speed, wz, wx), 21);
    // Mostly sideways without blends: the sideways lists.
    EXPECT_EQ(State->GetAnimFromDir({2.f, 0.f, 0.05f}, false, speed, wz, wx), 40);

    // No direction: forward with weights (1, 0) at speed 0, never a division by zero.
    EXPECT_EQ(State->GetAnimFromDir({0.f, 0.f, 0.f}, false, speed, wz, wx), 10);
    // The three outputs still hold the values of the sideways call before, so these checks also
    // show that they are written anew.
    EXPECT_FLOAT_EQ(speed, 0.f);
    EXPECT_FLOAT_EQ(wz, 1.f);
    EXPECT_FLOAT_EQ(wx, 0.f);
}

TEST_F(MoveStateTest, WithoutBlendsTheDominantAxisPicksTheList)
{
    float speed = 0.f, wz = 0.f, wx = 0.f;
    EXPECT_FALSE(State->HasBlendedAnims());
    // On a tie between the axes z wins, so the diagonal takes the forward list.
    EXPECT_EQ(State->GetAnimFromDir({1.f, 0.f, 1.f}, false, speed, wz, wx), 10);
    EXPECT_FLOAT_EQ(speed, std::sqrt(2.f));
    // |x| = 2 is more than |z| = 1, so x decides and its sign chooses between the two sideways
    // lists.
    EXPECT_EQ(State->GetAnimFromDir({2.f, 0.f, 1.f}, false, speed, wz, wx), 40);
    EXPECT_EQ(State->GetAnimFromDir({-2.f, 0.f, 1.f}, true, speed, wz, wx), 31);
    EXPECT_EQ(State->GetAnimFromDir({0.f, 0.f, -1.f}, false, speed, wz, wx), 20);
    // An empty sideways list falls back to the forward one.
    State->PosX().SetIds(nullptr, 0);
    // The fallback keeps the hand: the one-handed forward id is 11, not 10.
    EXPECT_EQ(State->GetAnimFromDir({2.f, 0.f, 1.f}, true, speed, wz, wx), 11);
}

TEST_F(ObjectStatesTest, PerWeaponSlotsAndTheShortestMatchingName)
{
    ResArrayWriter index;
    const int longName = index.add("data/chars/soldier/animations/aim_rifle_long_bdae");
    const int shortName = index.add("data/chars/soldier/animations/aim_rifle_bdae");
    const int pistol = index.add("data/chars/soldier/animations/aim_pistol_bdae");
    const int equal = index.add("data/chars/soldier/animations/aim_rifle_x_bdae");
    const std::string bytes = index.finish();
    FileManager files(bytes.data(), static_cast<int>(bytes.size()));
    FileManager* previous = FileManager::s_mgr;
    FileManager::s_mgr = &files;

    Structs::Weapon weaponRecord;
    weaponRecord.modelPattern = new char[6];
    std::strcpy(weaponRecord.modelPattern, "rifle");
    // Lends the gun a record that lives on the test's stack. The destructor clears the pointer
    // before the base destructor runs, so the gun cannot release what it does not own.
    struct PatternGun : GunDouble
    {
        PatternGun(World& world, int type, Structs::Weapon& record) : GunDouble(world, type) { m_record = &record; }
        ~PatternGun() override { m_record = nullptr; }
    } gun(*Level, 7, weaponRecord);
    BusySoldier soldier(*Level);
    soldier.Gun = &gun;

    GameObjectStateAnimId::AnimNames in;
    // The shortest rifle name stands third, between two longer ones: it has to replace the earlier
    // match and must not be replaced by the later one.
    in.count = 4;
    in.ids[0] = longName;
    in.ids[1] = pistol;
    in.ids[2] = shortName;
    in.ids[3] = equal;
    GameObjectStateAnimId::AnimNames out;
    CharacterWeaponState::SortByWeaponIds(soldier, in, out);
    ASSERT_EQ(out.count, CharacterWeaponState::k_weaponTypes);
    // The slot number is the gun's type, 7. The pistol name matches no weapon held so far, so all
    // other slots stay at -1.
    EXPECT_EQ(out.ids[7], shortName);
    for (int t = 0; t < CharacterWeaponState::k_weaponTypes; ++t)
    {
        if (t != 7)
        {
            EXPECT_EQ(out.ids[t], -1) << t;
        }
    }

    // Every weapon the soldier holds has its slot, the one in hand and the one put away alike.
    Structs::Weapon pistolRecord;
    pistolRecord.modelPattern = new char[7];
    std::strcpy(pistolRecord.modelPattern, "pistol");
    PatternGun holstered(*Level, 3, pistolRecord);
    // The slot count has to match the length of both arrays, the weapons and their availability.
    struct TwoGunSoldier : BusySoldier
    {
        TwoGunSoldier(World& world, GameObject* first, GameObject* second) : BusySoldier(world)
        {
            m_weaponSlotCount = 2;
            m_weapons = new GameObject*[2]{first, second};
            m_weaponAvailable = new int[2]{1, 1};
        }
    } armed(*Level, &gun, &holstered);
    // The gun in hand is also the first slot, so the pistol can get its place only through the
    // list of weapons held.
    armed.Gun = &gun;
    CharacterWeaponState::SortByWeaponIds(armed, in, out);
    for (int t = 0; t < CharacterWeaponState::k_weaponTypes; ++t)
        EXPECT_EQ(out.ids[t], t == 7 ? shortName : t == 3 ? pistol : -1) << t;

    // Weapon types outside 0 … 28 have no slot: nothing is read.
    auto record = read(soldier, 0, extraNameStateTail({}, "aim"));
    CharacterWeaponState state(*record);
    // The place in the list is the weapon type, so type 2 gives 7. Type 7 is a valid type but lies
    // past these four ids, so it gives -1 as well.
    const int ids[] = {5, 6, 7, 8};
    state.Primary().SetIds(ids, 4);
    EXPECT_EQ(state.GetAnimIdFromWeapon(gun), -1);
    GunDouble low(*Level, 2);
    EXPECT_EQ(state.GetAnimIdFromWeapon(low), 7);
    // 29 is the first type past the last slot, and -1 below tests the other end.
    GunDouble outside(*Level, 29);
    EXPECT_EQ(state.GetAnimIdFromWeapon(outside), -1);
    EXPECT_EQ(state.GetSecAnimIdFromWeapon(outside), -1);
    EXPECT_EQ(state.GetWeaponAnimIdFromWeapon(outside), -1);
    EXPECT_EQ(state.WeaponList(29), nullptr);
    GunDouble negative(*Level, -1);
    EXPECT_EQ(state.GetAnimIdFromWeapon(negative), -1);
    EXPECT_TRUE(state.HasWeaponAnim());

    FileManager::s_mgr = previous;
}

} // namespace
} // namespace test
} // namespace tarn
