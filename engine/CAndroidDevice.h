#pragma once
// The tablet's device. The application shell owns the window, the display and the GL
// context; the device chooses and creates the video driver, keeps a cursor position, sleeps
// and yields, ticks the engine clock every frame and answers a few window-state questions.

#include <cstdint>

#include "engine/IDevice.h"
#include "engine/gui/ICursorControl.h"

namespace korin {

class CAndroidDevice : public IDevice
{
public:
    explicit CAndroidDevice(const SCreationParameters& parameters);
    ~CAndroidDevice() override;

    // After the application re-created the GL context: the OpenGL ES 2 driver sends its cached
    // state again and rebuilds its programs. Any other driver has nothing to rebuild.
    void reinitDriver() override;
    void yield() override;
    // With pauseTimer and a running timer, the virtual time does not advance while asleep.
    void sleep(unsigned timeMs, bool pauseTimer = false) override;
    void setWindowCaption(const wchar_t*) override {}
    bool isWindowActive() const override { return WindowFocused && !WindowMinimized; }
    bool isWindowFocused() const override { return WindowFocused; }
    bool isWindowMinimized() const override { return WindowMinimized; }
    // Nothing in the engine reads the request: the shell decides when the program ends.
    void closeDevice() override { CloseRequested = true; }
    void setResizeAble(bool) override {}
    // Ticks the engine clock.
    bool runImpl() override;

    bool isCloseRequested() const { return CloseRequested; }

    // The shell owns the window and turns its keys into events itself: the device makes no
    // window (and reports success) and builds no key map.
    bool createWindow();
    void createKeyMap();

    // The device's pointer position. Nothing draws a cursor; the position is only kept.
    class CCursorControl : public gui::ICursorControl
    {
    public:
        explicit CCursorControl(CAndroidDevice* device) : Device(device) {}

        void setVisible(bool visible) override { Visible = visible; }
        bool isVisible() const override { return Visible; }
        void setPosition(const core::position2d<float>& position) override { setPosition(position.X, position.Y); }
        void setPosition(float x, float y) override;
        void setPosition(const core::position2d<int>& position) override { setPosition(position.X, position.Y); }
        void setPosition(int x, int y) override
        {
            Position.X = x;
            Position.Y = y;
        }
        core::position2d<int> getPosition() override { return Position; }
        core::position2d<float> getRelativePosition() override;
        // The stored rectangle gets even, non-zero extents: a zero or odd extent grows by one
        // at its lower-right side.
        void setReferenceRect(core::rect<int>* rect = nullptr) override;

    private:
        CAndroidDevice* Device;
        core::position2d<int> Position;
        core::rect<int> ReferenceRect;
        bool Visible = true;
        bool UseReferenceRect = false;
    };

private:
    void createDriver();

    std::uint32_t WindowWidth;
    std::uint32_t WindowHeight;
    bool CloseRequested;
    bool WindowFocused;
    bool WindowMinimized;
};

// The tablet's device for the parameters, with one reference for the caller. Null when the
// requested driver did not come up (never for the null driver).
IDevice* createDeviceEx(const SCreationParameters& parameters);

} // namespace korin
