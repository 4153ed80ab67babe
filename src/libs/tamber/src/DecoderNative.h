#pragma once
// The engine's own interactive-music format ("TbrN", extension tbn): the audio of many short
// segments with the rules that chain them (playlists of segment groups, named music states,
// transition rules). DecoderNative holds the music model read from one file, shared read-only by
// all of its cursors; the first cursor reads the file.

#include <cstdint>
#include <map>

#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/NativePlaylists.h"
#include "src/libs/tamber/src/TamberString.h"

namespace tamber
{

constexpr std::int32_t kNativeDecoderType = 4;
constexpr std::uint16_t kNativeFormatPcm = 1;
constexpr std::uint16_t kNativeFormatImaAdpcm = 17;

struct NativeFormat
{
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

struct NativeChunks
{
    std::uint32_t headerId = 0;
    std::uint32_t headerLength = 0;
    // Word 3 is the file offset of the audio data.
    std::uint32_t header[4] = {};
    std::uint32_t formatId = 0;
    std::uint32_t formatLength = 0;
    NativeFormat format;

    std::uint32_t DataOffset() const { return header[3]; }
};

struct AudioSegmentRecord
{
    // Relative to the audio data.
    std::uint32_t dataOffset = 0;
    std::uint32_t dataSize = 0;
    // In frames; the last frame is length - 1.
    std::uint32_t length = 0;
    std::uint8_t unused[12] = {};
};

struct AudioSegments
{
    std::int32_t count = 0;
    AudioSegmentRecord* segments = nullptr;
};

// Sync points of a rule.
constexpr std::int32_t kSyncImmediate = 0;
constexpr std::int32_t kSyncNextCue = 4;
constexpr std::int32_t kSyncNextCustomCue = 5;
constexpr std::int32_t kSyncExitCue = 6;
// A rule's switch type: the new segment continues at the old one's frame.
constexpr std::int32_t kSwitchSamePosition = 1;

struct TransitionRule
{
    std::int32_t switchType = 0;
    std::int32_t syncPoint = 0;
    std::int32_t preEntry = 0;
    std::int32_t postExit = 0;
    float fadeInLength = 0.0f;
    float fadeInEnd = 0.0f;
    float fadeOutLength = 0.0f;
    float fadeOutOffset = 0.0f;
    std::int32_t unused = 0;
};

struct TransitionRules
{
    std::int32_t count = 0;
    TransitionRule* rules = nullptr;
};

struct States
{
    std::int32_t count = 0;
    // The playlist of each state.
    std::int32_t* playlists = nullptr;
};

struct TransitionParams
{
    // -1: no rule.
    std::int32_t rule = -1;
    std::uint8_t reset = 0;
};

using CueList = TamberVector<std::int32_t>;
using CueLists = TamberVector<CueList>;
using TransitionLists = TamberVector<TamberVector<TransitionParams>>;
using StateNameMap =
    std::map<TamberString, std::int32_t, StringCompare, TamberAllocator<std::pair<const TamberString, std::int32_t>>>;

class StreamCursorInterface;

DecoderInterface* DecoderNativeFactory(void* param);

class DecoderNative : public DecoderInterface
{
public:
    DecoderNative() = default;
    ~DecoderNative() override;

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    void DestroyCursor(DecoderCursorInterface* cursor) override;
    std::int32_t GetType() override { return kNativeDecoderType; }
    void* GetParam() override { return nullptr; }

    // Reads a whole file into the model; a file that fails any check is refused whole and leaves
    // the model empty.
    bool ParseFile(StreamCursorInterface* stream);
    // Completes every segment's cue list: start, entry, exit, custom cues, end.
    void SetImplicitSegmentCues();

    bool CreateSegmentsInfoContainers(std::int32_t count, std::int32_t recordSize);
    bool CreateTransitionRulesContainer(std::int32_t count, std::int32_t recordSize);
    bool CreateStatesContainer(std::int32_t count);
    void CreateTransitionsContainer(std::int32_t count);
    void CreatePlaylistsContainer(std::int32_t count) { m_playlists.Init(count); }

    // Empties the model.
    void Clear();

    const NativeChunks& GetChunks() const { return m_chunks; }
    const AudioSegments& GetSegments() const { return m_segments; }
    const NativePlaylistsManager& GetPlaylists() const { return m_playlists; }
    const States& GetStates() const { return m_states; }
    const TransitionRules& GetRules() const { return m_rules; }
    const CueLists& GetCueLists() const { return m_cueLists; }
    const TransitionLists& GetTransitions() const { return m_transitions; }
    const StateNameMap& GetStateNames() const { return m_stateNames; }
    bool IsParsePending() const { return m_parsePending != 0; }
    void SetParseDone() { m_parsePending = 0; }

private:
    NativeChunks m_chunks;
    AudioSegments m_segments;
    NativePlaylistsManager m_playlists;
    States m_states;
    TransitionRules m_rules;
    CueLists m_cueLists;
    TransitionLists m_transitions;
    StateNameMap m_stateNames;
    std::uint8_t m_parsePending = 1;
};

} // namespace tamber
