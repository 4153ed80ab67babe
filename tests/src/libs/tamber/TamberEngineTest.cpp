// The facade: its defaults without an internal engine, a single initialisation, the update clock,
// re-creation after destruction, and the loading helpers' choice of decoder and loading kind.

#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/qsa/testing.h"
#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/DecoderMSWav.h"
#include "src/libs/tamber/src/DecoderRaw.h"
#include "src/libs/tamber/src/DecoderStbVorbis.h"
#include "src/libs/tamber/src/StreamCFile.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberEngine.h"
#include "src/libs/tamber/src/TamberTime.h"
#include "src/libs/tamber/src/TamberUtils.h"
#include "tests/src/libs/tamber/EngineTestSupport.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"

using namespace tamber;
namespace device = platform::qsa::testing;

namespace
{

// SetClock takes a plain function, which can carry no state, so the fake time sits in a global. It
// keeps its value between tests, and a test that depends on it sets it first.
double g_now = 100.0;
double FakeNow() { return g_now; }

// The facade over the memory capture (its output plays at the device's rate, no sound card).
class Facade : public ::testing::Test
{
protected:
    Facade()
    {
        // The device state is shared by the whole process, so it is cleared before the test as
        // well as after it.
        device::reset();
        device::useMemoryCapture(false);
    }
    ~Facade() override
    {
        // The engine goes first because its output plays on the device, whose state must not be
        // reset under a running engine.
        TamberEngine::DestroyTamberEngine();
        TamberEngine::SetClock(nullptr);
        device::reset();
    }
};

// The facade's registrations on a driver that mixes only on request, and no update thread: the
// test runs the passes.
class Helpers : public ::testing::Test
{
protected:
    Helpers()
    {
        // Fetching the facade also creates m_internal, which the next lines use directly.
        engine = TamberEngine::GetTamberEngine();
        // The driver must be in place before Initialize. Calling Initialize on the internal engine
        // and not on the facade is what avoids the update thread.
        TamberEngine::m_internal->SetDriver(TamberNew<tarn::test::ManualDriver>());
        TamberEngine::m_internal->Initialize();
        // A factory's type number is the order of its registration: memory streams become 0 and
        // file streams 1. Swapping these lines would change the numbers that Kinds reports.
        engine->RegisterStreamType(&StreamMemoryBufferFactory);
        engine->RegisterStreamType(&StreamCFileFactory);
        // Decoders are numbered the same way: raw 0, WAVE 1, Vorbis 2. The two null entries take
        // up 3 and 4, the numbers that the extension lookup gives for mpc and tbn, so a load of
        // such a type finds a slot without a decoder.
        engine->RegisterDecoderType(&DecoderRawFactory);
        engine->RegisterDecoderType(&DecoderMSWavFactory);
        engine->RegisterDecoderType(&DecoderStbVorbisFactory);
        engine->RegisterDecoderType(nullptr);
        engine->RegisterDecoderType(nullptr);
    }
    // The engine is destroyed in the destructor's body, before the members, so the scratch files
    // still exist while its streams close.
    ~Helpers() override { TamberEngine::DestroyTamberEngine(); }

    std::string Write(const std::string& name, const tarn::test::Bytes& bytes)
    {
        const std::string path = folder.File(name);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    // Gives the stream type and the decoder type behind a handle, such as (1, 1) for a WAVE file
    // streamed from disk, or (-1, -1) when the object or either part is absent.
    std::pair<int, int> Kinds(DataHandle& handle)
    {
        TamberEngineInternal* internal = TamberEngine::m_internal;
        // The read access is held until the function returns, because the data object is used
        // through a plain pointer all that time.
        ScopedReadAccess access(internal->GetDataAccess());
        DataObj* data = internal->GetDataObject(handle);
        if (!data || !data->GetStream() || !data->GetDecoder())
            return {-1, -1};
        return {data->GetStream()->GetType(), data->GetDecoder()->GetType()};
    }

    TamberEngine* engine = nullptr;
    tarn::test::ScratchFolder folder;
};

} // namespace

TEST_F(Facade, WithoutAnInternalEngineEveryOperationAnswersItsDefault)
{
    TamberEngine* engine = TamberEngine::GetTamberEngine();
    ASSERT_NE(engine, nullptr);
    // The pointer is set aside and put back at the end; otherwise the fixture's destructor would
    // have no internal engine left to destroy.
    TamberEngineInternal* internal = TamberEngine::m_internal;
    TamberEngine::m_internal = nullptr;
    EmitterHandle emitter;
    DataHandle data;
    engine->Initialize();
    EXPECT_FALSE(engine->IsInitialized());
    EXPECT_EQ(engine->GetThread(), nullptr);
    // An emitter counts as done here, so code that waits for a sound to finish does not wait for
    // ever.
    EXPECT_TRUE(engine->IsDone(emitter));
    EXPECT_EQ(engine->GetPriority(emitter), -1073741824);
    EXPECT_TRUE(engine->IsEngineSuspended());
    EXPECT_EQ(engine->GetOutputMode(), -1);
    EXPECT_EQ(engine->RegisterDecoderType(nullptr), -1);
    EXPECT_EQ(engine->GetUserData(emitter), 0xFFFFFFFFu);
    EXPECT_EQ(engine->GetUid(data), -1);
    EXPECT_EQ(engine->GetStatus(emitter), 0);
    EXPECT_EQ(engine->GetMasterGain(), 0.0f);
    // An id of -1 marks a handle that refers to nothing.
    EXPECT_EQ(engine->CreateEmitter(data, 0, nullptr).GetId(), -1);
    EXPECT_EQ(engine->LoadDataSource(0, nullptr, 0, nullptr, 2).GetId(), -1);
    // These two calls return nothing, so the check is simply that they come back without an
    // internal engine.
    engine->PauseAllEmitters(0xFFFFFFFFu, 0.1f);
    engine->SetRoutingVolume(0, 1, TamberDSPGeneralParameter::BusRoutingType(0), 0.5f);
    TamberEngine::m_internal = internal;
}

TEST_F(Facade, InitialisesOnceAndKeepsTheLaterTimeWhenTheClockGoesBack)
{
    g_now = 100.0;
    TamberEngine::SetClock(&FakeNow);
    TamberEngine* engine = TamberEngine::GetTamberEngine();
    engine->Initialize();
    ASSERT_TRUE(engine->IsInitialized());
    ASSERT_NE(engine->GetThread(), nullptr);
    TamberThread* thread = engine->GetThread();
    engine->Initialize();
    EXPECT_EQ(engine->GetThread(), thread) << "no second thread";
    // Registering returns the index of the new entry. Five decoder slots are taken (0 to 4), so
    // the next is 5; a second round of registrations would have given 10. The call adds an entry
    // itself, so repeating it would give another number.
    EXPECT_EQ(engine->RegisterDecoderType(nullptr), 5) << "nothing registered twice";
    EXPECT_EQ(engine->RegisterStreamType(nullptr), 2);
    EXPECT_NE(engine->GetOutputMode(), -1) << "the output driver exists";

    // With the thread stopped, the test runs the updates itself and no other pass can move the
    // time in between.
    engine->Shutdown();
    EXPECT_EQ(engine->GetThread(), nullptr);
    EXPECT_EQ(engine->GetLastUpdateTime(), 100.0);
    g_now = 90.0;
    engine->UpdateEmittersThreaded();
    // The clock went from 100 back to 90, and the stored time stays at 100. The next step is then
    // measured from 100 and comes to 0.5.
    EXPECT_EQ(engine->GetLastUpdateTime(), 100.0);
    g_now = 100.5;
    engine->UpdateEmittersThreaded();
    EXPECT_EQ(engine->GetLastUpdateTime(), 100.5);

    // The arguments are the earlier and the later time. A negative difference, 3 - 5 = -2, is cut
    // to 0.
    EXPECT_EQ(GetTimeDT(5.0, 3.0), 0.0);
    EXPECT_EQ(GetTimeDT(3.0, 5.0), 2.0);
}

TEST_F(Facade, AfterDestructionAFreshFacadeAndEngineAreMade)
{
    TamberEngine* engine = TamberEngine::GetTamberEngine();
    engine->Initialize();
    TamberEngine::DestroyTamberEngine();
    // All three static pointers must be cleared, since a stale one would hand the next caller a
    // destroyed object.
    EXPECT_EQ(TamberEngine::s_tamberEngine, nullptr);
    EXPECT_EQ(TamberEngine::m_internal, nullptr);
    EXPECT_EQ(TamberEngineInternal::s_tamberEngineInternal, nullptr);
    TamberEngine* fresh = TamberEngine::GetTamberEngine();
    ASSERT_NE(fresh, nullptr);
    // The new facade does not inherit the old one's state and has to be initialised again.
    EXPECT_FALSE(fresh->IsInitialized());
    EXPECT_NE(TamberEngine::m_internal, nullptr);
}

TEST(TamberUtilsExtensions, LowerCasingAddsThirtyTwoBelowSmallA)
{
    // Only the text after the last dot counts, and it must match in full. "a.b.ogg" gives 2,
    // "x.wave" does not pass for wav, and in "dir.d/noext" the last dot belongs to the folder.
    // Case is ignored: 'W' is 87, and 87 + 32 = 119 is 'w'.
    const struct
    {
        const char* path;
        int type;
    } cases[] = {{"a/b.WAV", 1},    {"x.Ogg", 2},         {"x.mp3", -1},   {"x.tbn", 4}, {"x.mpc", 3},
                 {"no_dot", -1},    {"dir.d/noext", -1},  {"x.", -1},      {nullptr, -1}, {"x.wave", -1},
                 {"a.b.ogg", 2},    {"x.wavwavwavwav", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(TamberUtils::DecoderTypeFromExtension(c.path), c.type) << (c.path ? c.path : "null");
}

TEST_F(Helpers, LoadingKindsFollowTheFlags)
{
    // 2205 samples at 22050 per second last 0.1 seconds, the duration checked further down.
    const tarn::test::Bytes wave = tarn::test::PcmWave(tarn::test::Constant(2205, 1, 9), 1, 22050);
    const std::string path = Write("s.WAV", wave);
    const std::string empty = Write("empty.wav", {});
    // The same playable bytes under another extension: the load fails because the decoder is
    // chosen by name, not by content.
    const std::string music = Write("m.mpc", wave);

    DataHandle streamed = TamberUtils::LoadDataSourceFromFileAutoDetectDecoder(path.c_str(), 2);
    EXPECT_EQ(Kinds(streamed), std::make_pair(1, 1));
    EXPECT_EQ(TamberUtils::LoadDataSourceFromFileAutoDetectDecoder(music.c_str(), 2).GetId(), -1)
        << "no decoder is registered for type 3";
    EXPECT_EQ(TamberUtils::LoadDataSourceFromFileAutoDetectDecoder("noextension", 2).GetId(), -1);

    // The third argument picks the loading kind. 3 keeps the file's bytes in memory for the WAVE
    // decoder, giving (0, 1); 2 keeps decoded samples in memory for the raw decoder, giving (0,
    // 0).
    DataHandle toRam = TamberUtils::LoadDataSourceFromFileEx(path.c_str(), 1, 3, 2);
    EXPECT_EQ(Kinds(toRam), std::make_pair(0, 1));
    DataHandle raw = TamberUtils::LoadDataSourceFromFileEx(path.c_str(), 1, 2, 2);
    EXPECT_EQ(Kinds(raw), std::make_pair(0, 0));
    EXPECT_NEAR(engine->GetDuration(raw), 0.1f, 1e-6f);
    EXPECT_EQ(TamberUtils::LoadDataSourceFromFileToRAM(empty.c_str(), 1, 2).GetId(), -1);
    EXPECT_EQ(TamberUtils::LoadDataSourceFromFileToRAM(folder.File("missing.wav").c_str(), 1, 2).GetId(), -1);

    // The handle is valid at once, but its data is ready only after a pass of UpdateSources. No
    // update thread exists here, so the test makes that pass itself.
    DataHandle async = TamberUtils::LoadDataSourceFromFileAutoDetectDecoderEx(path.c_str(), 2, 0x10001, nullptr);
    EXPECT_TRUE(engine->IsValid(async));
    EXPECT_FALSE(engine->IsReady(async));
    TamberEngine::m_internal->UpdateSources();
    EXPECT_TRUE(engine->IsReady(async));
    EXPECT_EQ(Kinds(async), std::make_pair(0, 1)) << "the low bits asked for memory";

    // The streamed source that the raw one was made from is released.
    TamberEngine::m_internal->UpdateSources();
    DataHandle all[8];
    // The four are the streamed, in-memory, raw and asynchronous sources, so the failed loads have
    // left nothing behind. The array has room for eight, so that a leftover would show in the
    // count.
    EXPECT_EQ(engine->GetAllDataSources(all, 8), 4);
}

// A routing volume reaches the engine, whose mixer routes no buses: the gains stay as they were.
TEST_F(Helpers, ARoutingVolumeLeavesTheGainsAlone)
{
    engine->SetMasterGain(0.75f, 0.0f);
    // Setting takes a bit mask and reading takes an index: mask 4 is bit 2, so group 2 changes and
    // group 1 keeps 1.0.
    engine->SetGroupGain(4, 0.25f, 0.0f);
    // The volume is 0 so that, if it did reach a gain, the change could not be missed.
    engine->SetRoutingVolume(2, 0, TamberDSPGeneralParameter::BusRoutingType(1), 0.0f);
    EXPECT_EQ(engine->GetMasterGain(), 0.75f);
    EXPECT_EQ(engine->GetGroupGain(2), 0.25f);
    EXPECT_EQ(engine->GetGroupGain(1), 1.0f);
}
