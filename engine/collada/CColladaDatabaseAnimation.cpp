// The animation lookups of the database handle: animations by target for blending, default
// values by channel, the segment of a time and the clip library.

#include <strings.h>

#include <cstring>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/RecordCheck.h"

namespace korin {
namespace collada {

namespace {

// A null on either side matches nothing, not even another null, so a channel without a target can
// be passed in and simply finds no animation.
bool sameTarget(const SChannel& channel, const char* target)
{
    const char* own = channel.Target.get();
    return own && target && std::strcmp(own, target) == 0;
}

// Whether a channel type answers a requested type: the position types answer each other, the
// two rotation types each other and the texture-transform types the whole group.
bool typeMatches(int requested, int type, bool& keyed)
{
    // The out flag tells the caller whether the key byte must match as well. It stays false for
    // the three groups, where any key will do: a request for ECT_POSITION_Z is answered by a
    // channel of type ECT_POSITION whatever its key.
    keyed = false;
    if (requested >= SChannel::ECT_POSITION && requested <= SChannel::ECT_POSITION_Z)
        return type >= SChannel::ECT_POSITION && type <= SChannel::ECT_POSITION_Z;
    if (requested == SChannel::ECT_ROTATION || requested == SChannel::ECT_ROTATION_ANGLE_LAST)
        return type == SChannel::ECT_ROTATION || type == SChannel::ECT_ROTATION_ANGLE_LAST;
    if ((requested >= SChannel::ECT_TEXTURE_OFFSET_U && requested <= SChannel::ECT_TEXTURE_SCALE_V) ||
        requested == SChannel::ECT_TEXTURE_TRANSFORM)
        return type >= SChannel::ECT_TEXTURE_OFFSET_U && type <= SChannel::ECT_TEXTURE_SCALE_V;
    // Outside the groups the types must be equal, and the key then tells apart channels of one
    // type on the same target.
    keyed = true;
    return type == requested;
}

// The root of a file whose animation records the load step checked; null otherwise.
SCollada* animationRoot(const CColladaDatabase& database)
{
    CResFile* file = database.getResFile();
    return file && file->isBound() ? database.getRoot() : nullptr;
}

// The lookups here judge an animation by its channel 0 alone. A zero count and a missing array
// both come back as null, so callers have one thing to test.
const SChannel* firstChannel(const SAnimation& animation)
{
    return animation.ChannelCount > 0 && animation.Channels ? animation.Channels.get() : nullptr;
}

} // namespace

SAnimation* CColladaDatabase::getAnimation(const char* target, SChannel::Type type, unsigned char key) const
{
    SCollada* root = animationRoot(*this);
    if (!root)
        return nullptr;
    // The scan runs in library order and the first match wins; a later animation with the same
    // target, type and key is not reached through this lookup.
    for (SAnimation& animation : root->Animations)
    {
        const SChannel* channel = firstChannel(animation);
        bool keyed;
        // The order of the tests matters: typeMatches is what writes the flag, and the flag is
        // read after that call has run and returned true.
        if (channel && sameTarget(*channel, target) && typeMatches(type, channel->ChannelType, keyed) &&
            (!keyed || channel->getKeyByte() == key))
            return &animation;
    }
    return nullptr;
}

SAnimation* CColladaDatabase::getAnimation(const char* target, SChannel::Type type, const char* keyName) const
{
    SCollada* root = animationRoot(*this);
    if (!root || !keyName)
        return nullptr;
    for (SAnimation& animation : root->Animations)
    {
        const SChannel* channel = firstChannel(animation);
        // This form has no type groups: the type must be equal, so a request for ECT_POSITION does
        // not find a channel of type ECT_POSITION_Z.
        if (!channel || channel->ChannelType != type || !sameTarget(*channel, target))
            continue;
        // A channel without a key name is passed over, since strcasecmp needs two strings.
        const char* name = channel->getKeyName();
        if (name && strcasecmp(name, keyName) == 0)
            return &animation;
    }
    return nullptr;
}

SAnimation* CColladaDatabase::getBlendableAnimation(const SChannel* channel) const
{
    if (!channel)
        return nullptr;
    // The channel supplies just its target, type and key byte. The search runs over this handle's
    // own file, which is how a channel of another file finds its counterpart here.
    return getAnimation(channel->Target.get(), static_cast<SChannel::Type>(channel->ChannelType), channel->getKeyByte());
}

SAnimation* CColladaDatabase::getBlendableAnimation(const SAnimation* animation) const
{
    return animation ? getBlendableAnimation(firstChannel(*animation)) : nullptr;
}

SAnimationSegment* CColladaDatabase::getAnimationSegment(int time) const
{
    SCollada* root = animationRoot(*this);
    if (!root || !root->Segments || root->Segments->Count <= 0 || !root->Segments->Segments)
        return nullptr;
    SAnimationSegment* segments = root->Segments->Segments.get();
    const int count = root->Segments->Count;
    // The end is exclusive: with segments 0 to 100 and 100 to 200, time 100 gives the second one.
    // A time that no segment holds, before the first start as well as after the last end, falls
    // through to the last segment.
    for (int i = 0; i < count; ++i)
        if (segments[i].Start <= time && time < segments[i].End)
            return &segments[i];
    return &segments[count - 1];
}

SLibraryAnimationClips* CColladaDatabase::getAnimationClipLibrary() const
{
    // The result points into the file's records, so it must not be deleted or used after the file
    // is unloaded.
    SCollada* root = animationRoot(*this);
    return root ? &root->Clips : nullptr;
}

CSceneNodeAnimator* CColladaFactory::createAnimator(CColladaDatabase* database, SLibraryAnimationClips* clips)
{
    return database && clips ? new CSceneNodeAnimator(*database, *clips) : nullptr;
}

ISceneNodeAnimator* CColladaDatabase::constructAnimator() const
{
    SCollada* root = animationRoot(*this);
    if (!root)
        return nullptr;
    int imageLists = 0;
    // The images are walked only if the record check accepts their library; otherwise the count
    // stays zero and the decision below rests on animations and events.
    if (RecordCheck(File->getLoaded()).library(root->Images))
        for (const SImage& image : root->Images)
            imageLists += image.Kind == 1 ? 1 : 0;
    if (root->Animations.Count <= 0 && imageLists == 0 && !root->Events)
        return nullptr;
    // This method is const while the factory takes a plain pointer, so a second handle on the same
    // file is passed. It ends with this call, so a factory must not keep its address.
    CColladaDatabase self(*this);
    CSceneNodeAnimator* animator = (Factory ? Factory : DefaultFactory)->createAnimator(&self, &root->Clips);
    if (!animator)
        return nullptr;
    // Animations without a track are left out. The animator receives addresses of the records
    // themselves, not copies made here.
    for (int i = 0; i < root->Animations.Count; ++i)
        if (root->Animations[i].Track.get())
            animator->addAnimationTrack(&root->Animations[i]);
    CEventsManager* events = root->Events ? new CEventsManager(root->Events.get()) : nullptr;
    animator->setEventsManager(events);
    // This gives back the reference that came with new, and it must follow the hand-over to the
    // animator.
    if (events)
        events->drop();
    return animator;
}

bool CColladaDatabase::getDefaultValue(const SChannel* channel, void** out) const
{
    // The out pointer is written on this path too, so a caller that ignores the result reads null
    // and not an old address.
    if (!channel)
    {
        *out = nullptr;
        return false;
    }
    return getDefaultValue(channel->Target.get(), channel->ChannelType, out, &channel->Key);
}

bool CColladaDatabase::getDefaultValue(const SAnimation* animation, void** out) const
{
    // A missing animation and one without channels both become a null channel, which the overload
    // above answers with false and a null out.
    return getDefaultValue(animation ? firstChannel(*animation) : nullptr, out);
}

} // namespace collada
} // namespace korin
