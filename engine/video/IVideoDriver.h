#pragma once
// The video driver as the device and the application see it.

#include <cstdint>
#include <type_traits>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/rect.h"
#include "engine/video/EDriverTypes.h"
#include "engine/video/SColor.h"

namespace korin {
namespace io {
class IFileSystem;
}
namespace video {

class IShader;
class IShaderManager;
class CGlobalMaterialParameterManager;
class CMaterialRendererManager;
class CMaterial;

class IVideoDriver : public IReferenceCounted
{
public:
    // The screen framebuffer, the bottom entry of the driver's render-target stack. Its
    // origin is where the drawable area starts on the screen; pointer positions arrive in
    // screen coordinates and are made relative to it.
    class IFramebuffer : public IReferenceCounted
    {
    public:
        std::int32_t getScreenOriginX() const { return ScreenOriginX; }
        std::int32_t getScreenOriginY() const { return ScreenOriginY; }

    protected:
        // Render targets are held through intrusive pointers: the first one makes the count 1.
        IFramebuffer() : IReferenceCounted(0) {}

        std::int32_t ScreenOriginX = 0;
        std::int32_t ScreenOriginY = 0;
    };

    // 0 for the null driver; drawing drivers report flag bits (0x78 marks a shader driver).
    virtual E_DRIVER_TYPE getDriverType() const = 0;

    // Null while the driver has no screen framebuffer.
    virtual IFramebuffer* getScreenFramebuffer() const = 0;

    // The frame as the application runs it: begin the scene (optionally clearing with the
    // clear colour), draw 3D, switch to 2D and back, end the scene and draw what is pending.
    // A driver that draws nothing, like the null driver, keeps these: they do nothing and
    // succeed.
    virtual bool beginScene() { return true; }
    virtual bool endScene() { return true; }
    virtual bool beginScene2D() { return true; }
    virtual bool endScene2D() { return true; }
    // Mask bits: 1 colour, 2 depth, 4 stencil.
    virtual void clearBuffers(std::uint32_t /*mask*/) {}
    virtual void setClearColor(SColor /*color*/) {}
    virtual void setOption(std::uint32_t /*mask*/, bool /*enable*/) {}
    virtual void flush() {}

    // The file system of the driver's device, through which shaders are loaded and saved;
    // null while the driver knows no device.
    virtual io::IFileSystem* getFileSystem() const { return nullptr; }

    // Told by every shader's destructor before the shader lets go of anything, so that the
    // driver forgets what it knew of it.
    virtual void onShaderDestroyed(IShader* /*shader*/) {}

    // The material system's collections the driver owns. A driver that keeps none answers
    // null, and the material builder then finds no shader and no global parameter.
    virtual IShaderManager* getShaderManager() const { return nullptr; }
    virtual CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() const { return nullptr; }
    virtual CMaterialRendererManager* getMaterialRendererManager() const { return nullptr; }
    // The option word that setOption changes; 0 for a driver that keeps none.
    virtual std::uint32_t getOptions() const { return 0; }
    // How many dynamic lights the driver feeds to shaders; 0 for a driver without lights.
    virtual std::uint32_t getMaxDynamicLightCount() const { return 0; }
    // The id of the global parameter "FogColor<index>" (density and start-end follow it), and
    // of "SceneAmbientLight"; 0xFFFF while the driver has registered none.
    virtual std::uint16_t getFogGlobalParameterId(std::uint8_t /*fogIndex*/) const { return 0xFFFF; }
    virtual std::uint16_t getSceneAmbientGlobalParameterId() const { return 0xFFFF; }
    // Told by a material's destructor while its renderer still knows the driver.
    virtual void onMaterialDestroyed(CMaterial* /*material*/) {}
    // The prefix to which a dynamic light's number is appended to name its global parameter.
    static constexpr const char* DynamicLightParameterNamePrefix = "DynamicLight";

    // The viewport of the render target on top of the driver's render-target stack (left,
    // top, right, bottom in pixels); empty while the stack is, as it always is without
    // render targets.
    virtual core::rect<std::int32_t> getCurrentViewport() const { return core::rect<std::int32_t>(); }

    // Device to screen coordinates, in place, for int and float positions. A driver without
    // a screen framebuffer has no screen size: the position is left alone and the answer is
    // false. The upright orientation, the only one held so far, maps a position onto itself.
    template <class T> bool device2ScreenPos(T& x, T& y) const
    {
        static_assert(std::is_same_v<T, int> || std::is_same_v<T, float>, "int or float positions only");
        (void)x;
        (void)y;
        return getScreenFramebuffer() != nullptr;
    }
};

} // namespace video
} // namespace korin
