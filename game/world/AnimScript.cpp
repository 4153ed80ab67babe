#include "game/world/AnimScript.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/ResStream.h"
#include "game/sound/SoundManager.h"

std::map<int, AnimScript::AnimDopeSheetSet*> AnimScript::s_AnimDopeSheetSets;

namespace {

// Quick-time positions are given for this screen and scaled to the application's.
constexpr float kScreenWidth = 800.0f;
constexpr float kScreenHeight = 480.0f;

int kind(int n) { return GetConstant(2, n); }

int bytesLeft(DataStream& stream) { return stream.Size() - stream.Tell(); }

bool readInt(DataStream& stream, int& value)
{
    if (bytesLeft(stream) < 4)
        return false;
    value = stream.ReadInt();
    return true;
}

// An int32 length and the bytes; a length beyond the bytes left fails.
bool readString(DataStream& stream, std::string& out)
{
    int length = 0;
    if (!readInt(stream, length) || length < 0 || length > bytesLeft(stream))
        return false;
    out.assign(static_cast<std::size_t>(length), '\0');
    if (length > 0 && stream.Read(out.data(), length) != length)
        return false;
    return true;
}

// A little-endian int32 at `at` (big-endian when `swap`).
inline int load(const char* at, bool swap)
{
    std::uint32_t v = 0;
    std::memcpy(&v, at, 4);
    if constexpr (std::endian::native == std::endian::big)
        swap = !swap;
    if (swap)
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return static_cast<int>(v);
}

// The same reads over bytes already in memory: a dope resource is parsed where it lies,
// without a stream call per field.
struct ByteReader
{
    const char* at;
    const char* end;
    // The stream's byte order is big-endian.
    bool swap;

    int left() const { return static_cast<int>(end - at); }
    bool readInt(int& value)
    {
        if (left() < 4)
            return false;
        value = load(at, swap);
        at += 4;
        return true;
    }
    // An int32 length and the bytes, left where they lie.
    bool readBytes(const char*& bytes, int& length)
    {
        if (!readInt(length) || length < 0 || length > left())
            return false;
        bytes = at;
        at += length;
        return true;
    }
    bool readString(std::string& out)
    {
        const char* bytes = nullptr;
        int length = 0;
        if (!readBytes(bytes, length))
            return false;
        out.assign(bytes, static_cast<std::size_t>(length));
        return true;
    }
    bool skip(int count)
    {
        if (left() < count)
            return false;
        at += count;
        return true;
    }
};

struct StreamReader
{
    DataStream& stream;

    int left() { return bytesLeft(stream); }
    bool readInt(int& value) { return ::readInt(stream, value); }
    bool readString(std::string& out) { return ::readString(stream, out); }
};

int resourceId(const std::string& name)
{
    if (name.empty() || !FileManager::s_mgr)
        return -1;
    return FileManager::s_mgr->_GetId(name.c_str());
}

// The same for a name still in the resource's bytes.
int resourceId(const char* name, int length, std::string& scratch)
{
    if (length == 0 || !FileManager::s_mgr)
        return -1;
    scratch.assign(name, static_cast<std::size_t>(length));
    return FileManager::s_mgr->_GetId(scratch.c_str());
}

// Sounds named by events are loaded when the sheets are read, so that playing never loads.
void preload(int soundId)
{
    if (soundId >= 0 && SoundManager::s_instance)
        SoundManager::s_instance->LoadSound(soundId);
}

// The event kinds (constants group 2), looked up once per reading.
struct EventKinds
{
    int sfx = kind(9), particles = kind(6), fire = kind(1), call = kind(0), qte = kind(7);
    // Step sounds, melee, grenades, rockets and kicks: the kind alone.
    int plain[6] = {kind(10), kind(5), kind(3), kind(2), kind(8), kind(4)};

    bool IsPlain(int k) const
    {
        for (int p : plain)
            if (k == p)
                return true;
        return false;
    }

    // The record a kind introduces, tested in readEvent's order; small kinds from a table.
    enum Record : std::uint8_t
    {
        Unknown,
        Sfx,
        Particles,
        Fire,
        Call,
        Qte,
        Plain
    };
    Record RecordOf(int k) const
    {
        if (static_cast<unsigned>(k) < k_table) [[likely]]
            return table[k];
        return Describe(k);
    }

    EventKinds()
    {
        for (unsigned k = 0; k < k_table; ++k)
            table[k] = Describe(static_cast<int>(k));
    }

private:
    Record Describe(int k) const
    {
        return k == sfx         ? Sfx
               : k == particles ? Particles
               : k == fire      ? Fire
               : k == call      ? Call
               : k == qte       ? Qte
               : IsPlain(k)     ? Plain
                                : Unknown;
    }

    static constexpr unsigned k_table = 32;
    Record table[k_table];
};

// Where event records are made: one allocation each, or the set's pool.
struct HeapEvents
{
    template <class T> T* Make(int k) { return new T(k); }
    void Discard(Structs::AnimDope* event) { delete event; }
};

struct PoolEvents
{
    AnimScript::AnimDopeSheetSet::EventPool& pool;
    template <class T> T* Make(int k) { return pool.template Make<T>(k); }
    // The pool releases it with the set.
    void Discard(Structs::AnimDope*) {}
};

// One event record, its kind first (below).
template <class In, class Events> Structs::AnimDope* readEvent(In& in, const EventKinds& kinds, Events events);
// `count` records (frame, then the event) checked and their sounds preloaded without keeping
// them: false where reading them with readEvent would stop. skipEvent does so for one record,
// field by field.
template <bool Swap> bool skipEvent(const char*& at, const char* end, const EventKinds& kinds, std::string& scratch);
template <bool Swap>
[[gnu::noinline]] bool skipEvents(ByteReader& in, int count, const EventKinds& kinds, std::string& scratch);

// What an event does when it runs, found from its kind in Execute's order of tests.
enum class Action : std::uint8_t
{
    None,
    Sfx,
    Step,
    Qte,
    Fire,
    Call,
    Rocket,
    Melee,
    Throw,
    Grab,
    Kick
};

[[gnu::noinline]] Action describeAction(int k)
{
    const int order[] = {9, 10, 7, 1, 0, 8, 5, 3, 2, 4};
    const Action actions[] = {Action::Sfx,    Action::Step,  Action::Qte,   Action::Fire, Action::Call,
                              Action::Rocket, Action::Melee, Action::Throw, Action::Grab, Action::Kick};
    for (int i = 0; i < 10; ++i)
        if (k == kind(order[i]))
            return actions[i];
    return Action::None;
}

// The actions of the small kinds, built again whenever the constants are loaded: every frame
// that reaches an event would otherwise test its kind against up to ten constants. Without
// all ten kinds in the table every kind takes the tests, which end the process on the missing
// constant as any lookup does.
class ActionTable
{
public:
    Action Of(int k)
    {
        if (m_generation != constants_detail::g_generation) [[unlikely]]
            Build();
        if (static_cast<unsigned>(k) < k_size && m_complete) [[likely]]
            return m_actions[k];
        return describeAction(k);
    }

private:
    static constexpr unsigned k_size = 32;

    [[gnu::noinline]] void Build()
    {
        using namespace constants_detail;
        m_complete = g_groupViewCount > 2 && g_groupViews[2].count > 10;
        if (m_complete)
            for (unsigned k = 0; k < k_size; ++k)
                m_actions[k] = describeAction(static_cast<int>(k));
        m_generation = g_generation;
    }

    Action m_actions[k_size] = {};
    // Never a generation the constants have had yet.
    std::uint32_t m_generation = ~0u;
    bool m_complete = false;
};

ActionTable s_actions;

} // namespace

// ---- the shared sheets ----

AnimScript::AnimDopeSheetSet::AnimDopeSheetSet(int dopeResourceId, Owner& owner) : owner(&owner)
{
    // A missing, empty or damaged resource gives the sheets it holds whole (none or some),
    // without a word: the object then plays its animations without their events.
    ResStream file(dopeResourceId);
    if (!file.IsValid() || file.Size() <= 0)
        return;
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    Read(stream);
}

AnimScript::AnimDopeSheetSet::AnimDopeSheetSet(DataStream& stream, Owner& owner) : owner(&owner)
{
    Read(stream);
}

AnimScript::AnimDopeSheetSet::EventPool::~EventPool()
{
    for (Structs::AnimDope* event : m_owned)
        event->~AnimDope();
}

void AnimScript::AnimDopeSheetSet::Read(DataStream& stream)
{
    const int left = std::max(bytesLeft(stream), 0);
    // A resource in memory is parsed where it lies; any other is read whole first.
    const char* at = nullptr;
    int got = 0;
    std::unique_ptr<char[]> copy;
    if (auto* memory = dynamic_cast<BufferStream*>(&stream.GetSource()); memory && left > 0)
        if ((at = reinterpret_cast<const char*>(memory->GetBytes(left))))
            got = left;
    if (!at && left > 0)
    {
        copy.reset(new char[static_cast<std::size_t>(left)]);
        at = copy.get();
        got = std::max(stream.Read(copy.get(), left), 0);
    }
    std::string firstAbsent;
    m_damage.clear();
    ReadSheets(at, at + got, stream.IsBigEndian(), firstAbsent);
}

int AnimScript::AnimDopeSheetSet::ReadSheets(const char* at, const char* end, bool swap, std::string& firstAbsent)
{
    ByteReader in{at, end, swap};
    const EventKinds kinds;
    std::string key, scratch;
    bool allocated = false;
    int absent = 0;
    while (in.left() > 0)
    {
        int unused = 0, count = 0, nameLength = 0;
        const char* name = nullptr;
        if (!in.readInt(unused) || !in.readBytes(name, nameLength) || !in.readInt(count))
        {
            m_damage = "a dope sheet is cut short";
            return absent;
        }
        // Every event holds at least its frame and its kind.
        if (count < 0 || count > in.left() / 8)
        {
            m_damage = "a dope sheet claims " + std::to_string(count) + " events";
            return absent;
        }
        if (!allocated)
        {
            sheets.resize(static_cast<std::size_t>(std::max(owner->GetNumAnims(), 0)));
            allocated = true;
        }
        int index = -1;
        int id = -1;
        const bool lookedUp = nameLength <= k_maxAnimationName;
        // Without a file manager no name resolves.
        if (lookedUp && FileManager::s_mgr)
        {
            key.assign(name, static_cast<std::size_t>(nameLength));
            // The program runs in the C locale (it never sets another), whose lowering changes
            // only A to Z: done here without a library call per character.
            for (char& c : key)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            key += "_bdae";
            id = resourceId(key);
            index = id >= 0 ? owner->FindAnim(id) : -1;
        }
        const bool placed = index >= 0 && index < static_cast<int>(sheets.size());
        if (!placed && absent++ == 0)
            firstAbsent.assign(name, std::min<std::size_t>(static_cast<std::size_t>(nameLength), 64));
        if (!placed && !(lookedUp && id >= 0))
        {
            // Nothing will play this sheet: its events are checked and passed.
            if (!(swap ? skipEvents<true>(in, count, kinds, scratch) : skipEvents<false>(in, count, kinds, scratch)))
            {
                m_damage = "an event of a sheet cannot be read";
                return absent;
            }
            continue;
        }
        Sheet sheet;
        sheet.events.reserve(static_cast<std::size_t>(count));
        sheet.frames.reserve(static_cast<std::size_t>(count));
        for (int e = 0; e < count; ++e)
        {
            int frame = 0;
            const Structs::AnimDope* event = in.readInt(frame) ? readEvent(in, kinds, PoolEvents{m_events}) : nullptr;
            if (!event)
            {
                m_damage = "an event of a sheet cannot be read";
                return absent;
            }
            sheet.events.push_back(event);
            sheet.frames.push_back(frame);
        }
        sheet.eventCount = count;
        if (placed)
            sheets[static_cast<std::size_t>(index)] = std::move(sheet);
        else
            pending.push_back(PendingSheet{id, std::move(sheet)});
    }
    return absent;
}

const AnimScript::AnimDopeSheetSet::Sheet* AnimScript::AnimDopeSheetSet::GetSheet(int animation) const
{
    if (animation < 0 || animation >= static_cast<int>(sheets.size()))
        return nullptr;
    return &sheets[static_cast<std::size_t>(animation)];
}

// ---- the player ----

AnimScript::AnimScript(int dopeResourceId, Owner& owner)
    : m_currentSheet(-1), m_lastFrame(-1), m_nextEvent(-1), m_owner(owner), m_dopeResourceId(dopeResourceId),
      m_set(nullptr)
{
    auto found = s_AnimDopeSheetSets.find(dopeResourceId);
    if (found != s_AnimDopeSheetSets.end())
        m_set = found->second;
    else
    {
        m_set = new AnimDopeSheetSet(dopeResourceId, owner);
        s_AnimDopeSheetSets[dopeResourceId] = m_set;
    }
    ++m_set->refCount;
}

AnimScript::~AnimScript()
{
    if (--m_set->refCount > 0)
        return;
    auto found = s_AnimDopeSheetSets.find(m_dopeResourceId);
    if (found != s_AnimDopeSheetSets.end() && found->second == m_set)
        s_AnimDopeSheetSets.erase(found);
    delete m_set;
}

void AnimScript::ResetTo(int animation, int lastFrame, int nextEvent)
{
    m_currentSheet = animation;
    m_lastFrame = lastFrame;
    m_nextEvent = nextEvent;
    CacheNextFrame();
}

void AnimScript::CacheNextFrame()
{
    m_sheet = nullptr;
    if (m_set->HasPending() || m_currentSheet < 0)
    {
        m_nextFrame = INT_MIN;
        return;
    }
    const AnimDopeSheetSet::Sheet* sheet = m_set->GetSheet(m_currentSheet);
    m_nextFrame = sheet && m_nextEvent >= 0 && m_nextEvent < sheet->eventCount
                      ? sheet->frames[static_cast<std::size_t>(m_nextEvent)]
                      : INT_MAX;
    m_sheet = sheet;
}

void AnimScript::AnimDopeSheetSet::ResolvePending(Owner& current)
{
    if (pending.empty())
        return;
    const int count = current.GetNumAnims();
    if (count == resolvedAtCount)
        return;
    resolvedAtCount = count;
    for (std::size_t i = 0; i < pending.size();)
    {
        const int index = current.FindAnim(pending[i].resourceId);
        if (index < 0)
        {
            ++i;
            continue;
        }
        if (index >= static_cast<int>(sheets.size()))
            sheets.resize(static_cast<std::size_t>(index) + 1);
        sheets[static_cast<std::size_t>(index)] = std::move(pending[i].sheet);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void AnimScript::AdvanceToEvents(int animation, int frame, bool looped)
{
    if (m_set->HasPending())
        m_set->ResolvePending(m_owner);
    const AnimDopeSheetSet::Sheet* sheet = m_set->GetSheet(animation);
    if (looped && animation == m_currentSheet && sheet && sheet->eventCount > 0)
        AdvanceTo(animation, sheet->frames.back(), false);
    if (looped || animation != m_currentSheet || frame == -1)
        ResetTo(animation, -1, 0);
    else
        m_currentSheet = animation;
    if (animation == -1)
        return;
    if (sheet)
        while (m_nextEvent >= 0 && m_nextEvent < sheet->eventCount)
        {
            const int t = sheet->frames[static_cast<std::size_t>(m_nextEvent)];
            if (!(m_lastFrame < t && t <= frame))
                break;
            ++m_nextEvent;
            Execute(0, *sheet->events[static_cast<std::size_t>(m_nextEvent - 1)]);
        }
    m_lastFrame = frame;
    CacheNextFrame();
}

namespace {

template <class In, class Events> Structs::AnimDope* readEvent(In& in, const EventKinds& kinds, Events events)
{
    int k = 0;
    if (!in.readInt(k))
        return nullptr;
    bool ok = true;
    if (k == kinds.sfx)
    {
        auto* sfx = events.template Make<Structs::AnimDopeSfx>(k);
        ok = in.readString(sfx->name) && in.readInt(sfx->loop) && in.readInt(sfx->play) &&
             in.readInt(sfx->followSpeed);
        sfx->soundId = resourceId(sfx->name);
        preload(sfx->soundId);
        if (ok)
            return sfx;
        events.Discard(sfx);
    }
    else if (k == kinds.particles)
    {
        auto* particles = events.template Make<Structs::AnimDopeParticles>(k);
        ok = in.readString(particles->name1) && in.readString(particles->name2);
        if (ok)
            return particles;
        events.Discard(particles);
    }
    else if (k == kinds.fire)
    {
        auto* fire = events.template Make<Structs::AnimDopeFire>(k);
        ok = in.readString(fire->sound) && in.readString(fire->sound2);
        fire->soundId = resourceId(fire->sound);
        fire->soundId2 = fire->sound2.empty() ? fire->soundId : resourceId(fire->sound2);
        preload(fire->soundId);
        if (fire->soundId2 != fire->soundId)
            preload(fire->soundId2);
        if (ok)
            return fire;
        events.Discard(fire);
    }
    else if (k == kinds.call)
    {
        auto* call = events.template Make<Structs::AnimDopeCallScript>(k);
        ok = in.readString(call->target) && in.readInt(call->instruction) && in.readInt(call->parameter);
        if (ok)
            return call;
        events.Discard(call);
    }
    else if (k == kinds.qte)
    {
        auto* qte = events.template Make<Structs::AnimDopeQTE>(k);
        ok = in.readString(qte->dummy) && in.readInt(qte->x) && in.readInt(qte->y) &&
             in.readInt(qte->parameter) && in.readInt(qte->active);
        if (ok)
            return qte;
        events.Discard(qte);
    }
    else if (kinds.IsPlain(k))
        return events.template Make<Structs::AnimDope>(k);
    // An unknown kind, or an event cut short, ends the reading.
    return nullptr;
}

template <bool Swap> bool skipEvent(const char*& at, const char* end, const EventKinds& kinds, std::string& scratch)
{
    // Passes a counted string followed by at least `after` more bytes; false when they run
    // past the end.
    const auto string = [&](const char*& name, int& length, std::ptrdiff_t after) {
        const std::ptrdiff_t room = end - at - 4 - after;
        if (room < 0)
            return false;
        length = load(at, Swap);
        if (length < 0 || length > room)
            return false;
        name = at + 4;
        at = name + length;
        return true;
    };
    const auto fixed = [&](std::ptrdiff_t bytes) {
        if (end - at < bytes)
            return false;
        at += bytes;
        return true;
    };
    const char* name = nullptr;
    int length = 0;
    if (end - at < 8)
        return false;
    const int k = load(at + 4, Swap);
    at += 8;
    bool ok = true;
    switch (kinds.RecordOf(k))
    {
    case EventKinds::Plain:
        return true;
    case EventKinds::Sfx:
        ok = string(name, length, 0);
        if (ok && FileManager::s_mgr)
            preload(resourceId(name, length, scratch));
        ok = ok && fixed(12);
        break;
    case EventKinds::Particles:
        ok = string(name, length, 4) && string(name, length, 0);
        break;
    case EventKinds::Fire:
    {
        ok = string(name, length, 0);
        const int sound = ok && FileManager::s_mgr ? resourceId(name, length, scratch) : -1;
        preload(sound);
        ok = ok && string(name, length, 0);
        // The second sound is the first when the record names none.
        if (ok && length > 0 && FileManager::s_mgr)
            if (const int second = resourceId(name, length, scratch); second != sound)
                preload(second);
        break;
    }
    case EventKinds::Call:
        ok = string(name, length, 8);
        at += ok ? 8 : 0;
        break;
    case EventKinds::Qte:
        ok = string(name, length, 16);
        at += ok ? 16 : 0;
        break;
    case EventKinds::Unknown:
        // An unknown kind ends the reading, as one cut short does.
        return false;
    }
    return ok;
}

// The sounds of a whole record, preloaded as skipEvent would.
[[gnu::noinline]] void preloadSound(const char* name, std::uint32_t length, std::string& scratch)
{
    preload(resourceId(name, static_cast<int>(length), scratch));
}

[[gnu::noinline]] void preloadShot(const char* name, std::uint32_t length, const char* name2, std::uint32_t length2,
                                   std::string& scratch)
{
    const int sound = resourceId(name, static_cast<int>(length), scratch);
    preload(sound);
    if (length2 > 0)
        if (const int second = resourceId(name2, static_cast<int>(length2), scratch); second != sound)
            preload(second);
}

template <bool Swap> bool skipEvents(ByteReader& in, int count, const EventKinds& kinds, std::string& scratch)
{
    const char* at = in.at;
    const char* const end = in.end;
    // The fixed bytes of the longest record (frame, kind, a length and four ints): a record
    // starting further than this from the end needs only its lengths checked, each against
    // what is left after the record's fixed bytes. Any record failing that, and every record
    // near the end, takes skipEvent's field-by-field checks, which fail it as reading it would.
    constexpr std::ptrdiff_t k_longestFixed = 28;
    const char* const fastEnd = end - at > k_longestFixed ? end - k_longestFixed : at;
    // Names are looked up only where there is a file manager to look them up in.
    const bool lookup = FileManager::s_mgr != nullptr;
    // Lengths are read unsigned: a negative one exceeds every room, and the walk from one
    // record to the next waits on no sign extension.
    const auto length = [](const char* field) { return static_cast<std::uint32_t>(load(field, Swap)); };
    for (; count > 0; --count)
    {
        if (at < fastEnd) [[likely]]
        {
            const std::size_t left = static_cast<std::size_t>(end - at);
            const EventKinds::Record record = kinds.RecordOf(load(at + 4, Swap));
            switch (record)
            {
            case EventKinds::Plain:
                at += 8;
                continue;
            case EventKinds::Sfx:
            {
                const std::uint32_t n = length(at + 8);
                if (n > left - 24)
                    break;
                if (lookup)
                    preloadSound(at + 12, n, scratch);
                at += 24 + std::size_t{n};
                continue;
            }
            case EventKinds::Particles:
            case EventKinds::Fire:
            {
                const std::uint32_t n = length(at + 8);
                if (n > left - 16)
                    break;
                const std::uint32_t n2 = length(at + 12 + n);
                if (n2 > left - 16 - n)
                    break;
                if (lookup && record == EventKinds::Fire)
                    preloadShot(at + 12, n, at + 16 + n, n2, scratch);
                at += 16 + std::size_t{n} + n2;
                continue;
            }
            case EventKinds::Call:
            {
                const std::uint32_t n = length(at + 8);
                if (n > left - 20)
                    break;
                at += 20 + std::size_t{n};
                continue;
            }
            case EventKinds::Qte:
            {
                const std::uint32_t n = length(at + 8);
                if (n > left - 28)
                    break;
                at += 28 + std::size_t{n};
                continue;
            }
            case EventKinds::Unknown:
                break;
            default:
                __builtin_unreachable();
            }
        }
        if (!skipEvent<Swap>(at, end, kinds, scratch))
            return false;
    }
    in.at = at;
    return true;
}

} // namespace

Structs::AnimDope* AnimScript::ReadAnimDope(DataStream& stream)
{
    StreamReader in{stream};
    return readEvent(in, EventKinds{}, HeapEvents{});
}

AnimScript::Character* AnimScript::EventCharacter()
{
    if (Character* self = m_owner.AsCharacter())
        return self;
    if (m_owner.GetClassId() == GetConstant(21, 3))
        return m_owner.GetArmsOwnerCharacter();
    return nullptr;
}

void AnimScript::ExecuteFire(const Structs::AnimDopeFire& fire)
{
    const int classId = m_owner.GetClassId();
    if (classId == GetConstant(21, 17) || classId == GetConstant(21, 15))
    {
        // The holder's own "fire" event already shot the round this animation shows.
        if (m_owner.IsShowingShot())
            return;
        Owner* holder = m_owner.GetOwner();
        Character* shooter = holder ? holder->AsCharacter() : nullptr;
        if (shooter && shooter->HasCurrentWeapon() && shooter->GetWeaponAmmo() > 0)
            shooter->PerformAction_Shoot(shooter->UsesSecondShootSound() ? fire.soundId2 : fire.soundId);
        return;
    }
    Character* shooter = EventCharacter();
    if (!shooter)
        return;
    if (shooter->IsHuman() && (!shooter->HasCurrentWeapon() || shooter->GetCurrentWeaponAmmo() < 1))
        return;
    int sound = fire.soundId;
    if (shooter->HasCurrentWeapon())
    {
        shooter->PlayWeaponShootAnim();
        if (shooter->UsesSecondShootSound())
            sound = fire.soundId2;
    }
    Owner* target = m_owner.GetTarget();
    if (Character* bleeding = target ? target->AsCharacter() : nullptr)
        bleeding->StartBlood(true);
    shooter->PerformAction_Shoot(sound);
}

void AnimScript::Execute(int, const Structs::AnimDope& event)
{
    // Footsteps, the most frequent event, go straight to the owner.
    const Action action = s_actions.Of(event.kind);
    if (action == Action::Step)
    {
        s_footstepKind = event.kind;
        s_footstepGeneration = constants_detail::g_generation;
        m_owner.PlayStepSound();
    }
    else
        ExecuteAction(static_cast<int>(action), event);
}

void AnimScript::ExecuteAction(int actionValue, const Structs::AnimDope& event)
{
    const Action action = static_cast<Action>(actionValue);
    switch (action)
    {
    case Action::Sfx:
    {
        const auto& sfx = static_cast<const Structs::AnimDopeSfx&>(event);
        // A name that resolves to nothing plays nothing.
        if (sfx.soundId < 0)
            return;
        if (sfx.play == 0)
            m_owner.StopSound(sfx.soundId, 0);
        else
            m_owner.PlaySound(sfx.soundId, sfx.loop != 0, false, 0,
                              sfx.followSpeed != 0 ? m_owner.GetAnimSpeedFactor() : 1.0f);
        return;
    }
    case Action::Step:
        m_owner.PlayStepSound();
        return;
    case Action::Qte:
    {
        const auto& qte = static_cast<const Structs::AnimDopeQTE&>(event);
        if (qte.active == 0)
            m_owner.EndQTE();
        else if (!qte.dummy.empty())
            m_owner.StartQTE(qte.dummy.c_str(), qte.parameter);
        else
        {
            const Application* app = Application::s_instance;
            const float width = app ? static_cast<float>(app->GetScreenWidth()) : kScreenWidth;
            const float height = app ? static_cast<float>(app->GetScreenHeight()) : kScreenHeight;
            m_owner.StartQTE(korin::core::vector2d<float>(static_cast<float>(qte.x) * width / kScreenWidth,
                                                          static_cast<float>(qte.y) * height / kScreenHeight),
                             qte.parameter);
        }
        return;
    }
    case Action::Fire:
        ExecuteFire(static_cast<const Structs::AnimDopeFire&>(event));
        return;
    case Action::Call:
    {
        const auto& call = static_cast<const Structs::AnimDopeCallScript&>(event);
        Owner* saved = m_owner.GetTarget();
        if (!call.target.empty())
            m_owner.SetTargetByName(call.target.c_str());
        m_owner.ProcessScriptInstruction(call.instruction, call.parameter);
        if (!call.target.empty())
            m_owner.SetTarget(saved);
        return;
    }
    case Action::Rocket:
    {
        Character* character = m_owner.AsCharacter();
        if (!character && m_owner.GetClassId() == GetConstant(21, 3) && m_owner.GetOwner())
            character = m_owner.GetOwner()->AsCharacter();
        if (!character)
            return;
        if (character->HasRocketInHand())
            character->LoadRocket();
        else
            character->TakeRocket();
        return;
    }
    case Action::Melee:
    case Action::Throw:
    case Action::Grab:
    case Action::Kick:
    {
        Character* character = EventCharacter();
        if (!character)
            return;
        if (action == Action::Melee)
            character->PerformAction_Melee();
        else if (action == Action::Throw)
            character->PerformAction_ThrowGrenade(-1);
        else if (action == Action::Grab)
            character->PerformAction_GrabGrenade();
        else
            character->PerformAction_Kick();
        return;
    }
    // Particle events carry names that nothing uses.
    case Action::None:
        return;
    }
}
