#pragma once
// Object filters: small value objects built on the caller's stack and handed to the walks of
// the object list and to the world's queries and ray casts, to find objects by class, name,
// name prefix, owner, metatype, flag or faction, or by several of these at once.

#include <cstdint>

class GameObject;

class IterationCondition
{
public:
    virtual bool IsRespected(GameObject& object) const = 0;

protected:
    // Filters live on their caller's stack and are never deleted through the base.
    ~IterationCondition() = default;
};

// The object's class identifier equals the given one.
class IterationConditionType final : public IterationCondition
{
public:
    explicit IterationConditionType(int classId) : m_classId(classId) {}
    bool IsRespected(GameObject& object) const override;

private:
    int m_classId;
};

// The object has a name and it equals the given one exactly (case-sensitive).
class IterationConditionName final : public IterationCondition
{
public:
    // The name is not owned.
    explicit IterationConditionName(const char* name) : m_name(name) {}
    bool IsRespected(GameObject& object) const override;

private:
    const char* m_name;
};

// The object's name begins with the prefix, ignoring case.
class IterationConditionPrefix final : public IterationCondition
{
public:
    // The prefix is not owned; its length is taken here.
    explicit IterationConditionPrefix(const char* prefix);
    bool IsRespected(GameObject& object) const override;

private:
    const char* m_prefix;
    int m_length;
};

class IterationConditionOwner final : public IterationCondition
{
public:
    explicit IterationConditionOwner(const GameObject* owner) : m_owner(owner) {}
    bool IsRespected(GameObject& object) const override;

private:
    const GameObject* m_owner;
};

class IterationConditionMetatype final : public IterationCondition
{
public:
    explicit IterationConditionMetatype(int metatype) : m_metatype(metatype) {}
    bool IsRespected(GameObject& object) const override;

private:
    int m_metatype;
};

// The object's metatype is one of the given ones; none given accepts nothing.
class IterationConditionMetatypes final : public IterationCondition
{
public:
    // The array is not owned.
    IterationConditionMetatypes(const int* metatypes, int count) : m_metatypes(metatypes), m_count(count) {}
    bool IsRespected(GameObject& object) const override;

private:
    const int* m_metatypes;
    int m_count;
};

// The object's flags and the mask share a bit.
class IterationConditionFlag final : public IterationCondition
{
public:
    explicit IterationConditionFlag(int mask) : m_mask(mask) {}
    bool IsRespected(GameObject& object) const override;

private:
    int m_mask;
};

class IterationConditionIsCharacter final : public IterationCondition
{
public:
    bool IsRespected(GameObject& object) const override;
};

class IterationConditionNotIsCharacter final : public IterationCondition
{
public:
    bool IsRespected(GameObject& object) const override;
};

// A character whose team mask equals the faction (a value of constants group 13).
class IterationConditionFaction final : public IterationCondition
{
public:
    explicit IterationConditionFaction(int faction) : m_faction(faction) {}
    bool IsRespected(GameObject& object) const override;

private:
    int m_faction;
};

// Up to eight conditions, tested in order. Conditions past the eighth are left out (with a
// log line) when built.
class IterationConditionList : public IterationCondition
{
public:
    static constexpr int k_maxConditions = 8;

    IterationConditionList() = default;
    // Conditions are not owned; null entries are left out.
    IterationConditionList(const IterationCondition* const* conditions, int count);
    // False, with a log line, when the list is full.
    bool Add(const IterationCondition* condition);
    int GetCount() const { return m_count; }

protected:
    const IterationCondition* m_conditions[k_maxConditions] = {};
    int m_count = 0;
};

// Every condition holds; true with none.
class IterationConditionAnd final : public IterationConditionList
{
public:
    using IterationConditionList::IterationConditionList;
    bool IsRespected(GameObject& object) const override;
};

// Some condition holds; false with none.
class IterationConditionOr final : public IterationConditionList
{
public:
    using IterationConditionList::IterationConditionList;
    bool IsRespected(GameObject& object) const override;
};
