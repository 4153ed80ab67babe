/*
 * Keeps lists of emitters under slot and priority limits and settles which sound gives way when a
 * list is full. An admission goes through AddEmitter, which asks _CanAddEmitter first, then picks
 * and stops a victim if the bank is full, and finally appends the newcomer, so each list stays
 * ordered from oldest to newest. Entries leave through theft, RemoveEmitter or the sweep in
 * Update. Public methods take the one lock that guards all banks, while the underscore variants
 * expect it to be held already.
 */
#include "src/libs/tamber/src/PriorityBankManager.h"

#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

PriorityBankManager::PriorityBankManager(std::int32_t count)
{
    // m_count grows only after a successful append, so it matches the length of m_banks even when
    // the loop stops early.
    for (std::int32_t i = 0; i < count; ++i)
    {
        PriorityBank* bank = TamberNew<PriorityBank>();
        if (!bank || !m_banks.Append(bank))
        {
            TamberDelete(bank);
            Log("priority banks: only %d of %d banks could be made", m_count, count);
            break;
        }
        ++m_count;
    }
}

PriorityBankManager::~PriorityBankManager()
{
    // The manager owns the banks but not the emitters in them, which are neither stopped nor
    // unflagged here.
    for (PriorityBank* bank : m_banks)
        TamberDelete(bank);
    m_banks.Free();
}

bool PriorityBankManager::_SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                                           PriorityBankBehavior behaviour)
{
    if (bank < 0 || bank >= m_count || slots < 0 || slots > kMaxSlots)
        return false;
    PriorityBank* target = m_banks[bank];
    // Reserving comes before any field is written, so a failure leaves the old settings whole.
    // Zero slots is a valid setting.
    if (!target->members.Reserve(slots))
    {
        Log("priority bank %d: no memory for %d slots", bank, slots);
        return false;
    }
    target->minimumPriority = minimumPriority;
    target->slots = slots;
    target->behaviour = behaviour;
    return true;
}

bool PriorityBankManager::SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                                          PriorityBankBehavior behaviour)
{
    ScopedLock lock(m_lock);
    return _SetPriorityBank(bank, minimumPriority, slots, behaviour);
}

std::int32_t PriorityBankManager::AddPriorityBank(std::int32_t minimumPriority, std::int32_t slots,
                                                  PriorityBankBehavior behaviour)
{
    ScopedLock lock(m_lock);
    // Tested before allocating, so a bad slot count costs nothing.
    if (slots < 0 || slots > kMaxSlots)
        return -1;
    PriorityBank* bank = TamberNew<PriorityBank>();
    if (!bank || !m_banks.Append(bank))
    {
        TamberDelete(bank);
        return -1;
    }
    // The count has to include the new bank before the call below, which refuses any index not
    // under m_count.
    const std::int32_t index = m_count++;
    if (!_SetPriorityBank(index, minimumPriority, slots, behaviour))
    {
        --m_count;
        // The new bank is the last one, so taking it out shifts no other bank's index.
        m_banks.RemoveAt(index);
        TamberDelete(bank);
        return -1;
    }
    return index;
}

bool PriorityBankManager::CanAddEmitter(std::int32_t bank, std::int32_t priority)
{
    ScopedLock lock(m_lock);
    return _CanAddEmitter(bank, priority);
}

bool PriorityBankManager::_CanAddEmitter(std::int32_t bank, std::int32_t priority)
{
    if (bank < 0 || bank >= m_count)
        return false;
    const PriorityBank& target = *m_banks[bank];
    if (priority < target.minimumPriority)
        return false;
    // A member that has finished playing still fills its slot until Update or RemoveEmitter takes
    // it out.
    if (target.members.Size() < target.slots)
        return true;
    switch (target.behaviour)
    {
    // Also answers true for a bank with 0 slots and no members; AddEmitter then finds nobody to
    // stop and refuses.
    case TAMBER_PRIORITY_BANK_STEAL_OLDEST:
        return true;
    case TAMBER_PRIORITY_BANK_STEAL_LOWER:
        // Compares the priorities stored at admission, whereas AddEmitter compares the current
        // ones.
        for (std::int32_t i = 0; i < target.members.Size(); ++i)
            if (target.members[i].priority < priority)
                return true;
        return false;
    case TAMBER_PRIORITY_BANK_STEAL_LOWER_OR_EQUAL:
        for (std::int32_t i = 0; i < target.members.Size(); ++i)
            if (target.members[i].priority <= priority)
                return true;
        return false;
    default:
        return false;
    }
}

bool PriorityBankManager::AddEmitter(std::int32_t bank, EmitterObj* emitter)
{
    ScopedLock lock(m_lock);
    // Refusing an emitter already flagged as in a bank prevents a second entry, which relies on
    // the caller setting that flag after each admission.
    if (!emitter || bank < 0 || bank >= m_count || emitter->IsInBank())
        return false;
    const std::int32_t priority = emitter->GetPriority();
    if (!_CanAddEmitter(bank, priority))
        return false;

    PriorityBank& target = *m_banks[bank];
    // One member leaves for one that enters, so a bank holding 4 members after its slots were cut
    // to 2 stays at 4.
    if (target.behaviour != TAMBER_PRIORITY_BANK_REFUSE && target.members.Size() >= target.slots)
    {
        std::int32_t victim = -1;
        if (target.behaviour == TAMBER_PRIORITY_BANK_STEAL_OLDEST)
            victim = target.members.Empty() ? -1 : 0;
        else
        {
            // The oldest of the members with the lowest current priority below the newcomer's
            // (or equal to it, for behaviour 2).
            const bool equalToo = target.behaviour == TAMBER_PRIORITY_BANK_STEAL_LOWER_OR_EQUAL;
            std::int32_t lowest = priority;
            for (std::int32_t i = 0; i < target.members.Size(); ++i)
            {
                const PriorityBankElement& member = target.members[i];
                const std::int32_t current = member.emitter ? member.emitter->GetPriority() : member.priority;
                // With a newcomer of 5 and members 5, 3, 3 under behaviour 2, the first is taken
                // as equal, the second replaces it as lower, and the third, only equal to the
                // lowest, does not: the older 3 is the victim.
                if (current < lowest || (equalToo && victim < 0 && current == lowest))
                {
                    victim = i;
                    lowest = current;
                }
            }
        }
        // Reached when priorities rose since admission: a member admitted at 3 and now at 8 passes
        // the earlier check for a newcomer of 5, but is no victim here.
        if (victim < 0)
            return false;
        if (EmitterObj* stopped = target.members[victim].emitter)
        {
            // Cleared before the stop, so that code run by Stop sees an emitter no longer marked
            // as in a bank.
            stopped->SetInBank(false);
            stopped->Stop(0.0f);
        }
        target.members.RemoveAt(victim);
    }
    return target.members.Append(PriorityBankElement{emitter, priority});
}

bool PriorityBankManager::RemoveEmitter(std::int32_t bank, EmitterObj* emitter)
{
    ScopedLock lock(m_lock);
    if (bank < 0 || bank >= m_count || !emitter)
        return false;
    TamberArray<PriorityBankElement>& members = m_banks[bank]->members;
    for (std::int32_t i = 0; i < members.Size(); ++i)
        if (members[i].emitter == emitter)
        {
            members.RemoveAt(i);
            return true;
        }
    return false;
}

void PriorityBankManager::Update()
{
    ScopedLock lock(m_lock);
    for (std::int32_t b = 0; b < m_count; ++b)
    {
        TamberArray<PriorityBankElement>& members = m_banks[b]->members;
        // Compacts in place: survivors move down over dropped entries in their old order, which
        // keeps the oldest first. With A, B, C and B stopped, C is copied over B and the loop
        // below trims the leftover last entry.
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < members.Size(); ++i)
        {
            EmitterObj* emitter = members[i].emitter;
            if (!emitter)
                continue;
            // A member being admitted has not been asked to play yet: it is not a member that
            // stopped.
            if (!emitter->IsPlaying() && !emitter->IsBeingAdmitted())
            {
                emitter->SetInBank(false);
                continue;
            }
            members[kept++] = members[i];
        }
        while (members.Size() > kept)
            members.RemoveAt(members.Size() - 1);
    }
}

std::int32_t PriorityBankManager::GetDebugInfo(DebugChunk_bank* chunks, std::int32_t capacity)
{
    ScopedLock lock(m_lock);
    std::int32_t filled = 0;
    // Null chunks or a capacity of zero or less gives 0.
    for (std::int32_t b = 0; chunks && b < m_count && filled < capacity; ++b, ++filled)
    {
        const PriorityBank& bank = *m_banks[b];
        chunks[filled] = DebugChunk_bank{b, bank.behaviour, bank.minimumPriority, bank.slots, bank.members.Size()};
    }
    return filled;
}

std::int32_t PriorityBankManager::GetBankCount()
{
    ScopedLock lock(m_lock);
    return m_count;
}

std::int32_t PriorityBankManager::GetMembers(std::int32_t bank, EmitterObj** emitters, std::int32_t capacity)
{
    // The lock covers only the copying, so the bank may change as soon as this returns.
    ScopedLock lock(m_lock);
    if (bank < 0 || bank >= m_count)
        return -1;
    const TamberArray<PriorityBankElement>& members = m_banks[bank]->members;
    std::int32_t filled = 0;
    for (; emitters && filled < members.Size() && filled < capacity; ++filled)
        emitters[filled] = members[filled].emitter;
    return filled;
}

} // namespace tamber
