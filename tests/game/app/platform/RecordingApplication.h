#pragma once
// An application double for the platform layer's tests: the real application object with its
// frame, pause and quit, recording what the bridge and the loop make of it. Installed before
// the bridge's start-up, it is the application the bridge uses (the bridge creates one only
// when there is none), and the bridge deletes it at the exit.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/IEventReceiver.h"
#include "game/app/Application.h"

namespace tarn {
namespace test {

struct ApplicationRecord
{
    int inits = 0;
    int updates = 0;
    std::vector<int> frameTimes;
    int quits = 0;
    bool destroyed = false;
    std::vector<korin::SEvent::SPointerInput> pointers;
};

class RecordingApplication : public Application
{
public:
    explicit RecordingApplication(ApplicationRecord& record) : Record(record) {}
    ~RecordingApplication() override { Record.destroyed = true; }

    void Init(korin::IDevice* device) override
    {
        ++Record.inits;
        Application::Init(device);
    }
    void Quit() override
    {
        ++Record.quits;
        Application::Quit();
    }
    void _Update(int dt) override
    {
        ++Record.updates;
        Record.frameTimes.push_back(dt);
    }
    bool onEvent(const korin::SEvent& event) override
    {
        if (event.EventType == korin::EET_POINTER_INPUT_EVENT)
            Record.pointers.push_back(event.PointerInput);
        return Application::onEvent(event);
    }
    GameState* GetCurrentState() override { return nullptr; }

private:
    ApplicationRecord& Record;
};

// Records the bridge's calls of the sound engine's PauseAllEmitters.
struct SoundPauses
{
    struct Call
    {
        unsigned groupMask;
        float fadeSeconds;
    };
    static inline std::vector<Call> Calls;
    static void record(unsigned groupMask, float fadeSeconds) { Calls.push_back({groupMask, fadeSeconds}); }
};

// How often `part` occurs in `text`.
inline int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace test
} // namespace tarn
