// A state's entry and update on an object with an animated 3D object: the cross-fade and speed
// of the state, an animation already playing in a loop, and one that has just finished; the
// holder's weapon and reload skill on entry; and the base animations an object loads.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/characters/Character.h"
#include "game/multiplayer/RanksMP.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/Structs.h"
#include "game/objects/Weapon.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/World.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/StateAutomatWriter.h"

using namespace tarn::test;
using namespace tarn::test::game;

namespace {

class SceneWorld : public World
{
public:
    explicit SceneWorld(CustomSceneManager* scene)
    {
        m_sceneManager = scene;
        m_objectManager = new GameObjectManager(*this);
    }
    ~SceneWorld() override { m_sceneManager = nullptr; }
};

class Figure : public GameObject
{
public:
    Figure(World& world, SceneObject* object, int classId = ClassGameObject, GameObject* owner = nullptr)
        : GameObject(classId, owner, world)
    {
        m_sceneObject = object;
    }
    ~Figure() override { m_sceneObject = nullptr; }
};

// An object whose base animation the test names.
class Based : public GameObject
{
public:
    explicit Based(World& world) : GameObject(ClassGameObject, nullptr, world) {}
    void SetBaseAnim(const char* name)
    {
        delete[] m_baseAnim;
        m_baseAnim = new char[std::strlen(name) + 1];
        std::strcpy(m_baseAnim, name);
    }
};

char* ownedText(const char* text)
{
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

// Whether the object's animation of a resource is loaded.
bool isLoaded(const GameObject& object, int resource)
{
    SceneObject* scene = object.GetSceneObject();
    const int index = scene ? scene->FindAnim(resource) : -1;
    const SceneAnimationSet* set = scene ? scene->GetAnimationSet() : nullptr;
    const SceneAnimationSet::Anim* anim = set ? set->GetAnim(index) : nullptr;
    return anim && anim->partCount > 0;
}

// A gun whose default animation is the figure's idle.
class Gun : public Weapon
{
public:
    Gun(World& world, SceneObject* object, int idle) : Weapon(ClassWeapon, nullptr, world)
    {
        m_sceneObject = object;
        m_idleAnims.SetIds(&idle, 1);
    }
    ~Gun() override { m_sceneObject = nullptr; }
};

// A soldier holding the gun, reloading when told, with a match skill; its body is a figure.
class Holder : public Character
{
public:
    Holder(World& world, Weapon* gun, SceneObject* body = nullptr, bool main = false)
        : Character(ClassCharacter, nullptr, world), Gun(gun)
    {
        m_sceneObject = body;
        if (main)
            m_characterFlags = static_cast<std::uint32_t>(MainCharacterFlag);
    }
    ~Holder() override { m_sceneObject = nullptr; }
    Weapon* GetCurrentWeapon() const override { return Gun; }
    bool IsPerformingAction_Reload() const override { return Reloading; }

    Weapon* Gun;
    bool Reloading = false;
};

class AutomatSceneTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        ConstantsWriter constants;
        gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        // The match skills name themselves by these texts.
        for (int n = 0; n < 256; ++n)
            constants.set(81, n, n);
        // Loaded objects ask whether the world has fog.
        constants.set(72, 2, 1 << 2);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        startDevice();
        Level = std::make_unique<SceneWorld>(scene());
    }
    void TearDown() override
    {
        Level.reset();
        WorldFixture::TearDown();
    }

    // A plain state record read by the object, playing `anim`.
    std::unique_ptr<GameObjectState> makeState(GameObject& object, const ObjectStateFields& fields,
                                               std::vector<AutomatTransition> transitions, int anim)
    {
        AutomatState s;
        s.type = stateType(1);
        s.transitions = std::move(transitions);
        s.extra = objectStateTail(fields);
        std::string bytes = buildStateAutomat({s}).substr(4);
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        Records.emplace_back(object.SA_CreateStateData(s.type, stream));
        auto state = std::make_unique<GameObjectState>(*Records.back());
        state->Primary().SetIds(&anim, 1);
        return state;
    }

    // A weapon state (59/0) playing `anim` for weapon type 0; with a per-weapon name, the weapon
    // plays `weaponAnim`.
    std::unique_ptr<CharacterWeaponState> makeWeaponState(GameObject& object, const ObjectStateFields& fields, int anim,
                                                          const char* weaponName = "", int weaponAnim = -1)
    {
        const int type = stateType(0);
        AutomatState s;
        s.type = type;
        s.extra = extraNameStateTail(fields, weaponName);
        std::string bytes = buildStateAutomat({s}).substr(4);
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        Records.emplace_back(object.SA_CreateStateData(type, stream));
        auto state = std::make_unique<CharacterWeaponState>(*Records.back());
        state->Primary().SetIds(&anim, 1);
        if (weaponAnim != -1)
            state->WeaponList(0)->SetIds(&weaponAnim, 1);
        return state;
    }

    std::unique_ptr<SceneWorld> Level;
    std::vector<std::unique_ptr<Structs::SA_State>> Records;
};

} // namespace

TEST_F(AutomatSceneTest, StateSwitchesWithItsCrossFadeAndPlaysAtItsSpeed)
{
    SceneObject* figure = animatedFigure();
    figure->SwitchAnim(Idle, 0, SceneObject::k_timeRestart);
    Figure object(*Level, figure);
    ObjectStateFields walking;
    walking.animSpeedPercent = 50;
    walking.blendTime = 400;
    auto state = makeState(object, walking, {}, Walk);

    object.SA_OnFocusGain(*state);
    EXPECT_EQ(figure->GetCurrentAnim(), Walk);
    EXPECT_EQ(object.GetStateAnimId(), Walk);
    EXPECT_EQ(figure->GetBlendTotal(), 200);
    EXPECT_FLOAT_EQ(object.GetAnimSpeed(), 0.5f);
    const int before = figure->GetTime();
    object.SA_OnUpdate(*state, 100);
    EXPECT_EQ(figure->GetTime() - before, 50);

    // Entered again while the walk loops: it goes on where it was.
    const int playing = figure->GetTime();
    object.SA_OnFocusGain(*state);
    EXPECT_EQ(figure->GetTime(), playing);
    EXPECT_EQ(figure->GetCurrentAnim(), Walk);
}

// Condition 19 holds the state while the animation is inside its cross-fade: it measures the
// animation's own clock, which runs at the state's speed, against the fade the switch started.
TEST_F(AutomatSceneTest, TheCrossFadeConditionWaitsForTheAnimationClockToPassTheFade)
{
    SceneObject* figure = animatedFigure();
    figure->SwitchAnim(Idle, 0, SceneObject::k_timeRestart);
    Figure object(*Level, figure);
    ObjectStateFields walking;
    walking.animSpeedPercent = 50;
    walking.blendTime = 400;
    auto state = makeState(object, walking, {AutomatTransition({19}, 0)}, Walk);

    object.SA_OnFocusGain(*state);
    ASSERT_EQ(figure->GetCurrentAnim(), Walk);
    ASSERT_EQ(figure->GetBlendTotal(), 200);
    EXPECT_EQ(object.SA_CheckCondition(*state, 19), 0) << "the fade has just begun";
    // 300 ms in the state move the half-speed walk 150 ms: still inside its 200 ms fade.
    object.SA_OnUpdate(*state, 300);
    ASSERT_EQ(figure->GetTime(), 150);
    EXPECT_EQ(object.SA_CheckCondition(*state, 19), 0) << "150 ms of a 200 ms fade";
    object.SA_OnUpdate(*state, 300);
    ASSERT_FALSE(figure->IsAnimFinished());
    EXPECT_EQ(object.SA_CheckCondition(*state, 19), 1) << "past the fade";

    // Entered again while the walk loops: nothing switches, no fade runs, nothing to wait for.
    object.SA_OnFocusGain(*state);
    ASSERT_EQ(figure->GetBlendTotal(), 0);
    EXPECT_EQ(object.SA_CheckCondition(*state, 19), 1) << "the running walk kept";
}

TEST_F(AutomatSceneTest, AFinishedAnimationRestartsWhenTheStateAsksForIt)
{
    SceneObject* figure = animatedFigure();
    figure->SwitchAnim(Idle, 0, SceneObject::k_timeRestart);
    Figure object(*Level, figure);
    // The state waits for the end of its animation, which therefore does not loop.
    auto state = makeState(object, ObjectStateFields{}, {AutomatTransition({18}, 0)}, Walk);
    object.SA_OnFocusGain(*state);
    ASSERT_EQ(figure->GetCurrentAnim(), Walk);
    EXPECT_EQ(object.SA_CheckCondition(*state, 18), 0);
    for (int i = 0; i < 200 && !figure->IsAnimFinished(); ++i)
        object.SA_OnUpdate(*state, 100);
    ASSERT_TRUE(figure->IsAnimFinished());
    EXPECT_EQ(object.SA_CheckCondition(*state, 18), 1);

    object.SA_OnFocusGain(*state);
    EXPECT_EQ(figure->GetCurrentAnim(), Walk);
    EXPECT_FALSE(figure->IsAnimFinished());
    EXPECT_LT(figure->GetTime(), figure->GetAnimLength() - 1);
}

TEST_F(AutomatSceneTest, ResolvingAgainOnALoadedAnimationSetKeepsTheIds)
{
    SceneObject* figure = animatedFigure();
    Figure object(*Level, figure);
    ASSERT_NE(figure->GetAnimationSet(), nullptr);
    GameObjectStateAnimId list;
    list.SetIds(&Walk, 1);
    list.ResolveAnims("self", object);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAnimId(0), Walk);
    // An empty list is resolved.
    GameObjectStateAnimId fresh;
    fresh.ResolveAnims("self", object);
    EXPECT_EQ(fresh.GetAnimId(0), 0);

    // Slots past the ids a list holds are unresolved, whatever an earlier longer list left in
    // them: they are resolved anew from their names.
    GameObjectStateAnimId shorter;
    const int three[] = {Walk, Turn, Idle};
    shorter.SetIds(three, 3);
    shorter.SetIds(three, 1);
    GameObjectStateAnimId::AnimNames names;
    names.count = 3;
    names.ids[0] = GameObjectStateAnimId::k_nameSelf;
    names.ids[1] = GameObjectStateAnimId::k_nameSelf;
    names.ids[2] = GameObjectStateAnimId::k_nameBase;
    shorter.ResolveAnimIds(object, names, true);
    ASSERT_EQ(shorter.GetCount(), 3);
    EXPECT_EQ(shorter.GetAnimId(0), Walk);
    EXPECT_EQ(shorter.GetAnimId(1), 0);
    EXPECT_EQ(shorter.GetAnimId(2), 1);
}

TEST_F(AutomatSceneTest, AHugeStateSpeedOrBlendKeepsTheClockInRange)
{
    SceneObject* figure = animatedFigure();
    figure->SwitchAnim(Idle, 0, SceneObject::k_timeRestart);
    Figure object(*Level, figure);
    ObjectStateFields racing;
    racing.animSpeedPercent = 2147483647;
    racing.blendTime = 2147483647;
    auto state = makeState(object, racing, {AutomatTransition({19}, 0)}, Walk);
    // Entered, tested and updated for many frames: no overflow (the sanitizers stop on one),
    // and the looping walk's clock only grows up to its end of range.
    object.SA_OnFocusGain(*state);
    EXPECT_EQ(figure->GetCurrentAnim(), Walk);
    object.SA_CheckCondition(*state, 19);
    int last = figure->GetTime();
    for (int i = 0; i < 10; ++i)
    {
        object.SA_OnUpdate(*state, 33);
        EXPECT_GE(figure->GetTime(), last);
        last = figure->GetTime();
    }
}

// The arms' weapon state plays faster while their owner reloads with the match's reload skill.
TEST_F(AutomatSceneTest, TheReloadSkillQuickensTheArmsWeaponStateWhileReloading)
{
    SceneObject* gunFigure = animatedFigure();
    Gun gun(*Level, gunFigure, Idle);
    Holder soldier(*Level, &gun);
    soldier.m_mpSkill = SkillsMP::SKILL_RELOAD_SPEED;
    soldier.m_mpSkillLevel = 2;
    const float quicker = 1.f + static_cast<float>(SkillsMP::GetSkill(SkillsMP::SKILL_RELOAD_SPEED, 2).value) / 100.f;
    ASSERT_GT(quicker, 1.f);
    ObjectStateFields reload;
    reload.animSpeedPercent = 50;
    struct Row
    {
        const char* what;
        bool reloading;
        int skill;
        float speed;
    };
    const Row rows[] = {
        {"reloading with the skill", true, SkillsMP::SKILL_RELOAD_SPEED, 0.5f * quicker},
        {"not reloading", false, SkillsMP::SKILL_RELOAD_SPEED, 0.5f},
        {"another skill", true, SkillsMP::SKILL_RECOIL, 0.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SceneObject* figure = animatedFigure();
        figure->SwitchAnim(Idle, 0, SceneObject::k_timeRestart);
        Figure arms(*Level, figure, ClassFPArms, &soldier);
        soldier.Reloading = row.reloading;
        soldier.m_mpSkill = static_cast<std::int16_t>(row.skill);
        auto state = makeWeaponState(arms, reload, Walk);
        arms.SA_OnFocusGain(*state);
        EXPECT_EQ(figure->GetCurrentAnim(), Walk);
        EXPECT_FLOAT_EQ(arms.GetAnimSpeed(), row.speed);
    }
}

// A weapon state with an animation of the weapon's own makes it the weapon's state animation,
// which the weapon's update then plays on.
TEST_F(AutomatSceneTest, AWeaponStatePlaysTheWeaponsOwnAnimationOnItsUpdates)
{
    SceneObject* gunFigure = animatedFigure();
    Gun gun(*Level, gunFigure, Idle);
    SceneObject* body = animatedFigure();
    body->SwitchAnim(Idle, 0, SceneObject::k_timeRestart);
    Holder soldier(*Level, &gun, body);
    ObjectStateFields reload;
    auto state = makeWeaponState(soldier, reload, Walk, "reload", Turn);
    soldier.SA_OnFocusGain(*state);
    EXPECT_EQ(body->GetCurrentAnim(), Walk);
    EXPECT_EQ(gunFigure->GetCurrentAnim(), Turn);
    EXPECT_EQ(gun.GetStateAnimId(), Turn);
    const int before = gunFigure->GetTime();
    gun.Update(100);
    EXPECT_EQ(gunFigure->GetTime() - before, 100);
}

// A state that does not play the weapon puts it back to its default animation, for the arms and
// for soldiers, but not in the player's own body, whose weapon the arms play.
TEST_F(AutomatSceneTest, AStateWithoutTheWeaponPutsItToRestExceptInThePlayersBody)
{
    struct Row
    {
        const char* what;
        bool arms;
        bool main;
        bool rests;
    };
    const Row rows[] = {
        {"the arms", true, true, true},
        {"a soldier", false, false, true},
        {"the player's body", false, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SceneObject* gunFigure = animatedFigure();
        gunFigure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
        Gun gun(*Level, gunFigure, Idle);
        SceneObject* body = animatedFigure();
        body->SwitchAnim(Idle, 0, SceneObject::k_timeRestart);
        Holder soldier(*Level, &gun, row.arms ? nullptr : body, row.main);
        Figure arms(*Level, body, ClassFPArms, &soldier);
        GameObject& entering = row.arms ? static_cast<GameObject&>(arms) : soldier;
        auto state = makeState(entering, ObjectStateFields{}, {}, Turn);
        entering.SA_OnFocusGain(*state);
        EXPECT_EQ(body->GetCurrentAnim(), Turn);
        EXPECT_EQ(gunFigure->GetCurrentAnim(), row.rests ? Idle : Walk);
    }
}

// The base animations: a wildcard name loads every animation it stands for, a plain one also
// gives the base animation's id; an object without automat loads its base animation's names
// when it loads.
TEST_F(AutomatSceneTest, BaseAnimationsAreLoadedByTheirNamesWithWildcards)
{
    Structs::GameObjectBasic record;
    record.mesh = Ids.figure;
    Based turning(*Level);
    turning.Load(record);
    ASSERT_NE(turning.GetSceneObject(), nullptr);
    EXPECT_FALSE(isLoaded(turning, Ids.turn));
    turning.SetBaseAnim("t*");
    turning.PreloadBaseAnimations();
    EXPECT_TRUE(isLoaded(turning, Ids.turn));
    EXPECT_FALSE(isLoaded(turning, Ids.idle));
    EXPECT_EQ(turning.GetBaseAnimId(), -1) << "a wildcard names no resource of its own";
    turning.SetBaseAnim("idle");
    turning.PreloadBaseAnimations();
    EXPECT_TRUE(isLoaded(turning, Ids.idle));
    EXPECT_EQ(turning.GetBaseAnimId(), turning.GetSceneObject()->FindAnim(Ids.idle));

    Structs::GameObjectBasic walkingRecord;
    walkingRecord.mesh = Ids.figure;
    walkingRecord.baseAnim = ownedText("Walk");
    EXPECT_FALSE(isLoaded(turning, Ids.walk));
    Based walking(*Level);
    walking.Load(walkingRecord);
    EXPECT_TRUE(isLoaded(walking, Ids.walk));
}
