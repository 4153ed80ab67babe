#pragma once
// One loaded sound. Only what handles and the release list need is here so far; the stream,
// decoder, state and loading of a data source come with the rest of the internal engine.

#include <cstdint>

#include "src/libs/tamber/src/Handlable.h"

namespace tamber
{

class DataObj : public Handlable
{
public:
    DataObj() = default;
    ~DataObj() override = default;

    // Set while the data source waits in the engine's release list; guarded by the engine's
    // release-list lock.
    bool IsQueued() const { return m_queued != 0; }
    void SetQueued(bool queued) { m_queued = queued ? 1 : 0; }

private:
    std::uint8_t m_queued = 0;
};

} // namespace tamber
