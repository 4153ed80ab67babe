#pragma once
// A device without a window: every window and loop operation answers as a visible, focused
// window that never closes. Tests and benchmarks derive from it and put in the driver, file
// system or scene manager they need.

#include "engine/IDevice.h"

namespace tarn::test {

class HeadlessDevice : public korin::IDevice
{
public:
    explicit HeadlessDevice(const korin::SCreationParameters& parameters = korin::SCreationParameters())
        : IDevice(parameters)
    {
    }

    void yield() override {}
    void sleep(unsigned, bool) override {}
    void setWindowCaption(const wchar_t*) override {}
    bool isWindowActive() const override { return true; }
    bool isWindowFocused() const override { return true; }
    bool isWindowMinimized() const override { return false; }
    void closeDevice() override {}
    void setResizeAble(bool) override {}
    bool runImpl() override { return true; }
};

} // namespace tarn::test
