#pragma once
// Leaves the process buffer heap a set room for one more block, with the excess off, for the
// length of a scope: code that takes a scratch block from the heap then gets it exactly when
// the block fits, and nothing from the general heap. Both are restored afterwards.

#include "engine/core/processBuffer.h"

namespace tarn {
namespace test {

class ScopedProcessHeapRoom
{
public:
    // `room` is the payload one more block may still get; a multiple of the heap word.
    // A process without a device has no heap area yet: one of the start-up size is made for
    // the scope.
    explicit ScopedProcessHeapRoom(int room)
        : Room(room), Excess(korin::core::isProcessBufferHeapExcessEnabled()),
          MadeHeap(korin::core::getProcessBufferHeapSize() == 0 &&
                   korin::core::setProcessBufferHeapSize(korin::core::ProcessBufferHeapDefaultSize) == 0)
    {
        korin::core::setProcessBufferHeapExcessEnabled(false);
        // A filler block costs its payload plus the block overhead.
        const int filler = korin::core::getProcessBufferHeapAvailableMemory() - room -
                           korin::core::ProcessBufferBlockOverhead;
        if (filler >= 0)
            Filler = korin::core::allocProcessBuffer(filler);
    }
    ~ScopedProcessHeapRoom()
    {
        korin::core::releaseProcessBuffer(Filler);
        korin::core::setProcessBufferHeapExcessEnabled(Excess);
        if (MadeHeap)
            korin::core::setProcessBufferHeapSize(0);
    }
    ScopedProcessHeapRoom(const ScopedProcessHeapRoom&) = delete;
    ScopedProcessHeapRoom& operator=(const ScopedProcessHeapRoom&) = delete;

    // True while the heap has exactly the room asked for.
    bool holds() const { return Filler && korin::core::getProcessBufferHeapAvailableMemory() == Room; }

private:
    int Room;
    bool Excess;
    bool MadeHeap;
    void* Filler = nullptr;
};

} // namespace test
} // namespace tarn
