/*
 * Serialises one CheckPointData through a RecordWriter in a single pass. The fields carry no tags,
 * so the order of the calls is the format itself.
 */
#include "tools/writers/CheckPointWriter.h"

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

std::string CheckPointWriter::file(const CheckPointData& d)
{
    RecordWriter w;
    w.int32(d.version).int32(d.chapter).int32(d.section).int32(d.difficulty).int32(d.counter);
    w.int32(d.availableWeapons).int32(d.currentSlot).int32(d.grenades2).int32(d.grenades1);
    // Without slotCountSet the count matches the pairs that follow; with it, only this number
    // changes, not the pairs written.
    w.int32(d.slotCountSet ? d.slotCount : static_cast<std::int32_t>(d.slots.size()));
    for (const CheckPointData::Slot& slot : d.slots)
        w.int32(slot.rounds).int32(slot.available);
    // No count precedes these values, so a reader has to know how many there are.
    for (std::int32_t ammo : d.ammo)
        w.int32(ammo);
    w.boolean(d.melee);
    for (std::int32_t value : d.stats)
        w.int32(value);
    w.float32(d.elapsedTime);
    for (bool flag : d.trophyFlags)
        w.boolean(flag);
    if (d.counter == -1)
        return w.bytes();
    for (std::int32_t value : d.position)
        w.int32(value);
    for (std::int32_t value : d.rotation)
        w.int32(value);
    w.int32(d.objective).int32(d.allyHealth).int32(d.allyMaxHealth);
    for (std::int32_t value : d.hudStates)
        w.int32(value);
    return w.bytes();
}

} // namespace test
} // namespace tarn
