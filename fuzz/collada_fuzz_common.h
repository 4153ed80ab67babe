#pragma once
// Shared by the resource-file targets: a device around the null driver, and every animation of
// a file evaluated at the start and the middle of every clip, its segment data read (from the
// file's tail when it streams), prepared and released.

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/SColladaAnimationAccessor.h"
#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "fuzz/io_fuzz_common.h"
#include "tests/support/HeadlessDevice.h"

namespace fuzz
{

class NullDevice : public tarn::test::HeadlessDevice
{
public:
    NullDevice()
    {
        VideoDriver = new korin::video::CNullDriver(this);
        SceneManager = new korin::scene::CSceneManager(VideoDriver, FileSystem, nullptr, nullptr, nullptr);
    }
};

// The targets' set-up: a quiet standard output, a throw-away application folder, the device, and
// no log lines (the engine logs every refusal).
inline NullDevice* makeQuietNullDevice()
{
    quietStdout();
    makeAppFolder();
    NullDevice* device = new NullDevice();
    korin::os::Printer::setLogLevel(korin::ELL_NONE);
    return device;
}

inline void evaluateAt(const korin::collada::CColladaDatabase& database, const korin::collada::SAnimationClip* clip,
                       int time)
{
    using namespace korin::collada;
    boost::intrusive_ptr<CAnimationBlock> block;
    CAnimationStreamingManager::Instance->getAnimationBlock({database, clip, time}, block);
    if (!block)
        return;
    SKeyFrameCache cache{};
    for (const SAnimation& animation : database.getRoot()->Animations)
    {
        if (!animation.Track)
            continue;
        float out[8] = {};
        int hint = 0;
        const SAnimationAccessor accessor(&animation, block->getData(), &cache);
        accessor.getValue(time, out, hint);
        accessor.getValue(clip ? clip->Start : 0, time, out, hint);
    }
}

inline void evaluateAnimations(const korin::collada::CColladaDatabase& database)
{
    korin::collada::SCollada* root = database.getRoot();
    // Only records the load step checked are read (a shared file's are not).
    if (!root || !database.getResFile()->isBound() || root->Animations.Count <= 0)
        return;
    evaluateAt(database, nullptr, root->WholeAnimation.Start);
    for (const korin::collada::SAnimationClip& clip : root->Clips)
    {
        evaluateAt(database, &clip, clip.Start);
        evaluateAt(database, &clip, static_cast<int>((static_cast<long long>(clip.Start) + clip.End) / 2));
    }
}

} // namespace fuzz
