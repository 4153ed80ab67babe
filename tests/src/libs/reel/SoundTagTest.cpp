// The sound tags with and without a sound handler, ADPCM decoding, and the script classes
// Sound, NetConnection and NetStream.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_netstream.h"
#include "src/libs/reel/src/as_sound.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/execute_tag.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sound.h"
#include "src/libs/reel/src/stream.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/src/libs/reel/ScriptFixture.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMovie;
using Bytes = std::vector<std::uint8_t>;

// Stands in for a sound backend and records each call for the tests to compare. Defined samples
// get their index in samples as id (0, 1, ...), while loaded files get ids from 100 on, so an id
// in a record shows where the sound came from. The tests register a local instance by pointer, so
// it has to outlive every use the player makes of it.
class RecordingSoundHandler : public reel::sound_handler
{
public:
    struct Sample
    {
        Bytes data;
        int count = 0;
        int format = 0;
        int rate = 0;
        bool stereo = false;
    };

    int define_sample(const void* data, int size, int count, int format, int rate, bool stereo) override
    {
        Sample s;
        // A stream is defined before any of its bytes arrive; null data leaves the buffer empty
        // for append_sample_data to fill.
        if (data)
            s.data.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        s.count = count;
        s.format = format;
        s.rate = rate;
        s.stereo = stereo;
        samples.push_back(s);
        // The id is the position just filled, which lets append_sample_data index samples
        // directly.
        return static_cast<int>(samples.size()) - 1;
    }
    void append_sample_data(int id, const void* data, int size) override
    {
        appended.push_back(id);
        // Only ids returned by define_sample are valid here; the ids from load_sound have no entry
        // in samples.
        samples[static_cast<std::size_t>(id)].data.insert(samples[static_cast<std::size_t>(id)].data.end(),
                                                           static_cast<const std::uint8_t*>(data),
                                                           static_cast<const std::uint8_t*>(data) + size);
    }
    void start_sample(int id, int loops) override { started.push_back({id, loops}); }
    void stop_sample(int id) override { stopped.push_back(id); }
    void stop_all_sounds() override { ++stoppedAll; }
    void release_sample(int id) override { released.push_back(id); }
    bool is_available() const override { return available; }
    void notify_play_state(int id, int was_playing) override { notified.push_back({id, was_playing}); }
    // Files whose name ends in "bad.mp3" do not load; the others get ids from 100 on.
    int load_sound(const char* name) override
    {
        // Failed attempts are recorded too and use up a number: after one good and one bad load,
        // the third file gets 99 + 3 = 102.
        loaded.push_back(name);
        const std::string text(name);
        // The length test comes first because size() - 7 would wrap around for a shorter name.
        return text.size() >= 7 && text.compare(text.size() - 7, 7, "bad.mp3") == 0
                   ? -1
                   : 99 + static_cast<int>(loaded.size());
    }
    void set_volume(int id, int volume) override { volumes.push_back({id, volume}); }
    // Derived from the id so that a test can tell whose position was asked for: sound 100 reports
    // 1100.
    int get_position(int id) override { return id + 1000; }

    bool available = true;
    int stoppedAll = 0;
    std::vector<Sample> samples;
    std::vector<int> appended;
    std::vector<std::vector<int>> started;
    std::vector<int> stopped;
    std::vector<int> released;
    std::vector<std::vector<int>> notified;
    std::vector<std::string> loaded;
    std::vector<std::vector<int>> volumes;
};

// Base for the tests that install a sound handler; it takes care of uninstalling it.
class SoundTagTest : public tarn::test::ReelMovieTest
{
protected:
    void TearDown() override
    {
        // The handler is a local of the test body and is already destroyed at this point, so the
        // pointer is cleared before the base class tears down the player.
        reel::set_sound_handler(nullptr);
        tarn::test::ReelMovieTest::TearDown();
    }
};

// Two frames shared by several tests: frame 0 defines sound 1, starts it with 3 loops, exports it
// as "Boom" and declares a stream; frame 1 brings the first stream block and a tag that stops
// sound 1. With a handler, the definition order makes sound 1 sample 0 and the stream sample 1.
SwfMovie soundMovie()
{
    SwfMovie movie;
    movie.frameCount = 2;
    movie.defineSound(1, 3, 2, false, false, 4, {1, 2, 3, 4});
    movie.startSound(1, false, 3);
    movie.exportAssets({{1, "Boom"}});
    movie.soundStreamHead(18, 3, 1, true, 100);
    movie.showFrame();
    movie.soundStreamBlock({9, 8, 7});
    movie.startSound(1, true);
    movie.showFrame();
    return movie;
}

// Loads the shared movie with no handler set: the sound and stream tags must leave no trace in the
// definition, yet the file must still be read to its end.
TEST_F(SoundTagTest, WithoutAHandlerNothingIsDefined)
{
    reel::movie_def_impl* def = Load("quiet.swf", soundMovie().file());
    EXPECT_EQ(def->get_sound_sample(1), nullptr);
    EXPECT_EQ(def->get_playlist(0)->size(), 0);
    EXPECT_EQ(def->get_playlist(1)->size(), 0);
    EXPECT_EQ(def->m_ss_id, -1);
    EXPECT_EQ(def->m_ss_start, -1);
    // The one error follows from the skipped definition: with no sample for id 1, the export tag
    // finds nothing to publish under "Boom".
    EXPECT_EQ(Log.Errors(), 1);
    EXPECT_TRUE(Log.Contains("export error: don't know how to export resource 'Boom'\n"));
    EXPECT_EQ(def->get_loaded_bytes(), def->get_file_bytes());
}

// Follows the tags from loading to playback: first what the loaders passed to the handler, then
// what the playlist entries do when executed by hand.
TEST_F(SoundTagTest, WithAHandlerSamplesStreamsAndStarts)
{
    RecordingSoundHandler handler;
    reel::set_sound_handler(&handler);
    SwfMovie movie = soundMovie();
    // Added after the last showFrame, so these come after the shared tags: sound 2 becomes sample
    // 2, and starting the undefined id 42 should only produce a log line.
    movie.defineSound(2, 3, 3, true, false, 2, {1, 0, 2, 0});
    movie.startSound(42);
    reel::movie_def_impl* def = Load("loud.swf", movie.file());
    ASSERT_NE(def->get_sound_sample(1), nullptr);
    // The lookup uses "boom" for a sound exported as "Boom", so export names match regardless of
    // case.
    EXPECT_EQ(def->get_exported_resource("boom"), def->get_sound_sample(1));
    EXPECT_TRUE(Log.Contains("start_sound_loader: sound_id 42 is not defined\n"));
    ASSERT_GE(handler.samples.size(), 3u);
    EXPECT_EQ(handler.samples[0].format, 3);
    // The tag carries rate code 2, which reaches the handler as 22050 Hz; the stream's code 1
    // becomes 11025 below.
    EXPECT_EQ(handler.samples[0].rate, 22050);
    EXPECT_EQ(handler.samples[0].data, (Bytes{1, 2, 3, 4}));
    // The stream: defined with no data, then a block appended in frame 1.
    EXPECT_EQ(def->m_ss_id, 1);
    EXPECT_EQ(handler.samples[1].rate, 11025);
    EXPECT_TRUE(handler.samples[1].stereo);
    EXPECT_EQ(handler.samples[1].data, (Bytes{9, 8, 7}));
    EXPECT_EQ(def->m_ss_start, 1);
    // Sound 2 was written as format 3 with 16-bit samples and arrives as format 7, the format that
    // decoded ADPCM also has; the 8-bit sound 1 kept its 3.
    EXPECT_EQ(handler.samples[2].format, 7);

    ASSERT_EQ(def->get_playlist(0)->size(), 1);
    (*def->get_playlist(0))[0]->execute(nullptr);
    (*def->get_playlist(1))[0]->execute(nullptr);
    (*def->get_playlist(1))[0]->execute_state_reverse(nullptr, 0);
    // Exactly one start and one stop for three calls: running the stop tag in reverse must not add
    // to either list.
    ASSERT_EQ(handler.started.size(), 1u);
    // Handler id 0, not character id 1, followed by the loop count from the tag.
    EXPECT_EQ(handler.started[0], (std::vector<int>{0, 3}));
    EXPECT_EQ(handler.stopped, (std::vector<int>{0}));
    Player->get_chardef_library().clear();
    // Two defined sounds and the stream make three samples, and each has to be released when the
    // library lets go of the movie.
    EXPECT_EQ(handler.released.size(), 3u);
}

// Defines id 1 twice. Lookups must return the later sample, while the earlier one has to stay
// alive as long as the movie does.
TEST_F(SoundTagTest, ARepeatedSoundIdKeepsBothSamplesUntilTheMovieGoes)
{
    RecordingSoundHandler handler;
    reel::set_sound_handler(&handler);
    SwfMovie movie;
    movie.defineSound(1, 3, 2, false, false, 2, {1, 2});
    movie.defineSound(1, 3, 2, false, false, 2, {3, 4});
    movie.showFrame();
    reel::movie_def_impl* def = Load("twice.swf", movie.file());
    ASSERT_NE(def->get_sound_sample(1), nullptr);
    EXPECT_EQ(def->get_sound_sample(1)->get_handler_id(), 1);
    EXPECT_TRUE(handler.released.empty()) << "the earlier sample stays with the movie";
    Player->get_chardef_library().clear();
    // Sorted because the test asks only that both samples are released, not in which order.
    std::sort(handler.released.begin(), handler.released.end());
    EXPECT_EQ(handler.released, (std::vector<int>{0, 1}));
}

// Checks the ADPCM decoder on four sounds: hand-computed steps, a packet boundary, and two sample
// counts larger than the data allows. Output is 16-bit, so every decoded sample takes two bytes.
TEST_F(SoundTagTest, AdpcmPacketsAndSteps)
{
    RecordingSoundHandler handler;
    reel::set_sound_handler(&handler);
    // 4-bit codes; the first packet's sample 0 at index 0, then code 0111 twice.
    Bytes adpcm;
    tarn::test::SwfBits bits(adpcm);
    // The two-bit field holds the code size minus 2, so 2 selects 4-bit codes. A packet head
    // follows: a 16-bit first sample and a 6-bit step index.
    bits.ub(2, 2);
    bits.sb(100, 16);
    bits.ub(0, 6);
    bits.ub(0x7, 4);
    // The top bit is the sign, so 1111 has the same magnitude 7 as 0111 but steps downwards.
    bits.ub(0xF, 4);
    SwfMovie movie;
    movie.defineSound(1, 1, 0, true, false, 3, adpcm);
    // 4097 mono samples: a full packet of 2-bit codes and a packet of one header.
    Bytes twoPackets;
    tarn::test::SwfBits more(twoPackets);
    more.ub(0, 2);
    more.sb(-5, 16);
    more.ub(10, 6);
    // The head supplies the first sample and these codes the other 4095, which fills a packet of
    // 4096. Sample 4096 therefore comes from the next head, which follows without a new code size
    // field.
    for (int i = 0; i < 4095; ++i)
        more.ub(1, 2);
    more.sb(1234, 16);
    more.ub(0, 6);
    movie.defineSound(2, 1, 0, true, false, 4097, twoPackets);
    // A count beyond the tag's bytes is cut to the samples the tag holds whole, with a log line:
    // 3 bytes hold the code size and one packet head (one mono sample), and no stereo head.
    movie.defineSound(3, 1, 0, true, false, 100, {0, 0, 0});
    // The head of a mono packet takes 22 bits, so 2 + 22 = 24 bits just fit in 3 bytes. Stereo
    // needs 2 + 44 = 46, hence no sample at all. The declared count is the largest int, so the
    // output size must come from the tag's bytes.
    movie.defineSound(4, 1, 0, true, true, 0x7FFFFFFF, {0, 0, 0});
    movie.showFrame();
    reel::movie_def_impl* def = Load("adpcm.swf", movie.file());
    ASSERT_EQ(handler.samples.size(), 4u);
    // Joins the little-endian byte pair; the cast to int16 restores the sign, as needed for -5.
    const auto sampleAt = [](const Bytes& data, std::size_t i) {
        return static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    };
    ASSERT_EQ(handler.samples[0].data.size(), 6u);
    EXPECT_EQ(handler.samples[0].format, 7);
    EXPECT_EQ(sampleAt(handler.samples[0].data, 0), 100);
    // Index 0 means step 7 and the code has magnitude 7: (15 * 7) >> 3 = 13, and 100 + 13 = 113.
    EXPECT_EQ(sampleAt(handler.samples[0].data, 1), 113);
    // Index 8 after the first code: step 16, magnitude 7, downwards: (15 * 16) >> 3 = 30.
    EXPECT_EQ(sampleAt(handler.samples[0].data, 2), 83);
    EXPECT_EQ(handler.samples[0].count, 3);
    ASSERT_EQ(handler.samples[1].data.size(), 4097u * 2);
    EXPECT_EQ(handler.samples[1].count, 4097);
    EXPECT_EQ(sampleAt(handler.samples[1].data, 0), -5);
    // Equal to the second head's value, which shows that decoding resumed at the right bit after
    // 4095 two-bit codes.
    EXPECT_EQ(sampleAt(handler.samples[1].data, 4096), 1234);
    EXPECT_EQ(handler.samples[2].data.size(), 2u);
    EXPECT_EQ(handler.samples[2].count, 1);
    EXPECT_EQ(handler.samples[2].format, 7);
    EXPECT_EQ(handler.samples[3].data.size(), 0u);
    EXPECT_EQ(handler.samples[3].count, 0);
    // Cutting the count does not reject the sound: even the one left with no samples stays
    // defined.
    EXPECT_NE(def->get_sound_sample(3), nullptr);
    EXPECT_NE(def->get_sound_sample(4), nullptr);
    EXPECT_TRUE(Log.Contains("define_sound_loader: sound 3 declares 100 ADPCM samples, its tag holds 1\n"));
    EXPECT_TRUE(Log.Contains("define_sound_loader: sound 4 declares 2147483647 ADPCM samples, its tag holds 0\n"));
    EXPECT_EQ(2, Log.Errors());
    EXPECT_EQ(reel::get_sample_rate(3), 44100);
    // Code 3 is the highest with a rate; one beyond it yields 0.
    EXPECT_EQ(reel::get_sample_rate(4), 0);
}

// Plays the movie through a root rather than executing tags by hand, to see the stream restart on
// its first frame and follow stop and play.
TEST_F(SoundTagTest, StreamingSoundFollowsTheTimeline)
{
    RecordingSoundHandler handler;
    reel::set_sound_handler(&handler);
    AddFile("stream.swf", soundMovie().file());
    reel::smart_ptr<reel::root> r = Player->load_file("stream.swf");
    ASSERT_TRUE(r);
    reel::movie_def_impl* def = r->get_definition();
    ASSERT_EQ(1, def->m_ss_start);
    // Loading may already have produced calls; clearing both lists leaves only those made by the
    // two advances.
    handler.started.clear();
    handler.stopped.clear();
    r->advance(1.0f, false);
    r->advance(1.0f, false);
    // Entering the stream's first frame restarts it (after the frame's own sound tags).
    ASSERT_EQ(1, r->get_current_frame());
    ASSERT_FALSE(handler.started.empty());
    // The stream is started without loops. Only the last entries are compared, since the frame's
    // own tags may have added earlier ones.
    EXPECT_EQ((std::vector<int>{def->m_ss_id, 0}), handler.started.back());
    EXPECT_EQ(def->m_ss_id, handler.stopped.back());
    r->set_play_state(reel::character::STOP);
    r->set_play_state(reel::character::PLAY);
    // Stopping reports 1 and resuming reports 0, matching the state before each change. The whole
    // list is compared, so no other notification may occur.
    EXPECT_EQ((std::vector<std::vector<int>>{{def->m_ss_id, 1}, {def->m_ss_id, 0}}), handler.notified);
    r = nullptr;
}

// The StopSounds action ends every sound through a handler that can play; without one it does
// nothing.
TEST_F(SoundTagTest, StopSoundsEndsEverySoundThroughTheHandler)
{
    SwfMovie movie;
    // Two StopSounds action codes followed by the end marker, so one pass through the frame must
    // reach the handler twice.
    movie.doAction({0x09, 0x09, 0x00});
    movie.showFrame();
    AddFile("stop.swf", movie.file());
    for (bool available : {true, false})
    {
        RecordingSoundHandler handler;
        handler.available = available;
        reel::set_sound_handler(&handler);
        reel::smart_ptr<reel::root> r = Player->load_file("stop.swf");
        ASSERT_TRUE(r);
        r->advance(0.05f, false);
        EXPECT_EQ(available ? 2 : 0, handler.stoppedAll);
        // The root is dropped while its handler is still installed; the next round builds a new
        // handler.
        r = nullptr;
        reel::set_sound_handler(nullptr);
    }
    // The last round has no handler at all and must get through the same actions without logging
    // an error.
    reel::smart_ptr<reel::root> r = Player->load_file("stop.swf");
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    EXPECT_EQ(0, Log.Errors());
}

} // namespace

namespace {

using reel::as_value;
using reel::zu_stringi;

// The Sound, NetConnection and NetStream classes, called as scripts call them.
class SoundClassTest : public SoundTagTest
{
protected:
    // Runs a native constructor with an undefined "this" and returns the value it produced, which
    // is undefined if the constructor refuses.
    as_value New(reel::as_c_function_ptr ctor, const std::vector<as_value>& args = {})
    {
        return tarn::test::InvokeNative(Player.get_ptr(), ctor, as_value(), args);
    }
    // Looks the method up on the object, as a script call would. A value that is no object, a
    // missing member and a member that is no function all give undefined, so a test that relies on
    // the effect must check the handler or the log.
    as_value Call(const as_value& self, const char* name, const std::vector<as_value>& args = {})
    {
        as_value method;
        reel::as_object* object = self.to_object();
        if (!object || !object->get_member(zu_stringi(name), &method) || !method.to_function())
            return as_value();
        return tarn::test::Invoke(Player.get_ptr(), method.to_function(), self, args);
    }
    // Reads a member the way a script sees it. A property is stored as an accessor, so its getter
    // has to be run with self as the owner; other values are returned directly. self must hold an
    // object.
    static as_value Member(const as_value& self, const char* name)
    {
        as_value v;
        self.to_object()->get_member(zu_stringi(name), &v);
        if (v.get_type() != as_value::PROPERTY)
            return v;
        as_value read;
        v.get_property(self, &read);
        return read;
    }
    // Searches the object's own members without regard to case. False means hidden from
    // enumeration or not there at all.
    static bool Enumerable(const as_value& self, const char* name)
    {
        for (const auto& e : self.to_object()->get_members())
            if (reel::zu_string::stricmp(e.first.m_string->c_str(), name) == 0)
                return !(e.second.get_flags() & as_value::DONT_ENUM);
        return false;
    }
};

// Every method must be harmless with no handler installed, and position must read as undefined
// rather than as a number.
TEST_F(SoundClassTest, WithoutAHandlerNothingPlaysAndNothingIsLogged)
{
    const as_value sound = New(reel::as_global_sound_ctor);
    ASSERT_TRUE(sound.to_object() && sound.to_object()->is(18));
    Call(sound, "start");
    Call(sound, "stop");
    Call(sound, "setVolume", {as_value(50)});
    Call(sound, "loadSound", {as_value("a.mp3"), as_value(false)});
    EXPECT_EQ(as_value::UNDEFINED, Member(sound, "position").get_type());
    EXPECT_EQ(0, Log.Errors());
    for (const char* name : {"attachSound", "start", "stop", "setVolume", "loadSound", "position"})
        EXPECT_FALSE(Enumerable(sound, name)) << name;
}

// One Sound object is taken through loading, playing, volume changes and replacement, so each step
// depends on the id left by the one before.
TEST_F(SoundClassTest, PlayingVolumeAndLoadingThroughTheHandler)
{
    RecordingSoundHandler handler;
    reel::set_sound_handler(&handler);
    Player->set_workdir("/w/");
    const as_value sound = New(reel::as_global_sound_ctor);
    Call(sound, "loadSound", {as_value("one.mp3")});
    // Without the second argument nothing is loaded; the next call passes true, and the relative
    // name gets the working directory in front.
    EXPECT_TRUE(handler.loaded.empty());
    Call(sound, "loadSound", {as_value("one.mp3"), as_value(true)});
    ASSERT_EQ((std::vector<std::string>{"/w/one.mp3"}), handler.loaded);
    EXPECT_EQ(1100.0, Member(sound, "position").to_number());
    Call(sound, "start", {as_value(0), as_value(3)});
    Call(sound, "start", {as_value(5)});
    // The second argument is the loop count: 3 in the first call, 0 when left out. The first
    // argument does not reach the handler.
    EXPECT_EQ((std::vector<std::vector<int>>{{100, 3}, {100, 0}}), handler.started);
    Call(sound, "stop");
    EXPECT_EQ((std::vector<int>{100}), handler.stopped);

    Call(sound, "setVolume");
    EXPECT_TRUE(Log.Contains("set volume of sound needs one argument\n"));
    for (double v : {101.0, -1.0, 100.9, -0.5, std::nan("")})
        Call(sound, "setVolume", {as_value(v)});
    // Five values give three calls: 101 and -1 are refused, not clamped. 100.9 and -0.5 pass as
    // 100 and 0, so the fraction is cut before the range check, and NaN counts as 0.
    EXPECT_EQ((std::vector<std::vector<int>>{{100, 100}, {100, 0}, {100, 0}}), handler.volumes);

    // A failed load keeps the sound; a good one releases the loaded one it replaces.
    Call(sound, "loadSound", {as_value("bad.mp3"), as_value(true)});
    EXPECT_TRUE(handler.released.empty());
    Call(sound, "loadSound", {as_value("/abs/two.mp3"), as_value(true)});
    // An absolute path is used as it stands, without the working directory.
    EXPECT_EQ("/abs/two.mp3", handler.loaded.back());
    EXPECT_EQ((std::vector<int>{100}), handler.released);
}

// Attaches exported sounds by name, which needs a Sound bound to a movie whose library can be
// searched.
TEST_F(SoundClassTest, AttachSoundSearchesTheTargetsLibrary)
{
    RecordingSoundHandler handler;
    reel::set_sound_handler(&handler);
    SwfMovie movie = soundMovie();
    // An export that exists but is no sound, to set it apart from a name that is not exported at
    // all.
    movie.defineShape(1, 5, tarn::test::SwfShape{});
    movie.exportAssets({{5, "Shape"}});
    AddFile("lib.swf", movie.file());
    reel::smart_ptr<reel::root> r = Player->load_file("lib.swf");
    ASSERT_TRUE(r);
    // new Sound(this) in a script of the root movie.
    reel::as_environment env(Player.get_ptr());
    // The constructor is called directly instead of through New because it needs this environment:
    // the movie is both the target and the single argument, pushed first so that the top index
    // points at it.
    env.set_target(r->get_root_movie());
    env.push(as_value(r->get_root_movie()));
    as_value sound;
    reel::as_global_sound_ctor(reel::fn_call(&sound, nullptr, nullptr, &env, 1, env.get_top_index(), "Sound"));
    ASSERT_TRUE(sound.to_object());
    Call(sound, "loadSound", {as_value("x.mp3"), as_value(true)});
    Call(sound, "attachSound");
    EXPECT_TRUE(Log.Contains("attach sound needs one argument\n"));
    Call(sound, "attachSound", {as_value("Shape")});
    EXPECT_TRUE(Log.Contains("sound sample is NULL\n"));
    Call(sound, "attachSound", {as_value("nothing")});
    // Until here each attempt failed, and the sound loaded under id 100 must have survived them
    // all.
    EXPECT_TRUE(handler.released.empty());
    // The loaded sound is released before the sample's sound is taken.
    Call(sound, "attachSound", {as_value("Boom")});
    EXPECT_EQ((std::vector<int>{100}), handler.released);
    Call(sound, "start");
    // Id 0 is the sample defined for "Boom", so start now plays the attached sound and no longer
    // the loaded file.
    EXPECT_EQ(0, handler.started.back()[0]);
    r = nullptr;
}

// Covers the reduced networking classes: a connection that accepts only a null address, and a
// stream class that cannot be constructed here.
TEST_F(SoundClassTest, NetConnectionAndNetStream)
{
    const as_value connection = New(reel::as_global_netconnection_ctor);
    ASSERT_TRUE(connection.to_object() && connection.to_object()->is(29));
    EXPECT_TRUE(Enumerable(connection, "connect"));
    const as_value null_value(static_cast<reel::as_object*>(nullptr));
    EXPECT_TRUE(Call(connection, "connect", {null_value}).to_bool());
    // Refused are no argument, a real address, and a null with a further argument. The three lists
    // differ in length, or 0, 1 and 2, so the size printed on failure identifies the case.
    const std::vector<std::vector<as_value>> refused = {{}, {as_value("rtmp://x")}, {null_value, as_value(1)}};
    for (const auto& args : refused)
        EXPECT_FALSE(Call(connection, "connect", args).to_bool()) << args.size();
    EXPECT_EQ(as_value::UNDEFINED, New(reel::as_global_netstream_ctor).get_type());
    New(reel::as_global_netstream_ctor);
    // Both attempts must log, so the message is not limited to the first one.
    EXPECT_EQ(2, Log.Count("video requires FFMPEG library\n"));
}

} // namespace
