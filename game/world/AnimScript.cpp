#include "game/world/AnimScript.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "game/app/Application.h"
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

// The same reads over bytes already in memory: a dope resource is read whole, then parsed
// without a stream call per field.
struct ByteReader
{
    const char* at;
    const char* end;

    int left() const { return static_cast<int>(end - at); }
    bool readInt(int& value)
    {
        if (left() < 4)
            return false;
        const auto* b = reinterpret_cast<const unsigned char*>(at);
        value = static_cast<int>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                 static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
        at += 4;
        return true;
    }
    bool readString(std::string& out)
    {
        int length = 0;
        if (!readInt(length) || length < 0 || length > left())
            return false;
        out.assign(at, static_cast<std::size_t>(length));
        at += length;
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

// Sounds named by events are loaded when the sheets are read, so that playing never loads.
void preload(int soundId)
{
    if (soundId >= 0 && SoundManager::s_instance)
        SoundManager::s_instance->LoadSound(soundId);
}

// One event record, its kind first (below).
template <class In> Structs::AnimDope* readEvent(In& in);

} // namespace

// ---- the shared sheets ----

AnimScript::AnimDopeSheetSet::AnimDopeSheetSet(int dopeResourceId, Owner& owner) : owner(&owner)
{
    ResStream file(dopeResourceId);
    if (!file.IsValid())
    {
        appDebugLog("AnimScript: dope resource %d cannot be opened\n", dopeResourceId);
        return;
    }
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    Read(stream);
}

AnimScript::AnimDopeSheetSet::AnimDopeSheetSet(DataStream& stream, Owner& owner) : owner(&owner) { Read(stream); }

void AnimScript::AnimDopeSheetSet::Read(DataStream& stream)
{
    std::vector<char> bytes(static_cast<std::size_t>(std::max(bytesLeft(stream), 0)));
    const int got = bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<int>(bytes.size()));
    ByteReader in{bytes.data(), bytes.data() + std::max(got, 0)};
    bool allocated = false;
    while (in.left() > 0)
    {
        int unused = 0, count = 0;
        std::string name;
        if (!in.readInt(unused) || !in.readString(name) || !in.readInt(count))
        {
            appDebugLog("AnimScript: a dope sheet is cut short; the sheets before it are kept\n");
            return;
        }
        // Every event holds at least its frame and its kind.
        if (count < 0 || count > in.left() / 8)
        {
            appDebugLog("AnimScript: a dope sheet claims %d events; the sheets before it are kept\n", count);
            return;
        }
        if (!allocated)
        {
            sheets.resize(static_cast<std::size_t>(std::max(owner->GetNumAnims(), 0)));
            allocated = true;
        }
        int index = -1;
        int id = -1;
        if (static_cast<int>(name.size()) <= k_maxAnimationName)
        {
            std::string key = name;
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            key += "_bdae";
            id = resourceId(key);
            index = id >= 0 ? owner->FindAnim(id) : -1;
        }
        if (index < 0 || index >= static_cast<int>(sheets.size()))
            appDebugLog("AnimScript: no animation %.*s in the object's set yet; its dope sheet waits for it\n",
                        static_cast<int>(std::min<std::size_t>(name.size(), 64)), name.c_str());
        Sheet sheet;
        sheet.events.reserve(static_cast<std::size_t>(count));
        sheet.frames.reserve(static_cast<std::size_t>(count));
        for (int e = 0; e < count; ++e)
        {
            int frame = 0;
            Structs::AnimDope* event = in.readInt(frame) ? readEvent(in) : nullptr;
            if (!event)
                return;
            sheet.events.emplace_back(event);
            sheet.frames.push_back(frame);
        }
        sheet.eventCount = count;
        if (index >= 0 && index < static_cast<int>(sheets.size()))
            sheets[static_cast<std::size_t>(index)] = std::move(sheet);
        else if (static_cast<int>(name.size()) <= k_maxAnimationName && id >= 0)
            pending.push_back(PendingSheet{id, std::move(sheet)});
    }
}

const AnimScript::AnimDopeSheetSet::Sheet* AnimScript::AnimDopeSheetSet::GetSheet(int animation) const
{
    if (animation < 0 || animation >= static_cast<int>(sheets.size()))
        return nullptr;
    return &sheets[static_cast<std::size_t>(animation)];
}

// ---- the player ----

AnimScript::AnimScript(int dopeResourceId, Owner& owner)
    : m_owner(owner), m_dopeResourceId(dopeResourceId), m_currentSheet(-1), m_lastFrame(-1), m_nextEvent(-1),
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
    if (m_set->HasPending() || m_currentSheet < 0)
    {
        m_nextFrame = INT_MIN;
        return;
    }
    const AnimDopeSheetSet::Sheet* sheet = m_set->GetSheet(m_currentSheet);
    m_nextFrame = sheet && m_nextEvent >= 0 && m_nextEvent < sheet->eventCount
                      ? sheet->frames[static_cast<std::size_t>(m_nextEvent)]
                      : INT_MAX;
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

template <class In> Structs::AnimDope* readEvent(In& in)
{
    int k = 0;
    if (!in.readInt(k))
        return nullptr;
    bool ok = true;
    if (k == kind(9))
    {
        auto* sfx = new Structs::AnimDopeSfx(k);
        ok = in.readString(sfx->name) && in.readInt(sfx->loop) && in.readInt(sfx->play) &&
             in.readInt(sfx->followSpeed);
        sfx->soundId = resourceId(sfx->name);
        preload(sfx->soundId);
        if (ok)
            return sfx;
        delete sfx;
    }
    else if (k == kind(6))
    {
        auto* particles = new Structs::AnimDopeParticles(k);
        ok = in.readString(particles->name1) && in.readString(particles->name2);
        if (ok)
            return particles;
        delete particles;
    }
    else if (k == kind(1))
    {
        auto* fire = new Structs::AnimDopeFire(k);
        ok = in.readString(fire->sound) && in.readString(fire->sound2);
        fire->soundId = resourceId(fire->sound);
        fire->soundId2 = fire->sound2.empty() ? fire->soundId : resourceId(fire->sound2);
        preload(fire->soundId);
        if (fire->soundId2 != fire->soundId)
            preload(fire->soundId2);
        if (ok)
            return fire;
        delete fire;
    }
    else if (k == kind(0))
    {
        auto* call = new Structs::AnimDopeCallScript(k);
        ok = in.readString(call->target) && in.readInt(call->instruction) && in.readInt(call->parameter);
        if (ok)
            return call;
        delete call;
    }
    else if (k == kind(7))
    {
        auto* qte = new Structs::AnimDopeQTE(k);
        ok = in.readString(qte->dummy) && in.readInt(qte->x) && in.readInt(qte->y) &&
             in.readInt(qte->parameter) && in.readInt(qte->active);
        if (ok)
            return qte;
        delete qte;
    }
    // Step sounds, melee, grenades, rockets and kicks are the kind alone.
    else if (k == kind(10) || k == kind(5) || k == kind(3) || k == kind(2) || k == kind(8) || k == kind(4))
        return new Structs::AnimDope(k);
    else
    {
        appDebugLog("AnimScript: unknown dope event kind %d; the reading stops\n", k);
        return nullptr;
    }
    appDebugLog("AnimScript: a dope event of kind %d is cut short; the reading stops\n", k);
    return nullptr;
}

} // namespace

Structs::AnimDope* AnimScript::ReadAnimDope(DataStream& stream)
{
    StreamReader in{stream};
    return readEvent(in);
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
    const int k = event.kind;
    if (k == kind(9))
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
    }
    else if (k == kind(10))
        m_owner.PlayStepSound();
    else if (k == kind(7))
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
    }
    else if (k == kind(1))
        ExecuteFire(static_cast<const Structs::AnimDopeFire&>(event));
    else if (k == kind(0))
    {
        const auto& call = static_cast<const Structs::AnimDopeCallScript&>(event);
        Owner* saved = m_owner.GetTarget();
        if (!call.target.empty())
            m_owner.SetTargetByName(call.target.c_str());
        m_owner.ProcessScriptInstruction(call.instruction, call.parameter);
        if (!call.target.empty())
            m_owner.SetTarget(saved);
    }
    else if (k == kind(8))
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
    }
    else if (k == kind(5) || k == kind(3) || k == kind(2) || k == kind(4))
    {
        Character* character = EventCharacter();
        if (!character)
            return;
        if (k == kind(5))
            character->PerformAction_Melee();
        else if (k == kind(3))
            character->PerformAction_ThrowGrenade(-1);
        else if (k == kind(2))
            character->PerformAction_GrabGrenade();
        else
            character->PerformAction_Kick();
    }
    // Particle events carry names that nothing uses.
}
