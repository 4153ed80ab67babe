#pragma once
// Dope sheets: the timed events of an animation (sounds, footsteps, shots, melee blows, grenade
// and rocket handling, script instructions, quick-time events) that must happen at given
// frames. An AnimScript plays the sheets of one game object as its animation time advances;
// the sheets of one dope resource are parsed once and shared by every object using it.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/vector2d.h"
#include "game/app/Constants.h"

class DataStream;

namespace Structs
{

// One event record: its kind (a value of constants group 2) and, per kind, its data.
struct AnimDope
{
    explicit AnimDope(int kind = 0) : kind(kind) {}
    virtual ~AnimDope() = default;
    int kind;
};

struct AnimDopeSfx : AnimDope
{
    using AnimDope::AnimDope;
    std::string name;
    int loop = 0;
    // 0 stops the sound.
    int play = 0;
    int followSpeed = 0;
    // The resolved sound; −1 when the name names nothing.
    int soundId = -1;
};

struct AnimDopeParticles : AnimDope
{
    using AnimDope::AnimDope;
    std::string name1, name2;
};

struct AnimDopeFire : AnimDope
{
    using AnimDope::AnimDope;
    std::string sound, sound2;
    int soundId = -1, soundId2 = -1;
};

struct AnimDopeCallScript : AnimDope
{
    using AnimDope::AnimDope;
    std::string target;
    int instruction = 0;
    int parameter = 0;
};

struct AnimDopeQTE : AnimDope
{
    using AnimDope::AnimDope;
    std::string dummy;
    int x = 0, y = 0;
    int parameter = 0;
    // 0 ends the quick-time event.
    int active = 0;
};

} // namespace Structs

class AnimScript
{
public:
    class Owner;

    // What the events ask of a character: shooting, melee, grenades and rockets.
    class Character
    {
    public:
        virtual ~Character() = default;
        virtual bool IsHuman() const = 0;
        virtual bool HasCurrentWeapon() const = 0;
        // The current weapon's clip (Weapon::GetAmmo) and the character's ammunition of it
        // (Character::GetWeaponAmmo).
        virtual int GetCurrentWeaponAmmo() const = 0;
        virtual int GetWeaponAmmo() const = 0;
        // Whether the current weapon's setting asks for its second shot sound.
        virtual bool UsesSecondShootSound() const = 0;
        // The current weapon plays its shoot animation, its scene object no longer looping.
        virtual void PlayWeaponShootAnim() = 0;
        // Bleeding from the head, or else from the torso.
        virtual void StartBlood(bool head) = 0;
        virtual void PerformAction_Shoot(int sound) = 0;
        virtual void PerformAction_Melee() = 0;
        virtual void PerformAction_Kick() = 0;
        virtual void PerformAction_ThrowGrenade(int target) = 0;
        virtual void PerformAction_GrabGrenade() = 0;
        virtual bool HasRocketInHand() const = 0;
        virtual void LoadRocket() = 0;
        virtual void TakeRocket() = 0;
    };

    // The game object whose animation the script follows.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // Class id (constants group 21).
        virtual int GetClassId() const = 0;
        // The object as a character; null when it is none.
        virtual Character* AsCharacter() = 0;
        // The owning object (of a weapon, a turret, the arms); null when none.
        virtual Owner* GetOwner() const = 0;
        // The first-person arms' character; null for other objects.
        virtual Character* GetArmsOwnerCharacter() = 0;
        // A weapon whose shoot animation only shows a shot its holder's animation fired.
        virtual bool IsShowingShot() const { return false; }
        // The scene object's animation count and the index of an animation resource (−1 absent).
        virtual int GetNumAnims() const = 0;
        virtual int FindAnim(int resourceId) const = 0;
        virtual float GetAnimSpeedFactor() const = 0;
        virtual void PlaySound(int id, bool loop, bool positional, int channel, float speed) = 0;
        virtual void StopSound(int id, int fade) = 0;
        virtual void PlayStepSound() = 0;
        virtual void StartQTE(const char* dummyName, int parameter) = 0;
        virtual void StartQTE(const korin::core::vector2d<float>& position, int parameter) = 0;
        virtual void EndQTE() = 0;
        virtual Owner* GetTarget() const = 0;
        virtual void SetTarget(Owner* target) = 0;
        virtual void SetTargetByName(const char* name) = 0;
        virtual void ProcessScriptInstruction(int instruction, int parameter) = 0;
    };

    // All the sheets of one dope resource, indexed by animation.
    class AnimDopeSheetSet
    {
    public:
        struct Sheet
        {
            int eventCount = 0;
            // The records live in the set's pool (below).
            std::vector<const Structs::AnimDope*> events;
            std::vector<int> frames;
        };

        // The event records of a set, made back to back in blocks rather than one allocation
        // each: a dope resource holds tens of thousands of small records.
        class EventPool
        {
        public:
            EventPool() = default;
            EventPool(const EventPool&) = delete;
            EventPool& operator=(const EventPool&) = delete;
            ~EventPool();

            template <class T> T* Make(int kind)
            {
                static_assert(alignof(T) <= k_align);
                constexpr std::size_t size = (sizeof(T) + k_align - 1) / k_align * k_align;
                if (m_blocks.empty() || m_used + size > k_blockSize)
                {
                    m_blocks.emplace_back(new std::max_align_t[k_blockSize / sizeof(std::max_align_t)]);
                    m_used = 0;
                }
                T* event = ::new (reinterpret_cast<unsigned char*>(m_blocks.back().get()) + m_used) T(kind);
                m_used += size;
                // A kind-only record holds nothing to release.
                if constexpr (!std::is_same_v<T, Structs::AnimDope>)
                    m_owned.push_back(event);
                return event;
            }

        private:
            static constexpr std::size_t k_align = 8;
            static constexpr std::size_t k_blockSize = 16384;
            std::vector<std::unique_ptr<std::max_align_t[]>> m_blocks;
            std::size_t m_used = 0;
            std::vector<Structs::AnimDope*> m_owned;
        };

        AnimDopeSheetSet(int dopeResourceId, Owner& owner);
        // Reads the sheets of a stream; `owner` resolves the animation names.
        AnimDopeSheetSet(DataStream& stream, Owner& owner);

        // Null when the animation has no sheet.
        const Sheet* GetSheet(int animation) const;
        int GetSheetCount() const { return static_cast<int>(sheets.size()); }

        std::vector<Sheet> sheets;
        int refCount = 0;
        Owner* owner;

        // Sheets of animations the owners' shared animation set did not hold yet when the sheets
        // were read (objects load the animations of their states as they come): placed once the
        // set has grown to hold them, so that an animation loaded later still plays its events.
        void ResolvePending(Owner& current);
        bool HasPending() const { return !pending.empty(); }

    private:
        void Read(DataStream& stream);
        // Reads the sheets of the bytes; returns how many name animations absent from the set
        // and the first such name.
        int ReadSheets(const char* at, const char* end, bool swap, std::string& firstAbsent);

        EventPool m_events;
        // Why the reading stopped early (empty when every sheet was read).
        std::string m_damage;

        struct PendingSheet
        {
            int resourceId;
            Sheet sheet;
        };
        std::vector<PendingSheet> pending;
        // The set's animation count when the pending sheets were last looked up.
        int resolvedAtCount = -1;
    };

    // Dope resource id → its shared set.
    static std::map<int, AnimDopeSheetSet*> s_AnimDopeSheetSets;
    // Names are read into a buffer of this size: longer names cannot be looked up.
    static constexpr int k_maxAnimationName = 250;

    AnimScript(int dopeResourceId, Owner& owner);
    AnimScript(const AnimScript&) = delete;
    AnimScript& operator=(const AnimScript&) = delete;
    virtual ~AnimScript();

    // Plays the sheet of the animation up to the frame. Most calls move the same sheet on by a
    // frame without reaching its next event: those only note the frame, here, without a call;
    // those that reach events of the same sheet run them here too.
    void AdvanceTo(int animation, int frame, bool looped)
    {
        if (looped || animation != m_currentSheet || animation < 0 || frame < 0)
        {
            AdvanceToEvents(animation, frame, looped);
            return;
        }
        if (frame < m_nextFrame)
        {
            m_lastFrame = frame;
            return;
        }
        // INT_MIN: the set still waits for sheets.
        if (m_nextFrame == INT_MIN || !m_sheet)
        {
            AdvanceToEvents(animation, frame, looped);
            return;
        }
        const AnimDopeSheetSet::Sheet* sheet = m_sheet;
        while (m_nextEvent >= 0 && m_nextEvent < sheet->eventCount)
        {
            const int t = sheet->frames[static_cast<std::size_t>(m_nextEvent)];
            if (!(m_lastFrame < t && t <= frame))
                break;
            ++m_nextEvent;
            const Structs::AnimDope& event = *sheet->events[static_cast<std::size_t>(m_nextEvent - 1)];
            if (event.kind == s_footstepKind && s_footstepGeneration == constants_detail::g_generation)
                m_owner.PlayStepSound();
            else
                Execute(0, event);
        }
        m_lastFrame = frame;
        // An event may have moved the script to another sheet.
        if (m_currentSheet == animation && m_sheet == sheet)
            m_nextFrame = m_nextEvent >= 0 && m_nextEvent < sheet->eventCount
                              ? sheet->frames[static_cast<std::size_t>(m_nextEvent)]
                              : INT_MAX;
        else
            CacheNextFrame();
    }
    void ResetTo(int animation, int lastFrame, int nextEvent);
    // Reads one event record; null (with a log line) when its kind is unknown or it is cut short.
    static Structs::AnimDope* ReadAnimDope(DataStream& stream);
    // Runs one event for the owner.
    void Execute(int, const Structs::AnimDope& event);

    int GetCurrentSheet() const { return m_currentSheet; }
    int GetLastFrame() const { return m_lastFrame; }
    int GetNextEvent() const { return m_nextEvent; }
    const AnimDopeSheetSet* GetSheetSet() const { return m_set; }

private:
    void AdvanceToEvents(int animation, int frame, bool looped);
    // Notes the frame of the next event of the current sheet (INT_MAX when none is left; INT_MIN
    // while the set still waits for sheets, which may yet land under the current animation).
    void CacheNextFrame();

    // Runs an event other than a footstep (its action as found from its kind).
    [[gnu::noinline]] void ExecuteAction(int action, const Structs::AnimDope& event);
    // The character an event acts through; null when none.
    Character* EventCharacter();
    void ExecuteFire(const Structs::AnimDopeFire& fire);

    // The kind Execute last found to be a footstep, and the constants it was found under:
    // footsteps, the most frequent event, then go to the owner without the call.
    static inline int s_footstepKind = 0;
    static inline std::uint32_t s_footstepGeneration = ~0u;

    // What every frame reads first, together.
    int m_currentSheet;
    int m_nextFrame = INT_MIN;
    int m_lastFrame;
    int m_nextEvent;
    // The current sheet whenever m_nextFrame is a frame (no sheets are placed in the set then).
    const AnimDopeSheetSet::Sheet* m_sheet = nullptr;
    Owner& m_owner;
    int m_dopeResourceId;
    AnimDopeSheetSet* m_set;
};
