#pragma once
// The game's scene manager with rooms and portals built by hand from the nodes of a level
// written by the level writer, in the figure's application folder (whose built-in effects
// give the engine's materials). The manager records every registration: the node's name, the
// pass and the special layer it went to.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Constants.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneRoomMap.h"
#include "game/world/ManualBatch.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/LogCapture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/LevelSceneWriter.h"

namespace tarn {
namespace test {

class RecordingScene : public CustomSceneManager
{
public:
    using CustomSceneManager::CustomSceneManager;

    struct Entry
    {
        std::string name;
        int pass;
        // The special layer the entry goes to (−1 the engine's lists).
        int layer;
    };

    bool registerNodeForRendering(korin::scene::ISceneNode* node,
                                  const boost::intrusive_ptr<korin::video::CMaterial>& material, void* renderData,
                                  korin::scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const korin::core::vector3d<float>* position, std::int32_t layer) override
    {
        if (node)
        {
            const int special = (SceneObject::GetGameFlags(node) & SceneObject::k_drawOverlay) ? 1 : GetCurrentSpecialLayer();
            // A Collada mesh is an unnamed node under the named node that instances it.
            const char* name = node->getName();
            if ((!name || !*name) && node->getParent())
                name = node->getParent()->getName();
            Registered.push_back(Entry{name ? name : "", static_cast<int>(pass), special});
        }
        return CustomSceneManager::registerNodeForRendering(node, material, renderData, pass, position, layer);
    }

    // How many entries of the node were registered (any pass but the camera's).
    int count(const std::string& name) const
    {
        int n = 0;
        for (const Entry& e : Registered)
            n += e.name == name && e.pass != 0 ? 1 : 0;
        return n;
    }
    const Entry* find(const std::string& name) const
    {
        for (const Entry& e : Registered)
            if (e.name == name)
                return &e;
        return nullptr;
    }

    // What a compilation holds and builds, given by hand.
    void holdGraphicalPool(GraphicalPool* pool) { m_graphicalPool = pool; }
    // The manager keeps the reference it is given.
    void takeMainBatchNode(ManualBatchSceneNode* batch) { m_mainBatchNode = batch; }
    void takeFarBatchNode(ManualBatchSceneNodeInstance* batch) { m_farBatchNode = batch; }
    void takeRoomMap(SceneRoomMap* map)
    {
        delete m_roomMap;
        m_roomMap = map;
    }

    std::vector<Entry> Registered;
};

class RoomDevice : public HeadlessDevice
{
public:
    RoomDevice(WorldDevice::DriverMaker makeDriver, const korin::SCreationParameters& parameters)
        : HeadlessDevice(parameters)
    {
        VideoDriver = makeDriver ? makeDriver(this) : korin::video::createNullDriver(this);
        if (VideoDriver && VideoDriver->getMaterialRendererManager())
            VideoDriver->getMaterialRendererManager()->setEffectProvider(&korin::collada::CColladaEffectProvider::Instance);
        if (VideoDriver)
            SceneManager = new RecordingScene(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

class RoomFixture : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        ConstantsWriter constants;
        // The near layer's field of view is 70 % of the camera's.
        constants.set(4, 0, 70);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        for (const auto& shader : bdae::levelShaders())
            put(shader.first, shader.second);
    }

    void TearDown() override
    {
        // Scene objects and the shared glow material go before the manager and driver they
        // were made with.
        Objects.clear();
        SceneObject::DiscardGlowMaterial();
        if (Rooms)
        {
            Scene->clear();
            Rooms->drop();
            Rooms = nullptr;
        }
        WorldFixture::TearDown();
    }

    void startRooms(WorldDevice::DriverMaker makeDriver = nullptr)
    {
        korin::SCreationParameters parameters;
        parameters.EventReceiver = &Log;
        Rooms = new RoomDevice(makeDriver, parameters);
        Scene = static_cast<RecordingScene*>(Rooms->getSceneManager());
        Scene->Init(nullptr);
    }

    // Builds the level's scene under the root.
    korin::scene::ISceneNode* loadLevel(const LevelLayout& layout, const char* file = "level.bdae")
    {
        put(file, bdae::levelScene(layout, ""));
        korin::collada::CRootSceneNode* root = nullptr;
        {
            const korin::collada::CColladaDatabase database(file, &CustomColladaFactory::factory);
            if (database.isValid())
                root = database.constructScene(Scene->getVideoDriver());
        }
        if (!root)
            return nullptr;
        Scene->getRootSceneNode()->addChild(root);
        root->drop();
        root->onAnimate(0);
        Level = root;
        return root;
    }

    korin::scene::ISceneNode* node(const std::string& name) const
    {
        return Scene->getSceneNodeFromName(name.c_str(), Level);
    }

    // Gives a group node the box of the meshes below it (the level's own building decides how
    // boxes are made; these tests build rooms by hand).
    static void fitBox(korin::scene::ISceneNode* n)
    {
        auto* group = dynamic_cast<korin::collada::CSceneNode*>(n);
        korin::core::aabbox3d<float> world;
        if (!group || !group->computeBoundingBox(world))
            return;
        const korin::core::vector3d<float> at = n->getAbsolutePosition();
        const_cast<korin::core::aabbox3d<float>&>(n->getBoundingBox()) =
            korin::core::aabbox3d<float>(world.MinEdge - at, world.MaxEdge - at);
    }

    // The room of a "room_<name>" or "multi_…" node, its box that of the meshes below.
    SceneRoom* addRoom(const std::string& nodeName, bool multi = false)
    {
        korin::scene::ISceneNode* n = node(nodeName);
        if (!n)
            return nullptr;
        fitBox(n);
        SceneRoom* room = multi ? new MultiRoomObject(n, Scene) : new SceneRoom(n, Scene);
        Scene->AddRoom(room);
        return room;
    }

    // The two portal objects of "portal_<a>_<b>", linked; the first is listed in room a.
    std::pair<ScenePortal*, ScenePortal*> addDoorway(SceneRoom* a, SceneRoom* b, const std::string& nodeName)
    {
        korin::scene::ISceneNode* n = node(nodeName);
        fitBox(n);
        auto* ab = new ScenePortal(n, b, Scene);
        auto* ba = new ScenePortal(n, a, Scene);
        a->AddPortal(ab);
        b->AddPortal(ba);
        ScenePortal::LinkPortals(*ab, *ba);
        return {ab, ba};
    }

    // The corridor's three rooms and two doorways.
    void buildCorridor()
    {
        ASSERT_NE(loadLevel(bdae::corridorLayout()), nullptr);
        Hall = addRoom("room_hall");
        Gallery = addRoom("room_gallery");
        Vault = addRoom("room_vault");
        ASSERT_TRUE(Hall && Gallery && Vault);
        HallGallery = addDoorway(Hall, Gallery, "portal_hall_gallery");
        GalleryVault = addDoorway(Gallery, Vault, "portal_gallery_vault");
    }

    // A camera under a rig node of its own below the root, made active.
    korin::scene::ICameraSceneNode* rigCamera(const korin::core::vector3d<float>& position,
                                              const korin::core::vector3d<float>& target)
    {
        if (!Rig)
        {
            Rig = new korin::scene::CEmptySceneNode();
            Rig->setName("rig");
            Scene->getRootSceneNode()->addChild(Rig);
            Rig->drop();
            Eye = new korin::scene::CCameraSceneNode(-1, position, target);
            Eye->setName("eye");
            Rig->addChild(Eye);
            Eye->drop();
        }
        Eye->setPosition(position);
        Eye->setTarget(target);
        Rig->updateAbsolutePosition(false);
        Eye->updateAbsolutePosition(false);
        Eye->onRegisterSceneNode();
        Scene->setActiveCamera(Eye);
        return Eye;
    }

    LogCapture Log;
    RoomDevice* Rooms = nullptr;
    RecordingScene* Scene = nullptr;
    korin::scene::ISceneNode* Level = nullptr;
    korin::scene::ISceneNode* Rig = nullptr;
    korin::scene::ICameraSceneNode* Eye = nullptr;
    SceneRoom* Hall = nullptr;
    SceneRoom* Gallery = nullptr;
    SceneRoom* Vault = nullptr;
    std::pair<ScenePortal*, ScenePortal*> HallGallery{nullptr, nullptr};
    std::pair<ScenePortal*, ScenePortal*> GalleryVault{nullptr, nullptr};
};

} // namespace test
} // namespace tarn
