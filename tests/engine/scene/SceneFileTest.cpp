#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/SSharedString.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CSceneManager.h"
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
        Manager->drop();
        FileSystem = nullptr;
        core::initSharedStringHeap(false);
    }

    // A fresh manager loaded from the bytes.
    CSceneManager* load(const std::string& text, bool* result = nullptr)
    {
        CSceneManager* m = new CSceneManager(nullptr, FileSystem, nullptr, nullptr, nullptr);
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(const_cast<char*>(text.data()), long(text.size()), "scene.xml", false);
        const bool loaded = m->loadScene(file);
        if (result)
            *result = loaded;
        file->drop();
        return m;
    }

    std::string save(CSceneManager& m)
    {
        io::CMemoryWriteFile* file = new io::CMemoryWriteFile();
        EXPECT_TRUE(m.saveScene(file));
        std::string bytes(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
        file->drop();
        return bytes;
    }

    ISceneNode* add(const char* type, const char* name, ISceneNode* parent, const V& position)
    {
        ISceneNode* n = Manager->addSceneNode(type, parent);
        EXPECT_NE(n, nullptr) << type;
        n->setName(name);
        n->setPosition(position);
        return n;
    }

    static const ISceneNode& child(const ISceneNode* node, std::size_t i)
    {
        auto it = node->getChildren().begin();
        std::advance(it, i);
        return *it;
    }

    boost::intrusive_ptr<io::IFileSystem> FileSystem;
    CSceneManager* Manager = nullptr;
};

} // namespace

TEST_F(SceneFileTest, ASavedSceneLoadsBackAsTheSameTree)
{
    ISceneNode* a = add("empty", "A", nullptr, V(1, 2, 3));
    add("light", "B", a, V(-4, 5, 0.5f));
    ISceneNode* c = add("dummyTransformation", "C", nullptr, V(0, 0, 0));
    c->setScale(V(2, 2, 2));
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
    EXPECT_EQ(save(*loaded), text) << "saving the loaded scene gives the same bytes";
    loaded->drop();
}

TEST_F(SceneFileTest, HandWrittenAndFaultyFilesLoadWhatTheyCan)
{
    tarn::test::ScopedGlobalLogger log;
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
    for (int i = 0; i < 20000; ++i)
        deep += "<node type=\"empty\">";
    for (const std::string& text :
         {std::string("<korin_scene><node type=\"empty\"><attributes><string name="),
          std::string("<node type=\"empty\"/>"), std::string("\xff\xfe<<<>>"), std::string(), deep})
    {
        CSceneManager* broken = load(text);
        if (text.rfind("<node", 0) == 0)
        {
            EXPECT_TRUE(broken->getRootSceneNode()->getChildren().empty()) << "a node outside a scene makes nothing";
        }
        broken->drop();
    }
    EXPECT_FALSE(Manager->loadScene(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_FALSE(Manager->loadScene("/nonexistent/scene.xml"));
    EXPECT_TRUE(log.logger().contains("Unable to open scene file"));
}
