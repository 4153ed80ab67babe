// Data sources on the internal engine: synchronous loads and what they refuse, asynchronous loads
// prepared by the source pass, release by handle and by group mask (pending sources included),
// the automatic death of unreferenced sources, and the conversions to memory and to raw samples.

#include <cstdint>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"
#include "tests/src/libs/tamber/EngineTestSupport.h"
#include "tests/src/libs/tamber/SoundSignals.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"

using namespace tamber;
using tarn::test::Bytes;
using tarn::test::Constant;
using tarn::test::EngineHarness;
using tarn::test::TamberLogCapture;

namespace
{

// Each test gets its own engine and scratch folder. The handles are locals of the test bodies, so
// they are given back while the engine still exists.
class DataSources : public ::testing::Test
{
protected:
    // The stream and decoder types of a resolved source (-1 when it does not resolve).
    std::pair<int, int> Kinds(DataHandle& handle)
    {
        // The read access is held to the end of the function, because the object pointer and the
        // stream and decoder reached through it are used under it.
        ScopedReadAccess access(harness.engine().GetDataAccess());
        DataObj* data = harness.engine().GetDataObject(handle);
        if (!data || !data->GetStream() || !data->GetDecoder())
            return {-1, -1};
        return {data->GetStream()->GetType(), data->GetDecoder()->GetType()};
    }

    // Returns the size in bytes of the source's stream, or -1 when the handle does not resolve or
    // the source has no stream.
    std::int32_t StreamSize(DataHandle& handle)
    {
        ScopedReadAccess access(harness.engine().GetDataAccess());
        DataObj* data = harness.engine().GetDataObject(handle);
        return data && data->GetStream() ? data->GetStream()->Size() : -1;
    }

    // Whether the source of an id exists, without taking a reference (a handle would hold one).
    bool Alive(std::int64_t id)
    {
        ScopedReadAccess access(harness.engine().GetDataAccess());
        // Looks in both containers, since a freshly loaded source stays in the pending one until a
        // source pass.
        return harness.engine().GetMainDataContainer().Find(id) || harness.engine().GetPendingDataContainer().Find(id);
    }

    EngineHarness harness;
    tarn::test::ScratchFolder folder;
};

} // namespace

TEST_F(DataSources, ASynchronousLoadRefusesUnknownTypesEmptyDecodersAndZeroChannels)
{
    const Bytes wave = tarn::test::PcmWave(Constant(100, 1, 5), 1, 22050);
    struct Case
    {
        int streamType;
        int decoderType;
        const char* why;
    };
    // Each row spoils one argument: the first two the stream type, the others the decoder type.
    // The wave itself is sound, so a refusal can come only from the types.
    const Case cases[] = {{2, 1, "stream type not registered"},
                          {-1, 1, "negative stream type"},
                          {0, 5, "decoder type equal to the number registered"},
                          {0, 3, "the empty registration"},
                          {0, 4, "interactive music is not built"}};
    for (const Case& c : cases)
    {
        TamberLogCapture log;
        tamber::StreamMemoryBufferParams memory;
        memory.data = const_cast<std::uint8_t*>(wave.data());
        memory.size = static_cast<std::int32_t>(wave.size());
        memory.copy = true;
        // A refused load returns a handle with id -1. The last argument, 2, is the source's group.
        EXPECT_EQ(harness.engine().LoadDataSource(c.streamType, &memory, c.decoderType, nullptr, 2).GetId(), -1)
            << c.why;
        // Refused without a line (the music reader says why it refuses a file that is no music).
        if (c.decoderType != 4)
        {
            EXPECT_TRUE(log.Empty()) << c.why;
        }
    }
    // A raw decoder told of zero channels.
    TrackParams none;
    std::vector<std::int16_t> samples = Constant(100, 1, 5);
    tamber::StreamMemoryBufferParams memory;
    memory.data = samples.data();
    // 100 mono samples of two bytes each make 200 bytes, so the size is right and the missing
    // channels are the reason for the refusal.
    memory.size = 200;
    memory.copy = true;
    EXPECT_EQ(harness.engine().LoadDataSource(0, &memory, 0, &none, 2).GetId(), -1);
    // Nothing was left behind, and the id counter moved only for nothing.
    DebugInfo info;
    harness.Pass();
    harness.engine().GetDebugInfo(info);
    EXPECT_EQ(info.dataSources, 0);

    DataHandle good = harness.LoadWave(wave);
    EXPECT_TRUE(harness.engine().IsReady(good)) << "ready at once, still in the pending container";
    // The duration is frames over sample rate: 100 / 22050, about 4.5 milliseconds.
    EXPECT_NEAR(harness.engine().GetDuration(good), 100.0f / 22050.0f, 1e-6f);
    // No uid or user data was given to the load, so the engine reports its defaults.
    EXPECT_EQ(harness.engine().GetUid(good), -1);
    EXPECT_EQ(harness.engine().GetUserData(good), 0xFFFFFFFFu);
}

TEST_F(DataSources, AnAsynchronousLoadIsNotReadyUntilTheNextSourcePass)
{
    const Bytes wave = tarn::test::PcmWave(Constant(44100, 2, 3, 4), 2, 44100);
    const std::string path = folder.File("a.wav");
    // The stream object is a temporary, destroyed at the end of this statement. The file is
    // therefore closed and complete before the engine opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), wave.size());

    struct Case
    {
        std::uint32_t flags;
        int streamType;
        int decoderType;
    };
    // Flags, then the stream and decoder types expected after loading. All rows start from the
    // same wave file: 0 keeps it a file, 1 turns it into a memory stream with the same decoder, 2
    // into raw samples in memory, and 7 again ends as a file.
    const Case cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 0, 0}, {7, 1, 1}};
    for (const Case& c : cases)
    {
        DataHandle data =
            harness.engine().LoadDataSourceAsync(1, const_cast<char*>(path.c_str()), 1, nullptr, 2, c.flags);
        ASSERT_TRUE(harness.engine().IsValid(data)) << c.flags;
        EXPECT_FALSE(harness.engine().IsReady(data)) << c.flags;
        EXPECT_EQ(harness.engine().GetDuration(data), 0.0f);
        EXPECT_EQ(harness.engine().CreateEmitter(data, 0, nullptr).GetId(), -1) << "no emitter while loading";
        // The pass does the actual loading. Before it the handle is valid, but the source has no
        // duration and accepts no emitter.
        harness.Pass();
        EXPECT_TRUE(harness.engine().IsReady(data)) << c.flags;
        EXPECT_EQ(Kinds(data), std::make_pair(c.streamType, c.decoderType)) << c.flags;
        if (c.flags != 7)
        {
            // 44100 frames at 44100 per second last one second, whichever form the source was
            // turned into.
            EXPECT_FLOAT_EQ(harness.engine().GetDuration(data), 1.0f) << c.flags;
        }
        EXPECT_NE(harness.engine().CreateEmitter(data, 0, nullptr).GetId(), -1) << c.flags;
    }
}

TEST_F(DataSources, AFailedAsynchronousLoadIsDestroyedByThePassAfterItIsQueuedAgain)
{
    // Bytes that form no wave file. The stream can be made from them, so the load is accepted, and
    // the failure appears only when the pass prepares the decoder.
    const Bytes junk(64, 0x55);
    tamber::StreamMemoryBufferParams memory;
    memory.data = const_cast<std::uint8_t*>(junk.data());
    memory.size = 64;
    memory.copy = true;
    DataHandle data = harness.engine().LoadDataSourceAsync(0, &memory, 1, nullptr, 2, 0);
    ASSERT_TRUE(harness.engine().IsValid(data));
    harness.Pass();
    EXPECT_FALSE(harness.engine().IsReady(data));
    EXPECT_EQ(harness.engine().CreateEmitter(data, 0, nullptr).GetId(), -1);
    harness.Pass();
    // The failure alone does not destroy the source. Two passes go by and the handle still
    // resolves, though the source never becomes ready.
    EXPECT_TRUE(harness.engine().IsValid(data)) << "failed, and held, it waits until it is queued again";
    EXPECT_FALSE(harness.engine().IsReady(data));

    // A copy of its handle given back queues it; the next pass destroys it, handle or not.
    {
        // Nothing is done with the copy. Its destruction at the closing brace is what queues the
        // source for the next pass.
        DataHandle copy = data;
    }
    harness.Pass();
    EXPECT_FALSE(harness.engine().IsValid(data));
}

TEST_F(DataSources, ReleasingAGroupReleasesMainAndPendingSourcesWithTheirEmitters)
{
    std::vector<std::int16_t> samples = Constant(48000, 2, 100, 100);
    // The last argument is the group: effects go into group 2 and music into group 1, so the
    // release below can hit one and spare the other.
    DataHandle effects = harness.LoadRaw(samples, 2, 48000, 2);
    DataHandle music = harness.LoadRaw(samples, 2, 48000, 1);
    EmitterHandle playing = harness.engine().CreateEmitter(effects, 0, nullptr);
    harness.engine().Play(playing, true, 0.0f);
    harness.Pass();
    ASSERT_EQ(harness.engine().GetStatus(playing), 1);
    // Loaded after the pass: still pending, and so is its asynchronous sibling.
    DataHandle pending = harness.LoadRaw(samples, 2, 48000, 2);
    tamber::StreamMemoryBufferParams memory;
    memory.data = samples.data();
    memory.size = 4000;
    memory.copy = true;
    // Two channels, 48000 per second, 16 bits and 1000 frames. 1000 frames of 2 channels and 2
    // bytes make the 4000 bytes set as the size.
    TrackParams params{2, 48000, 16, 1000};
    DataHandle pendingAsync = harness.engine().LoadDataSourceAsync(0, &memory, 0, &params, 2, 0);

    // The argument is a mask with one bit per group: 4 is 1 << 2, so group 2 is released. Group 1
    // would be bit value 2 and is untouched.
    harness.engine().ReleaseDatasource(4u);
    // The release takes effect at once, in that the sources stop being ready and take no new
    // emitters. They are destroyed in the pass that follows.
    EXPECT_FALSE(harness.engine().IsReady(effects));
    EXPECT_FALSE(harness.engine().IsReady(pending));
    EXPECT_TRUE(harness.engine().IsReady(music));
    EXPECT_EQ(harness.engine().CreateEmitter(effects, 0, nullptr).GetId(), -1) << "released: no new emitter";

    harness.Pass();
    for (DataHandle* released : {&effects, &pending, &pendingAsync})
        EXPECT_FALSE(harness.engine().IsValid(*released));
    EXPECT_FALSE(harness.engine().IsValid(playing)) << "its emitters died with it";
    // The emitter was the only one playing, so no source may remain in the driver once it is gone.
    EXPECT_EQ(harness.driver().GetSourceCount(), 0);
    EXPECT_TRUE(harness.engine().IsValid(music));
}

TEST_F(DataSources, ASourceWithoutHandlesLivesAsLongAsItsEmitter)
{
    std::vector<std::int16_t> samples = Constant(4800, 2, 100, 100);
    DataHandle data = harness.LoadRaw(samples, 2, 48000);
    // Only the number is kept. A second handle would hold a reference and keep the source from
    // dying.
    const std::int64_t id = data.GetId();
    EmitterHandle emitter = harness.engine().CreateEmitter(data, 0, nullptr);
    harness.engine().Play(emitter, false, 0.0f);
    // Assigning empty handles gives back the references to both the source and the emitter. From
    // here the playing sound alone keeps the source alive.
    data = DataHandle();
    emitter = EmitterHandle();
    harness.Pass();
    EXPECT_TRUE(Alive(id)) << "its emitter still plays";
    // Mixing lets the sound play out and each pass gives the engine the chance to clean up. The
    // loop stops as soon as the source is gone, and after ten rounds at the latest, so a source
    // that stays fails the test instead of hanging it.
    for (int i = 0; i < 10 && Alive(id); ++i)
    {
        harness.driver().Mix(2400);
        harness.Pass();
    }
    EXPECT_FALSE(Alive(id));

    // A source that never had an emitter goes at the pass after its last handle.
    DataHandle lonely = harness.LoadRaw(samples, 2, 48000);
    const std::int64_t lonelyId = lonely.GetId();
    // While its handle exists, a source without emitters survives the pass.
    harness.Pass();
    EXPECT_TRUE(Alive(lonelyId));
    lonely = DataHandle();
    harness.Pass();
    EXPECT_FALSE(Alive(lonelyId));
}

TEST_F(DataSources, ConversionsMakeIndependentSourcesAndLeaveTheOriginalPlaying)
{
    const std::vector<std::int16_t> signal = tarn::test::TestSignal(44100, 2);
    const Bytes wave = tarn::test::PcmWave(signal, 2, 44100);
    const std::string path = folder.File("b.wav");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), wave.size());
    // Loaded into group 3, which the converted source must take over. This is checked further down
    // through an emitter on the raw copy.
    DataHandle file = harness.engine().LoadDataSource(1, const_cast<char*>(path.c_str()), 1, nullptr, 3);
    ASSERT_TRUE(harness.engine().IsValid(file));
    EmitterHandle emitter = harness.engine().CreateEmitter(file, 0, nullptr);
    harness.engine().Play(emitter, true, 0.0f);
    harness.Pass();

    DataHandle raw = harness.engine().ConvertToRawSource(file);
    ASSERT_TRUE(harness.engine().IsValid(raw));
    EXPECT_NE(raw.GetId(), file.GetId());
    EXPECT_EQ(Kinds(raw), std::make_pair(0, 0));
    // One second of 44100 frames, two channels and two bytes is 176400 bytes, the most the decoded
    // samples may take.
    EXPECT_LE(StreamSize(raw), 44100 * 2 * 2);
    EXPECT_FLOAT_EQ(harness.engine().GetDuration(raw), 1.0f);

    DataHandle ram = harness.engine().ConvertToRamBufferSource(file);
    EXPECT_EQ(Kinds(ram), std::make_pair(0, 1));
    // The memory copy holds the file as it is, header included, so its size is that of the whole
    // wave and it still needs the wave decoder.
    EXPECT_EQ(StreamSize(ram), static_cast<std::int32_t>(wave.size()));
    // A raw source converted again keeps its track parameters.
    DataHandle again = harness.engine().ConvertToRamBufferSource(raw);
    // Raw samples have no header to take a duration from, so one second here shows that the
    // parameters travelled with the conversion.
    EXPECT_FLOAT_EQ(harness.engine().GetDuration(again), 1.0f);

    // The decoded samples equal the file's.
    EmitterHandle rawEmitter = harness.engine().CreateEmitter(raw, 0, nullptr);
    EXPECT_NE(rawEmitter.GetId(), -1);
    {
        // The block limits the read access to the direct look at the stream, and it is given back
        // before the next pass runs.
        ScopedReadAccess access(harness.engine().GetDataAccess());
        DataObj* data = harness.engine().GetDataObject(raw);
        StreamCursorInterface* cursor = data->GetStream()->CreateNewCursor();
        std::vector<std::int16_t> decoded(signal.size());
        cursor->Read(reinterpret_cast<std::uint8_t*>(decoded.data()), static_cast<std::int32_t>(decoded.size() * 2));
        // The cursor was made by the stream and has to be returned to the same stream.
        data->GetStream()->DestroyCursor(cursor);
        EXPECT_EQ(decoded, signal);
    }
    harness.Pass();
    EXPECT_EQ(harness.engine().GetStatus(emitter), 1) << "the original still plays";
    EXPECT_EQ(harness.engine().GetGroup(rawEmitter), 3);

    EmitterHandle handles[4];
    // The emitter on the raw copy is not counted, because it belongs to another source.
    EXPECT_EQ(harness.engine().GetEmitterHandles(file, handles, 4), 1);
    EXPECT_EQ(handles[0], emitter);
    DataHandle all[8];
    // The file, its raw copy, the memory copy and the second conversion of the raw copy make four.
    EXPECT_EQ(harness.engine().GetAllDataSources(all, 8), 4);
    // With room for two, the call returns the number of handles it wrote, not the number of
    // sources that exist.
    EXPECT_EQ(harness.engine().GetAllDataSources(all, 2), 2);
}
