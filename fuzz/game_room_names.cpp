// The input becomes the node names and tree of a level's main object (each line a name; a
// leading space per level of nesting), then of its LOD and dynamic objects: rooms, portals,
// bypass portals, LOD nodes and animated parts are built from them on the null driver.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/game_room_fuzz_common.h"

namespace {

// Builds the tree of the lines under a new empty root; boxes come from the line's hash.
korin::scene::ISceneNode* treeOf(CustomSceneManager* scene, const std::string& text)
{
    auto* root = new korin::scene::CEmptySceneNode();
    scene->getRootSceneNode()->addChild(root);
    root->drop();
    std::vector<korin::scene::ISceneNode*> stack{root};
    std::size_t start = 0;
    int made = 0;
    while (start <= text.size() && made < 200)
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::size_t depth = 0;
        while (depth < line.size() && line[depth] == ' ')
            ++depth;
        line.erase(0, depth);
        std::uint32_t hash = 2166136261u;
        for (char c : line)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        const float x = static_cast<float>(hash % 4000) - 2000.f;
        const float z = static_cast<float>((hash >> 12) % 4000) - 2000.f;
        auto* node = new fuzz::RoomBoxNode(korin::core::aabbox3d<float>(x, 0, z, x + 400, 300, z + 400));
        node->setName(line.c_str());
        if (depth + 1 < stack.size())
            stack.resize(depth + 1);
        stack.back()->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        stack.push_back(node);
        ++made;
    }
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::RoomDevice* device = new fuzz::RoomDevice();
    if (size > 16384)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CustomSceneManager* scene = device->scene();
    scene->clear();
    korin::scene::ISceneNode* main = treeOf(scene, text);
    scene->CreateRooms(main);
    scene->CreatePortals(main);
    scene->AddDynamicNodes(treeOf(scene, text));
    scene->CreateRoomsLOD(treeOf(scene, text), 1200);
    scene->PickRoomByName("room_");
    return 0;
}
