// Interactive music: the file reader and its refusals, the playlists and segment groups, the music
// engine's chaining, transitions and fades in both codings, and the cursor's state queue and
// snapshots.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/DecoderMSWav.h"
#include "src/libs/tamber/src/DecoderNative.h"
#include "src/libs/tamber/src/DecoderNativeCursor.h"
#include "src/libs/tamber/src/NativePlaylists.h"
#include "src/libs/tamber/src/TamberNativeSubDecoder.h"
#include "tests/src/libs/tamber/EngineTestSupport.h"
#include "tests/src/libs/tamber/SoundSignals.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"
#include "tools/writers/NativeMusicWriter.h"

using namespace tamber;
using tarn::test::Bytes;
using tarn::test::DecodeSession;
using tarn::test::ImaAdpcmWave;
using tarn::test::ImaMusicSegment;
using tarn::test::NativeMusicFile;
using tarn::test::NativeMusicRule;
using tarn::test::PcmMusicSegment;
using tarn::test::TamberLogCapture;
using tarn::test::TestSignal;
using tarn::test::ToSamples;
using tarn::test::WriteNativeMusicFile;

namespace
{

std::vector<std::int16_t> Constant(std::size_t frames, std::int16_t value, int channels = 1)
{
    return std::vector<std::int16_t>(frames * static_cast<std::size_t>(channels), value);
}

// State 0 ("main") plays playlist 0: group A (A1, play count 1), then group B (B1, B2), loop count 2.
// State 1 ("other") plays playlist 1: segment C, looping without end.
NativeMusicFile ChainFile()
{
    NativeMusicFile file;
    file.segments = {PcmMusicSegment(Constant(300, 1000), 1), PcmMusicSegment(Constant(200, 2000), 1),
                     PcmMusicSegment(Constant(100, 3000), 1), PcmMusicSegment(Constant(400, 5000), 1)};
    file.playlists = {{0, 2}, {0, -1}};
    file.groups = {{0, 0, 0, 1, 1}, {0, 0, 0, 1, -1}, {1, 0, 0, -1, -1}};
    file.elements = {{0, 0, 0, 0}, {0, 1, 1, 1}, {0, 2, 1, 2}, {1, 0, 0, 3}};
    file.states = {{"main", 0}, {"other", 1}};
    file.transitions = {{0, 0, -1}, {0, 1, -1}, {1, 0, -1}, {1, 1, -1}};
    return file;
}

DecoderNative* Model(DecodeSession& session) { return static_cast<DecoderNative*>(session.decoder()); }
DecoderNativeCursor* Cursor(DecodeSession& session) { return static_cast<DecoderNativeCursor*>(session.cursor()); }

// Runs of equal samples: (value, count).
std::vector<std::pair<int, int>> Runs(const std::vector<std::int16_t>& samples)
{
    std::vector<std::pair<int, int>> runs;
    for (std::int16_t s : samples)
    {
        if (!runs.empty() && runs.back().first == s)
            ++runs.back().second;
        else
            runs.push_back({s, 1});
    }
    return runs;
}

} // namespace

// ---- reader ----

TEST(NativeMusicFile, CueListsAreCompletedWithStartEntryExitAndEnd)
{
    NativeMusicFile file;
    for (int i = 0; i < 4; ++i)
        file.segments.push_back(PcmMusicSegment(Constant(1000, 0), 1));
    file.cues = {{1, 100}, {2, 100}, {2, 900}, {3, 100}, {3, 900}, {3, 950}};
    DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
    ASSERT_FALSE(Model(session)->IsParsePending());
    const CueLists& cues = Model(session)->GetCueLists();
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_EQ(std::vector<std::int32_t>(cues[0].begin(), cues[0].end()), (std::vector<std::int32_t>{0, 0, 999, 999}));
    EXPECT_EQ(std::vector<std::int32_t>(cues[1].begin(), cues[1].end()),
              (std::vector<std::int32_t>{0, 100, 999, 999}));
    EXPECT_EQ(std::vector<std::int32_t>(cues[2].begin(), cues[2].end()),
              (std::vector<std::int32_t>{0, 100, 900, 999}));
    EXPECT_EQ(std::vector<std::int32_t>(cues[3].begin(), cues[3].end()),
              (std::vector<std::int32_t>{0, 100, 900, 950, 999}));
}

TEST(NativeMusicFile, StatesAndTransitionsAreIndexedByPosition)
{
    NativeMusicFile file = ChainFile();
    file.states = {{"main", 0}, {"other", 1}, {"main", 1}};
    // Source 2's records list destinations 0, 1, 2 in order; the destination field is not read.
    file.rules = {NativeMusicRule{}, NativeMusicRule{}};
    file.transitions = {{2, 7, 1, 1}, {2, 7, -1, 0}, {2, 7, 0, 1}};
    DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
    DecoderNative* model = Model(session);
    ASSERT_FALSE(model->IsParsePending());
    EXPECT_EQ(model->GetStateNames().at(TamberString("main")), 2);
    const TransitionLists& transitions = model->GetTransitions();
    ASSERT_EQ(transitions.size(), 3u);
    ASSERT_EQ(transitions[2].size(), 3u);
    EXPECT_EQ(transitions[2][0].rule, 1);
    EXPECT_EQ(transitions[2][0].reset, 1);
    EXPECT_EQ(transitions[2][1].rule, -1);
    EXPECT_EQ(transitions[2][2].rule, 0);
    EXPECT_TRUE(transitions[0].empty());
}

TEST(NativeMusicFile, AnEmptyChunkAreaReadsAndItsCursorsAreSilent)
{
    NativeMusicFile file;
    file.order.clear();
    DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
    EXPECT_FALSE(Model(session)->IsParsePending());
    EXPECT_EQ(session.params().channels, 0);
    std::uint8_t buffer[64] = {};
    EXPECT_EQ(session.cursor()->Decode(buffer, 64), 0);
    EXPECT_FALSE(session.cursor()->HasData());
}

TEST(NativeMusicFile, TheSecondCursorUsesTheModelWithoutReadingAgain)
{
    DecodeSession session(WriteNativeMusicFile(ChainFile()), DecoderNativeFactory);
    ASSERT_EQ(session.params().channels, 1);
    session.memory()[0] = 'X';
    DecoderCursorInterface* second = session.AddCursor();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetTrackParams().channels, 1);
    EXPECT_EQ(second->GetTrackParams().sampleRate, 22050);
}

TEST(NativeMusicFile, MalformedFilesAreRefusedWholeAndTheCursorStaysSilent)
{
    struct Case
    {
        const char* name;
        std::function<void(NativeMusicFile&)> damage;
    };
    const std::vector<Case> cases = {
        {"a cue for a missing segment", [](NativeMusicFile& f) { f.cues = {{9, 10}}; }},
        {"a cue outside its segment", [](NativeMusicFile& f) { f.cues = {{0, 300}}; }},
        {"cues out of order", [](NativeMusicFile& f) { f.cues = {{0, 200}, {0, 100}}; }},
        {"Trsn before Stat",
         [](NativeMusicFile& f) { f.order = {"Afmt", "Segm", "Plst", "Grps", "Grpe", "Trsn", "Stat"}; }},
        {"Grpe before Grps", [](NativeMusicFile& f) { f.order = {"Afmt", "Segm", "Plst", "Grpe", "Grps", "Stat"}; }},
        {"Cues before Segm",
         [](NativeMusicFile& f) {
             f.cues = {{0, 10}};
             f.order = {"Afmt", "Cues", "Segm", "Plst", "Grps", "Grpe", "Stat"};
         }},
        {"a record count of 0", [](NativeMusicFile& f) { f.countOverride["Segm"] = 0; }},
        {"records longer than their structure", [](NativeMusicFile& f) { f.countOverride["Segm"] = 1; }},
        {"records past the chunk area", [](NativeMusicFile& f) { f.countOverride["Stat"] = 40; }},
        {"a header longer than 16 bytes", [](NativeMusicFile& f) { f.headerLength = 20; }},
        {"an element for a missing segment", [](NativeMusicFile& f) { f.elements[1].segment = 9; }},
        {"an element out of its position", [](NativeMusicFile& f) { f.elements[2].element = 5; }},
        {"an element in a missing group", [](NativeMusicFile& f) { f.elements[2].group = 4; }},
        {"a group of a missing playlist", [](NativeMusicFile& f) { f.groups[1].playlist = 6; }},
        {"an empty group", [](NativeMusicFile& f) { f.groups.push_back({0, 0, 0, 1, 1}); }},
        {"a random group without weight",
         [](NativeMusicFile& f) {
             f.groups[1].selection = 1;
             f.elements[1].weight = f.elements[2].weight = 0;
         }},
        {"a state of a missing playlist", [](NativeMusicFile& f) { f.states[1].playlist = 3; }},
        {"a transition of a missing state", [](NativeMusicFile& f) { f.transitions[0].source = 5; }},
        {"a transition to a missing rule", [](NativeMusicFile& f) { f.transitions[1].rule = 3; }},
        {"a rule time that is no number",
         [](NativeMusicFile& f) {
             NativeMusicRule rule;
             rule.fadeInLength = std::nanf("");
             f.rules = {rule};
         }},
        {"a rule time whose frames overflow",
         [](NativeMusicFile& f) {
             NativeMusicRule rule;
             rule.fadeOutOffset = 100000.0f; // 2,205,000,000 frames at 22050 Hz
             f.rules = {rule};
         }},
        {"a fade-in delay whose frames overflow",
         [](NativeMusicFile& f) {
             NativeMusicRule rule;
             rule.fadeInEnd = 90000.0f;
             rule.fadeInLength = -90000.0f;
             f.rules = {rule};
         }},
        {"IMA ADPCM blocks that are not whole groups",
         [](NativeMusicFile& f) {
             f.formatTag = 17;
             f.blockAlign = 37;
         }},
        {"IMA ADPCM with 9 channels",
         [](NativeMusicFile& f) {
             f.formatTag = 17;
             f.channels = 9;
             f.blockAlign = 72;
         }},
        {"PCM frames that are not 16-bit", [](NativeMusicFile& f) { f.blockAlign = 3; }},
    };
    for (const Case& c : cases)
    {
        NativeMusicFile file = ChainFile();
        c.damage(file);
        TamberLogCapture log;
        DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
        DecoderNative* model = Model(session);
        EXPECT_TRUE(model->IsParsePending()) << c.name;
        EXPECT_TRUE(log.Contains("refused")) << c.name;
        // Nothing of the refused file stays for the next cursor to build on.
        EXPECT_EQ(model->GetSegments().count, 0) << c.name;
        EXPECT_EQ(model->GetPlaylists().GetNbPlaylists(), 0) << c.name;
        EXPECT_EQ(model->GetStates().count, 0) << c.name;
        EXPECT_TRUE(model->GetStateNames().empty()) << c.name;
        EXPECT_EQ(session.params().channels, 0) << c.name;
        std::uint8_t buffer[256] = {};
        EXPECT_EQ(session.cursor()->Decode(buffer, sizeof(buffer)), 0) << c.name;
        EXPECT_FALSE(session.cursor()->HasData()) << c.name;
        EXPECT_EQ(session.cursor()->Seek(0), -1) << c.name;
    }
}

TEST(NativeMusicFile, WhatCanBeReadSafelyIsKept)
{
    // Custom cues out of order (entry before exit still holds), rule times beyond an hour whose
    // frame counts fit, a trailing chunk of an unknown kind running past the chunk area, and an
    // element with a loop count of 0: the file is read, and plays as ever.
    NativeMusicRule longRule;
    longRule.fadeInLength = 4000.0f;
    longRule.fadeInEnd = 5000.0f;
    longRule.fadeOutLength = 4000.0f;
    longRule.fadeOutOffset = -4000.0f;
    struct Case
    {
        const char* name;
        std::function<void(NativeMusicFile&)> change;
    };
    const std::vector<Case> cases = {
        {"custom cues out of order", [](NativeMusicFile& f) { f.cues = {{3, 10}, {3, 250}, {3, 200}, {3, 100}}; }},
        {"rule times past an hour", [&longRule](NativeMusicFile& f) { f.rules = {longRule}; }},
        {"an unknown chunk past the chunk area",
         [](NativeMusicFile& f) { f.extraChunks = {{"junk", Bytes(16, 7)}}; }},
    };
    for (const Case& c : cases)
    {
        NativeMusicFile file = ChainFile();
        c.change(file);
        Bytes bytes = WriteNativeMusicFile(file);
        if (!file.extraChunks.empty())
        {
            // The junk chunk's length claims 4000 bytes: past the chunk area and the file.
            const auto at = std::search(bytes.begin(), bytes.end(), std::begin("junk"), std::end("junk") - 1);
            ASSERT_NE(at, bytes.end());
            const std::size_t length = static_cast<std::size_t>(at - bytes.begin()) + 4;
            bytes[length] = 0xA0;
            bytes[length + 1] = 0x0F;
        }
        TamberLogCapture log;
        DecodeSession session(bytes, DecoderNativeFactory);
        ASSERT_FALSE(Model(session)->IsParsePending()) << c.name;
        EXPECT_FALSE(log.Contains("refused")) << c.name;
        EXPECT_EQ(Model(session)->GetSegments().count, 4) << c.name;
        EXPECT_EQ(Runs(ToSamples(session.DecodeAll(256, 1 << 20))),
                  (std::vector<std::pair<int, int>>{{1000, 300}, {2000, 200}, {3000, 100}}))
            << c.name;
    }
    {
        NativeMusicFile file = ChainFile();
        file.cues = {{3, 10}, {3, 250}, {3, 200}, {3, 100}};
        DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
        const CueList& cues = Model(session)->GetCueLists()[3];
        EXPECT_EQ(std::vector<std::int32_t>(cues.begin(), cues.end()),
                  (std::vector<std::int32_t>{0, 10, 250, 200, 100, 399}));
    }
    {
        // Loop count 0 counts down past 0 like any negative count: the element repeats.
        NativeMusicFile file = ChainFile();
        file.elements[0].loopCount = 0;
        TamberLogCapture log;
        DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
        ASSERT_FALSE(Model(session)->IsParsePending());
        EXPECT_TRUE(log.Empty());
        const auto runs = Runs(ToSamples(session.DecodeAll(256, 2 * 1000)));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].first, 1000);
        EXPECT_GE(runs[0].second, 1000);
    }
}

TEST(NativeMusicFile, AFileCutInsideItsAudioReadsAndPlaysWhatItHolds)
{
    // The audio data ends with segment 2 (100 frames) and segment 3 (400): cut 900 bytes off, and
    // segment 3 is gone and segment 2 keeps 50 frames. The model reads whole; the music plays A1,
    // B1 and what B2 holds, and ends there.
    Bytes bytes = WriteNativeMusicFile(ChainFile());
    bytes.resize(bytes.size() - 900);
    DecodeSession session(bytes, DecoderNativeFactory);
    EXPECT_FALSE(Model(session)->IsParsePending());
    EXPECT_EQ(Model(session)->GetSegments().count, 4);
    ASSERT_EQ(session.params().channels, 1);
    const auto samples = ToSamples(session.DecodeAll(256, 1 << 20));
    EXPECT_EQ(Runs(samples), (std::vector<std::pair<int, int>>{{1000, 300}, {2000, 200}, {3000, 50}}));
    EXPECT_FALSE(session.cursor()->HasData());

    // The same in IMA ADPCM blocks: the music ends inside B2.
    NativeMusicFile ima = ChainFile();
    ima.formatTag = 17;
    ima.blockAlign = 36;
    for (std::size_t i = 0; i < ima.segments.size(); ++i)
        ima.segments[i] = ImaMusicSegment(Constant(i == 0 ? 300 : i == 1 ? 200 : i == 2 ? 100 : 400, 1000), 1, 36);
    Bytes cut = WriteNativeMusicFile(ima);
    cut.resize(cut.size() - 288);
    DecodeSession imaSession(cut, DecoderNativeFactory);
    EXPECT_FALSE(Model(imaSession)->IsParsePending());
    const std::size_t frames = imaSession.DecodeAll(256, 1 << 20).size() / 2;
    EXPECT_GT(frames, 500u);
    EXPECT_LT(frames, 600u);
    EXPECT_FALSE(imaSession.cursor()->HasData());
}

TEST(NativeMusicFile, AStreamWithoutTheMagicIsRefused)
{
    for (const Bytes& bytes : {Bytes{}, Bytes{'T', 'b', 'r'}, Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}})
    {
        TamberLogCapture log;
        DecodeSession session(bytes, DecoderNativeFactory);
        EXPECT_TRUE(Model(session)->IsParsePending());
        EXPECT_EQ(session.params().channels, 0);
    }
}

// ---- playlists ----

namespace
{

struct PlaylistFixture
{
    NativePlaylistsManager manager;

    void Playlist(std::int32_t groupMode, std::int32_t loops)
    {
        PlaylistInfos infos{groupMode, loops};
        manager.AddPlaylist(manager.GetNbPlaylists(), &infos);
    }
    void Group(std::int32_t selection, std::int32_t noRepeat, std::int32_t loops, std::int32_t plays)
    {
        GroupInfos infos{0, 0, selection, noRepeat, loops, plays};
        manager.AddGroup(&infos);
    }
    void Element(std::int32_t element, std::int32_t group, std::int32_t segment, std::int32_t weight = 1)
    {
        PlaylistElementInfos infos{0, element, group, segment, 0, 0, 1, weight};
        manager.AddPlaylistElement(&infos);
    }
    std::int32_t Next()
    {
        const PlaylistElement* element = manager.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, -1);
        return element ? element->segment : -1;
    }
};

} // namespace

TEST(NativePlaylists, GroupsInOrderAndAPlayCountThatOnlyAFullResetRestores)
{
    PlaylistFixture p;
    p.manager.Init(1);
    p.Playlist(0, 2);
    p.Group(0, 0, 1, 1);
    p.Group(0, 0, 1, -1);
    p.Element(0, 0, 10);
    p.Element(1, 1, 20);
    p.Element(2, 1, 21);
    ASSERT_TRUE(p.manager.IsValid());
    NativePlaylistsManager copy(p.manager);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(p.Next(), 10);
    EXPECT_EQ(p.Next(), 20);
    EXPECT_EQ(p.Next(), 21);
    // The second pass finds group A exhausted.
    EXPECT_EQ(p.Next(), -1);
    p.manager.ResetPlaylist(0);
    EXPECT_EQ(p.Next(), 10);
    EXPECT_EQ(p.manager.GetPlaylistElement(0, PLAYLIST_ELEMENT_AT_INDEX, 5), nullptr);
    EXPECT_EQ(p.manager.GetPlaylistElement(0, PLAYLIST_ELEMENT_AT_INDEX, 2)->segment, 21);
    // The copy kept its own position.
    EXPECT_EQ(copy.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, -1)->segment, 10);
}

TEST(NativePlaylists, OneElementFromEachGroupInTurn)
{
    PlaylistFixture p;
    p.manager.Init(1);
    p.Playlist(1, 2);
    p.Group(0, 0, 5, -1);
    p.Group(0, 0, 5, -1);
    p.Element(0, 0, 10);
    p.Element(1, 0, 11);
    p.Element(2, 1, 20);
    std::vector<std::int32_t> order;
    for (int i = 0; i < 8; ++i)
        order.push_back(p.Next());
    // Group loop counts are forced to 1: a pass ends when both groups are through.
    EXPECT_EQ(order, (std::vector<std::int32_t>{10, 20, 11, 10, 20, 11, -1, -1}));
}

TEST(NativePlaylists, RandomGroupsDrawWithTheirNoRepeatMemory)
{
    std::srand(7);
    {
        // No-repeat -1: every element once, then nothing until a reset.
        PlaylistFixture p;
        p.manager.Init(1);
        p.Playlist(0, 1);
        p.Group(1, -1, 1, -1);
        for (int i = 0; i < 3; ++i)
            p.Element(i, 0, 30 + i);
        NativePlaylistsManager copy(p.manager);
        std::vector<std::int32_t> drawn;
        for (int i = 0; i < 3; ++i)
            drawn.push_back(copy.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, -1)->segment);
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, (std::vector<std::int32_t>{30, 31, 32}));
        EXPECT_EQ(copy.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, -1), nullptr);
    }
    {
        // No-repeat 2 over 3 elements: the fourth draw is the first element again.
        PlaylistFixture p;
        p.manager.Init(1);
        p.Playlist(0, 1);
        p.Group(1, 2, 2, -1);
        for (int i = 0; i < 3; ++i)
            p.Element(i, 0, 30 + i);
        for (int round = 0; round < 20; ++round)
        {
            NativePlaylistsManager copy(p.manager);
            std::vector<std::int32_t> drawn;
            for (int i = 0; i < 4; ++i)
                drawn.push_back(copy.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, -1)->segment);
            EXPECT_EQ(drawn[3], drawn[0]);
            EXPECT_NE(drawn[0], drawn[1]);
            EXPECT_NE(drawn[1], drawn[2]);
            EXPECT_NE(drawn[0], drawn[2]);
        }
    }
    {
        // No-repeat 0 draws with replacement; stepping back restores the pre-drawn element.
        PlaylistFixture p;
        p.manager.Init(1);
        p.Playlist(0, 1);
        p.Group(1, 0, -1, -1);
        p.Element(0, 0, 40, 1);
        p.Element(1, 0, 41, 3);
        NativePlaylistsManager copy(p.manager);
        int counts[2] = {};
        for (int i = 0; i < 400; ++i)
        {
            const PlaylistElement* peek = copy.PeekAtNextPlaylistElement(0);
            ASSERT_NE(peek, nullptr);
            const PlaylistElement* got = copy.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, -1);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(peek->segment, got->segment);
            ++counts[got->segment - 40];
        }
        EXPECT_GT(counts[1], counts[0]);
        EXPECT_GT(counts[0], 40);
        const std::int32_t pending = copy.PeekAtNextPlaylistElement(0)->segment;
        copy.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, -1);
        copy.SetPlaylistToPreviousState(0);
        EXPECT_EQ(copy.PeekAtNextPlaylistElement(0)->segment, pending);
    }
}

TEST(NativePlaylists, ASequentialGroupWithoutLoopEndNeverRunsOut)
{
    PlaylistFixture p;
    p.manager.Init(1);
    p.Playlist(0, 1);
    p.Group(0, 0, -1, -1);
    p.Element(0, 0, 7);
    p.Element(1, 0, 8);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p.Next(), 7 + i % 2);
}

TEST(NativePlaylists, CopiesOfNothingAreInvalid)
{
    NativePlaylistsManager empty;
    NativePlaylistsManager copy(empty);
    EXPECT_FALSE(copy.IsValid());
    NativePlaylistsManager zero;
    zero.Init(0);
    EXPECT_FALSE(zero.IsValid());
}

// ---- music engine and cursor ----

TEST(NativeMusic, StateZeroPlaysItsPlaylistThroughAndEnds)
{
    DecodeSession session(WriteNativeMusicFile(ChainFile()), DecoderNativeFactory);
    ASSERT_EQ(session.params().channels, 1);
    EXPECT_EQ(session.params().bitsPerSample, 16);
    EXPECT_EQ(session.params().numSamples, 0);
    EXPECT_TRUE(session.cursor()->HasData());
    const auto samples = ToSamples(session.DecodeAll(256, 1 << 20));
    EXPECT_EQ(Runs(samples), (std::vector<std::pair<int, int>>{{1000, 300}, {2000, 200}, {3000, 100}}));
    EXPECT_FALSE(session.cursor()->HasData());
    // Reset starts the music over, with the playlist restored.
    session.cursor()->Reset();
    EXPECT_TRUE(session.cursor()->HasData());
    EXPECT_EQ(Runs(ToSamples(session.DecodeAll(100, 1 << 20))).size(), 3u);
}

TEST(NativeMusic, AStateSetBeforeTheFirstDecodeReplacesStateZero)
{
    DecodeSession session(WriteNativeMusicFile(ChainFile()), DecoderNativeFactory);
    session.cursor()->SetInteractiveMusicState("nothing");
    session.cursor()->SetInteractiveMusicState("other");
    const auto samples = ToSamples(session.DecodeAll(256, 4000));
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(Runs(samples), (std::vector<std::pair<int, int>>{{5000, 2048}}));
    EXPECT_EQ(Cursor(session)->GetSubDecoder()->GetCurrentState(), 1);
}

namespace
{

// Two looping states over constant segments; every transition uses the given rule.
NativeMusicFile SwitchFile(const NativeMusicRule& rule, std::uint32_t sampleRate = 22050, int channels = 1)
{
    NativeMusicFile file;
    file.sampleRate = sampleRate;
    file.channels = static_cast<std::uint16_t>(channels);
    file.segments = {PcmMusicSegment(Constant(1000, 1000, channels), channels),
                     PcmMusicSegment(Constant(30000, 3000, channels), channels),
                     PcmMusicSegment(Constant(1000, 500, channels), channels)};
    file.cues = {{0, 100}, {0, 600}};
    file.playlists = {{0, -1}, {0, -1}, {0, -1}};
    file.groups = {{0, 0, 0, -1, -1}, {1, 0, 0, -1, -1}, {2, 0, 0, -1, -1}};
    file.elements = {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 2}};
    file.rules = {rule};
    file.states = {{"a", 0}, {"b", 1}, {"c", 2}};
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
            file.transitions.push_back({from, to, from == to ? -1 : 0, 0});
    return file;
}

// SwitchFile with a -> c under a rule whose fade-in waits 0.99 s before 0.01 s of fade; every
// other transition uses the given rule.
NativeMusicFile DelayedFadeInFile(const NativeMusicRule& rule)
{
    NativeMusicRule delayed;
    delayed.fadeInLength = 0.01f;
    delayed.fadeInEnd = 1.0f;
    NativeMusicFile file = SwitchFile(rule);
    file.rules = {rule, delayed};
    for (auto& transition : file.transitions)
        if (transition.source == 0 && transition.destination == 2)
            transition.rule = 1;
    return file;
}

std::vector<std::int16_t> DecodeFrames(DecoderCursorInterface* cursor, std::int32_t frames, int channels = 1)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames * channels));
    const std::int32_t got = cursor->Decode(samples.data(), frames * channels * 2);
    samples.resize(static_cast<std::size_t>(got / 2));
    return samples;
}

} // namespace

TEST(NativeMusic, ARuleSyncedAtTheExitCueSwitchesOnThatFrame)
{
    NativeMusicRule rule;
    rule.syncPoint = kSyncExitCue;
    DecodeSession session(WriteNativeMusicFile(SwitchFile(rule)), DecoderNativeFactory);
    // Segment A starts at its entry cue, 100; after 256 frames it stands at 356.
    auto first = DecodeFrames(session.cursor(), 256);
    ASSERT_EQ(first.size(), 256u);
    EXPECT_EQ(Cursor(session)->GetSubDecoder()->GetCurrentSlot().frame, 356);
    session.cursor()->SetInteractiveMusicState("b");
    auto second = DecodeFrames(session.cursor(), 256);
    ASSERT_EQ(second.size(), 256u);
    // The switch frame is A's exit cue, 600: 244 frames into this buffer B begins, sounding with
    // A's last frame of the pass.
    EXPECT_EQ(Runs(second), (std::vector<std::pair<int, int>>{{1000, 244}, {4000, 1}, {3000, 11}}));
    EXPECT_EQ(Runs(DecodeFrames(session.cursor(), 256)), (std::vector<std::pair<int, int>>{{3000, 256}}));
    EXPECT_EQ(Cursor(session)->GetSubDecoder()->GetCurrentState(), 1);
}

TEST(NativeMusic, ARuleAtTheNextCueKeepsTheFadeInDelayPendingOnItsSlot)
{
    // a -> c: an immediate rule whose fade-in ends a second on (0.99 s of delay before 0.01 s of
    // fade); c -> b: a rule synced at c's next cue. B takes the slot while c's delay is pending,
    // and its own fade-in waits for what is left of it.
    NativeMusicRule nextCue;
    nextCue.syncPoint = kSyncNextCue;
    nextCue.fadeInLength = 0.01f;
    NativeMusicFile file = DelayedFadeInFile(nextCue);
    file.cues.push_back({2, 300});
    file.cues.push_back({2, 700});
    DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
    DecodeFrames(session.cursor(), 100);
    session.cursor()->SetInteractiveMusicState("c");
    DecodeFrames(session.cursor(), 50);
    const SegmentState& slot = Cursor(session)->GetSubDecoder()->GetCurrentSlot();
    ASSERT_EQ(slot.segment, 2);
    const std::int32_t pending = slot.fadeDelay;
    EXPECT_GT(pending, 21000);
    session.cursor()->SetInteractiveMusicState("b");
    // C stands near its frame 350; its next cue is 700.
    const auto samples = DecodeFrames(session.cursor(), 400);
    ASSERT_EQ(slot.segment, 1);
    EXPECT_GT(slot.fadeDelay, pending - 500);
    EXPECT_EQ(slot.fadeLength, 220);
    // B waits in silence: nothing of it is heard yet.
    EXPECT_EQ(std::count(samples.begin(), samples.end(), std::int16_t{3000}), 0);
}

TEST(NativeMusic, AnImmediateRuleFadesTheNewSegmentInOverItsLength)
{
    NativeMusicRule rule;
    rule.fadeInLength = 0.5f;
    rule.fadeInEnd = 0.5f;
    rule.fadeOutLength = 0.1f;
    DecodeSession session(WriteNativeMusicFile(SwitchFile(rule)), DecoderNativeFactory);
    DecodeFrames(session.cursor(), 256);
    session.cursor()->SetInteractiveMusicState("b");
    const auto faded = DecodeFrames(session.cursor(), 1024);
    const SegmentState& current = Cursor(session)->GetSubDecoder()->GetCurrentSlot();
    EXPECT_EQ(current.fadeLength, 11025);
    EXPECT_EQ(current.fadeStep, 0x40000000 / 11025);
    EXPECT_EQ(current.fadeRemaining, 11025 - 1024);
    // The old segment's 0.1 s fade-out is cut to what is left of its pass (frames 356 to 600).
    EXPECT_EQ(Cursor(session)->GetSubDecoder()->GetOldSlot().life, kLifeFree);
    ASSERT_EQ(faded.size(), 1024u);
    EXPECT_EQ(faded[0], 1000);
    const std::int32_t down = -0x40000000 / 245;
    const std::int32_t up = 0x40000000 / 11025;
    const int expectedAt100 =
        ((1000 * ((0x40000000 + 100 * down) >> 15)) >> 15) + ((3000 * ((100 * up) >> 15)) >> 15);
    EXPECT_EQ(faded[100], expectedAt100);
    EXPECT_EQ(faded[1000], (3000 * ((1000 * up) >> 15)) >> 15);
    int remaining = 11025 - 1024;
    std::vector<std::int16_t> last;
    while (remaining > 0)
    {
        last = DecodeFrames(session.cursor(), 1024);
        remaining -= 1024;
    }
    EXPECT_EQ(Cursor(session)->GetSubDecoder()->GetActiveSegments(), 1);
    EXPECT_EQ(Runs(DecodeFrames(session.cursor(), 512)), (std::vector<std::pair<int, int>>{{3000, 512}}));
}

TEST(NativeMusic, AFadingSegmentLoopsOnUntilItsFadeOutEnds)
{
    // A plays two passes, each from its entry cue (100) to its exit cue (600). An immediate rule
    // taken 256 frames into the first fades it out over 0.1 s (2205 frames) while B plays at full
    // level; only 245 + 501 frames of passes are left, and A goes on from its entry cue for the
    // rest of its fade. It ends when the fade does, not at its exit cue.
    NativeMusicRule rule;
    rule.fadeOutLength = 0.1f;
    NativeMusicFile file = SwitchFile(rule);
    file.elements[0].loopCount = 2;
    DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
    DecodeFrames(session.cursor(), 256);
    session.cursor()->SetInteractiveMusicState("b");
    const auto samples = DecodeFrames(session.cursor(), 2400);
    ASSERT_EQ(samples.size(), 2400u);
    constexpr std::int64_t down = -0x40000000 / 2205;
    const auto expected = [](int f) {
        return f < 2205 ? 3000 + static_cast<int>((1000 * ((0x40000000 + f * down) >> 15)) >> 15) : 3000;
    };
    for (int f : {100, 745, 746, 1500, 2100, 2205, 2399})
        EXPECT_EQ(samples[static_cast<std::size_t>(f)], expected(f)) << "frame " << f;
    EXPECT_EQ(Cursor(session)->GetSubDecoder()->GetActiveSegments(), 1);
    EXPECT_EQ(Runs(DecodeFrames(session.cursor(), 256)), (std::vector<std::pair<int, int>>{{3000, 256}}));
}

TEST(NativeMusic, AFadeOutWhollyBeforeTheSwitchLeavesTheSegmentOnlyItsPasses)
{
    // The same switch with the fade-out a second in the past: nothing of it is left, A sounds at
    // full level over B for the 245 + 501 frames of its passes and ends at its exit cue.
    NativeMusicRule rule;
    rule.fadeOutLength = 0.1f;
    rule.fadeOutOffset = -1.0f;
    NativeMusicFile file = SwitchFile(rule);
    file.elements[0].loopCount = 2;
    DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
    DecodeFrames(session.cursor(), 256);
    session.cursor()->SetInteractiveMusicState("b");
    EXPECT_EQ(Runs(DecodeFrames(session.cursor(), 1024)), (std::vector<std::pair<int, int>>{{4000, 746}, {3000, 278}}));
    EXPECT_EQ(Cursor(session)->GetSubDecoder()->GetActiveSegments(), 1);
}

TEST(NativeMusic, ASegmentStillWaitingToFadeInStaysSilentWhenItFadesOut)
{
    // a -> c: c's fade-in waits 0.99 s. c -> b, 50 frames in: c fades out over 220 frames from
    // volume 0 while B plays at full level. C is never heard, and ends with its fade, whether its
    // element repeats for ever (loop count 0) or has passes left.
    for (const int loops : {0, 2})
    {
        SCOPED_TRACE(loops);
        NativeMusicRule out;
        out.fadeOutLength = 0.01f;
        NativeMusicFile file = DelayedFadeInFile(out);
        file.elements[2].loopCount = loops;
        DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
        DecodeFrames(session.cursor(), 100);
        session.cursor()->SetInteractiveMusicState("c");
        DecodeFrames(session.cursor(), 50);
        session.cursor()->SetInteractiveMusicState("b");
        EXPECT_EQ(Runs(DecodeFrames(session.cursor(), 1024)), (std::vector<std::pair<int, int>>{{3000, 1024}}));
        EXPECT_EQ(Cursor(session)->GetSubDecoder()->GetActiveSegments(), 1);
        EXPECT_EQ(Runs(DecodeFrames(session.cursor(), 1024)), (std::vector<std::pair<int, int>>{{3000, 1024}}));
    }
}

TEST(NativeMusic, ASameStateRequestWithoutARuleWaitsForTheNextSegment)
{
    // No rule names the transition: the new state begins when the current segment ends, without fades.
    NativeMusicFile file = SwitchFile(NativeMusicRule{});
    for (auto& transition : file.transitions)
        transition.rule = -1;
    DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
    session.cursor()->SetInteractiveMusicState("c");
    DecodeFrames(session.cursor(), 100);
    session.cursor()->SetInteractiveMusicState("b");
    const auto samples = ToSamples(session.DecodeAll(200, 2 * 1400));
    EXPECT_EQ(Runs(samples), (std::vector<std::pair<int, int>>{{500, 900}, {3000, 500}}));
}

TEST(NativeMusic, QueuedStatesApplyOnePerDecodeOldestFirst)
{
    NativeMusicRule rule;
    DecodeSession session(WriteNativeMusicFile(SwitchFile(rule)), DecoderNativeFactory);
    const TamberNativeSubDecoder* music = Cursor(session)->GetSubDecoder();
    DecodeFrames(session.cursor(), 64);
    EXPECT_EQ(music->GetCurrentState(), 0);
    session.cursor()->SetInteractiveMusicState("c");
    session.cursor()->SetInteractiveMusicState("b");
    EXPECT_EQ(Runs(DecodeFrames(session.cursor(), 64)), (std::vector<std::pair<int, int>>{{500, 64}}));
    EXPECT_EQ(music->GetCurrentState(), 2);
    EXPECT_EQ(Runs(DecodeFrames(session.cursor(), 64)), (std::vector<std::pair<int, int>>{{3000, 64}}));
    EXPECT_EQ(music->GetCurrentState(), 1);
    EXPECT_EQ(Cursor(session)->GetStateIndex(), -1);
}

TEST(NativeMusic, SnapshotsLetTheCursorRewindWithinTheLastStateChange)
{
    NativeMusicRule rule;
    NativeMusicFile file = SwitchFile(rule, 22050, 2);
    DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
    DecoderNativeCursor* cursor = Cursor(session);
    EXPECT_EQ(cursor->GetSnapshotInterval(), 35280);
    // State b loops one long segment; ramp its samples so that positions are visible.
    cursor->SetInteractiveMusicState("b");
    std::vector<std::int16_t> played;
    for (int i = 0; i < 30; ++i)
    {
        auto chunk = DecodeFrames(cursor, 1000, 2);
        played.insert(played.end(), chunk.begin(), chunk.end());
    }
    // The first call's output is not counted; the state change was applied by the first call.
    EXPECT_EQ(cursor->GetBytesSinceStateChange(), 29 * 4000);
    const std::int32_t limit = cursor->GetRewindLimit();
    EXPECT_GT(limit, 0);
    EXPECT_LE(limit, cursor->GetBytesSinceA());
    cursor->Rewind(12000);
    const auto again = DecodeFrames(cursor, 3000, 2);
    EXPECT_EQ(again, std::vector<std::int16_t>(played.end() - 6000, played.end()));

    // A state change: nothing before it may be rewound until a snapshot lies after it.
    cursor->SetInteractiveMusicState("a");
    DecodeFrames(cursor, 1000, 2);
    EXPECT_EQ(cursor->GetRewindLimit(), 0);
    // Rewinding past both snapshots does nothing.
    const auto before = cursor->GetSubDecoder()->GetCurrentSlot();
    cursor->Rewind(cursor->GetBytesSinceA() + 4);
    EXPECT_EQ(cursor->GetSubDecoder()->GetCurrentSlot().frame, before.frame);
    EXPECT_EQ(cursor->GetSubDecoder()->GetCurrentSlot().segment, before.segment);
}

TEST(NativeMusic, ImaAdpcmSegmentsDecodeAsTheirWaveTwins)
{
    for (int channels : {1, 2})
    {
        const std::int32_t blockAlign = channels == 1 ? 256 : 2048;
        const auto signal = TestSignal(5000, channels);
        NativeMusicFile file;
        file.formatTag = 17;
        file.channels = static_cast<std::uint16_t>(channels);
        file.blockAlign = static_cast<std::uint16_t>(blockAlign);
        file.segments = {ImaMusicSegment(signal, channels, blockAlign)};
        file.playlists = {{0, 1}};
        file.groups = {{0, 0, 0, 2, -1}};
        file.elements = {{0, 0, 0, 0}};
        file.states = {{"only", 0}};
        DecodeSession music(WriteNativeMusicFile(file), DecoderNativeFactory);
        ASSERT_EQ(music.params().channels, channels);
        const auto* ima = static_cast<const TamberNativeSubDecoderIMAADPCM*>(Cursor(music)->GetSubDecoder());
        if (channels == 2)
        {
            EXPECT_EQ(ima->GetFramesPerBlock(), 2041);
        }
        DecodeSession wave(ImaAdpcmWave(signal, channels, blockAlign, 22050), DecoderMSWavFactory);
        const auto reference = ToSamples(wave.DecodeAll(4000, 1 << 24));
        ASSERT_EQ(reference.size(), 5000u * channels);
        // The group plays the segment twice, odd-sized requests straddling blocks.
        const auto decoded = ToSamples(music.DecodeAll(1236 * channels, 1 << 24));
        ASSERT_EQ(decoded.size(), 2 * reference.size()) << channels;
        EXPECT_EQ(std::vector<std::int16_t>(decoded.begin(), decoded.begin() + reference.size()), reference);
        EXPECT_EQ(std::vector<std::int16_t>(decoded.begin() + reference.size(), decoded.end()), reference);
        EXPECT_FALSE(music.cursor()->HasData());
    }
}

TEST(NativeMusic, OverlappingSegmentsKeepTheirOwnBuffersAndRewind)
{
  for (std::uint16_t tag : {std::uint16_t(1), std::uint16_t(17)})
  {
    SCOPED_TRACE(tag);
    // Elements that play their lead-in and their tail overlap; three segments may sound at once.
    const int channels = 1;
    const std::int32_t blockAlign = 64;
    NativeMusicFile file;
    file.formatTag = tag;
    file.blockAlign = tag == 17 ? blockAlign : 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto signal = TestSignal(900 + 100 * i, channels, 4000.0 + 3000.0 * i);
        file.segments.push_back(tag == 17 ? ImaMusicSegment(signal, channels, blockAlign)
                                          : PcmMusicSegment(signal, channels));
    }
    file.cues = {{0, 50}, {0, 700}, {1, 120}, {1, 800}, {2, 60}, {2, 900}};
    file.playlists = {{0, -1}, {0, -1}};
    file.groups = {{0, 0, 0, -1, -1}, {1, 0, 0, -1, -1}};
    file.elements = {{0, 0, 0, 0, 1, 1, 1}, {0, 1, 0, 1, 1, 1, 2}, {0, 2, 0, 2, 1, 0, 1}, {1, 0, 0, 2, 0, 0, 1}};
    NativeMusicRule rule;
    rule.syncPoint = kSyncNextCue;
    rule.fadeOutLength = 0.05f;
    rule.fadeInLength = 0.02f;
    file.rules = {rule};
    file.states = {{"a", 0}, {"b", 1}};
    file.transitions = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 1, -1}};
    DecodeSession session(WriteNativeMusicFile(file), DecoderNativeFactory);
    DecoderNativeCursor* cursor = Cursor(session);
    ASSERT_NE(cursor->GetSubDecoder(), nullptr);
    std::vector<std::int16_t> all;
    int most = 0;
    for (int i = 0; i < 200; ++i)
    {
        if (i == 120)
            cursor->SetInteractiveMusicState("b");
        if (i == 150)
            cursor->SetInteractiveMusicState("a");
        auto chunk = DecodeFrames(cursor, 97, channels);
        ASSERT_EQ(chunk.size(), 97u) << i;
        all.insert(all.end(), chunk.begin(), chunk.end());
        const TamberNativeSubDecoder* music = cursor->GetSubDecoder();
        std::vector<std::int32_t> buffers;
        for (const SegmentState* slot : {&music->GetDyingSlot(), &music->GetOldSlot(), &music->GetCurrentSlot()})
            if (slot->life > kLifeFree && tag == 17)
            {
                ASSERT_GE(slot->decodingBuffer, 0) << i;
                for (std::int32_t other : buffers)
                    ASSERT_NE(other, slot->decodingBuffer) << i;
                buffers.push_back(slot->decodingBuffer);
            }
        most = std::max(most, music->GetActiveSegments());
    }
    EXPECT_GE(most, 2);
    // Rewinding within the snapshots reproduces the same audio.
    const std::int32_t limit = cursor->GetRewindLimit();
    if (limit >= 2 * 97 * 2)
    {
        cursor->Rewind(2 * 97 * 2);
        auto again = DecodeFrames(cursor, 97, channels);
        EXPECT_EQ(again, std::vector<std::int16_t>(all.end() - 2 * 97, all.end() - 97));
    }
    else
        ADD_FAILURE() << "rewind limit " << limit;
  }
}

TEST(NativeMusic, OverlappingLoudSegmentsMixToTheSamplesTheyAlwaysHave)
{
    // Three loud stereo segments, each starting a third into the one before, so that one, two or
    // three sound at a time and their sums clamp, with fades on the state switches. The samples
    // are pinned by their hash, taken from the plain 32-bit mix of every segment in turn. From
    // memory the segments after the first are read where the stream holds them, from a file or
    // at an odd address they are copied: all give the same samples.
    NativeMusicFile file;
    file.channels = 2;
    for (int i = 0; i < 3; ++i)
    {
        file.segments.push_back(PcmMusicSegment(TestSignal(3000, 2, 15000.0 + 2000.0 * i), 2));
        file.cues.push_back({i, 1000});
        file.cues.push_back({i, 2000});
    }
    file.elements = {{0, 0, 0, 0, 1, 1, 1}, {0, 1, 0, 1, 1, 1, 2}, {0, 2, 0, 2, 1, 0, 1}, {1, 0, 0, 2, 0, 0, 1}};
    file.playlists = {{0, -1}, {0, -1}};
    file.groups = {{0, 0, 0, -1, -1}, {1, 0, 0, -1, -1}};
    NativeMusicRule rule;
    rule.syncPoint = kSyncNextCue;
    rule.fadeOutLength = 0.05f;
    rule.fadeInLength = 0.02f;
    file.rules = {rule};
    file.states = {{"a", 0}, {"b", 1}};
    file.transitions = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 1, -1}};
    const Bytes bytes = WriteNativeMusicFile(file);
    for (DecodeSession::Source source :
         {DecodeSession::Source::Memory, DecodeSession::Source::File, DecodeSession::Source::MemoryOddAddress})
    {
        SCOPED_TRACE(static_cast<int>(source));
        DecodeSession session(bytes, DecoderNativeFactory, nullptr, source);
        DecoderNativeCursor* cursor = Cursor(session);
        ASSERT_NE(cursor, nullptr);
        std::uint64_t hash = 14695981039346656037ull;
        int clamped = 0;
        for (int i = 0; i < 300; ++i)
        {
            if (i == 100)
                cursor->SetInteractiveMusicState("b");
            if (i == 200)
                cursor->SetInteractiveMusicState("a");
            const auto chunk = DecodeFrames(cursor, 97, 2);
            ASSERT_EQ(chunk.size(), 2 * 97u) << i;
            for (std::int16_t sample : chunk)
            {
                clamped += sample == 32767 || sample == -32768;
                hash = (hash ^ static_cast<std::uint16_t>(sample)) * 1099511628211ull;
            }
        }
        EXPECT_GT(clamped, 0);
        EXPECT_EQ(hash, 3572946218408858572ull);
    }
}

TEST(NativeMusic, AnEmitterPlaysTheFileAndFollowsTheEnginesStateRequests)
{
    tarn::test::EngineHarness harness;
    NativeMusicRule rule;
    NativeMusicFile file = SwitchFile(rule, 48000);
    const Bytes bytes = WriteNativeMusicFile(file);
    DataHandle source = harness.LoadEncoded(bytes, kNativeDecoderType);
    harness.Pass();
    ASSERT_TRUE(harness.engine().IsValid(source));
    EmitterHandle emitter = harness.engine().CreateEmitter(source, 0, nullptr);
    harness.engine().Play(emitter, false, 0.0f);
    harness.Passes(2);
    auto level = [&]() {
        const auto mix = harness.driver().Mix(480);
        harness.Pass();
        return mix.empty() ? 0 : static_cast<int>(mix[mix.size() / 2]);
    };
    level();
    const int a = level();
    ASSERT_GT(a, 0);
    harness.engine().SetInteractiveMusicState(emitter, "b");
    int b = 0;
    for (int i = 0; i < 200 && b <= 2 * a; ++i)
        b = level();
    // Segment b is three times as loud as segment a.
    EXPECT_NEAR(b, 3 * a, 3);
    EXPECT_EQ(harness.engine().GetStatus(emitter), TAMBER_STATUS_PLAYING);
}

TEST(NativeMusic, StateRequestsFromAnotherThreadMeetTheDecodingThreadOnlyAtTheQueue)
{
    NativeMusicRule rule;
    DecodeSession session(WriteNativeMusicFile(SwitchFile(rule)), DecoderNativeFactory);
    DecoderCursorInterface* cursor = session.cursor();
    std::thread requester([cursor]() {
        for (int i = 0; i < 2000; ++i)
            cursor->SetInteractiveMusicState(i % 2 ? "b" : "c");
    });
    std::vector<std::int16_t> buffer(256);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(cursor->Decode(buffer.data(), 512), 512);
    requester.join();
    // The last request ("b") is applied after the queue drains.
    for (int i = 0; i < 2100 && Cursor(session)->GetStateIndex() >= 0; ++i)
    {
    }
    cursor->SetInteractiveMusicState("b");
    cursor->Decode(buffer.data(), 512);
    EXPECT_EQ(Cursor(session)->GetSubDecoder()->GetCurrentState(), 1);
}
