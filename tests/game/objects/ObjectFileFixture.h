/*
 * Gives a test a data folder whose constants are loaded, whose two object files hold no entries
 * and whose index is installed, then a manager bound to the fixture's world. A test fills a
 * LevelObjectFile, overwrites one of the files under its fixed path and loads it: metatypes are
 * loaded as they are written, level objects when loadObjects is called. The list walkers then
 * reach what the load made by its position.
 */
#pragma once
// An application folder with a resource index of two files, a level object set (id 0) and a
// metatype file (id 1), the sample's game constants, and a world without scene for a manager.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/app/Constants.h"
#include "game/objects/GameObjectManager.h"
#include "game/world/World.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace tarn {
namespace test {

inline std::string sampleGameConstants()
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    return constants.finish();
}

class ObjectFileTest : public DataFolderTest
{
protected:
    static constexpr int k_objectSet = 0;
    static constexpr int k_metatypes = 1;
    static constexpr const char* k_objectPath = "data/level/objects.bin";
    static constexpr const char* k_metatypePath = "data/level/metatypes.bin";

    void SetUp() override
    {
        DataFolderTest::SetUp();
        const std::string constants = sampleGameConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        ResArrayWriter index;
        // The order of these adds must agree with the ids above: objects first for 0, metatypes
        // second for 1.
        index.add(k_objectPath);
        index.add(k_metatypePath);
        put(k_objectPath, LevelObjectFile().finish());
        put(k_metatypePath, LevelObjectFile().finish());
        installIndex(index);
        Manager = std::make_unique<GameObjectManager>(TheWorld);
    }

    void TearDown() override
    {
        Manager.reset();
        DataFolderTest::TearDown();
    }

    void writeObjects(const LevelObjectFile& file) { put(k_objectPath, file.finish()); }
    void writeMetatypes(const LevelObjectFile& file)
    {
        put(k_metatypePath, file.finish());
        // A failed ASSERT leaves just this helper; the calling test runs on without its metatypes.
        ASSERT_TRUE(Manager->LoadMetatypes(k_metatypes));
    }
    // Loads the object set; the log lines printed meanwhile.
    std::string loadObjects(int* made = nullptr)
    {
        // gtest takes one stdout capture at a time, so a test must not call this inside a capture
        // of its own.
        testing::internal::CaptureStdout();
        const int count = Manager->Load(k_objectSet);
        if (made)
            *made = count;
        return testing::internal::GetCapturedStdout();
    }
    int objectCount() const
    {
        int count = 0;
        for (GameObject* object = Manager->GetFirstObject(); object; object = object->GetNext())
            ++count;
        return count;
    }
    GameObject* object(int index) const
    {
        GameObject* object = Manager->GetFirstObject();
        // Stops at the end of the list, so an index past the last object gives nullptr.
        for (int i = 0; object && i < index; ++i)
            object = object->GetNext();
        return object;
    }

    World TheWorld;
    std::unique_ptr<GameObjectManager> Manager;
};

} // namespace test
} // namespace tarn
