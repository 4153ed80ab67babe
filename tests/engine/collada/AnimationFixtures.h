#pragma once
// Animation records for the animation tests: files loaded from memory through the device's
// cache, and animations of one channel written by the animation writer.

#include <cstring>
#include <string>
#include <vector>

#include "engine/collada/CResFileManager.h"
#include "engine/io/CMemoryReadFile.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/BdaeAnimationWriter.h"

namespace tarn {
namespace test {

// Loads a file from memory through the device's cache (the cache keeps it).
inline korin::collada::CResFile* loadBytes(HeadlessDevice& device, const std::string& bytes, const char* name)
{
    char* copy = new char[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    korin::io::CMemoryReadFile* file = new korin::io::CMemoryReadFile(copy, static_cast<long>(bytes.size()), name, true);
    korin::collada::CResFile* loaded = device.getResFileManager()->get(file, true, false);
    file->drop();
    return loaded;
}

// One channel of `type` on `target`, keys from array `output` (times from array 0).
inline BdaeAnimation anim(const std::string& id, const std::string& target, int type, int output, int keyType = -1)
{
    BdaeAnimation a;
    a.id = id;
    a.channels.push_back({target, type, 255, ""});
    BdaeSampler s;
    s.output = output;
    a.samplers.push_back(s);
    a.keyType = keyType;
    return a;
}

inline void withDefault(BdaeAnimation& a, const std::vector<float>& values)
{
    a.hasDefault = true;
    a.componentCount = static_cast<int>(values.size());
    a.defaultValues = bdae::floats(values);
}

} // namespace test
} // namespace tarn
