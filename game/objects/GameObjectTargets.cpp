// The target names of objects, states and scripts: keywords, wildcard lists, pattern lists and
// name prefixes; and the target list they build.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/IterationCondition.h"
#include "game/world/World.h"

namespace {

// A pattern name split around its one integer conversion: prefix, zero padding and width,
// conversion, suffix. Only the integer conversions %d, %i, %u, %o, %x and %X (each with an
// optional 0 and width) make a pattern; any other '%' makes the name a plain prefix name, so
// level data never reaches a format string.
struct Pattern
{
    const char* name = nullptr;
    int prefixLength = 0;
    bool zeroPad = false;
    int width = 0;
    char conversion = 'd';
    const char* suffix = nullptr;

    // Splits text into the pieces Format needs; "door%03d_a" gives prefix length 4, zero padding,
    // width 3, conversion d and suffix "_a". Fields may be half filled when it returns false, so
    // use them only after true. name and suffix point into text, which must outlive the pattern.
    bool Parse(const char* text)
    {
        name = text;
        const char* percent = std::strchr(text, '%');
        if (!percent)
            return false;
        const char* p = percent + 1;
        zeroPad = *p == '0';
        if (zeroPad)
            ++p;
        width = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)))
        {
            width = width * 10 + (*p - '0');
            // Checked at each digit, so a long run of digits is refused before the width can
            // overflow.
            if (width > 64)
                return false;
            ++p;
        }
        // The end of the string is tested first because strchr also finds the terminating zero,
        // which would let a name ending in "%03" pass.
        if (!*p || !std::strchr("diuoxX", *p))
            return false;
        conversion = *p;
        suffix = p + 1;
        if (std::strchr(suffix, '%'))
            return false;
        prefixLength = static_cast<int>(percent - text);
        return true;
    }

    // False when the name does not fit the buffer.
    bool Format(int index, char* out, int size) const
    {
        // The format is built here from the parsed pieces only; the name's own text is copied
        // through "%.*s" and "%s".
        char format[16];
        // Doubled percent signs survive as single ones: with zero padding and d this builds
        // "%.*s%0*d%s", whose stars take the prefix length and the width.
        std::snprintf(format, sizeof format, "%%.*s%%%s*%c%%s", zeroPad ? "0" : "", conversion);
        const auto n = static_cast<std::size_t>(size);
        // d and i read a signed int, while u, o, x and X read an unsigned one, so the argument's
        // type must follow the conversion.
        const int written = conversion == 'd' || conversion == 'i'
                                ? std::snprintf(out, n, format, prefixLength, name, width, index, suffix)
                                : std::snprintf(out, n, format, prefixLength, name, width,
                                                static_cast<unsigned>(index), suffix);
        // snprintf returns the full length wanted, so a result equal to size already means the
        // name was cut.
        return written >= 0 && written < size;
    }
};

} // namespace

// Only grows the array. Growing drops the old entries and leaves the count and cursor alone, so
// the caller must refill the array and set both.
void GameObject::ReplaceTargets(int capacity)
{
    if (capacity <= m_targetCapacity && m_targets)
        return;
    delete[] m_targets;
    m_targets = new GameObject*[static_cast<std::size_t>(capacity)]();
    m_targetCapacity = capacity;
}

// An empty name keeps the current target, whereas a name that resolves to nothing passes null to
// SetTarget.
void GameObject::SetTargetByName(const char* name)
{
    if (!name || !name[0])
        return;
    SetTarget(GetTargetByName(name));
}

void GameObject::CopyTargetList(GameObject* const* objects, int count)
{
    if (!objects || count <= 0)
    {
        m_targetCount = 0;
        m_targetCursor = 0;
        return;
    }
    if (count != m_targetCapacity || !m_targets)
    {
        delete[] m_targets;
        m_targets = new GameObject*[static_cast<std::size_t>(count)];
        m_targetCapacity = count;
    }
    for (int i = 0; i < count; ++i)
        m_targets[i] = objects[i];
    m_targetCount = count;
    SetTarget(m_targets[0]);
    m_targetCursor = 0;
}

// Keywords are tried first, then wildcards, then patterns, and last a plain prefix. A lookup can
// change state: the list keywords move the cursor, and wildcards and patterns can rebuild the
// list.
GameObject* GameObject::GetTargetByName(const char* name)
{
    if (!name || !name[0])
        return nullptr;
    // Tests the first character only, so any name starting with 0 empties the list.
    if (name[0] == '0')
    {
        m_targetCount = 0;
        return nullptr;
    }
    if (std::strcmp(name, "owner") == 0)
        return m_owner;
    if (std::strcmp(name, "user") == 0)
        return m_user;
    if (std::strcmp(name, "triggerer") == 0)
        return m_triggerer;
    if (std::strcmp(name, "CutsceneStarter") == 0)
        return m_world ? m_world->GetCutsceneFollow() : nullptr;
    if (std::strcmp(name, "first") == 0)
    {
        m_targetCursor = 0;
        return m_targetCount > 0 ? m_targets[0] : nullptr;
    }
    if (std::strcmp(name, "last") == 0)
    {
        m_targetCursor = m_targetCount - 1;
        return m_targetCount > 0 ? m_targets[m_targetCursor] : nullptr;
    }
    if (std::strcmp(name, "previous") == 0)
    {
        if (m_targetCount <= 0)
            return nullptr;
        // Stepping back wraps whatever m_loopTargets says: with three targets, cursor 0 goes to 2.
        // A cursor parked at 3 by "next" also goes to 2, the last target.
        --m_targetCursor;
        if (m_targetCursor < 0 || m_targetCursor >= m_targetCount)
            m_targetCursor = m_targetCount - 1;
        return m_targets[m_targetCursor];
    }
    if (std::strcmp(name, "next") == 0)
    {
        if (m_targetCount <= 0)
            return nullptr;
        ++m_targetCursor;
        if (m_targetCursor < 0)
            m_targetCursor = 0;
        if (m_targetCursor >= m_targetCount)
        {
            if (!m_loopTargets)
            {
                // Parked one past the end, so further "next" calls keep returning null instead of
                // counting on upward.
                m_targetCursor = m_targetCount;
                return nullptr;
            }
            m_targetCursor = 0;
        }
        return m_targets[m_targetCursor];
    }
    if (std::strcmp(name, "fromtarget") == 0)
        return m_target ? m_target->GetRandomTarget() : nullptr;
    if (std::strcmp(name, "initial") == 0)
    {
        // An initial name that names itself again designates nothing, rather than looping.
        if (!m_initialTargetName || std::strcmp(m_initialTargetName, "initial") == 0)
            return nullptr;
        return GetTargetByName(m_initialTargetName);
    }
    if (std::strcmp(name, "self") == 0)
        return this;
    if (std::strcmp(name, "shoot") == 0 || std::strcmp(name, "grenade") == 0)
    {
        // A character's shoot target, and the grenade last thrown at it (what it flees from);
        // other objects have neither.
        if (!IsCharacter())
            return nullptr;
        const Character* self = static_cast<const Character*>(this);
        return name[0] == 's' ? static_cast<GameObject*>(self->m_shootTarget) : self->GetIncomingGrenade();
    }
    if (std::strchr(name, '*'))
        return GetTargetByWildcard(name);
    Pattern pattern;
    // A name whose '%' does not parse falls through to the prefix lookup below.
    if (std::strchr(name, '%') && pattern.Parse(name))
        return GetTargetByPattern(name);
    GameObjectList* list = m_world ? m_world->GetGameObjectList() : nullptr;
    return list ? list->GetRandomGameObjectByPrefix(name) : nullptr;
}

// Builds the list afresh on each call and puts the cursor back at the first match. The last
// character is cut off as the star, so "guard_*" searches for the prefix "guard_".
GameObject* GameObject::GetTargetByWildcard(const char* name)
{
    GameObjectList* list = m_world ? m_world->GetGameObjectList() : nullptr;
    const std::size_t length = std::strlen(name);
    char prefix[k_maxPatternName];
    if (length >= sizeof(prefix))
    {
        m_targetCount = 0;
        m_targetCursor = 0;
        return nullptr;
    }
    std::memcpy(prefix, name, length - 1);
    prefix[length - 1] = '\0';
    GameObject* found[k_maxWildcardTargets];
    int count = 0;
    if (list)
    {
        const IterationConditionPrefix filter(prefix);
        list->FillList(&filter, k_maxWildcardTargets, found, count, true);
    }
    ReplaceTargets(k_maxWildcardTargets);
    for (int i = 0; i < count; ++i)
        m_targets[i] = found[i];
    m_targetCount = count;
    m_targetCursor = 0;
    return count > 0 ? m_targets[0] : nullptr;
}

// Expects a name that Parse accepts, as the result is not checked again here. Indices count up
// from 0 and stop at the first missing object: with door0, door1 and door3 present, "door%d" lists
// two targets.
GameObject* GameObject::GetTargetByPattern(const char* name)
{
    Pattern pattern;
    pattern.Parse(name);
    GameObjectList* list = m_world ? m_world->GetGameObjectList() : nullptr;
    char formatted[k_maxPatternName];
    int n = 0;
    while (list && pattern.Format(n, formatted, sizeof(formatted)) && list->GetGameObjectByName(formatted))
        ++n;

    // When the list already holds exactly these names, the cursor's target is returned, so asking
    // again does not undo progress made by "next". A cursor parked past the end fails this test
    // and the list restarts at its first entry.
    if (n == m_targetCount && m_targetCursor >= 0 && m_targetCursor < n)
    {
        bool same = true;
        for (int i = 0; i < n && same; ++i)
        {
            const char* entry = m_targets[i] ? m_targets[i]->GetName() : nullptr;
            same = pattern.Format(i, formatted, sizeof(formatted)) && entry && std::strcmp(entry, formatted) == 0;
        }
        if (same)
            return m_targets[m_targetCursor];
    }

    // Must follow the comparison above, which still reads the old entries that growing the array
    // would delete.
    if (n > 0)
        ReplaceTargets(n);
    for (int i = 0; i < n; ++i)
    {
        pattern.Format(i, formatted, sizeof(formatted));
        m_targets[i] = list->GetGameObjectByName(formatted);
    }
    m_targetCount = n;
    m_targetCursor = 0;
    return n > 0 ? m_targets[0] : nullptr;
}
