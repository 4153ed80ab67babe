#pragma once
// Priority banks limit how many emitters play at once and decide which sounds give way. Each
// emitter belongs to the bank its data source names; a play asks the bank to admit it. A priority
// below the bank's minimum is refused; a bank with a free slot admits; a full bank refuses or
// stops one of its members, by its behaviour.

#include <cstdint>

#include "src/libs/tamber/src/TamberArray.h"
#include "src/libs/tamber/src/TamberLocks.h"

namespace tamber
{

class EmitterObj;

// What a full bank does with a newcomer.
enum PriorityBankBehavior : std::uint32_t
{
    // Stop the oldest member and admit.
    TAMBER_PRIORITY_BANK_STEAL_OLDEST = 0,
    // Stop the oldest of the lowest members when it is strictly lower than the newcomer; else refuse.
    TAMBER_PRIORITY_BANK_STEAL_LOWER = 1,
    // As 1, also stealing from a member of equal priority.
    TAMBER_PRIORITY_BANK_STEAL_LOWER_OR_EQUAL = 2,
    // Refuse.
    TAMBER_PRIORITY_BANK_REFUSE = 3
};

struct PriorityBankElement
{
    EmitterObj* emitter;
    // The emitter's priority when it was admitted.
    std::int32_t priority;
};

struct PriorityBank
{
    std::int32_t minimumPriority = -2147483647;
    std::int32_t slots = 2147483647;
    PriorityBankBehavior behaviour = TAMBER_PRIORITY_BANK_REFUSE;
    // Oldest first.
    TamberArray<PriorityBankElement> members;
};

struct DebugChunk_bank
{
    std::int32_t index;
    std::uint32_t behaviour;
    std::int32_t minimumPriority;
    std::int32_t slots;
    std::int32_t members;
};

class PriorityBankManager
{
public:
    // The largest slot count a bank can be configured with.
    static constexpr std::int32_t kMaxSlots = 536870911;

    // `count` new banks: every priority but the lowest admitted, in practically any number.
    explicit PriorityBankManager(std::int32_t count);
    ~PriorityBankManager();
    PriorityBankManager(const PriorityBankManager&) = delete;
    PriorityBankManager& operator=(const PriorityBankManager&) = delete;

    // False for an unknown bank, a slot count outside 0..kMaxSlots or slots that cannot be
    // reserved; the bank is then unchanged. Members already in the bank stay, also beyond the new
    // slot count.
    bool SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                         PriorityBankBehavior behaviour);
    // The new bank's index, or -1 when it could not be added.
    std::int32_t AddPriorityBank(std::int32_t minimumPriority, std::int32_t slots, PriorityBankBehavior behaviour);

    bool CanAddEmitter(std::int32_t bank, std::int32_t priority);
    // Admits the emitter (which the caller then marks as in its bank), stopping a victim when the
    // bank's behaviour says so. False when it is refused; the caller stops it.
    bool AddEmitter(std::int32_t bank, EmitterObj* emitter);
    // Takes the emitter's first entry out of the bank; its in-bank flag is the caller's.
    bool RemoveEmitter(std::int32_t bank, EmitterObj* emitter);
    // Members that stopped playing leave their banks (their in-bank flag is cleared).
    void Update();
    // One chunk per bank, at most `capacity`; returns the number filled.
    std::int32_t GetDebugInfo(DebugChunk_bank* chunks, std::int32_t capacity);

    std::int32_t GetBankCount();
    // The members' emitters of a bank, oldest first, at most `capacity`; returns the number filled
    // (-1 for an unknown bank).
    std::int32_t GetMembers(std::int32_t bank, EmitterObj** emitters, std::int32_t capacity);

private:
    // The caller holds the lock.
    bool _CanAddEmitter(std::int32_t bank, std::int32_t priority);
    bool _SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                          PriorityBankBehavior behaviour);

    std::int32_t m_count = 0;
    TamberArray<PriorityBank*> m_banks;
    Mutex m_lock;
};

} // namespace tamber
