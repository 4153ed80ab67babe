/*
 * Merges the animations of several Collada databases into one shared list of channels and records
 * what each database can supply for each channel. Libraries and an optional template are added
 * first; compile() then collects the channels, drops mismatches if asked and fills the tables.
 * Channels and Tracks run in parallel, so an index means the same channel in both. A later library
 * or template reaches the tables only when compile() runs again.
 */
#include "engine/collada/CAnimationSet.h"

#include <cstdio>
#include <cstring>

#include "engine/collada/CResFileManager.h"
#include "engine/collada/ISceneNodeAnimator.h"
#include "engine/collada/SColladaRecords.h"

namespace korin {
namespace collada {

namespace {

// Two null texts do not count as equal, so a channel without a target never matches an existing
// one.
bool sameText(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

} // namespace

// Returns the index of the matching or newly added channel, or -1 when there is no animation,
// channel or track. Only the animation's first channel is looked at.
int CAnimationSet::addAnimation(const SAnimation* animation)
{
    if (!animation || animation->ChannelCount < 1)
        return -1;
    const SChannel* c = &animation->Channels[0];
    for (std::size_t i = 0; i < Channels.size(); ++i)
    {
        const SChannel* own = Channels[i];
        if (!detail::isCompatibleChannelType(own->ChannelType, c->ChannelType) || !sameText(own->Target.get(), c->Target.get()))
            continue;
        // One target can have several morph weights; the key byte keeps them apart.
        if (c->ChannelType == SChannel::ECT_MORPH_WEIGHT && own->getKeyByte() != c->getKeyByte())
            continue;
        if (c->ChannelType == 62 && !sameText(own->getKeyName(), c->getKeyName()))
            continue;
        return static_cast<int>(i);
    }
    // Asked for before either list grows, so a missing track leaves both at equal length.
    IAnimationTrackEx* track = CColladaDatabase::getAnimationTrackEx(animation);
    if (!track)
        return -1;
    Channels.push_back(c);
    Tracks.push_back(track);
    return static_cast<int>(Channels.size()) - 1;
}

int CAnimationSet::addAnimationLibrary(const CColladaDatabase& database)
{
    Databases.push_back(database);
    return static_cast<int>(Databases.size()) - 1;
}

CAnimationSet::~CAnimationSet() { remAnimationTemplate(); }

void CAnimationSet::setTemplate(IAnimationSetTemplate* replacement)
{
    if (Template)
        Retired.emplace_back(Template);
    Template = replacement;
}

void CAnimationSet::addAnimationTemplate(CColladaDatabase* database)
{
    setTemplate(new CAnimationSetTransformationTemplate(database));
}

void CAnimationSet::addAnimationTemplate(CSceneNode* node) { setTemplate(new CAnimationSetTransformationTemplate(node)); }

void CAnimationSet::remAnimationTemplate() { setTemplate(nullptr); }

int CAnimationSet::addAnimationLibrary(const char* path)
{
    CResFileManager* files = CResFileManager::Inst;
    CResFile* file = files && path ? files->load(path, false, nullptr) : nullptr;
    if (!file)
    {
        std::printf("ERROR: CAnimationSet::addAnimationLibrary: Unable to add url: %s\n", path ? path : "");
        return static_cast<int>(Databases.size()) - 1;
    }
    const bool autoUnload = files->AutoUnload;
    files->AutoUnload = false;
    // The temporary database is destroyed at the end of this statement, while AutoUnload is still
    // off; the caller's setting comes back only afterwards.
    const int index = addAnimationLibrary(CColladaDatabase(file, CColladaDatabase::DefaultFactory));
    files->AutoUnload = autoUnload;
    return index;
}

void CAnimationSet::compile()
{
    if (Template)
        Template->setUnAdded();
    for (const CColladaDatabase& database : Databases)
    {
        const SCollada* root = database.getRoot();
        for (int j = 0, n = root ? root->Animations.Count : 0; j < n; ++j)
        {
            // The load step gave a track only to animations whose records it could read.
            const SAnimation* animation = database.getAnimation(j);
            if (!animation->Track.get())
                continue;
            // Without a template every animation with a track is offered; with one, only those
            // whose first channel it knows.
            if (!Template || Template->isAnimationExist(animation->Channels.get()))
                addAnimation(animation);
        }
    }
    if (Template)
        Template->addChannels(&Channels, &Tracks);
    // A channel stays only if each database has an animation or default for it, or the template
    // has a default. The index advances only on a keep, because erasing moves the next channel
    // into the same slot.
    if (MismatchBehavior == EMB_REMOVE)
        for (const CColladaDatabase& database : Databases)
            for (std::size_t c = 0; c < Channels.size();)
            {
                void* value = nullptr;
                if (database.getBlendableAnimation(Channels[c]) || database.getDefaultValue(Channels[c], &value) ||
                    (Template && Template->getDefaultValue(Channels[c], &value)))
                    ++c;
                else
                {
                    Channels.erase(Channels.begin() + static_cast<std::ptrdiff_t>(c));
                    Tracks.erase(Tracks.begin() + static_cast<std::ptrdiff_t>(c));
                }
            }
    AnimatedTrackCount = static_cast<std::int32_t>(Channels.size());
    const std::size_t count = Channels.size();
    // One row per database, one column per channel: with 2 databases and 3 channels there are 6
    // entries, and database 1, channel 2 is at 1 * 3 + 2 = 5.
    Bindings.assign(Databases.size() * count, SBinding{0, nullptr, nullptr});
    for (std::size_t d = 0; d < Databases.size(); ++d)
        for (std::size_t c = 0; c < count; ++c)
        {
            SBinding& entry = Bindings[d * count + c];
            const SAnimation* animation = Databases[d].getBlendableAnimation(Channels[c]);
            const bool found = Databases[d].getDefaultValue(Channels[c], &entry.DefaultValue);
            if (!animation && !found && Template)
                Template->getDefaultValue(Channels[c], &entry.DefaultValue);
            // Kind 1 says only that there is no animation; it does not promise that a default was
            // found.
            entry.Kind = animation ? 2 : 1;
            entry.Animation = animation;
        }
    CompileInternal();
}

// Takes each database's whole time range, for example 100 to 350 gives length 250. A database
// without a root keeps zeros.
void CAnimationSet::CompileInternal()
{
    Starts.assign(Databases.size(), 0);
    Ends.assign(Databases.size(), 0);
    Lengths.assign(Databases.size(), 0);
    for (std::size_t d = 0; d < Databases.size(); ++d)
        if (const SCollada* root = Databases[d].getRoot())
        {
            Starts[d] = root->WholeAnimation.Start;
            Ends[d] = root->WholeAnimation.End;
            Lengths[d] = Ends[d] - Starts[d];
        }
}

} // namespace collada
} // namespace korin
