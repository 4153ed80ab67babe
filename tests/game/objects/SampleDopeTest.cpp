// The sample level's dope sheets heard through the real sound engine: the door's slide at the
// first frame of its opening, and the crates' thud as they land when the level starts. The
// sound manager reads the sample's own WAV files, its mix going into the PCM stand-in's memory.

#include <gtest/gtest.h>

#include "game/app/FileManager.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/TriggerZone.h"
#include "game/app/GameSounds.h"
#include "game/sound/SoundManagerTamber.h"
#include "game/world/AnimScript.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "platform/qsa/testing.h"
#include "tests/game/world/SampleLevelFixture.h"
#include "tools/writers/SampleObjectsWriter.h"

namespace tarn {
namespace test {
namespace {

namespace device = platform::qsa::testing;

class SampleDopeTest : public SampleLevelTest
{
protected:
    void SetUp() override
    {
        SampleLevelTest::SetUp();
        if (HasFatalFailure())
            return;
        device::reset();
        device::useMemoryCapture(false);
        createGameSoundManager();
        Sounds = dynamic_cast<SoundManagerTamber*>(SoundManager::s_instance);
        ASSERT_NE(Sounds, nullptr);
    }
    void TearDown() override
    {
        delete SoundManager::s_instance;
        SoundManager::s_instance = nullptr;
        device::reset();
        SampleLevelTest::TearDown();
    }

    GameObject* find(const char* name) const
    {
        return Harness->GetWorld()->GetGameObjectManager()->GetGameObjectByName(name);
    }
    // Whether the sound has been started since the manager was made.
    bool started(int id) const
    {
        const SoundManagerTamber::SoundRecord* record = Sounds->GetRecord(id);
        return record && record->startTime >= 0;
    }

    // The event count of the sheet the script plays.
    static int eventsOf(const AnimScript& script)
    {
        const AnimScript::AnimDopeSheetSet::Sheet* sheet = script.GetSheetSet()->GetSheet(script.GetCurrentSheet());
        return sheet ? sheet->eventCount : 0;
    }

    SoundManagerTamber* Sounds = nullptr;
};

TEST_F(SampleDopeTest, TheDoorSlidesWithTheSoundOfItsDopeSheetOnceItStartsOpening)
{
    GameObject* player = Harness->GetWorld()->GetMainCharacter();
    GameObject* door = find("door_hall");
    auto* zone = dynamic_cast<TriggerZone*>(find("zone_door"));
    ASSERT_TRUE(player && door && zone);
    // The sounds are the sample's files, each the length it was written with.
    for (const int id : {sample::DoorSlideSound, sample::DoorSound, sample::CrateThudSound})
        Sounds->LoadSound(id);
    EXPECT_EQ(Sounds->GetDuration(sample::DoorSlideSound), 500);
    EXPECT_EQ(Sounds->GetDuration(sample::DoorSound), 60);
    EXPECT_EQ(Sounds->GetDuration(sample::CrateThudSound), 120);
    EXPECT_EQ(FileManager::s_mgr->_GetId(sample::DoorSlideSoundName), sample::DoorSlideSound);

    Harness->Update(16, 4);
    ASSERT_EQ(stateIndex(*door), 2);
    EXPECT_FALSE(started(sample::DoorSlideSound));
    EXPECT_FALSE(started(sample::DoorSound));

    const korin::core::aabbox3d<float>& box = zone->GetZone(0);
    player->SetPosition({(box.MinEdge.X + box.MaxEdge.X) / 2, zone->GetPosition().Y, (box.MinEdge.Z + box.MaxEdge.Z) / 2});
    player->UpdateFloor(false);
    int tick = 0;
    for (; tick < 60 && stateIndex(*door) != 5; ++tick)
        Harness->Update(16);
    ASSERT_EQ(stateIndex(*door), 5);
    // The latch sounds as the opening state is entered; the slide comes with the opening
    // animation's first frame, which its dope sheet plays.
    EXPECT_TRUE(started(sample::DoorSound));
    Harness->Update(16, 2);
    ASSERT_NE(door->GetAnimScript(), nullptr);
    const AnimScript& script = *door->GetAnimScript();
    EXPECT_EQ(script.GetCurrentSheet(), door->GetSceneObject()->GetCurrentMasterAnim());
    ASSERT_NE(script.GetSheetSet()->GetSheet(script.GetCurrentSheet()), nullptr);
    EXPECT_EQ(script.GetSheetSet()->GetSheet(script.GetCurrentSheet())->eventCount, 1);
    EXPECT_EQ(script.GetNextEvent(), 1);
    EXPECT_TRUE(started(sample::DoorSlideSound));
    EXPECT_TRUE(Sounds->IsPlaying(sample::DoorSlideSound, false));

    // Open and standing: the standing animation has no sheet, and the slide is not heard again.
    for (; tick < 120 && stateIndex(*door) != 6; ++tick)
        Harness->Update(16);
    ASSERT_EQ(stateIndex(*door), 6);
    EXPECT_EQ(eventsOf(script), 0);
}

// The object's animation script is made when its animations are resolved at load (the door's
// from its dope sheets); switching animations plays it on and makes none.
struct AnimScriptAccess : GameObject
{
    static void Drop(GameObject& object)
    {
        AnimScript*& script = object.*(&AnimScriptAccess::m_animScript);
        delete script;
        script = nullptr;
    }
};

TEST_F(SampleDopeTest, SwitchingAnimationsMakesNoAnimationScript)
{
    GameObject* door = find("door_hall");
    ASSERT_NE(door, nullptr);
    ASSERT_NE(door->GetAnimScript(), nullptr);
    SceneObject* scene = door->GetSceneObject();
    ASSERT_NE(scene, nullptr);
    ASSERT_GT(scene->GetNumAnims(), 2);
    AnimScriptAccess::Drop(*door);
    door->SwitchAnim(2, 0, SceneObject::k_timeRestart);
    EXPECT_EQ(scene->GetCurrentAnim(), 2);
    EXPECT_EQ(door->GetAnimScript(), nullptr);
}

TEST_F(SampleDopeTest, TheCratesShareTheirDopeSheetsAndThudAsTheyLandThenRest)
{
    GameObject* crates[] = {find("crate_1"), find("crate_2"), find("crate_3")};
    for (GameObject* crate : crates)
        ASSERT_NE(crate, nullptr);
    EXPECT_FALSE(started(sample::CrateThudSound));

    // The settling takes 400 ms; its landing (frame 7) comes at 233 ms.
    Harness->Update(16, 8);
    EXPECT_FALSE(started(sample::CrateThudSound));
    for (int tick = 0; tick < 60 && stateIndex(*crates[2]) != 1; ++tick)
        Harness->Update(16);
    EXPECT_TRUE(started(sample::CrateThudSound));

    const AnimScript::AnimDopeSheetSet* shared = nullptr;
    for (GameObject* crate : crates)
    {
        EXPECT_EQ(stateIndex(*crate), 1) << crate->GetName();
        ASSERT_NE(crate->GetAnimScript(), nullptr) << crate->GetName();
        const AnimScript& script = *crate->GetAnimScript();
        if (!shared)
            shared = script.GetSheetSet();
        EXPECT_EQ(script.GetSheetSet(), shared);
        // Resting: the rest animation has no sheet of its own.
        EXPECT_EQ(script.GetCurrentSheet(), crate->GetSceneObject()->GetCurrentMasterAnim());
        EXPECT_EQ(eventsOf(script), 0);
    }
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->refCount, 3);
    // One sheet: the settling's, its one event the thud at the landing frame.
    int sheets = 0;
    for (int animation = 0; animation < shared->GetSheetCount(); ++animation)
        if (const AnimScript::AnimDopeSheetSet::Sheet* sheet = shared->GetSheet(animation); sheet && sheet->eventCount)
        {
            ++sheets;
            ASSERT_EQ(sheet->eventCount, 1);
            EXPECT_EQ(sheet->frames[0], sample::CrateThudFrame);
        }
    EXPECT_EQ(sheets, 1);
}

} // namespace
} // namespace test
} // namespace tarn
