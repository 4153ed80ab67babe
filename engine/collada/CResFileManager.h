#pragma once
// The cache of loaded resource files. Nothing is cached yet: the manager only exists, as the
// process-wide instance, for the device that created it.

#include "engine/core/IReferenceCounted.h"

namespace korin {

class IDevice;

namespace collada {

class CResFileManager : public IReferenceCounted
{
public:
    explicit CResFileManager(IDevice* device);
    ~CResFileManager() override;

    IDevice* getDevice() const { return Device; }

    // The process-wide manager: the last one constructed, null once it is destroyed.
    static CResFileManager* Inst;

private:
    IDevice* Device;
};

} // namespace collada
} // namespace korin
