#pragma once
// Writes interactive-music files ("TbrN"): the header with the audio data's offset, the chunk
// area (format, segments, cues, playlists, groups, elements, rules, states, transitions) and the
// segments' audio in 16-bit PCM or IMA ADPCM. Every field is written at its explicit offset,
// little-endian. The chunk order, record counts and header length can be bent for damaged files.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/writers/WaveWriter.h"

namespace tarn
{
namespace test
{

struct NativeMusicSegment
{
    // The coded bytes of the segment.
    Bytes data;
    std::uint32_t frames = 0;
};

struct NativeMusicCue
{
    std::int32_t segment = 0;
    std::int32_t frame = 0;
};

struct NativeMusicPlaylist
{
    std::int32_t groupMode = 0;
    std::int32_t loopCount = 1;
};

struct NativeMusicGroup
{
    std::int32_t playlist = 0;
    // 0 sequential, otherwise random.
    std::int32_t selection = 0;
    std::int32_t noRepeat = 0;
    std::int32_t loopCount = 1;
    std::int32_t playCount = -1;
};

struct NativeMusicElement
{
    std::int32_t playlist = 0;
    std::int32_t element = 0;
    std::int32_t group = 0;
    std::int32_t segment = 0;
    std::int32_t preEntry = 0;
    std::int32_t postExit = 0;
    std::int32_t loopCount = 1;
    std::int32_t weight = 1;
};

struct NativeMusicRule
{
    std::int32_t switchType = 0;
    // 0 immediate, 4 next cue, 5 next custom cue, 6 exit cue.
    std::int32_t syncPoint = 0;
    std::int32_t preEntry = 0;
    std::int32_t postExit = 0;
    float fadeInLength = 0.0f;
    float fadeInEnd = 0.0f;
    float fadeOutLength = 0.0f;
    float fadeOutOffset = 0.0f;
};

struct NativeMusicState
{
    std::string name;
    std::int32_t playlist = 0;
};

struct NativeMusicTransition
{
    std::int32_t source = 0;
    std::int32_t destination = 0;
    std::int32_t rule = -1;
    std::uint8_t reset = 0;
};

struct NativeMusicFile
{
    // 1 PCM, 17 IMA ADPCM.
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 22050;
    // 0: channels × 2 for PCM (IMA ADPCM needs it given).
    std::uint16_t blockAlign = 0;
    std::vector<NativeMusicSegment> segments;
    std::vector<NativeMusicCue> cues;
    std::vector<NativeMusicPlaylist> playlists;
    std::vector<NativeMusicGroup> groups;
    std::vector<NativeMusicElement> elements;
    std::vector<NativeMusicRule> rules;
    std::vector<NativeMusicState> states;
    std::vector<NativeMusicTransition> transitions;

    // The chunks in this order; a table without records is left out unless its count is overridden.
    std::vector<std::string> order{"Afmt", "Segm", "Cues", "Plst", "Grps", "Grpe", "Rule", "Stat", "Trsn"};
    // Chunks written after the ordered ones, as they are (identifier, body).
    std::vector<std::pair<std::string, Bytes>> extraChunks;
    // Replaces the header length field (the header data stays 16 bytes).
    std::optional<std::uint32_t> headerLength;
    // Replaces a table's record count field.
    std::map<std::string, std::uint32_t> countOverride;
};

// The whole file.
Bytes WriteNativeMusicFile(const NativeMusicFile& file);

// A segment of interleaved 16-bit samples, coded as PCM or as IMA ADPCM blocks of blockAlign bytes.
NativeMusicSegment PcmMusicSegment(const std::vector<std::int16_t>& interleaved, std::int32_t channels);
NativeMusicSegment ImaMusicSegment(const std::vector<std::int16_t>& interleaved, std::int32_t channels,
                                   std::int32_t blockAlign);

// A sample folder's music: two states ("calm", "action") over short tone segments, with a rule
// that switches at the exit cue with fades.
NativeMusicFile SampleMusicFile(std::uint32_t sampleRate = 22050);

} // namespace test
} // namespace tarn
