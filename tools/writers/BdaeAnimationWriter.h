#pragma once
// Animation records of binary resource files, on top of ColladaWriter: animations with their
// channels, samplers, quantisation and default values, the clip library and the whole-
// animation clip, and the segment table whose key data blocks lie in the image (resident) or
// in the file's tail. A key data block is a count of arrays, then per array its element count
// and the offset of its elements measured from that offset word, then the arrays.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/ResourceFileWriter.h"

namespace tarn {
namespace test {

struct BdaeChannel
{
    std::string target;
    std::int32_t type = 1;
    // The key's low byte (255: none), or a material parameter's name (written as a text).
    std::uint32_t keyByte = 255;
    std::string keyName;
};

struct BdaeSampler
{
    std::int32_t interpolation = 1;
    std::int32_t timeType = 4; // 1: 8-bit frames, 3: 16-bit frames, 4: milliseconds
    std::int32_t input = 0;    // array of key times in the segment data
    std::int32_t outputType = 6;
    std::int32_t outputSize = 3;
    std::int32_t output = 1; // array of key values
};

struct BdaeAnimation
{
    std::string id;
    std::vector<BdaeChannel> channels;
    // One per channel; missing ones are written as the default sampler.
    std::vector<BdaeSampler> samplers;
    // Quantisation record: key type (0 8-bit, 1 16-bit, 2 float) and its arrays; none when
    // keyType is negative.
    std::int32_t keyType = -1;
    std::vector<float> scales, offsets;
    // Default-value record when `hasDefault`.
    bool hasDefault = false;
    std::uint32_t mask = 15;
    std::int32_t componentCount = 3;
    std::string defaultValues;
};

struct BdaeKeyArray
{
    std::int32_t count = 0;
    std::string bytes;
};

struct BdaeSegment
{
    std::int32_t start = 0, end = 0;
    std::vector<BdaeKeyArray> arrays;
    // In the image; otherwise in the tail.
    bool resident = true;
};

struct BdaeClip
{
    std::string id;
    std::int32_t start = 0, end = 0;
};

// The animation events: key times of one width (time type 1: 8-bit frames, 3: 16-bit
// frames, 4: 32-bit milliseconds; any other type writes 32-bit values) and a name list per key.
struct BdaeEvents
{
    std::int32_t timeType = 4;
    std::vector<std::int32_t> times;
    std::vector<std::vector<std::string>> names;
    // The stored key count when not negative (one the arrays do not hold, say).
    std::int32_t keyCount = -1;
};

struct BdaeAnimationLibrary
{
    std::vector<BdaeAnimation> animations;
    std::vector<BdaeClip> clips;
    BdaeClip whole;
    std::vector<BdaeSegment> segments;
    std::int32_t sharedKeyTimes = 0;
    // Written when it has keys.
    BdaeEvents events;
};

namespace bdae {

constexpr std::uint32_t ChannelSize = 16, SamplerSize = 28, OffsetScaleSize = 12, DefaultValueSize = 12,
                        SegmentSize = 24;

// The bytes of one key data block.
std::string keyDataBlock(const std::vector<BdaeKeyArray>& arrays);
// Writes the library into the file's records. Tail segments are appended to the file's tail:
// write them last, once nothing more is added to the body or the removable area (the tail's
// place in the file depends on both).
void writeAnimations(ColladaWriter& db, const BdaeAnimationLibrary& library);

// Key arrays from values.
BdaeKeyArray keyArray(const std::vector<float>& values);
BdaeKeyArray keyArray(const std::vector<std::int32_t>& values);
BdaeKeyArray keyArray16(const std::vector<std::int16_t>& values);
BdaeKeyArray keyArray8(const std::vector<std::int8_t>& values);
BdaeKeyArray keyArrayU16(const std::vector<std::uint16_t>& values);
BdaeKeyArray keyArrayBytes(const std::vector<std::uint8_t>& values);

// The position of a node over float keys of arrays 0 (times) and 1 (three floats a key).
BdaeAnimation positionAnimation(const std::string& id, const std::string& node);
// A file holding nothing but the position animation `id` of the node `node`: key times `times`
// (milliseconds) and three floats a key in `places`, in one resident segment that, like the whole
// animation, runs from 0 to `length`.
std::string positionAnimationFile(const std::string& id, const std::string& node, std::int32_t length,
                                  const std::vector<std::int32_t>& times, const std::vector<float>& places);

// A file whose node "mover" has a position animation over millisecond keys 0, 1000, 2000
// (positions (0,0,0), (10,0,0), (10,20,0)), two clips "first" 0–1000 and "Second" 1000–3000,
// the whole animation 0–3000, and two segments 0–1000 and 1000–3000 each holding all keys; in
// the tail when `tail` is set.
std::string fileWithAnimation(bool tail);

// The room of roomScene whose small crate ("crate_small_node") rises by 1.5 over the clip
// "lift" (0–1000 ms, keys at 0 and 1000).
std::string roomSceneLifting(const std::string& shaderFolder);

// A character's skeleton: one visual scene of `bones` nodes "bone0", "bone1", … in one level,
// each with a position and a quaternion-rotation animation over `keys` keys 100 ms apart
// (bone b at key k: position (b, k, 0), rotation 0.05·k radians about Y), in one resident
// segment; clips "walk" (the first half) and "run" (the second half). Node ids (the channels'
// targets) are the names followed by `idSuffix` ("bone0-node" with "-node", as exporters write
// them).
std::string fileWithSkeleton(int bones, int keys, const std::string& idSuffix = "");

} // namespace bdae

} // namespace test
} // namespace tarn
