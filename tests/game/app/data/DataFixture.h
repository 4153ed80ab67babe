#pragma once
// An application folder in a fresh temporary folder: the application path points at it, the
// process works inside it (the packed copies "data\%u.obfs" lie in the working folder), an
// application object answers resource paths, and on demand a device carries the game file
// system. Everything process-wide is put back after each test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "engine/IDevice.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/CustomFileSystem.h"
#include "game/app/FileManager.h"
#include "base/AppPath.h"
#include "tools/writers/PakWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ZipWriter.h"
#include "tests/support/HeadlessDevice.h"

namespace tarn {
namespace test {

class DataApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
    // The application releases the device when it goes.
    void takeDevice(korin::IDevice* device) { m_device = device; }
    // The driver the application reports (not owned): a drawing one makes rooms wait for the
    // batch for their collision.
    void drawWith(korin::video::IVideoDriver* driver) { m_driver = driver; }
};

// A device without a window or driver whose file system is the game's.
class DataDevice : public HeadlessDevice
{
public:
    DataDevice() { FileSystem = new CustomFileSystem(); }

};

class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.valid());
        ASSERT_NE(getcwd(SavedCwd, sizeof(SavedCwd)), nullptr);
        ASSERT_EQ(chdir(Folder.path().c_str()), 0);
        SavedAppPath = m_gAppPath;
        std::snprintf(AppPath, sizeof(AppPath), "%s", Folder.path().c_str());
        m_gAppPath = AppPath;
        App = std::make_unique<DataApplication>();
    }

    void TearDown() override
    {
        FileManager::Destroy();
        FreeConstants();
        App.reset();
        m_gAppPath = SavedAppPath;
        EXPECT_EQ(chdir(SavedCwd), 0);
    }

    // Writes a file of the application folder.
    void put(const std::string& relative, const std::string& bytes) { writeBytes(Folder / relative, bytes); }

    // Writes "data/Res.array" and reads it into the process-wide index.
    void installIndex(const ResArrayWriter& index)
    {
        put("data/Res.array", index.finish());
        FileManager::Init();
        ASSERT_NE(FileManager::s_mgr, nullptr);
    }

    // Gives the application a device whose file system is the game's, over the archives
    // written so far.
    void startDevice() { App->takeDevice(new DataDevice()); }

    TempFolder Folder{"tarn_data"};
    std::unique_ptr<DataApplication> App;

private:
    char AppPath[Application::k_pathBufferSize] = {};
    char* SavedAppPath = nullptr;
    char SavedCwd[PATH_MAX] = {};
};

} // namespace test
} // namespace tarn
