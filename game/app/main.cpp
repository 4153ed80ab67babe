// The program. Until the application shell is in place it brings the engine up with the
// null driver, which logs the engine version, and takes it down again.

#include "engine/korin.h"

int main()
{
    korin::IDevice* device = korin::createDevice(korin::video::EDT_NULL_DRIVER, korin::core::dimension2d<int>(1024, 600),
                                                 16, false, false, false, nullptr);
    if (!device)
        return 1;
    device->drop();
    return 0;
}
