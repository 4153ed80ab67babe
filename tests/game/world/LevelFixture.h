#pragma once
// A level written by the level folder writer into the test's application folder, with a device
// on the null driver (or a driver the test makes) carrying the game's scene manager, and the
// load harness over them. Log lines of a load are captured.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/CNullDriver.h"
#include "engine/video/IBuffer.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/LevelFolderWriter.h"

namespace tarn {
namespace test {

// The null driver, keeping every buffer it makes so that a test can see who still holds one.
class CountingDriver : public korin::video::CNullDriver
{
public:
    using CNullDriver::CNullDriver;
    boost::intrusive_ptr<korin::video::IBuffer> createBuffer(korin::video::E_BUFFER_TYPE type,
                                                             korin::video::E_BUFFER_USAGE usage, std::uint32_t size,
                                                             void* data, bool ownsData) override
    {
        boost::intrusive_ptr<korin::video::IBuffer> buffer = CNullDriver::createBuffer(type, usage, size, data, ownsData);
        if (buffer)
            Made.push_back(buffer);
        return buffer;
    }
    // Buffers someone besides this list still holds.
    int held() const
    {
        return static_cast<int>(std::count_if(Made.begin(), Made.end(), [](const auto& b) { return b->getReferenceCount() > 1; }));
    }
    std::vector<boost::intrusive_ptr<korin::video::IBuffer>> Made;
};

inline CountingDriver* s_counting = nullptr;
inline korin::video::IVideoDriver* makeCountingDriver(korin::IDevice* device)
{
    s_counting = new CountingDriver(device);
    return s_counting;
}

// An application whose quality settings allow weather and shadows.
class WeatherApplication : public DataApplication
{
public:
    WeatherApplication()
    {
        m_weather = true;
        m_shadows = true;
    }
};

class LevelTest : public DataFolderTest
{
protected:
    void TearDown() override
    {
        Harness.reset();
        SceneAnimationSet::ClearAnimationSets();
        SceneObject::DiscardGlowMaterial();
        if (s_counting)
            s_counting->Made.clear();
        s_counting = nullptr;
        DataFolderTest::TearDown();
    }

    // Writes the level into the test's application folder and starts a null-driver device
    // with the game's scene manager for the application.
    void start(const LevelFolder& level, bool counting = false, WorldDevice::DriverMaker maker = nullptr)
    {
        Level = level;
        ASSERT_TRUE(Level.write(Folder.path()));
        FileManager::Init();
        LoadConstants();
        auto* device = new WorldDevice(counting ? &makeCountingDriver : maker);
        App->takeDevice(device);
        Harness = std::make_unique<LevelLoadHarness>();
        ASSERT_TRUE(Harness->IsReady()) << Harness->GetError();
    }

    // Loads in eighteen steps; the log lines printed meanwhile.
    std::string load()
    {
        testing::internal::CaptureStdout();
        Harness->Load(Level.worldId);
        return testing::internal::GetCapturedStdout();
    }

    // Back to an application without device, index or constants, for the next case.
    void stop()
    {
        Harness.reset();
        App.reset();
        App = std::make_unique<DataApplication>();
        FileManager::Destroy();
        FreeConstants();
    }

    World* world() const { return Harness->GetWorld(); }
    CustomSceneManager* scene() const { return Harness->GetSceneManager(); }

    LevelFolder Level;
    std::unique_ptr<LevelLoadHarness> Harness;
};

} // namespace test
} // namespace tarn
