// A world descriptor read from any bytes; every list, pool and string it kept is then walked.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/world/WorldDescriptor.h"

namespace {

// Reads the input as a little-endian world descriptor and, if that succeeds, visits each element
// the stored counts promise, so a count larger than its array ends in a bad read.
std::int64_t sum(const Structs::IntList& list)
{
    std::int64_t total = 0;
    for (int i = 0; i < list.count; ++i)
        total += list.items[i];
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The stream takes a writable pointer, and libFuzzer's input must not be changed, hence the
    // copy.
    std::vector<std::uint8_t> bytes(data, data + size);
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    Structs::WorldDescriptor d;
    if (!d.Read(stream))
        return 0;
    // Volatile, so the compiler must keep the reads that feed the total.
    volatile std::int64_t total = sum(d.failReasons) + sum(d.missionObjectives) + sum(d.objectSets) +
                                  sum(d.checkpointSets) + sum(d.objects3D) + sum(d.floors);
    // Requirements lie flat as pairs: a count of 2 means four values.
    for (int i = 0; i < 2 * d.poolRequirementCount; ++i)
        total = total + d.poolRequirements[i];
    for (int i = 0; i < d.sharedPoolCount; ++i)
        total = total + d.sharedPools[i].count + d.sharedPools[i].flags + d.sharedPools[i].resourceId;
    // An entry may be null and is then skipped.
    for (int i = 0; i < d.extraStringCount; ++i)
        if (d.extraStrings[i])
            total = total + static_cast<std::int64_t>(std::strlen(d.extraStrings[i]));
    (void)total;
    return 0;
}
