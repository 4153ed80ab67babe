// The internal engine's own work: gain faders and their clamping, suspension, type registration,
// enumeration, the callback queue, and a data source that is never freed while another thread
// is still killing one of its emitters.

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/TamberCallbackManager.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"
#include "tests/src/libs/tamber/EngineTestSupport.h"

using namespace tamber;
using tarn::test::Constant;
using tarn::test::EngineHarness;

// The setters only give a target, which the getters return at once. The final group gain is what
// the faders have reached so far, and it includes the master gain, so the master's fade can be
// followed through group 2.
TEST(EngineGains, FadersAdvanceByTheClampedTimeAndGainsAreClamped)
{
    EngineHarness harness;
    TamberEngineInternal& engine = harness.engine();
    EXPECT_EQ(engine.GetMasterGain(), 1.0f);
    EXPECT_EQ(engine.GetGroupGain(2), 1.0f);

    // Fades run 1 ms longer than asked: 0.999 s becomes 1 s, and a fade of 0 still takes 1 ms. One
    // clamped step of 0.1 s then gives 1 - 0.1 / 1 = 0.9, where the full 0.5 s would have given
    // 0.5.
    engine.SetMasterGain(0.0f, 0.999f); // a fade of exactly 1 s
    engine.UpdateEmitters(0.5f);        // counts as 0.1 s
    EXPECT_NEAR(engine.GetFinalGroupGain(2), 0.9f, 1e-5f);
    // A negative step taken as it is would run the fade backwards and raise the gain again.
    engine.UpdateEmitters(-3.0f); // counts as 0
    EXPECT_NEAR(engine.GetFinalGroupGain(2), 0.9f, 1e-5f);

    engine.SetMasterGain(2.0f, 1.0f);
    EXPECT_EQ(engine.GetMasterGain(), 1.0f);
    engine.SetMasterGain(-1.0f, 0.0f);
    EXPECT_EQ(engine.GetMasterGain(), 0.0f);
    // The master goes back to 1, and a pass of 10 ms finishes its 1 ms fade. Without this the
    // final group gains below would still carry the master's reduction.
    engine.SetMasterGain(1.0f, 0.0f);
    engine.UpdateEmitters(0.01f);

    // The first argument is a bit mask of groups: 4 is bit 2, so group 2 changes and group 1 keeps
    // its gain.
    engine.SetGroupGain(4u, 0.5f, 0.0f);
    EXPECT_EQ(engine.GetGroupGain(2), 0.5f) << "the target, at once";
    EXPECT_EQ(engine.GetGroupGain(1), 1.0f);
    // Half of the 1 ms fade from 1 to 0.5 has run, so the gain is about 0.75 here. The two further
    // passes bring the total to 2.5 ms, past the end, where the gain must equal the target
    // exactly.
    engine.UpdateEmitters(0.0005f);
    EXPECT_GT(engine.GetFinalGroupGain(2), 0.5f) << "the 1 ms fade has not run yet";
    engine.UpdateEmitters(0.001f);
    engine.UpdateEmitters(0.001f);
    EXPECT_EQ(engine.GetFinalGroupGain(2), 0.5f);
    EXPECT_EQ(engine.GetFinalGroupGain(1), 1.0f);
    EXPECT_EQ(engine.GetGroupGain(40), 0.0f);
    engine.SetGroupGain(0u, 0.1f, 0.0f);
    EXPECT_EQ(engine.GetGroupGain(2), 0.5f) << "mask 0 changes nothing";
}

TEST(EngineGains, TheGroupGainReachesTheEmittersOfThatGroupOnly)
{
    EngineHarness harness;
    // One source sounds only on the left and the other only on the right, so each side of the mix
    // shows the gain of one group.
    std::vector<std::int16_t> left = Constant(48000, 2, 8000, 0);
    std::vector<std::int16_t> right = Constant(48000, 2, 0, 8000);
    DataHandle effect = harness.LoadRaw(left, 2, 48000, 2);
    DataHandle music = harness.LoadRaw(right, 2, 48000, 1);
    EmitterHandle a = harness.engine().CreateEmitter(effect, 0, nullptr);
    EmitterHandle b = harness.engine().CreateEmitter(music, 0, nullptr);
    harness.engine().Play(a, true, 0.0f);
    harness.engine().Play(b, true, 0.0f);
    harness.engine().SetGroupGain(4u, 0.5f, 0.0f);
    harness.Passes(2);
    // These frames are dropped so that the voices' gain ramps are over before the levels are
    // compared: 8000 * 0.5 = 4000 on the left, and an unchanged 8000 on the right.
    harness.driver().Mix(4800);
    const std::vector<std::int16_t> mix = harness.driver().Mix(100);
    EXPECT_EQ(mix[0], 4000);
    EXPECT_EQ(mix[1], 8000);
    // The emitter's own gain is still 1; the value read back includes that of its group.
    EXPECT_FLOAT_EQ(harness.engine().GetGain(a), 0.5f);
}

TEST(EngineSuspension, NestsAndStopsBothPasses)
{
    EngineHarness harness;
    TamberEngineInternal& engine = harness.engine();
    engine.Resume();
    EXPECT_EQ(harness.driver().resumes, 0) << "resume without suspend does nothing";
    // The driver is suspended by the first call only; the second just deepens the nesting and
    // needs a resume of its own.
    engine.Suspend();
    engine.Suspend();
    EXPECT_TRUE(engine.IsSuspended());
    EXPECT_EQ(harness.driver().suspends, 1);

    // A finished, unreferenced emitter and an unreferenced source survive while suspended.
    std::vector<std::int16_t> samples = Constant(480, 2, 1, 1);
    DataHandle data = harness.LoadRaw(samples, 2, 48000);
    // Only the ids are kept. Handles would hold references, and then surviving the passes would
    // prove nothing about the suspension.
    const std::int64_t dataId = data.GetId();
    EmitterHandle emitter = engine.CreateEmitter(data, 0, nullptr);
    const std::int64_t emitterId = emitter.GetId();
    emitter = EmitterHandle();
    data = DataHandle();
    harness.Passes(3);
    EXPECT_EQ(engine.GetPendingEmitterContainer().Size(), 1u) << "not even merged";
    EXPECT_EQ(engine.GetPendingDataContainer().Size(), 1u);

    // The first resume undoes one of the two suspends, so the engine stays suspended. Only the
    // second reaches the driver.
    engine.Resume();
    EXPECT_TRUE(engine.IsSuspended());
    engine.Resume();
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(harness.driver().resumes, 1);
    harness.Passes(2);
    EXPECT_EQ(engine.GetMainEmitterContainer().Find(emitterId), nullptr);
    EXPECT_EQ(engine.GetMainDataContainer().Find(dataId), nullptr);
}

TEST(EngineTypes, AtMostThirtyOneOfAKind)
{
    TamberEngineInternal engine;
    for (int i = 0; i < 31; ++i)
    {
        // Decoders and streams are registered in turn, yet each kind counts from 0 to 30 by
        // itself. The 32nd of either kind is refused with -1.
        EXPECT_EQ(engine.RegisterDecoderType(nullptr), i);
        EXPECT_EQ(engine.RegisterStreamType(nullptr), i);
    }
    EXPECT_EQ(engine.RegisterDecoderType(nullptr), -1);
    EXPECT_EQ(engine.RegisterStreamType(nullptr), -1);
}

TEST(EngineEnumeration, AllEmittersMainFirstThenPendingUpToTheRoomGiven)
{
    EngineHarness harness;
    std::vector<std::int16_t> samples = Constant(480, 2, 1, 1);
    DataHandle data = harness.LoadRaw(samples, 2, 48000);
    EmitterHandle first = harness.engine().CreateEmitter(data, 0, nullptr);
    EmitterHandle second = harness.engine().CreateEmitter(data, 0, nullptr);
    // The pass moves the first two emitters to the main container. The third is created after it
    // and stays pending, which is why it comes last in the list.
    harness.Pass();
    EmitterHandle third = harness.engine().CreateEmitter(data, 0, nullptr);
    EmitterHandle handles[5];
    ASSERT_EQ(harness.engine().GetAllEmitters(handles, 5), 3);
    EXPECT_EQ(handles[0], first);
    EXPECT_EQ(handles[2], third);
    EXPECT_EQ(harness.engine().GetAllEmitters(handles, 2), 2);
    DebugInfo info;
    harness.engine().GetDebugInfo(info);
    // The debug counts leave out what is pending: two emitters here, although three exist.
    EXPECT_EQ(info.emitters, 2);
    EXPECT_EQ(info.dataSources, 1);
    EXPECT_EQ(info.reserved, -1);
}

TEST(EngineKill, ASourceIsNotFreedWhileAnotherThreadStillKillsOneOfItsEmitters)
{
    EngineHarness harness;
    TamberEngineInternal& engine = harness.engine();
    std::vector<std::int16_t> samples = Constant(4800, 2, 1, 1);
    DataHandle data = harness.LoadRaw(samples, 2, 48000);
    EmitterHandle emitter = engine.CreateEmitter(data, 0, nullptr);
    harness.Pass();

    // This thread takes the emitter out, as a kill through its handle does, and is slow to finish.
    EmitterObj* taken = nullptr;
    {
        // The block gives the write access back before the source pass starts, so that the pass
        // cannot be waiting merely for this lock.
        ScopedWriteAccess access(engine.GetEmitterAccess());
        taken = engine.DetachEmitterObject(emitter.GetId());
    }
    ASSERT_NE(taken, nullptr);
    // The source is released while the test still holds a handle to it; that handle must turn
    // invalid all the same.
    engine.ReleaseDatasource(data);
    auto pass = std::async(std::launch::async, [&] { engine.UpdateSources(); });
    // A timeout is the wanted outcome: after 30 ms the pass has still not finished.
    EXPECT_EQ(pass.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout)
        << "the source pass must wait for the kill of the source's emitter";
    // The kill has to come before the get below. In the other order this thread would wait for the
    // pass while the pass waits for this kill.
    engine.KillEmitter(taken); // gives its cursors back to the still-living source
    pass.get();
    EXPECT_FALSE(engine.IsValid(data));
    EXPECT_EQ(harness.driver().GetSourceCount(), 0);
}

TEST(EngineKill, TheEmitterPassSurvivesCallersThatKillOrTakeUpItsDyingEmittersMeanwhile)
{
    EngineHarness harness;
    TamberEngineInternal& engine = harness.engine();
    std::vector<std::int16_t> samples = Constant(4800, 2, 1, 1);
    DataHandle data = harness.LoadRaw(samples, 2, 48000);
    EmitterHandle doomed = engine.CreateEmitter(data, 0, nullptr);
    EmitterHandle idle = engine.CreateEmitter(data, 0, nullptr);
    const std::int64_t idleId = idle.GetId();
    harness.Pass();
    idle = EmitterHandle(); // done and unreferenced from now on
    {
        // The read access must end with this block, because the pass below takes the write access
        // on this same thread.
        ScopedReadAccess access(engine.GetEmitterAccess());
        ASSERT_NE(engine.GetMainEmitterContainer().Find(idleId), nullptr);
        // This emitter is to die although a handle to it is still held; the idle one is to die
        // because nothing refers to it any more.
        engine.GetEmitterObject(doomed)->NeedToDie();
    }

    // The script: the pass lists both as dying and lets go of its read access; before it has the
    // write access, the game thread kills one through its handle and takes a handle to the other.
    struct Script
    {
        TamberEngineInternal* engine;
        EmitterHandle* doomed;
        EmitterHandle taken[4];
        int gaps = 0;
    } script{&engine, &doomed, {}, 0};
    // The hook captures nothing and reaches its state through the user pointer, so the script has
    // to stay in scope for as long as the hook is set.
    engine.SetKillGapHook(
        [](void* user)
        {
            Script& s = *static_cast<Script*>(user);
            ++s.gaps;
            // The kill takes the write access on a thread of its own. If the pass still held its
            // read access in the gap, the join would never return. The join also makes sure that
            // the game thread has finished before the pass goes on.
            std::thread game(
                [&s]
                {
                    s.engine->KillEmitter(*s.doomed);
                    // With the first emitter killed, only the idle one is left to list. The handle
                    // stored here is its new reference.
                    EXPECT_EQ(s.engine->GetAllEmitters(s.taken, 4), 1);
                });
            game.join();
        },
        &script);
    harness.Pass();
    // The hook is taken off before the next pass, which also kills an emitter and would otherwise
    // run the script a second time.
    engine.SetKillGapHook(nullptr, nullptr);

    EXPECT_EQ(script.gaps, 1);
    EXPECT_FALSE(engine.IsValid(doomed));
    EXPECT_EQ(script.taken[0].GetId(), idleId);
    EXPECT_TRUE(engine.IsValid(script.taken[0])) << "a reference taken in the gap keeps it alive";
    // The pass had listed both, but only the voice of the one killed in the gap is gone, and it
    // was given back once, not again by the pass.
    EXPECT_EQ(harness.driver().destroyed, 1);
    // Dropping the handle taken in the gap leaves the idle emitter unreferenced again, and the
    // next pass kills it.
    script.taken[0] = EmitterHandle();
    harness.Pass();
    EXPECT_EQ(harness.driver().destroyed, 2);
}

namespace
{
// Sending logs the value and destruction logs its negative, so a single list shows both events and
// their order.
struct Recorded : TamberCallback
{
    Recorded(std::vector<int>* log, int value) : log(log), value(value) {}
    ~Recorded() override { log->push_back(-value); }
    void Send() override { log->push_back(value); }
    std::vector<int>* log;
    int value;
};
} // namespace

TEST(EngineCallbacks, SentInOrderAndFreedUnsentWithTheQueue)
{
    // The log is declared outside the block because callbacks still write to it while the queue is
    // being destroyed.
    std::vector<int> log;
    {
        TamberCallbackManager queue;
        queue.Add(TamberNew<Recorded>(&log, 1));
        queue.Add(nullptr);
        queue.Add(TamberNew<Recorded>(&log, 2));
        // Each callback is freed right after it was sent and before the next one is sent, hence 1,
        // -1, 2, -2. The null added between them leaves no trace.
        queue.SendAll();
        EXPECT_EQ(log, (std::vector<int>{1, -1, 2, -2}));
        // This one is never sent: the end of the block destroys the queue, which frees it, so -3
        // appears without a 3.
        queue.Add(TamberNew<Recorded>(&log, 3));
    }
    EXPECT_EQ(log, (std::vector<int>{1, -1, 2, -2, -3}));
}
