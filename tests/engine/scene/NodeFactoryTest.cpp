/*
 * Checks that the default factories for scene nodes and animators agree with themselves: each
 * listed type is looked up by index, by type value and by name, and the three answers must match.
 * Nodes are then made by name under a short-lived parent, and their type, parent and reference
 * count show what was built and who owns it. The expected tables are walked with the factory's own
 * index, so their order is part of the check. Cameras need extra care, because the manager also
 * holds a reference to the active one and has to release it before the node can go away.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CMeshCache.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/scene/IMeshLoader.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/IShadowReceiverTarget.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/RecordingLogger.h"
#include "engine/scene/CDefaultSceneNodeFactory.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/IMeshSceneNode.h"

using namespace korin;
using namespace korin::scene;

#include "tests/engine/scene/SceneTestFixture.h"

using namespace scene_test;

namespace {

struct NodeTypeCase
{
    // The name given to the factory; the lookup is exact, including case.
    const char* Name;
    // Four characters packed into one value, which need not spell the name: "sphere" uses s, p, h,
    // r.
    std::uint32_t Code;
    // The type the made node reports, or ESNT_UNKNOWN when the factory makes nothing.
    E_SCENE_NODE_TYPE Made;
};

// Rows stand in the factory's index order. The code asked for and the type the node reports can
// differ: cube and sphere both come out as ESNT_MESH, and the three camera names all give
// ESNT_CAMERA. The shadowVolume row can be looked up like the others, but asking for it by name
// makes no node.
const NodeTypeCase NodeTypes[] = {
    {"cube", makeNodeTypeCode('c', 'u', 'b', 'e'), ESNT_MESH},
    {"sphere", makeNodeTypeCode('s', 'p', 'h', 'r'), ESNT_MESH},
    {"text", makeNodeTypeCode('t', 'e', 'x', 't'), ESNT_TEXT},
    {"terrain", makeNodeTypeCode('t', 'e', 'r', 'r'), ESNT_TERRAIN},
    {"skyBox", makeNodeTypeCode('s', 'k', 'y', '_'), ESNT_SKY_BOX},
    {"shadowVolume", makeNodeTypeCode('s', 'h', 'd', 'w'), ESNT_UNKNOWN},
    {"mesh", makeNodeTypeCode('m', 'e', 's', 'h'), ESNT_MESH},
    {"light", makeNodeTypeCode('l', 'g', 'h', 't'), ESNT_LIGHT},
    {"empty", makeNodeTypeCode('e', 'm', 't', 'y'), ESNT_EMPTY},
    {"dummyTransformation", makeNodeTypeCode('d', 'm', 'm', 'y'), ESNT_DUMMY_TRANSFORMATION},
    {"camera", makeNodeTypeCode('c', 'a', 'm', '_'), ESNT_CAMERA},
    {"billBoard", makeNodeTypeCode('b', 'i', 'l', 'l'), ESNT_BILLBOARD},
    {"animatedMesh", makeNodeTypeCode('a', 'm', 's', 'h'), ESNT_ANIMATED_MESH},
    {"particleSystem", makeNodeTypeCode('p', 't', 'c', 'l'), ESNT_PARTICLE_SYSTEM},
    {"cameraMaya", makeNodeTypeCode('c', 'a', 'm', 'M'), ESNT_CAMERA},
    {"cameraFPS", makeNodeTypeCode('c', 'a', 'm', 'F'), ESNT_CAMERA},
};

} // namespace

TEST_F(SceneManagerTest, TheNodeFactoryMapsItsSixteenTypesBothWaysAndMakesThem)
{
    CDefaultSceneNodeFactory* factory = new CDefaultSceneNodeFactory(Manager, nullptr, nullptr);
    ASSERT_EQ(factory->getCreatableSceneNodeTypeCount(), 16u);
    for (unsigned int i = 0; i < 16; ++i)
    {
        const NodeTypeCase& c = NodeTypes[i];
        SCOPED_TRACE(c.Name);
        const auto code = static_cast<E_SCENE_NODE_TYPE>(c.Code);
        EXPECT_EQ(factory->getCreateableSceneNodeType(i), code);
        EXPECT_STREQ(factory->getCreateableSceneNodeTypeName(i), c.Name);
        // The argument type picks the overload: the unsigned i above is a position in the list,
        // the enum value here is a type code.
        EXPECT_STREQ(factory->getCreateableSceneNodeTypeName(code), c.Name);
        EXPECT_EQ(factory->getTypeFromName(c.Name), code);

        // A fresh parent for each type, owned by this loop. Dropping it at the end of the pass
        // also frees the made node, whose one lasting reference the parent holds.
        CEmptySceneNode* parent = new CEmptySceneNode();
        ISceneNode* made = factory->addSceneNode(c.Name, parent);
        if (c.Made == ESNT_UNKNOWN)
            EXPECT_EQ(made, nullptr);
        else
        {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->getType(), c.Made);
            EXPECT_EQ(made->getParent(), parent);
            EXPECT_EQ(made->getReferenceCount(), c.Made == ESNT_CAMERA ? 2 : 1)
                << "the parent holds the factory's reference (the manager holds its active camera)";
            EXPECT_EQ(made->getID(), -1);
        }
        if (c.Made == ESNT_CAMERA)
        {
            EXPECT_EQ(static_cast<ISceneNode*>(Manager->getActiveCamera()), made);
        }
        // The shapes report the general mesh type, so the mesh itself is checked to show that
        // geometry was really built. The test goes by the code asked for, as the reported type
        // would not tell them from the plain "mesh" entry.
        if (code == ESNT_CUBE || code == ESNT_SPHERE)
        {
            EXPECT_NE(static_cast<IMeshSceneNode*>(made)->getMesh(), nullptr);
        }
        // Takes the manager's reference off the camera, so that dropping the parent frees it and
        // the next camera has to become active by itself.
        Manager->setActiveCamera(nullptr);
        parent->drop();
    }
    // 16 is one past the last index: the type lookup answers ESNT_UNKNOWN and the name lookup
    // null.
    EXPECT_EQ(factory->getCreateableSceneNodeType(16), ESNT_UNKNOWN);
    EXPECT_EQ(factory->getCreateableSceneNodeTypeName(16u), nullptr);
    EXPECT_EQ(factory->getCreateableSceneNodeTypeName(ESNT_CORONAS), nullptr);
    // Wrong case, an empty name, a longer name and a null pointer all make nothing. The cast gives
    // the null the same type as the strings, which the braced list needs.
    for (const char* unknown : {"Cube", "", "cubes", static_cast<const char*>(nullptr)})
        EXPECT_EQ(factory->addSceneNode(unknown, nullptr), nullptr);

    // Without a parent the caller receives the creation reference; a camera still becomes active.
    ISceneNode* orphan = factory->addSceneNode(ESNT_CAMERA, nullptr);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->getParent(), nullptr);
    EXPECT_EQ(static_cast<ISceneNode*>(Manager->getActiveCamera()), orphan);
    // The manager lets go first, so the drop below gives back the last reference, the one the
    // caller received.
    Manager->setActiveCamera(nullptr);
    orphan->drop();
    factory->drop();
}

TEST_F(SceneManagerTest, TheAnimatorFactoryMapsItsNineNames)
{
    const char* const names[] = {"flyCircle", "flyStraight", "followSpline", "rotation", "texture",
                                 "deletion", "collisionResponse", "cameraFPS", "cameraMaya"};
    CDefaultSceneNodeAnimatorFactory* factory = new CDefaultSceneNodeAnimatorFactory(Manager, nullptr);
    ASSERT_EQ(factory->getCreatableSceneNodeAnimatorTypeCount(), 9u);
    // Animator types are numbered from 0 in the factory's order, so the loop index serves as
    // position and as enum value.
    for (unsigned int i = 0; i < 9; ++i)
    {
        const auto type = static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(i);
        EXPECT_EQ(factory->getCreateableSceneNodeAnimatorType(i), type);
        EXPECT_STREQ(factory->getCreateableSceneNodeAnimatorTypeName(i), names[i]);
        EXPECT_STREQ(factory->getCreateableSceneNodeAnimatorTypeName(type), names[i]);
        EXPECT_EQ(factory->getTypeFromName(names[i]), type);
    }
    // Index 9 is one past the end. Unknown names differ by call: the type lookup answers
    // ESNAT_UNKNOWN, while creation answers null.
    EXPECT_EQ(factory->getCreateableSceneNodeAnimatorType(9), ESNAT_UNKNOWN);
    EXPECT_EQ(factory->getCreateableSceneNodeAnimatorTypeName(ESNAT_UNKNOWN), nullptr);
    EXPECT_EQ(factory->getTypeFromName("Rotation"), ESNAT_UNKNOWN);
    EXPECT_EQ(factory->createSceneNodeAnimator("nothing", Root), nullptr);
    // Asks the manager, not the factory made here, so the answer comes from what the manager set
    // up itself.
    EXPECT_STREQ(Manager->getAnimatorTypeName(ESNAT_DELETION), "deletion") << "registered by every manager";
    factory->drop();
}
