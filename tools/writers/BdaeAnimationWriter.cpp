/*
 * Lays animation data out as linked records in a resource file, and builds small complete files
 * from it. Typed key values are packed into arrays, the arrays are joined into one block per
 * segment, and writeAnimations places the records and hangs them from the root record. Samplers
 * refer to arrays by their index in the segment's block, so the order in which a builder adds
 * arrays must match its samplers. The builders set up the root and any scene nodes first and write
 * the animations last, just before finishing the file.
 */
#include "tools/writers/BdaeAnimationWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn {
namespace test {
namespace bdae {

namespace {

// Overwrites four bytes in place, low byte first; the string must already reach `at + 4`.
void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The count is of single elements, not of keys or bytes: two positions are six floats, so count 6
// and 24 bytes.
template <class T>
BdaeKeyArray arrayOf(const std::vector<T>& values)
{
    BdaeKeyArray array;
    array.count = static_cast<std::int32_t>(values.size());
    for (T v : values)
    {
        char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        array.bytes.append(raw, sizeof(T));
    }
    return array;
}

} // namespace

// The float and 32-bit overloads differ only in element type, so a bare braced list of numbers
// would be ambiguous; callers name the vector type.
BdaeKeyArray keyArray(const std::vector<float>& values) { return arrayOf(values); }
BdaeKeyArray keyArray(const std::vector<std::int32_t>& values) { return arrayOf(values); }
BdaeKeyArray keyArray16(const std::vector<std::int16_t>& values) { return arrayOf(values); }
BdaeKeyArray keyArray8(const std::vector<std::int8_t>& values) { return arrayOf(values); }
BdaeKeyArray keyArrayU16(const std::vector<std::uint16_t>& values) { return arrayOf(values); }
BdaeKeyArray keyArrayBytes(const std::vector<std::uint8_t>& values) { return arrayOf(values); }

std::string keyDataBlock(const std::vector<BdaeKeyArray>& arrays)
{
    const std::size_t n = arrays.size();
    // The count and the per-array pairs are reserved as zeros first and patched as each array's
    // place becomes known.
    std::string block(4 + 8 * n, '\0');
    put32(block, 0, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i)
    {
        // With arrays of two integers and six floats the header takes 20 bytes. The first array
        // starts at 20 and its offset word is at 8, so 12 is stored; the second starts at 28 with
        // its word at 16, so 12 again.
        const std::size_t at = block.size();
        put32(block, 4 + 8 * i, static_cast<std::uint32_t>(arrays[i].count));
        // Measured from the offset word itself.
        put32(block, 8 + 8 * i, static_cast<std::uint32_t>(at - (8 + 8 * i)));
        block += arrays[i].bytes;
        // Pads with zeros to a multiple of four, so the next array starts aligned even after 8-bit
        // or 16-bit keys: one array of three bytes ends at 15 and the block grows to 16. The last
        // array is padded too.
        block.resize((block.size() + 3) & ~std::size_t(3), '\0');
    }
    return block;
}

void writeAnimations(ColladaWriter& db, const BdaeAnimationLibrary& library)
{
    ResourceFileWriter& file = db.file();
    const BdaeLoc root = db.root();
    file.i32(root + 20, library.sharedKeyTimes);
    // An empty id is passed as a null text, not as an empty string.
    file.textPtr(root + 24, library.whole.id.empty() ? nullptr : library.whole.id.c_str());
    file.i32(root + 28, library.whole.start);
    file.i32(root + 32, library.whole.end);

    const BdaeLoc animations = db.library(Animations, static_cast<std::int32_t>(library.animations.size()));
    for (std::size_t a = 0; a < library.animations.size(); ++a)
    {
        const BdaeAnimation& animation = library.animations[a];
        const BdaeLoc at = animations + static_cast<std::uint32_t>(a) * AnimationSize;
        file.textPtr(at, animation.id.c_str());
        const std::uint32_t count = static_cast<std::uint32_t>(animation.channels.size());
        file.i32(at + 12, static_cast<std::int32_t>(count));
        // An animation without channels gets a count of 0 and neither array, and its two pointers
        // are not written.
        if (count > 0)
        {
            // Samplers and channels are parallel arrays of the same length: channel i goes with
            // sampler i.
            const BdaeLoc samplers = file.alloc(count * SamplerSize);
            const BdaeLoc channels = file.alloc(count * ChannelSize);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                const BdaeChannel& channel = animation.channels[i];
                const BdaeLoc c = channels + i * ChannelSize;
                file.textPtr(c + 4, channel.target.c_str());
                file.i32(c + 8, channel.type);
                // The same word holds either a text pointer or a number; a name takes precedence
                // and the key byte is then ignored.
                if (!channel.keyName.empty())
                    file.textPtr(c + 12, channel.keyName.c_str());
                else
                    file.u32(c + 12, channel.keyByte);
                // A channel without a sampler reads times from array 0 and values from array 1,
                // the defaults. Samplers beyond the channel count are not written.
                const BdaeSampler sampler = i < animation.samplers.size() ? animation.samplers[i] : BdaeSampler();
                const BdaeLoc s = samplers + i * SamplerSize;
                file.i32(s, sampler.interpolation);
                file.i32(s + 4, sampler.timeType);
                file.i32(s + 12, sampler.input);
                file.i32(s + 16, sampler.outputType);
                file.i32(s + 20, sampler.outputSize);
                file.i32(s + 24, sampler.output);
            }
            file.ptr(at + 8, samplers);
            file.ptr(at + 16, channels);
        }
        // The component count is stored as given and not checked against the length of the raw
        // default values, so the caller must keep them in step.
        if (animation.hasDefault)
        {
            const BdaeLoc record = file.alloc(DefaultValueSize);
            file.u32(record, animation.mask);
            file.i32(record + 4, animation.componentCount);
            file.ptr(record + 8, file.blob(animation.defaultValues));
            file.ptr(at + 24, record);
        }
        // Key type 0 is a real type, hence the test for negative rather than for zero. Scales and
        // offsets are independent: an empty one just leaves its pointer unwritten.
        if (animation.keyType >= 0)
        {
            const BdaeLoc record = file.alloc(OffsetScaleSize);
            file.i32(record, animation.keyType);
            if (!animation.scales.empty())
                file.ptr(record + 4, file.blob(floats(animation.scales)));
            if (!animation.offsets.empty())
                file.ptr(record + 8, file.blob(floats(animation.offsets)));
            file.ptr(at + 28, record);
        }
    }

    const BdaeLoc clips = db.library(Clips, static_cast<std::int32_t>(library.clips.size()));
    for (std::size_t c = 0; c < library.clips.size(); ++c)
        db.clip(clips + static_cast<std::uint32_t>(c) * ClipSize, library.clips[c].id, library.clips[c].start,
                library.clips[c].end);

    const BdaeEvents& events = library.events;
    // The key times decide whether events exist at all: name lists without times are dropped.
    if (!events.times.empty())
    {
        const std::uint32_t keys = static_cast<std::uint32_t>(events.times.size());
        // Type 1 packs one byte a key, type 3 two bytes, and the rest four.
        const std::uint32_t width = events.timeType == 1 ? 1 : events.timeType == 3 ? 2 : 4;
        const BdaeLoc record = file.alloc(24);
        // Sized for the widest keys whatever the type: three 16-bit keys use 6 of the 12 bytes.
        const BdaeLoc times = file.alloc(keys * 4);
        // Keys are packed without gaps, low byte first, and bits beyond the width are lost: 300
        // becomes 2C 01 in two bytes but only 2C in one.
        for (std::uint32_t k = 0; k < keys; ++k)
            for (std::uint32_t b = 0; b < width; ++b)
                file.u8(times + k * width + b, static_cast<std::uint8_t>(static_cast<std::uint32_t>(events.times[k]) >> (8 * b)));
        const std::uint32_t lists = static_cast<std::uint32_t>(events.names.size());
        // At least one entry is allocated, so the pointer stored in the record has a place of its
        // own even when there are no name lists. The pointer arrays below do the same for a key
        // without names.
        const BdaeLoc nameLists = file.alloc(std::max(lists, 1u) * 8);
        for (std::uint32_t k = 0; k < lists; ++k)
        {
            const std::vector<std::string>& names = events.names[k];
            const BdaeLoc pointers = file.alloc(std::max<std::uint32_t>(static_cast<std::uint32_t>(names.size()), 1) * 4);
            for (std::size_t n = 0; n < names.size(); ++n)
                file.textPtr(pointers + static_cast<std::uint32_t>(n) * 4, names[n].c_str());
            file.i32(nameLists + k * 8, static_cast<std::int32_t>(names.size()));
            file.ptr(nameLists + k * 8 + 4, pointers);
        }
        file.i32(record, events.timeType);
        // An override of 0 counts as set. The number of name lists is stored separately and need
        // not equal the key count.
        file.i32(record + 8, events.keyCount >= 0 ? events.keyCount : static_cast<std::int32_t>(keys));
        file.ptr(record + 12, times);
        file.i32(record + 16, static_cast<std::int32_t>(lists));
        file.ptr(record + 20, nameLists);
        file.ptr(root + 44, record);
    }

    // Without segments the root's pointer to the segment table is not written.
    if (library.segments.empty())
        return;
    const std::uint32_t count = static_cast<std::uint32_t>(library.segments.size());
    const BdaeLoc table = file.alloc(8);
    const BdaeLoc segments = file.alloc(count * SegmentSize);
    file.i32(table, static_cast<std::int32_t>(count));
    file.ptr(table + 4, segments);
    file.ptr(root + 48, table);
    // Pairs each tail segment's record with its block, since the offset has to be filled in later.
    std::vector<std::pair<BdaeLoc, std::string>> tailBlocks;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const BdaeSegment& segment = library.segments[i];
        const BdaeLoc at = segments + i * SegmentSize;
        file.i32(at, segment.start);
        file.i32(at + 4, segment.end);
        const std::string block = keyDataBlock(segment.arrays);
        // A resident segment gets a flag and a pointer to its block; a tail segment gets the
        // block's size here and its file offset in the loop below.
        if (segment.resident)
        {
            file.i32(at + 8, 1);
            file.ptr(at + 20, file.blob(block));
        }
        else
        {
            file.i32(at + 16, static_cast<std::int32_t>(block.size()));
            tailBlocks.emplace_back(at, block);
        }
    }
    // The tail's place is known once every pointer and record is written.
    for (const auto& [at, block] : tailBlocks)
    {
        // The tail's current size is read before the block is appended, so the blocks follow one
        // another. If the body and removable area came to 1200 bytes and the tail was empty, two
        // blocks of 52 bytes would get offsets 1200 and 1252.
        const std::uint32_t offset =
            file.bodyEnd() + file.removableBytes() + static_cast<std::uint32_t>(file.tail.size());
        file.u32(at + 12, offset);
        file.tail += block;
    }
}

BdaeAnimation positionAnimation(const std::string& id, const std::string& node)
{
    BdaeAnimation animation;
    animation.id = id;
    animation.channels.push_back({node, 1, 255, ""});
    // The default sampler already fits: millisecond times in array 0, three values a key in array
    // 1.
    animation.samplers.push_back(BdaeSampler());
    return animation;
}

std::string positionAnimationFile(const std::string& id, const std::string& node, std::int32_t length,
                                  const std::vector<std::int32_t>& times, const std::vector<float>& places)
{
    BdaeSegment segment;
    segment.end = length;
    // The order matters, as the sampler looks for times first and places second. Nothing checks
    // the lengths: two times need six floats.
    segment.arrays = {keyArray(times), keyArray(places)};
    BdaeAnimationLibrary library;
    library.animations.push_back(positionAnimation(id, node));
    library.segments.push_back(segment);
    library.whole = {"whole", 0, length};
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    writeAnimations(db, library);
    return file.finish();
}

std::string fileWithAnimation(bool tail)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "scene", "scene");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 1, NodeSize);
    // The id must equal the target given to the position animation below, or the channel would
    // name no node.
    db.node(nodes, "mover", "mover", "mover");
    db.sceneInstance(db.library(Scene, 1), 6, "#scene");

    BdaeAnimationLibrary library;
    library.animations.push_back(positionAnimation("move", "mover"));
    library.clips = {{"first", 0, 1000}, {"Second", 1000, 3000}};
    library.whole = {"whole", 0, 3000};
    const std::vector<BdaeKeyArray> arrays = {keyArray(std::vector<std::int32_t>{0, 1000, 2000}),
                                              keyArray(std::vector<float>{0, 0, 0, 10, 0, 0, 10, 20, 0})};
    // Each segment stores its own copy of the same arrays. The last key is at 2000, so the second
    // segment runs 1000 ms past it.
    library.segments = {{0, 1000, arrays, !tail}, {1000, 3000, arrays, !tail}};
    writeAnimations(db, library);
    return file.finish();
}

std::string roomSceneLifting(const std::string& shaderFolder)
{
    // The animations are written from the callback, which roomScene hands the writer of its own
    // file.
    return roomScene(shaderFolder, [](ColladaWriter& db) {
        BdaeAnimationLibrary library;
        library.animations.push_back(positionAnimation("lift", "crate_small_node"));
        library.clips = {{"lift", 0, 1000}};
        library.whole = {"whole", 0, 1000};
        library.segments = {{0, 1000,
                             {keyArray(std::vector<std::int32_t>{0, 1000}), keyArray(std::vector<float>{0, 0, 0, 0, 1.5f, 0})},
                             true}};
        writeAnimations(db, library);
    });
}

std::string fileWithSkeleton(int bones, int keys, const std::string& idSuffix)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1, 1);
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "skeleton", "skeleton");
    BdaeLoc nodes = db.libraryAt(scenes + 8, bones, NodeSize);
    BdaeAnimationLibrary library;
    for (int b = 0; b < bones; ++b)
    {
        const std::string name = "bone" + std::to_string(b);
        const std::string id = name + idSuffix;
        db.node(nodes + static_cast<std::uint32_t>(b) * NodeSize, id, name, id);
        for (int rotation = 0; rotation < 2; ++rotation)
        {
            BdaeAnimation a;
            a.id = name + (rotation ? "_rot" : "_pos");
            a.channels.push_back({id, rotation ? 5 : 1, 255, ""});
            BdaeSampler s;
            // Array 0 holds the times shared by all bones, then each bone has two arrays: bone 0
            // uses 1 for positions and 2 for rotations, bone 1 uses 3 and 4. The loop that fills
            // the segment must keep this order.
            s.output = 1 + 2 * b + rotation;
            a.samplers.push_back(s);
            library.animations.push_back(a);
        }
    }
    db.sceneInstance(db.library(Scene, 1), 6, "#skeleton");
    std::vector<std::int32_t> times;
    for (int k = 0; k < keys; ++k)
        times.push_back(100 * k);
    BdaeSegment segment;
    // The last key's time: five keys lie at 0 to 400. At least one key is needed, or the end would
    // be negative.
    segment.end = 100 * (keys - 1);
    segment.arrays.push_back(keyArray(times));
    for (int b = 0; b < bones; ++b)
    {
        std::vector<float> positions, rotations;
        for (int k = 0; k < keys; ++k)
        {
            positions.insert(positions.end(), {float(b), float(k), 0});
            // A quaternion holds the sine and cosine of half the angle, so a turn of 0.05 a key
            // needs 0.025 here: key 2 turns by 0.1 and uses 0.05. The scalar part is written last.
            const float half = 0.025f * float(k);
            rotations.insert(rotations.end(), {0, std::sin(half), 0, std::cos(half)});
        }
        segment.arrays.push_back(keyArray(positions));
        segment.arrays.push_back(keyArray(rotations));
    }
    library.segments.push_back(segment);
    const int end = 100 * (keys - 1);
    // Both clips share the midpoint, which may fall between keys: four keys end at 300, so the
    // clips meet at 150.
    library.clips = {{"walk", 0, end / 2}, {"run", end / 2, end}};
    library.whole = {"whole", 0, end};
    writeAnimations(db, library);
    return file.finish();
}

} // namespace bdae
} // namespace test
} // namespace tarn
