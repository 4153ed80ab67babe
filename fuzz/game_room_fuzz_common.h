#pragma once
// The sample level's three rooms in a row along +Z (800 × 400 × 800 each) and its two
// doorways, as plain box nodes under a main root of the game's scene manager on the null
// driver, for the room file readers.

#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CNullDriver.h"
#include "game/world/CustomSceneManager.h"
#include "tests/support/HeadlessDevice.h"

namespace fuzz {

class RoomBoxNode : public korin::scene::ISceneNode
{
public:
    explicit RoomBoxNode(const korin::core::aabbox3d<float>& box) : Box(box) {}
    void render(void*) override {}
    const korin::core::aabbox3d<float>& getBoundingBox() const override { return Box; }

private:
    korin::core::aabbox3d<float> Box;
};

class RoomDevice : public tarn::test::HeadlessDevice
{
public:
    RoomDevice()
    {
        VideoDriver = korin::video::createNullDriver(this);
        SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
    CustomSceneManager* scene() { return static_cast<CustomSceneManager*>(SceneManager); }

    // A new main root with the sample's rooms and doorways (the previous level is cleared).
    korin::scene::ISceneNode* level()
    {
        scene()->clear();
        auto* root = new korin::scene::CEmptySceneNode();
        scene()->getRootSceneNode()->addChild(root);
        root->drop();
        const char* rooms[3] = {"room_gallery", "room_hall", "room_vault"};
        const float z0[3] = {800, 0, 1600};
        for (int i = 0; i < 3; ++i)
            add(root, rooms[i], korin::core::aabbox3d<float>(-400, 0, z0[i], 400, 400, z0[i] + 800));
        add(root, "portal_hall_gallery", korin::core::aabbox3d<float>(-100, 10, 790, 100, 260, 810));
        add(root, "portal_gallery_vault", korin::core::aabbox3d<float>(220, 10, 1590, 380, 260, 1610));
        return root;
    }

private:
    static void add(korin::scene::ISceneNode* root, const char* name, const korin::core::aabbox3d<float>& box)
    {
        auto* node = new RoomBoxNode(box);
        node->setName(name);
        root->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
    }
};

} // namespace fuzz
