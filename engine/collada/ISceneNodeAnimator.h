#pragma once
// An animator that applies the animation tracks of resource files to the nodes it is bound to.
// It animates a list of targets, each pairing a channel and its track with the object the
// channel drives; the kinds of animator decide where the list comes from, this base binds it.

#include <bitset>

#include "engine/collada/CEventsManager.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace collada {

struct SChannel;

namespace detail {
constexpr int ChannelTypeCount = 68;
// Bit c of row r: a channel of type c may drive a target bound to a channel of type r.
typedef std::bitset<ChannelTypeCount> ChannelTypeCompatibility;

// Builds the table on its first call (each type with itself, and the types of a group with each
// other) and answers the same table, which lives for the whole run, on every call.
const ChannelTypeCompatibility* constructCompatibilityTable();

namespace IColladaSceneNodeAnimatorChannelType {
// The 68 rows, one per channel type.
extern const ChannelTypeCompatibility* const CompatibilityTable;
} // namespace IColladaSceneNodeAnimatorChannelType

// Whether a channel of type `channel` may drive a target bound to a channel of type `target`.
// Types outside 0..67 are compatible with nothing.
bool isCompatibleChannelType(int target, int channel);
} // namespace detail

// Counter 1 at construction, through the scene animator's virtual counted base.
class ISceneNodeAnimator : public scene::ISceneNodeAnimator
{
public:
    enum E_INTERPOLATION_MODE : std::int32_t
    {
        EIM_DEFAULT = 0,
        EIM_STEP = 1,
        EIM_LINEAR = 2
    };

    // Drops the events manager.
    ~ISceneNodeAnimator() override;

    // Advances the timeline and reports the events it crossed.
    void updateTime(std::uint32_t timeMs) override;
    scene::ISceneNodeAnimator* createClone() override { return nullptr; }
    void onBind(scene::ISceneNode* node) override;
    void onUnbind(scene::ISceneNode* node) override;
    float getLength() const override { return static_cast<float>(Length); }

    // The targets.
    virtual const SChannel* getAnimationTrack(int i) const = 0;
    virtual IAnimationTrackEx* getAnimationTrackEx(int i) const = 0;
    virtual bool hasCompatibleTarget(const SChannel& channel) const;
    virtual bool setCompatibleTarget(const SChannel& channel, void* target);
    // Binds the first target looked up by `name`; nothing when none is.
    virtual void setTarget(const char* name, void* target);
    // Stores the object of target i and a copy of info (when not null).
    virtual void setTarget(int i, void* target, const CApplicatorInfo* info) = 0;
    virtual const char* getBindURI(int i) const = 0;
    virtual int getTargetCount() const = 0;
    virtual int getTargetSize(int i) const = 0;
    virtual int getTargetsSize() const = 0;
    virtual void getAnimationValue(int i, int timeMs, void* out) = 0;

    // Called when everything the animator is bound to goes away: it lets go of all its targets.
    virtual void onUnbindAll() { forceUnbindAll(); }

    // Looks every target up under the bind root; one not found is bound to null.
    void forceBind();
    // Unbinds every target whose channel names `name` (case-sensitive).
    void forceUnbind(const char* name);
    // Unbinds every target (also without a bind root) and forgets the root.
    void forceUnbindAll();

    // The callback (and its user data) copied into every events manager the animator is given;
    // the manager held now takes it too.
    void setEventsCallback(EventsCallback callback, void* userData);
    // Takes a reference on the manager, after giving it the animator's callback; null removes it.
    void setEventsManager(CEventsManager* manager);
    CEventsManager* getEventsManager() const { return EventsManager; }

    E_INTERPOLATION_MODE getInterpolationMode() const { return InterpolationMode; }
    void setInterpolationMode(E_INTERPOLATION_MODE mode) { InterpolationMode = mode; }
    scene::ISceneNode* getBindRoot() const { return BindRoot; }

protected:
    // The value size of target i's track (0 without one), and the sum over all targets.
    int trackValueSize(int i) const;
    int sumTargetSizes() const;

    E_INTERPOLATION_MODE InterpolationMode = EIM_DEFAULT;
    scene::ISceneNode* BindRoot = nullptr;
    std::int32_t Length = 0;
    CEventsManager* EventsManager = nullptr;
    EventsCallback Callback = FxEchoNotHandledEvents;
    void* CallbackUserData = nullptr;

private:
    int findCompatibleTarget(const SChannel& channel) const;
    // Binds target i to what a Collada bind root registers under uri (a light, a morph weight,
    // a material or a particle-system parameter); null when there is none.
    void bindRootTarget(int i, int type, const char* uri);
};

// The names of the interpolation modes: "Default", "Step", "Linear" (the argument is a type tag).
const char* const* getStringsInternal(ISceneNodeAnimator::E_INTERPOLATION_MODE*);

} // namespace collada
} // namespace korin
