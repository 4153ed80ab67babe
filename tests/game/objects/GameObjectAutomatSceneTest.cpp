// A state's entry and update on an object with an animated 3D object: the cross-fade and speed
// of the state, an animation already playing in a loop, and one that has just finished.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/ObjectStates.h"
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
    Figure(World& world, SceneObject* object) : GameObject(ClassGameObject, nullptr, world) { m_sceneObject = object; }
    ~Figure() override { m_sceneObject = nullptr; }
};

class AutomatSceneTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        ConstantsWriter constants;
        gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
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
