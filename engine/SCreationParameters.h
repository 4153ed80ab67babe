#pragma once
// What a device is created with. The device keeps a copy.

#include <cstdint>

#include "engine/core/dimension2d.h"
#include "engine/video/EDriverTypes.h"

namespace korin {

class IEventReceiver;

// The engine version this code is; devices compare the version an application was built
// with against it.
inline constexpr const char* KORIN_ENGINE_VERSION = "0.1.0.2";

struct SCreationParameters
{
    video::E_DRIVER_TYPE DriverType = video::EDT_NULL_DRIVER;
    core::dimension2d<int> WindowSize;
    std::uint8_t ColorBits = 0;
    std::uint8_t DepthBits = 16;
    bool FullScreen = false;
    bool StencilBuffer = false;
    bool VerticalSync = false;
    // Carried with the device and copied with it; nothing gives these a meaning.
    std::uint8_t ReservedByte = 0;
    std::int32_t ReservedInts[3] = {0, 0, 0};
    std::int32_t ReservedSize = 0x40000;
    bool ReservedFlags[3] = {false, false, false};
    IEventReceiver* EventReceiver = nullptr;
    std::int32_t ReservedInt = 0;
    bool ReservedFlag = false;
    std::int32_t ReservedIds[2] = {-1, -1};
    // Compared with KORIN_ENGINE_VERSION by the device; a mismatch is only warned about.
    const char* EngineVersion = KORIN_ENGINE_VERSION;
    // Sizes of the scene manager's batch driver buffers and of the video driver's append
    // mesh buffers (vertex and index bytes).
    std::uint32_t BatchDriverVertexBufferSize = 0x500000;
    std::uint32_t BatchDriverIndexBufferSize = 0xA0000;
    std::uint32_t AppendMeshBufferVertexSize = 0x10000;
    std::uint32_t AppendMeshBufferIndexSize = 0x2000;
    float ReservedScale = 1.0f;
};

} // namespace korin
