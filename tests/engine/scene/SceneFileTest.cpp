/*
 * Saves small scenes to memory, loads them into a second manager and compares the trees, then
 * feeds the loader over-nested, hand-written and broken XML. Scenes are built in the fixture's
 * manager, while a load fills a fresh one on the same file system, which the test has to drop. An
 * animator, its factory and a user-data serializer plug into the manager's hooks, so that values
 * outside the node's own attributes can be followed through a save and a load. The shared string
 * heap must be started before the first manager and ended after the last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/ISceneUserDataSerializer.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::scene;

namespace {

using V = core::vector3d<float>;

class SceneFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::initSharedStringHeap(true);
        FileSystem = boost::intrusive_ptr<io::IFileSystem>(io::createFileSystem());
        Manager = new CSceneManager(nullptr, FileSystem, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The manager goes first, because it was built on the file system and the shared string
        // heap released after it.
        Manager->drop();
        FileSystem = nullptr;
        core::initSharedStringHeap(false);
    }

    // A fresh manager loaded from the bytes.
    CSceneManager* load(const std::string& text, bool* result = nullptr)
    {
        // The manager is returned whether or not the load succeeded, so that a test can look at
        // what a faulty file left behind. The caller owns it and must drop it.
        CSceneManager* m = new CSceneManager(nullptr, FileSystem, nullptr, nullptr, nullptr);
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(const_cast<char*>(text.data()), long(text.size()), "scene.xml", false);
        const bool loaded = m->loadScene(file);
        // The outcome is optional, since several callers care only about the resulting tree.
        if (result)
            *result = loaded;
        file->drop();
        return m;
    }

    std::string save(CSceneManager& m)
    {
        io::CMemoryWriteFile* file = new io::CMemoryWriteFile();
        EXPECT_TRUE(m.saveScene(file));
        // The bytes are copied out by length before the drop, because the buffer belongs to the
        // file.
        std::string bytes(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
        file->drop();
        return bytes;
    }

    ISceneNode* add(const char* type, const char* name, ISceneNode* parent, const V& position)
    {
        // The node is made through its type name, as a loaded file would do it. A null parent puts
        // it under the root, and the tree keeps it alive, so callers do not drop it.
        ISceneNode* n = Manager->addSceneNode(type, parent);
        EXPECT_NE(n, nullptr) << type;
        n->setName(name);
        n->setPosition(position);
        return n;
    }

    // The child list has no indexing, so the iterator is stepped forward. The index must be below
    // the number of children, which the tests check before calling.
    static const ISceneNode& child(const ISceneNode* node, std::size_t i)
    {
        auto it = node->getChildren().begin();
        std::advance(it, i);
        return *it;
    }

    boost::intrusive_ptr<io::IFileSystem> FileSystem;
    // Holds the one reference that TearDown gives up.
    CSceneManager* Manager = nullptr;
};

// An animator of the application's own, saved under the rotation's name with one value.
class SpinAnimator : public ISceneNodeAnimator
{
public:
    explicit SpinAnimator(int speed) : Speed(speed) {}
    void animateNode(ISceneNode*, std::uint32_t) override {}
    ISceneNodeAnimator* createClone() override { return new SpinAnimator(Speed); }
    // The animator has no engine type of its own. The factory below ties this value to the name
    // "spin".
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_UNKNOWN; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const override
    {
        out->addInt("Speed", Speed);
    }
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) override
    {
        // Reads the key that serializeAttributes writes; the two must stay the same or the speed
        // is lost on loading.
        Speed = in->getInt("Speed");
    }
    int Speed;
};

// Makes spin animators for the rotation's name; registered after the engine's own factory,
// which names the type but makes none.
class SpinFactory : public ISceneNodeAnimatorFactory
{
public:
    ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type, ISceneNode* target) override
    {
        if (type != ESNAT_UNKNOWN)
            return nullptr;
        SpinAnimator* spin = new SpinAnimator(0);
        // The target takes its own reference, so the returned pointer still carries the one from
        // new. The test shows the same pattern when it drops its animator after adding it.
        if (target)
            target->addAnimator(spin);
        return spin;
    }
    ISceneNodeAnimator* createSceneNodeAnimator(const char* typeName, ISceneNode* target) override
    {
        // The null check has to come before strcmp, which must not be given a null pointer.
        return typeName && std::strcmp(typeName, "spin") == 0 ? createSceneNodeAnimator(ESNAT_UNKNOWN, target)
                                                                  : nullptr;
    }
    unsigned int getCreatableSceneNodeAnimatorTypeCount() const override { return 1; }
    E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(unsigned int) const override { return ESNAT_UNKNOWN; }
    const char* getCreateableSceneNodeAnimatorTypeName(unsigned int) const override { return "spin"; }
    const char* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const override
    {
        // The reverse of the lookup by name. Both must agree on "spin", or an animator saved under
        // one name could not be made again on loading.
        return type == ESNAT_UNKNOWN ? "spin" : nullptr;
    }
};

// Keeps a tag per node: written as the node's name with a suffix, recorded when read back.
class TagSerializer : public ISceneUserDataSerializer
{
public:
    void nodeLoaded(ISceneNode*) override { ++Loaded; }
    void applyUserData(ISceneNode* node, io::IAttributes* data) override
    {
        // The entry is built from the node's name, so "A=A-tag" comes out only if the name has
        // been restored before the user data is applied.
        Applied.push_back(std::string(node->getName()) + "=" + data->getString("Tag").c_str());
    }
    io::IAttributes* getUserDataForNode(ISceneNode* node) override
    {
        // Nodes other than A and B, the root among them, have no data. That is why the root is
        // counted as loaded but leaves no entry in Applied.
        if (std::strcmp(node->getName(), "A") != 0 && std::strcmp(node->getName(), "B") != 0)
            return nullptr;
        io::CAttributes* data = new io::CAttributes();
        data->addString("Tag", (std::string(node->getName()) + "-tag").c_str());
        return data;
    }
    int Loaded = 0;
    std::vector<std::string> Applied;
};

} // namespace

TEST_F(SceneFileTest, AnimatorsAndUserDataTravelWithTheirNodes)
{
    ISceneNode* a = add("empty", "A", nullptr, V(1, 2, 3));
    ISceneNode* b = add("light", "B", a, V(0, 1, 0));
    SpinAnimator* spin = new SpinAnimator(7);
    b->addAnimator(spin);
    // The node keeps the animator alive from here on.
    spin->drop();
    SpinFactory* factory = new SpinFactory();
    Manager->registerSceneNodeAnimatorFactory(factory);
    TagSerializer out;
    io::CMemoryWriteFile* file = new io::CMemoryWriteFile();
    ASSERT_TRUE(Manager->saveScene(file, &out));
    const std::string text(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
    file->drop();

    CSceneManager* loaded = new CSceneManager(nullptr, FileSystem, nullptr, nullptr, nullptr);
    // The factory must be known before loading starts, because the loader needs it to turn "spin"
    // back into an animator. The test's own reference is dropped only after both managers have
    // been given it.
    loaded->registerSceneNodeAnimatorFactory(factory);
    factory->drop();
    TagSerializer in;
    io::CMemoryReadFile* read =
        new io::CMemoryReadFile(const_cast<char*>(text.data()), long(text.size()), "scene.xml", false);
    EXPECT_TRUE(loaded->loadScene(read, &in));
    read->drop();
    const ISceneNode* root = loaded->getRootSceneNode();
    ASSERT_EQ(root->getChildren().size(), 1u);
    const ISceneNode& la = child(root, 0);
    ASSERT_EQ(la.getChildren().size(), 1u);
    const ISceneNode& lb = child(&la, 0);
    EXPECT_TRUE(la.getAnimators().empty());
    ASSERT_EQ(lb.getAnimators().size(), 1u);
    const auto* animator = dynamic_cast<const SpinAnimator*>(*lb.getAnimators().begin());
    ASSERT_NE(animator, nullptr);
    // The factory makes its animators with speed 0, so a 7 here can only have come from the file.
    EXPECT_EQ(animator->Speed, 7);
    EXPECT_EQ(in.Applied, (std::vector<std::string>{"A=A-tag", "B=B-tag"}));
    EXPECT_EQ(in.Loaded, 3) << "the root and both nodes";
    loaded->drop();
}

TEST_F(SceneFileTest, AFileNestedPastTheLimitLoadsItsFirstLevelsAndLogs)
{
    tarn::test::ScopedGlobalLogger log;
    std::string deep = "<korin_scene>";
    // Builds 300 nodes, each inside the one before, which is 44 more than the 256 levels the test
    // expects to be kept.
    for (int i = 0; i < 300; ++i)
        deep += "<node type=\"empty\">";
    for (int i = 0; i < 300; ++i)
        deep += "</node>";
    // All 300 nodes are closed by now, so the light is a sibling of the outermost one and becomes
    // the root's second child if reading resumes correctly.
    deep += "<node type=\"light\"/></korin_scene>";
    CSceneManager* m = load(deep);
    int levels = 0;
    // Follows the first child down until a node has none, counting the levels below the root.
    for (const ISceneNode* n = m->getRootSceneNode(); !n->getChildren().empty(); n = &child(n, 0))
        ++levels;
    EXPECT_EQ(levels, 256);
    EXPECT_TRUE(log.logger().contains("Scene file nested too deeply"));
    ASSERT_EQ(m->getRootSceneNode()->getChildren().size(), 2u) << "reading goes on after the cut subtree";
    EXPECT_EQ(child(m->getRootSceneNode(), 1).getType(), ESNT_LIGHT);
    m->drop();
}

TEST_F(SceneFileTest, ASavedSceneLoadsBackAsTheSameTree)
{
    ISceneNode* a = add("empty", "A", nullptr, V(1, 2, 3));
    // The fractions in this scene, such as 0.5, 0.25 and 0.75, have exact binary values, so the
    // comparisons after loading can be exact.
    add("light", "B", a, V(-4, 5, 0.5f));
    ISceneNode* c = add("dummyTransformation", "C", nullptr, V(0, 0, 0));
    c->setScale(V(2, 2, 2));
    // This gives A a second child, so finding just one after loading shows that debug objects are
    // left out of the file.
    ISceneNode* debug = add("empty", "hidden", a, V(0, 0, 0));
    debug->setIsDebugObject(true);
    Manager->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1.f));

    const std::string text = save(*Manager);
    EXPECT_FALSE(text.empty());
    CSceneManager* loaded = load(text);
    const ISceneNode* root = loaded->getRootSceneNode();
    ASSERT_EQ(root->getChildren().size(), 2u);
    const ISceneNode& la = child(root, 0);
    EXPECT_STREQ(la.getName(), "A");
    EXPECT_EQ(la.getType(), ESNT_EMPTY);
    EXPECT_EQ(la.getPosition(), V(1, 2, 3));
    ASSERT_EQ(la.getChildren().size(), 1u) << "the debug object is not saved";
    const ISceneNode& lb = child(&la, 0);
    EXPECT_STREQ(lb.getName(), "B");
    EXPECT_EQ(lb.getType(), ESNT_LIGHT);
    EXPECT_EQ(lb.getPosition(), V(-4, 5, 0.5f));
    const ISceneNode& lc = child(root, 1);
    EXPECT_EQ(lc.getType(), ESNT_DUMMY_TRANSFORMATION);
    EXPECT_EQ(lc.getScale(), V(2, 2, 2));
    EXPECT_EQ(loaded->getAmbientLight(), video::SColorf(0.25f, 0.5f, 0.75f, 1.f));
    // Comparing the bytes also covers attributes that are not checked one by one above.
    EXPECT_EQ(save(*loaded), text) << "saving the loaded scene gives the same bytes";
    loaded->drop();
}

TEST_F(SceneFileTest, HandWrittenAndFaultyFilesLoadWhatTheyCan)
{
    tarn::test::ScopedGlobalLogger log;
    // Of the four elements inside the outer node, only the light is usable: "Cube" is an unknown
    // type, the next node has no type, and mystery is not a known element. The empty node inside
    // the cube must vanish with it and not move up to the outer node.
    const std::string hand = "<?xml version=\"1.0\"?>\n<korin_scene>\n"
                             "  <node type=\"empty\"><attributes><string name=\"Name\" value=\"hand\"/>"
                             "<vector3d name=\"Position\" value=\"7, 8, 9\"/></attributes>\n"
                             "    <node type=\"Cube\"><node type=\"empty\"/></node>\n"
                             "    <node><attributes><string name=\"Name\" value=\"lost\"/></attributes></node>\n"
                             "    <mystery/>\n"
                             "    <node type=\"light\"/>\n"
                             "  </node>\n</korin_scene>\n";
    bool ok = false;
    CSceneManager* m = load(hand, &ok);
    // Elements that had to be skipped do not make the load as a whole fail.
    EXPECT_TRUE(ok);
    const ISceneNode* root = m->getRootSceneNode();
    ASSERT_EQ(root->getChildren().size(), 1u);
    const ISceneNode& h = child(root, 0);
    EXPECT_STREQ(h.getName(), "hand");
    EXPECT_EQ(h.getPosition(), V(7, 8, 9));
    ASSERT_EQ(h.getChildren().size(), 1u) << "unknown and missing types drop their subtrees";
    EXPECT_EQ(child(&h, 0).getType(), ESNT_LIGHT);
    EXPECT_TRUE(log.logger().contains("Could not create scene node of unknown type"));
    EXPECT_TRUE(log.logger().contains("Found unknown element in korin scene file"));
    m->drop();

    // Broken, truncated, stray and hostile documents never crash.
    std::string deep = "<korin_scene>";
    // These nodes are never closed, so the document is both far deeper than the limit and cut
    // short.
    for (int i = 0; i < 20000; ++i)
        deep += "<node type=\"empty\">";
    // Covers a document cut off inside an attribute, a node with no scene around it, bytes that
    // are not XML, an empty file and the deep one. The return value is not checked; the loader has
    // to come back and leave a manager that can be dropped.
    for (const std::string& text :
         {std::string("<korin_scene><node type=\"empty\"><attributes><string name="),
          std::string("<node type=\"empty\"/>"), std::string("\xff\xfe<<<>>"), std::string(), deep})
    {
        CSceneManager* broken = load(text);
        // Searching backwards from position 0 matches only at the very start, so this picks out
        // the node without a scene. The other texts begin differently.
        if (text.rfind("<node", 0) == 0)
        {
            EXPECT_TRUE(broken->getRootSceneNode()->getChildren().empty()) << "a node outside a scene makes nothing";
        }
        broken->drop();
    }
    // The cast selects the overload that takes a file, since a bare nullptr could also mean a file
    // name.
    EXPECT_FALSE(Manager->loadScene(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_FALSE(Manager->loadScene("/nonexistent/scene.xml"));
    EXPECT_TRUE(log.logger().contains("Unable to open scene file"));
}
