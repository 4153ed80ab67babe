#pragma once
// The writer-made sample level loaded in its eighteen steps on the null driver, for the tests
// that play on it.

#include <gtest/gtest.h>

#include <memory>

#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/StateAutomat.h"
#include "game/objects/GameObject.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/Objective.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/LevelFolderWriter.h"

namespace tarn {
namespace test {

class SampleLevelTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        Level = levelFolder();
        Prepare(Level);
        ASSERT_TRUE(Level.write(Folder.path()));
        FileManager::Init();
        LoadConstants();
        App->takeDevice(new WorldDevice());
        Harness = std::make_unique<LevelLoadHarness>();
        ASSERT_TRUE(Harness->IsReady()) << Harness->GetError();
        testing::internal::CaptureStdout();
        const bool loaded = Harness->Load(Level.worldId);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded);
        ASSERT_NE(Harness->GetWorld(), nullptr);
    }
    void TearDown() override
    {
        Harness.reset();
        SceneAnimationSet::ClearAnimationSets();
        SceneObject::DiscardGlowMaterial();
        DataFolderTest::TearDown();
    }
    // Changes the level's files before they are written; nothing by default.
    virtual void Prepare(LevelFolder& level) { (void)level; }
    // The index of the automat's current state; −1 when none.
    static int stateIndex(const GameObject& object)
    {
        const StateAutomat* automat = object.GetAutomat();
        const StateAutomat::State* state = automat ? automat->GetCurrentState() : nullptr;
        for (int i = 0; state && i < automat->GetStateCount(); ++i)
            if (automat->GetState(i) == state)
                return i;
        return -1;
    }

    LevelFolder Level;
    std::unique_ptr<LevelLoadHarness> Harness;
};

// The sample level with the running game's state, as the world finds it during a reload.
class SampleGameplayTest : public SampleLevelTest
{
protected:
    void SetUp() override
    {
        SampleLevelTest::SetUp();
        Gameplay::s_instance = Harness->GetGameplay();
    }
    void TearDown() override
    {
        Gameplay::s_instance = nullptr;
        SampleLevelTest::TearDown();
    }

    World& world() const { return *Harness->GetWorld(); }
    ObjectiveEngine& objectives() const { return *Harness->GetGameplay()->GetObjectiveEngine(); }
};

} // namespace test
} // namespace tarn
