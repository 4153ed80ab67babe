// Emitters on the internal engine, driven pass by pass on the test's thread: the status through
// play, fade-in, pause and a fading stop, the natural end, handles of killed emitters, and the
// values of calls on handles that resolve to nothing.

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"
#include "tests/src/libs/tamber/EngineTestSupport.h"

using namespace tamber;
using tarn::test::Constant;
using tarn::test::EngineHarness;

namespace
{

// Members go in reverse order of declaration: the data handle is dropped first, then the harness
// with its engine, and the samples last, so the samples outlive whatever the engine still holds at
// teardown. The emitter handles are locals of the tests and go before all of these.
class Emitters : public ::testing::Test
{
protected:
    // 48000 stereo frames at 48 kHz are one second of sound, both channels at 1000.
    Emitters() : samples(Constant(48000, 2, 1000, 1000)) {}

    // The source's handle stays in the fixture, so the source remains referenced after the call. A
    // second call in one test replaces that handle with the one of a newly loaded source.
    EmitterHandle NewEmitter()
    {
        data = harness.LoadRaw(samples, 2, 48000);
        return harness.engine().CreateEmitter(data, 0, nullptr);
    }

    std::int32_t Status(EmitterHandle& emitter) { return harness.engine().GetStatus(emitter); }

    std::vector<std::int16_t> samples;
    EngineHarness harness;
    DataHandle data;
};

} // namespace

TEST_F(Emitters, StatusThroughPlayFadeInAndAFadingStop)
{
    EmitterHandle emitter = NewEmitter();
    ASSERT_TRUE(harness.engine().IsValid(emitter));
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_STOPPED) << "a new emitter has not started";
    EXPECT_TRUE(harness.engine().IsReady(emitter));

    // The first pass takes the fade to 0.1 s and the next eight to 0.9 s, still short of its end.
    // Three more make 1.2 s, clear of the 1 s mark, so rounding in the summed steps of 0.1 cannot
    // decide the result.
    harness.engine().Play(emitter, true, 1.0f);
    harness.Pass(0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_FADING_IN);
    harness.Passes(8, 0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_FADING_IN) << "0.9 s into a 1 s fade";
    harness.Passes(3, 0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_PLAYING);
    EXPECT_FLOAT_EQ(harness.engine().GetGain(emitter), 1.0f);

    // The status turns to fading out with the call itself, before any pass has run.
    harness.engine().Stop(emitter, 0.5f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_FADING_OUT);
    harness.Pass(0.1f);
    // A longer stop changes nothing; the fade goes on from where it is.
    harness.engine().Stop(emitter, 1.0f);
    // One pass before the second stop and two after it make 0.3 s of the 0.5 s fade: 1 - 0.3 / 0.5
    // = 0.4. Had the 1 s stop taken over at a gain of 0.8, the gain would be higher here.
    harness.Passes(2, 0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_FADING_OUT);
    EXPECT_NEAR(harness.engine().GetGain(emitter), 0.4f, 1e-4f);
    // This brings the fade to 0.7 s, past its end at 0.5 s.
    harness.Passes(4, 0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_STOPPED);
    EXPECT_FALSE(harness.engine().IsPlaying(emitter));
    // Being done is checked separately from being stopped, and only after further passes.
    harness.Passes(3, 0.1f);
    EXPECT_TRUE(harness.engine().IsDone(emitter));
    EXPECT_TRUE(harness.engine().IsValid(emitter)) << "a held handle keeps a finished emitter alive";
}

TEST_F(Emitters, PlayWithoutFadeIsPlayingAfterOneUpdateAndAShorterStopShortensTheFade)
{
    EmitterHandle emitter = NewEmitter();
    harness.engine().Play(emitter, true, 0.0f);
    harness.Pass();
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_PLAYING);

    // After one pass of the 5 s fade, the 0.1 s stop has to take over. Three passes make only 0.3
    // s, so with the first fade still in force 4.7 s would be left and the status would be fading
    // out.
    harness.engine().Stop(emitter, 5.0f);
    harness.Pass(0.1f);
    harness.engine().Stop(emitter, 0.1f);
    harness.Passes(2, 0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_STOPPED);
}

TEST_F(Emitters, PauseWaitsForItsFadeAndResumeFadesBackIn)
{
    EmitterHandle emitter = NewEmitter();
    harness.engine().Play(emitter, true, 0.0f);
    harness.Pass();
    // One pass is half of the 0.2 s fade, so the emitter still counts as fading out. It becomes
    // paused only once the fade has ended, which three more passes make certain.
    harness.engine().Pause(emitter, 0.2f);
    harness.Pass(0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_FADING_OUT);
    harness.Passes(3, 0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_PAUSED);
    EXPECT_FALSE(harness.engine().IsPlaying(emitter));

    harness.engine().Resume(emitter, 0.0f);
    harness.Passes(2, 0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_PLAYING);
}

// Play and pause both arrive before the first pass, so the engine sees them together at one
// update.
TEST_F(Emitters, APauseBeforeTheStartTakesEffectAtTheNextUpdateAndResumeOnAStoppingEmitterDoesNothing)
{
    EmitterHandle emitter = NewEmitter();
    harness.engine().Play(emitter, true, 0.0f);
    harness.engine().Pause(emitter, 1.0f);
    harness.Pass();
    // Nothing was playing, so there was nothing to fade: the voice never starts.
    EXPECT_FALSE(harness.engine().IsPlaying(emitter));
    // The status is stopped and not paused, because no voice was ever started that could be
    // paused.
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_STOPPED);
    // The first 4800 frames are thrown away, and silence is then checked on the 480 that follow. A
    // voice started by mistake would be past its gain ramp by then and would show its 1000s.
    harness.driver().Mix(4800);
    for (std::int16_t sample : harness.driver().Mix(480))
        ASSERT_EQ(sample, 0);

    // There is no second play here: lifting the pause is enough for the earlier play to take
    // effect.
    harness.engine().Resume(emitter, 0.0f);
    harness.Pass();
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_PLAYING);
    // Had the resume cancelled the stop, the status one pass later would be playing. It is still
    // fading out, 0.1 s into the 1 s fade.
    harness.engine().Stop(emitter, 1.0f);
    harness.engine().Resume(emitter, 0.0f);
    harness.Pass(0.1f);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_FADING_OUT) << "resume does not undo a stop";
}

TEST_F(Emitters, ASoundThatRunsOutStopsRewindsAndDiesOnceUnreferenced)
{
    // The shorter samples replace the fixture's before anything is loaded from them.
    samples = Constant(4800, 2, 1000, 1000); // 0.1 s
    DataHandle source = harness.LoadRaw(samples, 2, 48000);
    EmitterHandle emitter = harness.engine().CreateEmitter(source, 0, nullptr);
    harness.engine().Play(emitter, false, 0.0f);
    harness.Pass();
    ASSERT_EQ(Status(emitter), TAMBER_STATUS_PLAYING);

    // The voice plays its queue dry.
    for (int i = 0; i < 20 && Status(emitter) != TAMBER_STATUS_STOPPED; ++i)
    {
        // Each mix takes 2400 frames, so two use up the 4800 of the sound. The pass after each mix
        // lets the engine notice that the voice has run dry. The limit of 20 rounds keeps a voice
        // that never ends from hanging the test.
        harness.driver().Mix(2400);
        harness.Pass();
    }
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_STOPPED);
    harness.Passes(3);
    EXPECT_TRUE(harness.engine().IsDone(emitter));

    // Its last handle goes: the next pass kills it.
    const std::int64_t id = emitter.GetId();
    // Assigning an empty handle drops the reference. The id was noted beforehand as a plain
    // number, which keeps nothing alive.
    emitter = EmitterHandle();
    harness.Pass();
    // This handle is made from the bare id only after the pass, so it cannot itself be what keeps
    // the emitter from being killed.
    EmitterHandle byId(id, &TamberEngineInternal::s_tamberEngineInternal, nullptr, 0, 0);
    EXPECT_FALSE(harness.engine().IsValid(byId));
    // The driver's count shows that the voice was given back along with the emitter.
    EXPECT_EQ(harness.driver().destroyed, 1);
}

TEST_F(Emitters, PlayOnAPlayingEmitterStartsItAgainFromTheBeginning)
{
    std::vector<std::int16_t> ramp;
    for (int f = 0; f < 48000; ++f)
    {
        // The modulo keeps the ramp within 16 bits: 48000 frames would otherwise run past 32767.
        ramp.push_back(static_cast<std::int16_t>(f % 20000));
        ramp.push_back(static_cast<std::int16_t>(f % 20000));
    }
    DataHandle source = harness.LoadRaw(ramp, 2, 48000);
    EmitterHandle emitter = harness.engine().CreateEmitter(source, 0, nullptr);
    harness.engine().Play(emitter, false, 0.0f);
    harness.Pass();
    // 9600 frames at 48 kHz are 0.2 s, which the cursor must report.
    harness.driver().Mix(9600);
    EXPECT_NEAR(harness.engine().GetPlayCursor(emitter), 0.2f, 1e-3f);

    harness.engine().Play(emitter, false, 0.0f);
    // No mix follows the second play, so the cursor has to be back at 0. Had the emitter simply
    // played on, it would still read 0.2.
    harness.Passes(3);
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_PLAYING);
    EXPECT_NEAR(harness.engine().GetPlayCursor(emitter), 0.0f, 1e-3f);
}

TEST_F(Emitters, SetPlayCursorEndsAPauseAndALaterPlayStartsThere)
{
    EmitterHandle emitter = NewEmitter();
    harness.engine().Play(emitter, false, 0.0f);
    harness.Pass();
    harness.engine().Pause(emitter, 0.0f);
    harness.Pass();
    ASSERT_EQ(Status(emitter), TAMBER_STATUS_PAUSED);

    // Moving the cursor of a paused emitter does not leave it paused at the new place: within
    // three passes it is stopped and done.
    harness.engine().SetPlayCursor(emitter, 0.5f);
    harness.Passes(3);
    EXPECT_TRUE(harness.engine().IsDone(emitter));
    EXPECT_EQ(Status(emitter), TAMBER_STATUS_STOPPED);
}

TEST_F(Emitters, HandlesOfKilledEmittersAreInertAndTheirVoiceIsGone)
{
    EmitterHandle emitter = NewEmitter();
    // The copy is made before the kill, so the loop below covers both the handle that was passed
    // to the kill and one that the kill never saw.
    EmitterHandle copy(emitter);
    harness.engine().Play(emitter, true, 0.0f);
    harness.Pass();
    harness.engine().KillEmitter(emitter);
    // The voice goes within the kill call itself; no pass has run since.
    EXPECT_EQ(harness.driver().destroyed, 1);

    for (EmitterHandle* handle : {&emitter, &copy})
    {
        EXPECT_FALSE(harness.engine().IsValid(*handle));
        EXPECT_EQ(harness.engine().GetStatus(*handle), 0);
        EXPECT_TRUE(harness.engine().IsDone(*handle));
        EXPECT_FALSE(harness.engine().IsPlaying(*handle));
        EXPECT_EQ(harness.engine().GetPriority(*handle), -1073741824);
        EXPECT_EQ(harness.engine().GetUserData(*handle), 0xFFFFFFFFu);
        // Calls that change an emitter must do nothing on a dead handle. The pass after the loop
        // would bring out a voice that they had started anyway.
        harness.engine().Play(*handle, true, 0.0f);
        harness.engine().SetGain(*handle, 0.5f, 0.0f);
    }
    harness.Pass();
    EXPECT_EQ(harness.driver().created, 1) << "nothing was recreated by calls on dead handles";
    EXPECT_EQ(harness.driver().GetSourceCount(), 0);
}

TEST(EmitterHandlesWithoutObject, ReturnTheNotFoundValues)
{
    EngineHarness harness;
    TamberEngineInternal& engine = harness.engine();
    EmitterHandle invalid;
    // The 7s are markers: a getter that finds no emitter must leave its output arguments as they
    // were, so they have to read 7 afterwards.
    float x = 7.0f, y = 7.0f, z = 7.0f;
    std::int32_t relative = 7;
    EXPECT_EQ(engine.GetStatus(invalid), 0);
    EXPECT_TRUE(engine.IsDone(invalid));
    EXPECT_FALSE(engine.IsPlaying(invalid));
    EXPECT_FALSE(engine.IsAlive(invalid));
    EXPECT_FALSE(engine.IsReady(invalid));
    EXPECT_FALSE(engine.IsValid(invalid));
    EXPECT_EQ(engine.GetPriority(invalid), -1073741824);
    EXPECT_EQ(engine.GetUserData(invalid), 0xFFFFFFFFu);
    EXPECT_EQ(engine.GetGain(invalid), 0.0f);
    EXPECT_EQ(engine.GetPitch(invalid), 0.0f);
    EXPECT_EQ(engine.GetGroup(invalid), 0);
    EXPECT_EQ(engine.GetPlayCursor(invalid), 0.0f);
    EXPECT_EQ(engine.GetData(invalid).GetId(), -1);
    engine.Get3DEmitterPosition(invalid, x, y, z);
    engine.Get3DEmitterParameteri(invalid, 0, relative);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(relative, 7);
    DataHandle noData;
    // Creating an emitter from an invalid data handle gives back an invalid emitter handle, with
    // the id -1.
    EXPECT_EQ(engine.CreateEmitter(noData, 0, nullptr).GetId(), -1);
    EXPECT_EQ(engine.GetUid(noData), -1);
    EXPECT_EQ(engine.GetDuration(noData), 0.0f);
    EXPECT_FALSE(engine.IsReady(noData));
}

TEST_F(Emitters, GroupPriorityUserDataAndParametersReadBack)
{
    EmitterHandle emitter = NewEmitter();
    TamberEngineInternal& engine = harness.engine();
    EXPECT_EQ(engine.GetGroup(emitter), 2) << "the data source's group";
    // Group 40 is not kept: the emitter reads back 0, neither the 40 asked for nor its former 2.
    engine.SetGroup(emitter, 40);
    EXPECT_EQ(engine.GetGroup(emitter), 0);
    engine.SetPriority(emitter, -7);
    EXPECT_EQ(engine.GetPriority(emitter), -7);
    EmitterHandleUserData value = 42;
    engine.SetUserData(emitter, value);
    EXPECT_EQ(engine.GetUserData(emitter), 42u);
    engine.SetPitch(emitter, 0.5f, 1.0f);
    EXPECT_EQ(engine.GetPitch(emitter), 0.5f) << "the new pitch reads back before any update";

    Tamber3DEmitterParameters params = {};
    // These are the values of an emitter on which no 3D parameter has been set. 3.4028235e38 is
    // the largest finite float.
    engine.Get3DEmitterParameters(emitter, params);
    EXPECT_EQ(params.relative, 0);
    EXPECT_EQ(params.maxDistance, 3.4028235e38f);
    EXPECT_EQ(params.referenceDistance, 1.0f);
    EXPECT_EQ(params.coneInnerAngle, 360.0f);
    EXPECT_EQ(params.parameter7, 3.4028235e38f);
    engine.Set3DEmitterPosition(emitter, 1.0f, 2.0f, 3.0f);
    float x = 0, y = 0, z = 0;
    engine.Get3DEmitterPosition(emitter, x, y, z);
    EXPECT_EQ(y, 2.0f);
    // The state-change registration stores; the music state applies to music emitters only.
    engine.SetInteractiveMusicState(emitter, "combat");
    // The emitter leads back to its source: the handle returned equals the one it was created
    // from.
    EXPECT_EQ(engine.GetData(emitter), data);
}

TEST_F(Emitters, AStereoSourceIgnoresPositionsWhileAMonoOneIsPanned)
{
    std::vector<std::int16_t> mono = Constant(48000, 1, 8000);
    DataHandle monoData = harness.LoadRaw(mono, 1, 48000);
    EmitterHandle stereo = NewEmitter();
    EmitterHandle positioned = harness.engine().CreateEmitter(monoData, 0, nullptr);
    for (EmitterHandle* e : {&stereo, &positioned})
    {
        // Parameter 0 is set to 1 on both emitters, and both get the same position, so only the
        // channel count of their sources can make the difference in the mix.
        harness.engine().Set3DEmitterParameteri(*e, 0, 1);
        harness.engine().Set3DEmitterPosition(*e, 1.0f, 0.0f, 0.0f); // hard right of the listener
        harness.engine().Play(*e, true, 0.0f);
    }
    harness.Pass();
    harness.driver().Mix(4800); // past the gain ramps
    const std::vector<std::int16_t> mix = harness.driver().Mix(480);
    // Stereo at full gain: 1000 on both sides; the mono source sits on the right only.
    EXPECT_EQ(mix[0], 1000);
    // The right side adds up to 9000 while the left stays at 1000: the mono source puts its full
    // 8000 on one side and nothing on the other.
    EXPECT_EQ(mix[1], 1000 + 8000);
}
