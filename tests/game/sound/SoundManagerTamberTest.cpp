// The game's sound manager on the real sound engine, its update thread and its output driver, with
// the mix going into the PCM stand-in's memory capture. The resource index, the constants table
// and the application folder are doubles: a table of files written to a scratch folder.
//
// Checks of the mix wait for the capture to show a steady value; they assert what the mix holds,
// never how soon it holds it.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/sound/SoundManagerTamber.h"
#include "platform/qsa/testing.h"
#include "src/libs/tamber/src/TamberEngine.h"
#include "tests/game/sound/SoundManagerFixture.h"

using namespace tarn::test::sound;

// --- records, loading and the game-side clock ----------------------------------------------------

TEST_F(SoundManagerFixture, TheFolderIsReadByPrefixAndOnlyEffectsAndMusicLoadAtOnce)
{
    // The files must be in place before Create, as the manager takes its records from the folder
    // then. Where AddFile is given 4800 as its last argument, the sound lasts 100 ms; left out, as
    // here, the length comes to 2000 ms.
    const int sfx = AddFile("sfx_click", 1, 100);
    const int mus = AddFile("mus_theme", 2, 100, 100);
    const int cin = AddFile("cin_intro", 1, 100);
    const int vfx = AddFile("vfx_boom", 1, 100);
    const int lvl = AddFile("lvl_door", 1, 100);
    const int other = AddFile("voice_hello", 1, 100);
    SoundManagerTamber& sounds = Create();

    // Asserted, not just expected, since the lines below dereference the records.
    ASSERT_EQ(sounds.GetRecordCount(), 6);
    EXPECT_EQ(sounds.GetFirstId(), kFirstId);
    EXPECT_EQ(sounds.GetRecord(sfx)->type, 0x101);
    EXPECT_EQ(sounds.GetRecord(mus)->type, 0x202);
    EXPECT_EQ(sounds.GetRecord(cin)->type, 0x106);
    EXPECT_EQ(sounds.GetRecord(vfx)->type, 0x106);
    EXPECT_EQ(sounds.GetRecord(lvl)->type, 0x105);
    EXPECT_EQ(sounds.GetRecord(other)->type, 0);
    // Despite its name, GetType answers whether the sound is music; the prefix type is the
    // record's `type` field.
    EXPECT_TRUE(sounds.GetType(mus));
    EXPECT_FALSE(sounds.GetType(sfx));
    // Sound ids count from 0 in folder order and resource ids from kFirstId. The theme was added
    // second, so it is sound 1, and GetResId leads back to the same resource.
    EXPECT_EQ(sounds.GetSoundId(mus), 1);
    EXPECT_EQ(sounds.GetResId(1), mus);

    TamberEngine& engine = Engine();
    // IsValid wants a handle it could change while GetRecord gives a const record, hence the cast.
    auto loaded = [&](int id) { return engine.IsValid(const_cast<tamber::DataHandle&>(sounds.GetRecord(id)->data)); };
    EXPECT_TRUE(loaded(sfx));
    EXPECT_TRUE(loaded(mus));
    EXPECT_FALSE(loaded(cin));
    EXPECT_FALSE(loaded(lvl));
    EXPECT_FALSE(loaded(other));
    EXPECT_EQ(sounds.GetDuration(sfx), 2000);
    // A length is known only once the data is loaded, so the intro, still unloaded, answers 0
    // although its file is as long as the click's.
    EXPECT_EQ(sounds.GetDuration(cin), 0);

    // An unknown prefix loads streamed in the effects group at its first play.
    EmitterHandle emitter;
    // The arguments that matter in these tests are the position (null for none), the loop flag,
    // the volume, the pitch and the handle that receives the emitter. The answer is 1 for an
    // identifier of the folder and -1 for one outside it.
    EXPECT_EQ(sounds.PlayEx(other, nullptr, false, 1.0f, 1.0f, 0, false, &emitter, -1), 1);
    EXPECT_TRUE(loaded(other));
    EXPECT_EQ(engine.GetGroup(emitter), 2);
    // The emitter carries the resource id as its user data, which leads from an emitter back to
    // its sound.
    EXPECT_EQ(engine.GetUserData(emitter), static_cast<std::uint32_t>(other));
    // Starts at a value that is not expected, so a call that writes nothing fails the check.
    std::int32_t relative = -1;
    engine.Get3DEmitterParameteri(emitter, 0, relative);
    EXPECT_EQ(relative, 1) << "a sound without position is placed at the listener";
}

TEST_F(SoundManagerFixture, IdentifiersOutsideTheFolderAndUnknownNamesAreIgnored)
{
    const int sfx = AddFile("sfx_click", 1, 100);
    SoundManagerTamber& sounds = Create();
    // With a single file, sfx is both the first and the last id, so sfx - 1 and sfx + 1 are the
    // nearest ones outside at either end. The other two are a negative id and one far beyond the
    // table.
    for (int id : {-1, sfx - 1, sfx + 1, 1 << 30})
    {
        EmitterHandle emitter;
        EXPECT_EQ(sounds.PlayEx(id, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1), -1) << id;
        EXPECT_EQ(emitter.GetId(), -1);
        sounds.Stop(id, 0);
        sounds.LoadSound(id);
        EXPECT_FALSE(sounds.IsPlaying(id, false));
        EXPECT_EQ(sounds.GetDuration(id), 0);
        // -1 sets an unknown id apart from a known sound that was never played, which answers the
        // clock plus one.
        EXPECT_EQ(sounds.GetPlayingTime(id), -1);
    }
    EmitterHandle handles[4];
    EXPECT_EQ(Engine().GetAllEmitters(handles, 4), 0);
}

TEST_F(SoundManagerFixture, AnEmptyFolderHasNoSoundsAndAHugeOneIsSizedFromItsCount)
{
    {
        SoundManagerTamber& sounds = Create();
        EXPECT_EQ(sounds.GetRecordCount(), 0);
        EXPECT_EQ(sounds.PlayEx(0, nullptr, false, 1.0f, 1.0f, 0, false, nullptr, -1), -1);
        // These calls expect nothing: the check is that they get through a manager with no
        // records.
        sounds.Update(16);
        sounds.StopAllSounds(-1, true);
        sounds.ReleaseLvlSounds();
        sounds.SetMasterPitch(0.5f);
        // The next Create has to read the folder anew, so the old manager goes and the shared
        // pointer is cleared. The `sounds` reference of this block is dead from here on.
        delete SoundManager::s_instance;
        SoundManager::s_instance = nullptr;
    }
    // The voice_ prefix is unknown and so not loaded by Create. The missing file is therefore
    // first asked for by the one play below, not 1600 times at the start.
    for (int i = 0; i < 1600; ++i)
        AddEntry("voice_" + std::to_string(i), folder + "/missing.wav");
    SoundManagerTamber& sounds = Create();
    EXPECT_EQ(sounds.GetRecordCount(), 1600);
    EXPECT_EQ(sounds.PlayEx(kFirstId + 1599, nullptr, true, 1.0f, 1.0f, 0, false, nullptr, -1), 1);
    EXPECT_TRUE(sounds.IsPlaying(kFirstId + 1599, false)) << "a file that fails to load still counts as looping";
}

// The sound clock moves only by Update, so the checks of IsPlaying here are exact, whatever the
// speed of the machine or the engine's own progress.
TEST_F(SoundManagerFixture, TheSoundClockDrivesIsPlayingAndRunsAtTheMasterPitch)
{
    const int sfx = AddFile("sfx_click", 2, 100, 100, 4800); // 100 ms
    const int loop = AddFile("sfx_loop", 2, 100, 100, 4800);
    const int mus = AddFile("mus_theme", 2, 100, 100);
    SoundManagerTamber& sounds = Create();
    EXPECT_EQ(sounds.GetPlayingTime(sfx), 1) << "never played: the clock plus one";

    // The clock is moved off 0 before the plays, so that the 60 below can only be time since the
    // play (100 - 40) and not the clock itself.
    sounds.Update(40);
    sounds.Play(sfx, false, 0);
    sounds.Play(loop, true, 0);
    sounds.Play(mus, true, 0);
    EXPECT_TRUE(sounds.IsPlaying(sfx, false));
    sounds.Update(60);
    EXPECT_EQ(sounds.GetPlayingTime(sfx), 60);
    EXPECT_TRUE(sounds.IsPlaying(sfx, false));
    // Now 140 on the clock, 100 since the play, which equals the length: a sound is over on
    // reaching its end, not only past it. The loop is as long and as old, but its end does not
    // count.
    sounds.Update(40);
    EXPECT_FALSE(sounds.IsPlaying(sfx, false)) << "the clock reached its end, whatever the engine still plays";
    EXPECT_TRUE(sounds.IsPlaying(loop, false));

    // The value 4 picks the effects: the loop stops while the theme goes on. SetVolume takes the
    // same value for the effects further down.
    sounds.StopAllSounds(4, true);
    EXPECT_FALSE(sounds.IsPlaying(loop, false));
    EXPECT_TRUE(sounds.IsPlaying(mus, false)) << "music keeps its start";
    sounds.Play(loop, true, 0);
    // IsPlaying turns false with the call itself, with no Update in between, even though the
    // second argument is not 0.
    sounds.Stop(loop, 100);
    EXPECT_FALSE(sounds.IsPlaying(loop, false));
}

TEST_F(SoundManagerFixture, TheMasterPitchHalvesEffectsAndTheClockButNotMusic)
{
    const int sfx = AddFile("sfx_engine", 2, 100, 100);
    const int mus = AddFile("mus_theme", 2, 100, 100);
    SoundManagerTamber& sounds = Create();
    EmitterHandle effect;
    EmitterHandle music;
    // Both sounds loop so that their emitters are still there for the later checks. The effect's
    // own pitch of 0.8 shows that the master pitch multiplies it and does not replace it.
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 0.8f, 0, false, &effect, -1);
    sounds.PlayEx(mus, nullptr, true, 1.0f, 1.0f, 0, false, &music, -1);
    TamberEngine& engine = Engine();
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.8f);

    sounds.SetMasterPitch(0.5f);
    // An effect's pitch in the engine is its own times the master: 0.8 × 0.5 = 0.4. Going back to
    // 1 later gives 0.4 / 0.5 = 0.8 again.
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.4f);
    EXPECT_FLOAT_EQ(engine.GetPitch(music), 1.0f);
    sounds.SetMasterPitch(0.5f);
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.4f) << "the same master pitch again changes nothing";

    const int before = sounds.GetSoundTime();
    sounds.Update(100);
    // The clock takes the frame's time times the master pitch: 100 × 0.5 = 50. Without this,
    // slowed effects would be counted as over too early.
    EXPECT_EQ(sounds.GetSoundTime() - before, 50);

    // New effects start at the master pitch too; back at 1 they are restored.
    EmitterHandle later;
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &later, -1);
    EXPECT_FLOAT_EQ(engine.GetPitch(later), 0.5f);
    sounds.SetMasterPitch(1.0f);
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.8f);
    EXPECT_FLOAT_EQ(engine.GetPitch(later), 1.0f);

    // Out of a master pitch of 0 nothing is divided by it: the effects keep the pitch they had.
    sounds.SetMasterPitch(0.0f);
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.0f);
    sounds.SetMasterPitch(1.0f);
    // The product with 0 has wiped out the 0.8, so there is nothing to restore it from; only the
    // master pitch itself returns to 1.
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.0f);
    EXPECT_FLOAT_EQ(sounds.GetMasterPitch(), 1.0f);
}

// The pause state goes from -1 (nothing pending) to 0 on the request, to 1 at the first update,
// and back to -1 at the second, which does the pausing.
TEST_F(SoundManagerFixture, PausingAllSoundsTakesEffectAtTheSecondUpdate)
{
    const int sfx = AddFile("sfx_loop", 2, 1000, 1000);
    SoundManagerTamber& sounds = Create();
    EmitterHandle emitter;
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    TamberEngine& engine = Engine();
    // The engine starts the sound on its own thread. Until it plays, the PLAYING check after the
    // first update could fail for reasons that have nothing to do with the pause.
    ASSERT_TRUE(WaitFor([&] { return engine.GetStatus(emitter) == tamber::TAMBER_STATUS_PLAYING; }));

    sounds.PauseAllSounds(SoundManager::PAUSE_DEFAULT);
    EXPECT_EQ(sounds.GetPauseState(), 0);
    sounds.Update(16);
    EXPECT_EQ(sounds.GetPauseState(), 1);
    EXPECT_EQ(engine.GetStatus(emitter), tamber::TAMBER_STATUS_PLAYING) << "the first update pauses nothing";
    sounds.Update(16);
    EXPECT_EQ(sounds.GetPauseState(), -1);
    // Right after the call the status need only have left PLAYING; PAUSED itself is reached by the
    // engine's thread, so the next line waits for it.
    EXPECT_NE(engine.GetStatus(emitter), tamber::TAMBER_STATUS_PLAYING) << "the second one pauses";
    EXPECT_TRUE(WaitFor([&] { return engine.GetStatus(emitter) == tamber::TAMBER_STATUS_PAUSED; }));
    EXPECT_TRUE(SilentFor(4));
    sounds.Update(16);
    EXPECT_EQ(sounds.GetPauseState(), -1);

    // Resuming needs no Update: the mix comes back with none called.
    sounds.ResumeAllSounds(SoundManager::PAUSE_DEFAULT);
    EXPECT_TRUE(WaitForSteady(1000, 1000));
}

TEST_F(SoundManagerFixture, LevelSoundsLoadAgainAfterTheyWereReleased)
{
    const int lvl = AddFile("lvl_door", 1, 100, 0, 4800);
    SoundManagerTamber& sounds = Create();
    TamberEngine& engine = Engine();
    sounds.LoadSound(lvl);
    // A reference to the record's own handle, not a copy, so the checks below see it released and
    // filled again.
    tamber::DataHandle& data = const_cast<tamber::DataHandle&>(sounds.GetRecord(lvl)->data);
    ASSERT_TRUE(engine.IsValid(data));
    const std::int64_t first = data.GetId();
    sounds.LoadSound(lvl);
    EXPECT_EQ(data.GetId(), first) << "loaded once";

    sounds.ReleaseLvlSounds();
    // The record lets go of its handle at once, while the engine frees the source later, so the
    // two are checked apart.
    EXPECT_EQ(data.GetId(), -1);
    // The dropped source is destroyed by the engine's next source pass.
    tamber::DebugInfo info = {};
    EXPECT_TRUE(WaitFor([&] {
        engine.GetDebugInfo(info);
        return info.dataSources == 0;
    }));

    // No LoadSound comes before this play: playing a released sound loads it by itself, under a
    // new id.
    EXPECT_EQ(sounds.PlayEx(lvl, nullptr, false, 1.0f, 1.0f, 0, false, nullptr, -1), 1);
    EXPECT_TRUE(engine.IsValid(data));
    EXPECT_NE(data.GetId(), first);
    EXPECT_EQ(sounds.GetDuration(lvl), 100);
}

// A damaged file and a missing one fail alike: no data, no length, no emitter, and nothing said
// on standard output; the play still answers 1.
TEST_F(SoundManagerFixture, ASoundThatDoesNotLoadIsNotPlayedAndNotReported)
{
    const std::string damagedPath = folder + "/lvl_damaged.wav";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the manager reads it.
    std::ofstream(damagedPath, std::ios::binary) << "RIFF but not a wave";
    written.push_back(damagedPath);
    // The lvl_ prefix matters: such sounds are not loaded by Create, so the failing load happens
    // inside the capture of standard output below.
    const int damaged = AddEntry("lvl_damaged_wav", damagedPath);
    const int missing = AddEntry("lvl_missing_wav", folder + "/lvl_missing.wav");
    SoundManagerTamber& sounds = Create();
    for (int id : {damaged, missing})
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(sounds.PlayEx(id, nullptr, false, 1.0f, 1.0f, 0, false, nullptr, -1), 1) << id;
        // Asks for the load again after the failed play, which must stay as quiet as the first
        // time.
        sounds.LoadSound(id);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << id;
        EXPECT_FALSE(Engine().IsValid(const_cast<tamber::DataHandle&>(sounds.GetRecord(id)->data))) << id;
        EXPECT_EQ(sounds.GetDuration(id), 0) << id;
    }
    EmitterHandle handles[4];
    EXPECT_EQ(Engine().GetAllEmitters(handles, 4), 0);
}

TEST_F(SoundManagerFixture, AGivenEmitterOfTheSameSoundIsPlayedAgainInsteadOfANewOne)
{
    const int sfx = AddFile("sfx_a", 2, 100, 100);
    const int other = AddFile("sfx_b", 2, 100, 100);
    SoundManagerTamber& sounds = Create();
    EmitterHandle emitter;
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    const std::int64_t id = emitter.GetId();
    // The handle filled by the first play goes in again; as it belongs to the same sound, its
    // emitter is reused and the id stays.
    sounds.PlayEx(sfx, nullptr, true, 0.5f, 1.0f, 0, false, &emitter, -1);
    EXPECT_EQ(emitter.GetId(), id);
    sounds.PlayEx(other, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, 5);
    EXPECT_NE(emitter.GetId(), id) << "another sound gets its own emitter";
    EmitterHandle all[4];
    // The handle now names the second sound's emitter, but the first one still loops in the
    // engine, hence two.
    EXPECT_EQ(Engine().GetAllEmitters(all, 4), 2);
}

// --- end to end, into the capture --------------------------------------------------------------

TEST_F(SoundManagerFixture, TwoSoundsMixToTheExactSumOfTheirScaledSamples)
{
    // The left samples agree in sign and the right ones differ, so swapped or merged channels
    // would show: 6000 + 2500 = 8500 left, 6000 - 2500 = 3500 right.
    const int a = AddFile("sfx_a", 2, 6000, 6000);
    const int b = AddFile("sfx_b", 2, 5000, -5000);
    SoundManagerTamber& sounds = Create();
    sounds.PlayEx(a, nullptr, true, 1.0f, 1.0f, 0, false, nullptr, -1);
    sounds.PlayEx(b, nullptr, true, 0.5f, 1.0f, 0, false, nullptr, -1);
    // Gains are Q14: 0.5 is 8192, and 5000 × 8192 >> 14 is 2500.
    int seen[2] = {};
    EXPECT_TRUE(WaitForSteady(6000 + 2500, 6000 - 2500, seen)) << seen[0] << " " << seen[1];
}

TEST_F(SoundManagerFixture, TheEffectsVolumeHalvesEffectsButNotMusic)
{
    // The music is only on the left and the effect only on the right, so each side of the mix
    // shows the volume of one sound.
    const int mus = AddFile("mus_theme", 2, 4000, 0);
    const int sfx = AddFile("sfx_hum", 2, 0, 8000);
    SoundManagerTamber& sounds = Create();
    sounds.Play(mus, true, 0);
    sounds.Play(sfx, true, 0);
    int seen[2] = {};
    ASSERT_TRUE(WaitForSteady(4000, 8000, seen)) << seen[0] << " " << seen[1];
    sounds.SetVolume(static_cast<tamber::TamberGroupTypes>(4), 0.5f);
    EXPECT_TRUE(WaitForSteady(4000, 4000, seen)) << seen[0] << " " << seen[1];
    // The master volume applies on top of the group's: 4000 × 0.5 left, 8000 × 0.5 × 0.5 right.
    sounds.SetMasterVolume(0.5f);
    EXPECT_TRUE(WaitForSteady(2000, 2000, seen)) << seen[0] << " " << seen[1];
}

TEST_F(SoundManagerFixture, APositionedSoundBeyondTheMaximumDistanceIsSilent)
{
    const int sfx = AddFile("sfx_beep", 1, 8000);
    SoundManagerTamber& sounds = Create();
    // The listener stands at the origin looking down -Z, so the sounds below lie straight ahead
    // and come out equal on both sides.
    sounds.SetListenerPos(vec3(0, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0));
    EmitterHandle far;
    const vec3 farAway(0, 0, -1200); // 12 m, beyond the 10 m maximum
    sounds.PlayEx(sfx, &farAway, true, 1.0f, 1.0f, 0, false, &far, -1);
    // The priority is minus the square of the distance in metres: 12 m gives -144. Nearer sounds
    // thus rank higher.
    EXPECT_EQ(Engine().GetPriority(far), -144);
    EXPECT_TRUE(SilentFor(8));
    EXPECT_FALSE(Engine().IsPlaying(far));

    // The same sound within reach is heard, centred: 8000 × 11585 >> 14 on both sides.
    const vec3 near(0, 0, -50);
    sounds.PlayEx(sfx, &near, true, 1.0f, 1.0f, 0, false, nullptr, -1);
    int seen[2] = {};
    EXPECT_TRUE(WaitForSteady(5656, 5656, seen)) << seen[0] << " " << seen[1];
}

TEST_F(SoundManagerFixture, TheEffectsBankRefusesASixthEqualSoundButANearerOneTakesAFartherOnesSlot)
{
    const int sfx = AddFile("sfx_tick", 2, 1000, 1000);
    const int mono = AddFile("sfx_step", 1, 100);
    SoundManagerTamber& sounds = Create();
    TamberEngine& engine = Engine();
    EmitterHandle emitters[6];
    // The six have equal priority, and an equal sound does not push out another, so the sixth is
    // the one to go.
    for (EmitterHandle& emitter : emitters)
        sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    EXPECT_FALSE(engine.IsPlaying(emitters[5])) << "refused and stopped at once";
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(engine.IsPlaying(emitters[i])) << i;
    int seen[2] = {};
    EXPECT_TRUE(WaitForSteady(5000, 5000, seen)) << "five sounds, not six: " << seen[0];

    // The second half needs an empty bank, so all groups are stopped and the engine is given time
    // to act on it.
    sounds.StopAllSounds(-1, true);
    ASSERT_TRUE(WaitFor([&] { return !engine.IsPlaying(emitters[0]); }));
    sounds.SetListenerPos(vec3(0, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0));
    EmitterHandle farther[5];
    const vec3 fourMetres(0, 0, -400);
    // Five sounds at 4 m fill the bank with priority -16. One at 5 m has -25 and outranks none of
    // them; one at 1 m has -1 and outranks all five, yet takes a single slot.
    for (EmitterHandle& emitter : farther)
        sounds.PlayEx(mono, &fourMetres, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    EXPECT_EQ(engine.GetPriority(farther[0]), -16);
    EmitterHandle fartherStill;
    const vec3 fiveMetres(0, 0, -500);
    sounds.PlayEx(mono, &fiveMetres, true, 1.0f, 1.0f, 0, false, &fartherStill, -1);
    EXPECT_FALSE(engine.IsPlaying(fartherStill)) << "a farther sound finds no lower one to replace";
    EmitterHandle nearer;
    const vec3 oneMetre(0, 0, -100);
    sounds.PlayEx(mono, &oneMetre, true, 1.0f, 1.0f, 0, false, &nearer, -1);
    EXPECT_TRUE(engine.IsPlaying(nearer));
    // Stopped at once: asked to stop now, and stopped by the engine's next pass.
    EXPECT_NE(engine.GetStatus(farther[0]), tamber::TAMBER_STATUS_PLAYING) << "the oldest of the farthest gave way";
    EXPECT_TRUE(WaitFor([&] { return !engine.IsPlaying(farther[0]); }));
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(engine.IsPlaying(farther[i])) << i;
}

TEST_F(SoundManagerFixture, EveryFileOfTheFolderIsReadAsRiffWave)
{
    // An interactive-music file among the sounds is read as RIFF WAVE like every other: it does not
    // load, and playing it creates nothing, though a looping request still counts as playing.
    const int music = AddMusic("mus_interactive", 3000, 7000);
    const int sfx = AddFile("sfx_hum", 2, 1000, 1000);
    SoundManagerTamber& sounds = Create();
    TamberEngine& engine = Engine();
    // The music type comes from the mus_ prefix, not from what the file holds.
    ASSERT_TRUE(sounds.GetType(music));
    EXPECT_FALSE(engine.IsValid(const_cast<tamber::DataHandle&>(sounds.GetRecord(music)->data)));
    EXPECT_EQ(sounds.GetDuration(music), 0);
    EmitterHandle emitter;
    EXPECT_EQ(sounds.PlayEx(music, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1), 1);
    EXPECT_FALSE(engine.IsValid(emitter));
    EXPECT_TRUE(sounds.IsPlaying(music, false));
    // A proper sound played afterwards shows that the engine still mixes, and the exact 1000 on
    // both sides that nothing of the unloaded file is in the mix.
    sounds.Play(sfx, true, 0);
    int seen[2] = {};
    EXPECT_TRUE(WaitForSteady(1000, 1000, seen)) << seen[0] << " " << seen[1];
}
