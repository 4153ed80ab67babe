/*
 * Answers whether an object passes a filter. The simple filters compare one property of the object
 * with a value given at construction, while the lists hold pointers to other filters and combine
 * their answers, so lists can be nested. Names, arrays and listed filters are borrowed and must
 * outlive the filter that uses them.
 */
#include "game/objects/IterationCondition.h"

#include <cstring>
#include <strings.h>

#include "game/characters/Character.h"
#include "game/objects/GameObject.h"

bool IterationConditionType::IsRespected(GameObject& object) const { return object.GetClassId() == m_classId; }

bool IterationConditionName::IsRespected(GameObject& object) const
{
    const char* name = object.GetName();
    // A null on either side fails, so a nameless object does not match a null name.
    return name && m_name && std::strcmp(name, m_name) == 0;
}

IterationConditionPrefix::IterationConditionPrefix(const char* prefix)
    : m_prefix(prefix), m_length(prefix ? static_cast<int>(std::strlen(prefix)) : 0)
{
}

bool IterationConditionPrefix::IsRespected(GameObject& object) const
{
    const char* name = object.GetName();
    // A null prefix matches nothing, but an empty one matches every object with a name, because
    // comparing zero characters yields equality.
    return name && m_prefix && strncasecmp(name, m_prefix, static_cast<std::size_t>(m_length)) == 0;
}

bool IterationConditionOwner::IsRespected(GameObject& object) const { return object.GetOwner() == m_owner; }

bool IterationConditionMetatype::IsRespected(GameObject& object) const
{
    return object.GetMetatypeId() == m_metatype;
}

bool IterationConditionMetatypes::IsRespected(GameObject& object) const
{
    if (!m_metatypes)
        return false;
    const int metatype = object.GetMetatypeId();
    for (int i = 0; i < m_count; ++i)
        if (m_metatypes[i] == metatype)
            return true;
    return false;
}

bool IterationConditionFlag::IsRespected(GameObject& object) const { return (object.GetFlags() & m_mask) != 0; }

bool IterationConditionIsCharacter::IsRespected(GameObject& object) const { return object.IsCharacter(); }

bool IterationConditionNotIsCharacter::IsRespected(GameObject& object) const { return !object.IsCharacter(); }

bool IterationConditionFaction::IsRespected(GameObject& object) const
{
    // The character test must come first, since the cast relies on it. The whole mask is compared:
    // a mask of 3 does not match faction 1.
    return object.IsCharacter() &&
           static_cast<const Character&>(object).GetTeamMask() == static_cast<std::uint32_t>(m_faction);
}

IterationConditionList::IterationConditionList(const IterationCondition* const* conditions, int count)
{
    // Nulls use up the count but no slot; the first refusal ends the loop.
    for (int i = 0; conditions && i < count; ++i)
        if (!Add(conditions[i]))
            break;
}

bool IterationConditionList::Add(const IterationCondition* condition)
{
    // Null reports success so that the constructor goes on to the next entry.
    if (!condition)
        return true;
    if (m_count >= k_maxConditions)
        return false;
    m_conditions[m_count++] = condition;
    return true;
}

bool IterationConditionAnd::IsRespected(GameObject& object) const
{
    for (int i = 0; i < m_count; ++i)
        if (!m_conditions[i]->IsRespected(object))
            return false;
    return true;
}

bool IterationConditionOr::IsRespected(GameObject& object) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_conditions[i]->IsRespected(object))
            return true;
    return false;
}
