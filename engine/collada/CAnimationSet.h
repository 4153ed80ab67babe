#pragma once
// A set of animations taken from several Collada files (one animation per file) merged into
// one channel list, so that one animator switches between them without binding again.
// Released with drop; the creator holds the first reference.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/collada/CAnimationSetTemplate.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace collada {

struct SAnimation;
struct SChannel;
class IAnimationTrackEx;

class CAnimationSet : public IReferenceCounted
{
public:
    // What compile does with a channel that some file can neither animate nor give a default
    // value for: EMB_REMOVE drops it; any other value keeps it.
    enum E_MISMATCH_BEHAVIOR : std::int32_t
    {
        EMB_REMOVE = 0,
        EMB_KEEP = 1
    };

    // How one file plays one channel.
    struct SBinding
    {
        // 1: by its default value only; 2: by the file's animation.
        std::int32_t Kind;
        void* DefaultValue;
        const SAnimation* Animation;
    };

    // An empty set: no files, no channels, no bindings.
    CAnimationSet() = default;

    // Adds the animation's first channel unless a compatible one of the same target is
    // there; its index, or −1 when the channel has no track.
    virtual int addAnimation(const SAnimation* animation);
    // Channels are never taken out of a set once added: the set animators over it index
    // their targets by channel. Does nothing and answers 0.
    virtual int remAnimation(const SAnimation*) { return 0; }
    // Channel i (the caller keeps i below the channel count).
    virtual SChannel* getChannel(unsigned i) { return const_cast<SChannel*>(Channels[i]); }
    virtual const SChannel* getChannel(unsigned i) const { return Channels[i]; }
    virtual void setMismatchBehavior(E_MISMATCH_BEHAVIOR behavior) { MismatchBehavior = behavior; }
    virtual const SChannel* getAnimationTrack(int i) const { return getChannel(static_cast<unsigned>(i)); }
    virtual IAnimationTrackEx* getAnimationTrackEx(int i) const { return Tracks[static_cast<std::size_t>(i)]; }
    // Loads the file (kept cached) and appends it; without a file, prints a line and returns
    // the index of the last file (−1 for none).
    virtual int addAnimationLibrary(const char* path);
    // Appends a copy of the handle; the index of the new file.
    virtual int addAnimationLibrary(const CColladaDatabase& database);
    // Files stay in a set for its whole life, for the same reason as channels: both do nothing.
    virtual void remAnimationLibrary(CColladaDatabase&) {}
    virtual void remAnimationLibrary(int) {}
    // Merges the files' channels and records how each file plays each channel.
    virtual void compile();

    int getAnimationCount() const { return static_cast<int>(Databases.size()); }
    int getAnimatedTrackCount() const { return AnimatedTrackCount; }
    // Of file i's whole animation; 0 outside the files or before compile.
    int getAnimationStart(unsigned i) const { return i < Starts.size() ? Starts[i] : 0; }
    int getAnimationEnd(unsigned i) const { return i < Ends.size() ? Ends[i] : 0; }
    int getAnimationLength(unsigned i) const { return i < Lengths.size() ? Lengths[i] : 0; }
    const CColladaDatabase& getDatabase(int i) const { return Databases[static_cast<std::size_t>(i)]; }
    const SBinding& getBinding(int i) const { return Bindings[static_cast<std::size_t>(i)]; }

    // Makes a transformation template of the file's node records (or of the node tree) the
    // set's template for the next compile.
    void addAnimationTemplate(CColladaDatabase* database);
    void addAnimationTemplate(CSceneNode* node);
    // Leaves the set without a template.
    void remAnimationTemplate();
    IAnimationSetTemplate* getAnimationTemplate() const { return Template; }

    // Fills each file's start, end and length from its whole-animation clip (compile's last step).
    void CompileInternal();

protected:
    ~CAnimationSet() override;

private:
    E_MISMATCH_BEHAVIOR MismatchBehavior = EMB_REMOVE;
    std::vector<const SChannel*> Channels;
    std::vector<IAnimationTrackEx*> Tracks;
    std::vector<CColladaDatabase> Databases;
    std::vector<SBinding> Bindings;
    std::int32_t AnimatedTrackCount = 0;
    std::vector<std::int32_t> Starts, Ends, Lengths;
    IAnimationSetTemplate* Template = nullptr;
    // Templates replaced or removed: the channels they made may still be in the list, so
    // they live as long as the set.
    std::vector<std::unique_ptr<IAnimationSetTemplate>> Retired;

    void setTemplate(IAnimationSetTemplate* replacement);
};

} // namespace collada
} // namespace korin
