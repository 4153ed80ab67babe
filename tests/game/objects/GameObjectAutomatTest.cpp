// A level object as the owner of its automat: the records it reads for each state type, the
// state objects it makes, the condition leaves it answers (with and without a target) and what
// a state's entry does with its target and its script instruction.

#include <cmath>
#include <cstring>

#include "game/objects/SpawnGroup.h"

#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/AutomatFixture.h"

namespace tarn {
namespace test {
namespace {

ObjectStateFields doorOpening()
{
    ObjectStateFields f;
    f.animName = "door_open";
    f.animSpeedPercent = 50;
    f.blendTime = 400;
    f.instructionArgument = 3;
    f.instructionId = 159;
    f.secondaryAnimName = "door_open_low";
    f.targetName = "lever";
    return f;
}

TEST_F(AutomatTest, ReadsTheRecordTailOfEachStateType)
{
    Prop door(*Level, "door");
    auto plain = read(door, 1, objectStateTail(doorOpening()));
    auto* record = dynamic_cast<Structs::GameObjectState*>(plain.get());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->stateAnimName, "door_open");
    EXPECT_EQ(record->animSpeedPercent, 50);
    EXPECT_EQ(record->blendTime, 400);
    EXPECT_EQ(record->instructionArgument, 3);
    EXPECT_EQ(record->instructionId, 159);
    EXPECT_STREQ(record->secondaryAnimName, "door_open_low");
    EXPECT_STREQ(record->stateTargetName, "lever");

    auto walk = read(door, 2, moveStateTail(ObjectStateFields{}, "back", "left", "right", true));
    auto* move = dynamic_cast<Structs::MoveState*>(walk.get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->stateAnimName, nullptr);
    EXPECT_EQ(move->instructionId, -1);
    EXPECT_STREQ(move->backAnimName, "back");
    EXPECT_STREQ(move->negXAnimName, "left");
    EXPECT_STREQ(move->posXAnimName, "right");
    EXPECT_EQ(move->blendMoveAnims, 1);

    for (const int type : {0, 3, 12})
    {
        auto extra = read(door, type, extraNameStateTail(ObjectStateFields{}, "blink"));
        auto* named = dynamic_cast<Structs::ExtraAnimState*>(extra.get());
        ASSERT_NE(named, nullptr) << "type " << type;
        EXPECT_STREQ(named->extraAnimName, "blink");
    }
    // A state type without a record of the object's, left out without a word.
    testing::internal::CaptureStdout();
    EXPECT_EQ(read(door, 7, objectStateTail(doorOpening())), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("GameObject"), std::string::npos) << log;
}

TEST_F(AutomatTest, MakesTheStateClassOfEachTypeAndLoadsItsSound)
{
    Prop door(*Level, "door");
    door.SetDefaultScriptArgument(640);
    StateAutomat automat(door, nullptr);
    struct Row
    {
        int type;
        std::string tail;
        const char* kind;
    };
    const std::vector<Row> rows = {
        {1, objectStateTail({}), "plain"},        {5, objectStateTail({}), "plain"},
        {6, objectStateTail({}), "plain"},        {14, objectStateTail({}), "interaction"},
        {2, moveStateTail({}, "", "", "", false), "move"},
        {15, moveStateTail({}, "", "", "", false), "move"},
        {19, moveStateTail({}, "", "", "", false), "move"},
        {12, extraNameStateTail({}, ""), "idle"}, {0, extraNameStateTail({}, ""), "weapon"},
        {3, extraNameStateTail({}, ""), "eyelids"},
    };
    for (const Row& row : rows)
    {
        auto record = read(door, row.type, row.tail);
        ASSERT_NE(record, nullptr);
        std::unique_ptr<StateAutomat::State> state(door.SA_CreateState(automat, *record));
        ASSERT_NE(state, nullptr) << row.type;
        const std::string kind = row.kind;
        EXPECT_EQ(dynamic_cast<InteractionState*>(state.get()) != nullptr, kind == "interaction") << row.type;
        EXPECT_EQ(dynamic_cast<MoveState*>(state.get()) != nullptr, kind == "move") << row.type;
        EXPECT_EQ(dynamic_cast<IdleState*>(state.get()) != nullptr, kind == "idle") << row.type;
        EXPECT_EQ(dynamic_cast<CharacterWeaponState*>(state.get()) != nullptr, kind == "weapon") << row.type;
        EXPECT_EQ(dynamic_cast<FPEyeLidsState*>(state.get()) != nullptr, kind == "eyelids") << row.type;
        EXPECT_NE(dynamic_cast<GameObjectState*>(state.get()), nullptr);
    }
    EXPECT_TRUE(Sounds.Loaded.empty());

    // Instructions 58/174 to 58/177 play a sound: it is loaded when the state is made, the
    // object's default one when the state names none; 58/256 always loads its own.
    for (const int instruction : {174, 175, 176, 177, 256})
    {
        ObjectStateFields f;
        f.instructionId = instruction;
        f.instructionArgument = instruction == 175 ? 0 : 700 + instruction;
        auto record = read(door, 1, objectStateTail(f));
        std::unique_ptr<StateAutomat::State> state(door.SA_CreateState(automat, *record));
    }
    EXPECT_EQ(Sounds.Loaded, (std::vector<int>{874, 640, 876, 877, 4714}));
}

TEST_F(AutomatTest, EntryResolvesTheTargetAndRunsTheInstructionWithTheDefaultArgument)
{
    Prop door(*Level, "door");
    Prop* lever = new Prop(*Level, "lever");
    Level->GetGameObjectManager()->Add(lever);
    door.SetDefaultScriptArgument(77);
    StateAutomat automat(door, nullptr);

    ObjectStateFields f = doorOpening();
    f.instructionArgument = 0;
    auto record = read(door, 1, objectStateTail(f));
    std::unique_ptr<StateAutomat::State> state(door.SA_CreateState(automat, *record));
    door.SA_OnFocusGain(*state);
    EXPECT_EQ(door.GetTarget(), lever);
    ASSERT_EQ(door.Instructions.size(), 1u);
    EXPECT_EQ(door.Instructions[0], std::make_pair(159, 77));

    // A state's own argument wins; a state without instruction runs none.
    auto own = read(door, 1, objectStateTail(doorOpening()));
    std::unique_ptr<StateAutomat::State> second(door.SA_CreateState(automat, *own));
    door.SA_OnFocusGain(*second);
    auto none = read(door, 1, objectStateTail({}));
    std::unique_ptr<StateAutomat::State> third(door.SA_CreateState(automat, *none));
    door.SA_OnFocusGain(*third);
    EXPECT_EQ(door.Instructions, (std::vector<std::pair<int, int>>{{159, 77}, {159, 3}}));
    // A state without a target name leaves the target alone.
    EXPECT_EQ(door.GetTarget(), lever);
}

TEST_F(AutomatTest, AnimationMayLoopOnlyWhenNoTransitionWaitsForItsEnd)
{
    Prop door(*Level, "door");
    StateAutomat automat(door, nullptr);
    const std::vector<std::pair<std::vector<AutomatTransition>, bool>> cases = {
        {{}, true},
        {{AutomatTransition({39}, 1)}, true},
        {{AutomatTransition({39}, 1), AutomatTransition({sa::And, 24, 18}, 2)}, false},
        {{AutomatTransition({sa::Not, 76}, 1)}, false},
        {{AutomatTransition({sa::Greater, sa::TimeInState, sa::Number(500)}, 1)}, true},
    };
    for (const auto& [transitions, canLoop] : cases)
    {
        auto record = read(door, 1, objectStateTail({}), transitions);
        std::unique_ptr<StateAutomat::State> state(door.SA_CreateState(automat, *record));
        EXPECT_EQ(door.SA_OnEnterAnimCanLoop(*state), canLoop);
    }
}

TEST_F(AutomatTest, TriggerConditionsAnswerOnce)
{
    Prop zone(*Level, "zone");
    StateAutomat automat(zone, nullptr);
    auto record = read(zone, 1, objectStateTail({}));
    std::unique_ptr<StateAutomat::State> state(zone.SA_CreateState(automat, *record));

    EXPECT_EQ(zone.SA_CheckCondition(*state, 38), 0);
    zone.Trigger(nullptr, 0, nullptr);
    zone.Trigger(nullptr, 3, nullptr);
    EXPECT_EQ(zone.SA_CheckCondition(*state, 42), 1);
    EXPECT_EQ(zone.SA_CheckCondition(*state, 42), 0);
    EXPECT_EQ(zone.SA_CheckCondition(*state, 38), 1);
    EXPECT_EQ(zone.SA_CheckCondition(*state, 38), 0);
    EXPECT_EQ(zone.SA_CheckCondition(*state, 39), 0);
    zone.Trigger(nullptr, 7, nullptr);
    EXPECT_EQ(zone.SA_CheckCondition(*state, 45), 0);
    EXPECT_EQ(zone.SA_CheckCondition(*state, 46), 1);
}

TEST_F(AutomatTest, FlagConditionsFallBackToTheOtherTeamAndToTheDefaultEnd)
{
    Prop base(*Level, "base");
    Prop carrier(*Level, "carrier");
    Prop other(*Level, "other");
    base.SetTriggerer(&carrier);
    StateAutomat automat(base, nullptr);
    ObjectStateFields warp;
    warp.instructionId = 358;
    auto plainRecord = read(base, 1, objectStateTail({}));
    auto warpRecord = read(base, 1, objectStateTail(warp));
    std::unique_ptr<StateAutomat::State> plain(base.SA_CreateState(automat, *plainRecord));
    std::unique_ptr<StateAutomat::State> warping(base.SA_CreateState(automat, *warpRecord));

    // No flag at all: both answer as the default end, which waits for a running warp.
    EXPECT_EQ(base.SA_CheckCondition(*plain, 326), 1);
    EXPECT_EQ(base.SA_CheckCondition(*plain, 327), 1);
    base.SetWarpElapsed(10);
    EXPECT_EQ(base.SA_CheckCondition(*warping, 326), 0);
    EXPECT_EQ(base.SA_CheckCondition(*warping, 327), 0);
    EXPECT_EQ(base.SA_CheckCondition(*plain, 326), 1);

    // Only the second team's flag: 326 answers like 327.
    Prop flagTwo(*Level, "flag2", game::ClassGameObject, &other);
    Level->FlagTwo = &flagTwo;
    EXPECT_EQ(base.SA_CheckCondition(*plain, 327), 0);
    EXPECT_EQ(base.SA_CheckCondition(*plain, 326), 0);
    Prop flagTwoHeld(*Level, "flag2", game::ClassGameObject, &carrier);
    Level->FlagTwo = &flagTwoHeld;
    EXPECT_EQ(base.SA_CheckCondition(*plain, 326), 1);

    // The first team's flag decides 326 alone.
    Prop flagOne(*Level, "flag1", game::ClassGameObject, &other);
    Level->FlagOne = &flagOne;
    EXPECT_EQ(base.SA_CheckCondition(*plain, 326), 0);
    EXPECT_EQ(base.SA_CheckCondition(*plain, 327), 1);
}

// Every row is asked once with the busy soldier as the target and once without a target.
TEST_F(AutomatTest, ConditionTableWithAndWithoutATarget)
{
    Player main(*Level);
    main.m_health = 100.f;
    main.SetPosition({30.f, 0.f, 0.f});
    Level->Main = &main;
    GunDouble gun(*Level, 6);
    BusySoldier soldier(*Level);
    soldier.Gun = &gun;
    soldier.SetPosition({30.f, 5.f, 50.f});

    Prop object(*Level, "object");
    object.SetConditionValue(7);
    object.SetInitialFlags(static_cast<std::uint32_t>(game::objectFlag(0)));
    StateAutomat automat(object, nullptr);
    auto record = read(object, 1, objectStateTail({}));
    std::unique_ptr<StateAutomat::State> state(object.SA_CreateState(automat, *record));

    struct Row
    {
        int id;
        int withTarget;
        int withoutTarget;
    };
    const Row rows[] = {
        {-1, 1, 1},   {11, 7, 7},   {18, 1, 1},  {19, 1, 1},   {20, 1, 1},   {21, 0, 0},  {23, 1, 1},
        {24, 1, 1},   {25, 0, 0},   {27, 1, 0},  {28, 1, 0},   {29, 1, 0},   {30, 3, 0},  {31, 5, 0},
        {32, 0, 0},   {35, 0, 0},   {36, 0, 0},  {37, 0, 0},   {50, 0, 0},   {51, 0, 0},  {74, 1, 0},
        {83, 1, 0},   {101, 40, 0}, {102, 100, 100}, {161, 1, 0}, {188, 30, 30}, {189, 50, 0},
        {228, 9, 0},  {230, 0, 0},  {231, 1, 1}, {255, 1, 0},  {256, 0, 0},  {261, 0, 0}, {281, 12, 0},
        {316, 1, 0},  {999, 0, 0},  {72, 0, 0},  {220, 0, 0},
    };
    for (const Row& row : rows)
    {
        object.SetTarget(&soldier);
        EXPECT_EQ(object.SA_CheckCondition(*state, row.id), row.withTarget) << "condition " << row.id << " with";
        object.SetTarget(nullptr);
        EXPECT_EQ(object.SA_CheckCondition(*state, row.id), row.withoutTarget) << "condition " << row.id << " without";
    }

    // A target that is no character answers the character rows with 0.
    Prop crate(*Level, "crate");
    object.SetTarget(&crate);
    for (const int id : {27, 28, 29, 30, 31, 74, 101, 161, 255, 281})
        EXPECT_EQ(object.SA_CheckCondition(*state, id), 0) << "condition " << id;
    // 25: a dead character, or a spawn group that is no longer active.
    soldier.m_health = 0.f;
    object.SetTarget(&soldier);
    EXPECT_EQ(object.SA_CheckCondition(*state, 25), 1);
    Prop group(*Level, "group", game::ClassSpawnGroup);
    object.SetTarget(&group);
    EXPECT_EQ(object.SA_CheckCondition(*state, 25), 1);
    // The main character far away.
    main.SetPosition({500.f, 0.f, 0.f});
    EXPECT_EQ(object.SA_CheckCondition(*state, 231), 0);
}

// The conditions an object lets its automat read from its fields answer as the object's table
// does, for an object, a character and a class with a condition of its own; a class whose own
// condition constant is one of them leaves it out.
TEST_F(AutomatTest, FieldConditionsAnswerAsTheConditionTable)
{
    Player main(*Level);
    Level->Main = &main;
    Prop object(*Level, "object");
    SpawnGroup group(game::ClassSpawnGroup, nullptr, *Level);
    StateAutomat automat(object, nullptr);
    auto record = read(object, 1, objectStateTail({}));
    std::unique_ptr<StateAutomat::State> state(object.SA_CreateState(automat, *record));
    const auto listed = [](const GameObject& owner) {
        StateAutomat::FieldCondition fields[StateAutomat::k_maxFieldConditions];
        const int count = owner.SA_FieldConditions(fields, StateAutomat::k_maxFieldConditions);
        return std::vector<StateAutomat::FieldCondition>(fields, fields + count);
    };
    const std::uint32_t active = static_cast<std::uint32_t>(game::objectFlag(0));
    GameObject* const owners[] = {&object, &main, &group};
    for (GameObject* owner : owners)
    {
        std::vector<int> conditions;
        for (const StateAutomat::FieldCondition& field : listed(*owner))
            conditions.push_back(field.condition);
        EXPECT_EQ(conditions, (std::vector<int>{11, 24, 83}));
        for (const std::uint32_t flags : {0u, active, ~active, ~0u})
            for (GameObject* target : {static_cast<GameObject*>(nullptr), static_cast<GameObject*>(&main)})
            {
                owner->SetFlags(static_cast<int>(flags));
                owner->SetTarget(target);
                object.SetConditionValue(flags == 0 ? -3 : 7);
                for (const StateAutomat::FieldCondition& field : listed(*owner))
                    EXPECT_EQ(field.Read(), owner->SA_CheckCondition(*state, field.condition))
                        << (owner->GetName() ? owner->GetName() : "?") << ", condition " << field.condition << ", flags " << flags;
            }
        owner->SetTarget(nullptr);
    }
    // An object's update and focus-lost hooks wait for its 3D object; a character's never do.
    for (GameObject* owner : {static_cast<GameObject*>(&object), static_cast<GameObject*>(&group)})
    {
        const void* quiet = owner->SA_QuietWhileNull();
        ASSERT_NE(quiet, nullptr);
        SceneObject* held = nullptr;
        std::memcpy(&held, quiet, sizeof held);
        EXPECT_EQ(held, owner->GetSceneObject());
    }
    EXPECT_EQ(main.SA_QuietWhileNull(), nullptr);

    // Fewer slots than conditions: the first ones.
    StateAutomat::FieldCondition one[1];
    EXPECT_EQ(object.SA_FieldConditions(one, 1), 1);
    EXPECT_EQ(one[0].condition, 11);

    // A spawn group whose own condition is 83 answers it itself.
    ConstantsWriter constants;
    game::gameConstants([&constants](int g, int index, std::int32_t value) { constants.set(g, index, value); });
    constants.set(56, 82, 83);
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    std::vector<int> conditions;
    for (const StateAutomat::FieldCondition& field : listed(group))
        conditions.push_back(field.condition);
    EXPECT_EQ(conditions, (std::vector<int>{11, 24}));
}

// The HUD buttons' actions as level objects see them: the target's weapon pick n (220–222), any
// generic action (223), generic action n (224–227) and the main character's generic action
// (229) answer once, ending the action they saw.
TEST_F(AutomatTest, PickAndGenericActionsAnswerOnceAndEnd)
{
    Player main(*Level);
    Level->Main = &main;
    Player other(*Level, "other");
    Prop object(*Level, "object");
    object.SetTarget(&other);
    StateAutomat automat(object, nullptr);
    auto record = read(object, 1, objectStateTail({}));
    std::unique_ptr<StateAutomat::State> state(object.SA_CreateState(automat, *record));

    struct Row
    {
        bool pick;
        int index;
        int condition;
        bool answers;
    };
    const Row rows[] = {
        {true, 1, 221, true},   {true, 1, 220, false},  {true, 2, 222, true},  {true, 0, 223, false},
        {false, 2, 223, true},  {false, 2, 226, true},  {false, 2, 225, false}, {false, 3, 227, true},
        {false, 0, 221, false},
    };
    for (const Row& row : rows)
    {
        other.EndAction();
        ASSERT_TRUE(row.pick ? other.StartAction_PickWeapon(row.index) : other.StartAction_Generic(row.index));
        EXPECT_EQ(object.SA_CheckCondition(*state, row.condition), row.answers ? 1 : 0) << row.condition;
        EXPECT_EQ(other.IsPerformingAction(), !row.answers) << row.condition;
        // Seen once: the next look finds nothing running.
        EXPECT_EQ(object.SA_CheckCondition(*state, row.condition), 0) << row.condition;
    }
    // 229 reads the main character, not the target.
    other.EndAction();
    ASSERT_TRUE(other.StartAction_Generic(0));
    EXPECT_EQ(object.SA_CheckCondition(*state, 229), 0);
    ASSERT_TRUE(main.StartAction_Generic(1));
    EXPECT_EQ(object.SA_CheckCondition(*state, 229), 1);
    EXPECT_FALSE(main.IsPerformingAction());
    // Without a target character the target's rows answer 0.
    object.SetTarget(nullptr);
    EXPECT_EQ(object.SA_CheckCondition(*state, 223), 0);
}

TEST_F(AutomatTest, BlockedStepFindsTheOppositeQuarterTurnWhateverTheFirstTurn)
{
    // The walker stands on the middle tile; only the tile behind it is walkable.
    Finder paths(oneGrid(PathGridRecord::fromMap({"#####", "##.##", "##.##", "#####", "#####"}, 100)));
    Level->Paths = paths.Search.get();
    Prop walker(*Level, "walker");
    walker.SetPosition({200.f, 0.f, 200.f});
    const korin::core::vector3d<float> ahead(0.f, 0.f, 100.f);
    EXPECT_TRUE(walker.IsStepBlocked(ahead));
    EXPECT_FALSE(walker.IsStepBlocked({0.f, 0.f, -100.f}));
    for (int i = 0; i < 40; ++i)
    {
        const korin::core::vector3d<float> found = walker.FindFreeStepDirection(ahead);
        EXPECT_NEAR(found.X, 0.f, 1e-3f);
        EXPECT_NEAR(found.Z, -100.f, 1e-3f);
    }
    // A short step is first tried as a whole tile.
    const korin::core::vector3d<float> back = walker.FindFreeStepDirection({0.f, 0.f, -10.f});
    EXPECT_NEAR(back.Z, -10.f, 1e-3f);
    Level->Paths = nullptr;
}

TEST_F(AutomatTest, BlockedStepTriesQuarterTurnsAndKeepsItsDirectionWhenNoneIsFree)
{
    // Without a path-finding grid every step is blocked: the first direction stays.
    Prop walker(*Level, "walker");
    const korin::core::vector3d<float> d(3.f, 0.f, 4.f);
    EXPECT_TRUE(walker.IsStepBlocked(d));
    const korin::core::vector3d<float> kept = walker.FindFreeStepDirection(d);
    EXPECT_FLOAT_EQ(kept.X, 3.f);
    EXPECT_FLOAT_EQ(kept.Z, 4.f);
}

// The walking state (59/2) of a character, each of its four directions on one animation.
constexpr int ahead = 10, back = 11, negX = 12, posX = 13;
class WalkTest : public AutomatTest
{
protected:
    std::unique_ptr<StateAutomat::State> walkingState(Character& walker, StateAutomat& automat)
    {
        // The state reads its record as long as it lives.
        WalkRecord = read(walker, 2, moveStateTail({}, "", "", "", false));
        std::unique_ptr<StateAutomat::State> state(walker.SA_CreateState(automat, *WalkRecord));
        auto* move = dynamic_cast<MoveState*>(state.get());
        if (!move)
            return nullptr;
        move->Primary().SetIds(&ahead, 1);
        move->Back().SetIds(&back, 1);
        move->NegX().SetIds(&negX, 1);
        move->PosX().SetIds(&posX, 1);
        return state;
    }
    std::unique_ptr<Structs::SA_State> WalkRecord;
};

// A walking state picks its animation from the way the character goes, in the character's own
// frame whatever its yaw; a character that goes nowhere walks as it faces.
TEST_F(WalkTest, WalkingStatePicksItsAnimationFromTheWayTheCharacterGoes)
{
    Player walker(*Level);
    StateAutomat automat(walker, nullptr);
    const std::unique_ptr<StateAutomat::State> state = walkingState(walker, automat);
    ASSERT_NE(state, nullptr);
    struct Row
    {
        korin::core::vector3d<float> input;
        int anim;
    };
    const Row rows[] = {{{0.f, 0.f, 1.f}, ahead}, {{0.f, 0.f, -0.5f}, back}, {{1.f, 0.f, 0.f}, posX},
                        {{-1.f, 0.f, 0.2f}, negX}, {{0.f, 0.f, 0.f}, ahead}};
    for (const float yaw : {0.f, 1.2f, -2.5f})
        for (const Row& row : rows)
        {
            walker.SetRotation({0.f, yaw, 0.f});
            walker.Move(row.input);
            float w0 = 0.f;
            float w1 = 0.f;
            EXPECT_EQ(walker.GetStateAnim(*state, nullptr, w0, w1), row.anim)
                << "yaw " << yaw << ", input " << row.input.X << " " << row.input.Z;
        }

    // Ahead is blocked on the grid and only the tile behind is free: the walk turns round.
    Finder paths(oneGrid(PathGridRecord::fromMap({"#####", "##.##", "##.##", "#####", "#####"}, 100)));
    Level->Paths = paths.Search.get();
    walker.SetPosition({200.f, 0.f, 200.f});
    walker.SetRotation({0.f, 0.f, 0.f});
    walker.Move({0.f, 0.f, 1.f});
    float w0 = 0.f;
    float w1 = 0.f;
    EXPECT_EQ(walker.GetStateAnim(*state, nullptr, w0, w1), back);
    walker.Move({0.f, 0.f, -1.f});
    EXPECT_EQ(walker.GetStateAnim(*state, nullptr, w0, w1), back);
    Level->Paths = nullptr;
}


// A soldier of the level (not the player) whose root-motion steps the test takes.
class Walker : public Character
{
public:
    explicit Walker(World& world) : Character(game::ClassCharacter, nullptr, world) {}
    bool IsHuman() const override { return true; }
    using GameObject::TryMotionStep;
};

// A crate one tile ahead obstructs this soldier alone: it is marked on the grid only while his
// walk looks ahead and while his step is tried, and then he turns aside instead of walking on,
// and his step stops short of its tile instead of walking through it.
TEST_F(WalkTest, ALocalObstructorAheadTurnsTheWalkAndStopsTheStepShortOfIt)
{
    // Tiles of 100 whose edges lie on whole hundreds, as the level's grids lay them.
    Finder paths(oneGrid(PathGridRecord::fromMap({".....", ".....", ".....", ".....", "....."}, 100, 50, 50)));
    Level->Paths = paths.Search.get();
    Walker walker(*Level);
    StateAutomat automat(walker, nullptr);
    const std::unique_ptr<StateAutomat::State> state = walkingState(walker, automat);
    ASSERT_NE(state, nullptr);

    Thing crate(*Level, "crate");
    crate.SetPosition({250.f, 0.f, 350.f});
    crate.SetLocalBox({-40.f, 0.f, -40.f}, {40.f, 50.f, 40.f});
    PhysicalMap::CollisionResult floor;
    floor.type = PhysicalMap::k_hitFloor;
    floor.index = 0;
    floor.distance = 1.f;
    crate.SetFloor(floor);
    const auto crateMarked = [&] { return paths.Search->IsZoneObstructed(240.f, 340.f, 260.f, 360.f, 0); };

    const korin::core::vector3d<float> start(250.f, 0.f, 250.f);
    const korin::core::vector3d<float> step(0.f, 0.f, 120.f);
    float w0 = 0.f, w1 = 0.f;
    // Not his obstructor: he walks on, and steps into the crate's tile.
    walker.SetPosition(start);
    walker.Move({0.f, 0.f, 1.f});
    EXPECT_EQ(walker.GetStateAnim(*state, nullptr, w0, w1), ahead);
    walker.TryMotionStep(step, 33);
    EXPECT_FLOAT_EQ(walker.GetPosition().Z, 370.f);

    walker.AddLocalObstructor(&crate);
    for (int i = 0; i < 20; ++i)
    {
        walker.SetPosition(start);
        walker.Move({0.f, 0.f, 1.f});
        const int anim = walker.GetStateAnim(*state, nullptr, w0, w1);
        EXPECT_NE(anim, ahead);
        EXPECT_TRUE(anim == back || anim == negX || anim == posX) << anim;
        EXPECT_FALSE(crateMarked());
    }
    walker.SetPosition(start);
    walker.TryMotionStep(step, 33);
    EXPECT_TRUE(walker.IsMotionBlocked());
    EXPECT_FLOAT_EQ(walker.GetPosition().Z, 298.f);
    // The crate obstructs nobody else once his step is taken.
    EXPECT_FALSE(crateMarked());
    EXPECT_EQ(crate.GetFlags() & static_cast<std::uint32_t>(GetConstant(19, 21)), 0u);
    // Taken off his list, it no longer stands in his way.
    walker.RemoveLocalObstructor(&crate);
    walker.TryMotionStep(step, 33);
    EXPECT_FLOAT_EQ(walker.GetPosition().Z, 418.f);
    Level->Paths = nullptr;
}

} // namespace
} // namespace test
} // namespace tarn
