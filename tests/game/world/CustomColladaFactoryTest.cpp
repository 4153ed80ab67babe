// The game's factories: lighting techniques, filtered animators, the game's Collada camera,
// environment maps, lower-case texture names and the texture settings.

#include <cstring>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/SFixedGLShaderFragmentState.h"
#include "tests/engine/video/VideoDoubles.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;
using korin::video::ETFT_LINEAR;

// Checks the game's resource factories by what they leave behind: textures held by the driver's
// manager, filters set on fake textures, animators and scene nodes built from a Collada database,
// and the raw bytes of a material's pass. The fixture starts the device before each test, because
// the texture lookups and the scene test reach the video driver through it. The databases are
// opened with the shared CustomColladaFactory::factory, so a setting made on it outlasts the call
// it was made for and has to be reset.
class GameFactories : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        startDevice();
    }

    // A texture the driver's manager holds under the path beside the figure.
    boost::intrusive_ptr<korin::video::ITexture> loaded(const char* name)
    {
        const std::string path = std::string("data/3d/") + name;
        const auto& textures = Device->getVideoDriver()->getTextureManager()->getTextures();
        const auto id = textures.getId(path.c_str());
        // An unknown path becomes a null pointer, so a test can assert absence as well as presence
        // and InvalidId never reaches get.
        return id == korin::video::CTextureManager::InvalidId ? nullptr : textures.get(id);
    }
};

TEST_F(GameFactories, ATextureNamedWithCapitalsIsAskedForInLowerCase)
{
    make(Ids.figure);
    const korin::collada::CColladaDatabase database("data/3d/figure.bdae", &CustomColladaFactory::factory);
    ASSERT_TRUE(database.isValid());
    // The database's own image record already holds the lower-case name, so the change is not
    // confined to the manager's lookup.
    EXPECT_STREQ(database.getImage(0)->FileName.get(), "crate.png");
    // The file on disk is "crate.png": found only under the lower-case name.
    boost::intrusive_ptr<korin::video::ITexture> crate = loaded("crate.png");
    ASSERT_TRUE(crate);
    EXPECT_FALSE(loaded("Crate.PNG"));
    // The texture manager may give a loaded picture its mipmaps.
    EXPECT_EQ(crate->getMinFilter(), crate->getLevelCount() < 2 ? ETFT_LINEAR : korin::video::ETFT_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(crate->getMagFilter(), ETFT_LINEAR);
    boost::intrusive_ptr<korin::video::ITexture> mipped = loaded("mipped.dds");
    ASSERT_TRUE(mipped);
    // Two levels or more are needed for the mipmap filter expected next to be the right one.
    EXPECT_GE(mipped->getLevelCount(), 2);
    EXPECT_EQ(mipped->getMinFilter(), korin::video::ETFT_LINEAR_MIPMAP_LINEAR);
}

TEST_F(GameFactories, TexturesFollowTheApplicationsSettingsWhenTheyHaveMipmaps)
{
    korin::video::STextureDesc plain, mipped;
    mipped.HasMipmaps = true;
    // A 4 by 4 picture halves to 2 by 2 and 1 by 1, which leaves room for the two or more levels
    // asserted below.
    mipped.Width = mipped.Height = 4;
    struct Case
    {
        bool programmable;
        korin::video::E_TEXTURE_FILTER_TYPE filter;
        float bias;
    };
    const Case cases[] = {{true, korin::video::ETFT_LINEAR_MIPMAP_LINEAR, 0.0f},
                          {false, korin::video::ETFT_LINEAR_MIPMAP_NEAREST, -0.5f}};
    for (const Case& c : cases)
    {
        // The settings are switched before SetupTexture runs, and both textures are made anew in
        // each round, so no filter or bias carries over from the previous case.
        static_cast<WorldApplication&>(*App).useDriverSettings(c.programmable);
        boost::intrusive_ptr<korin::video::ITexture> flat(new FakeTexture("flat", plain));
        boost::intrusive_ptr<korin::video::ITexture> chain(new FakeTexture("chain", mipped));
        // Starting from a different filter proves that SetupTexture sets the linear one, instead
        // of a default passing the check.
        flat->setMinFilter(korin::video::ETFT_NEAREST);
        CustomResFactory::SetupTexture(flat);
        CustomResFactory::SetupTexture(chain);
        // A null texture has no result to compare; the call only has to return.
        CustomResFactory::SetupTexture(nullptr);
        EXPECT_EQ(flat->getMinFilter(), ETFT_LINEAR);
        EXPECT_EQ(flat->getMagFilter(), ETFT_LINEAR);
        ASSERT_GE(chain->getLevelCount(), 2);
        EXPECT_EQ(chain->getMinFilter(), c.filter);
        EXPECT_EQ(chain->getLODBias(), c.bias);
    }
}

TEST_F(GameFactories, TheStaticFilterKeepsOnlyTheTracksOfMatchingTargets)
{
    const korin::collada::CColladaDatabase walk("data/anims/figure/walk.bdae", &CustomColladaFactory::factory);
    ASSERT_TRUE(walk.isValid());
    // The unfiltered animator gives the baseline of two targets, without which a count of one
    // later would prove nothing.
    korin::collada::ISceneNodeAnimator* all = walk.constructAnimator();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getTargetCount(), 2);
    all->drop();
    CustomColladaFactory::factory.setAnimatorStaticFilter("_Spine");
    korin::collada::ISceneNodeAnimator* filtered = walk.constructAnimator();
    // The filter is reset before the assertions, since a failing ASSERT leaves the test at once
    // and would keep the filter on the shared factory for later tests.
    CustomColladaFactory::factory.resetAnimatorStaticFilter();
    ASSERT_NE(filtered, nullptr);
    ASSERT_EQ(filtered->getTargetCount(), 1);
    // The remaining target is the one whose URI contains "_Spine".
    EXPECT_STREQ(filtered->getBindURI(0), "Hips_Spine-node");
    filtered->drop();
}

TEST_F(GameFactories, TheGamesCameraAnswersTheFieldOfViewItWasTold)
{
    put("room.bdae", bdae::roomScene("shaders/"));
    const korin::collada::CColladaDatabase database("room.bdae", &CustomColladaFactory::factory);
    korin::collada::CRootSceneNode* root = database.constructScene(Device->getVideoDriver());
    ASSERT_NE(root, nullptr);
    // The cast gives null unless the factory built the game's own camera class for the node.
    auto* camera = dynamic_cast<CustomColladaCameraSceneNode*>(
        root->getSceneNodeFromType(korin::scene::ESNT_COLLADA_CAMERA));
    ASSERT_NE(camera, nullptr);
    // The record's own field of view (70°, as the engine reads it) is told at construction.
    EXPECT_FLOAT_EQ(camera->getFOV(), camera->korin::scene::CCameraSceneNode::getFOV());
    camera->setFOV(0.7f);
    EXPECT_FLOAT_EQ(camera->getFOV(), 0.7f);
    // The camera was borrowed from the root's tree, so only the root is dropped and the camera is
    // not used afterwards.
    root->drop();
}

TEST_F(GameFactories, EnvironmentMapsAreStrippedPassByPass)
{
    const korin::collada::CColladaDatabase database("data/3d/figure.bdae", &CustomColladaFactory::factory);
    ASSERT_TRUE(database.isValid());
    korin::collada::SMaterial* red = database.getMaterial(0);
    ASSERT_NE(red->Effect.Effect.get(), nullptr);
    auto& passes = red->Effect.Effect.get()->TechniquesGLES[0];
    ASSERT_EQ(passes.PassCount, 1);
    // This points into the database's own pass record, so bytes written here are what the next
    // call on the material reads.
    std::uint8_t* block = passes.Passes.get()[0].Unread0;
    // No environment-map bits: nothing changes.
    EXPECT_FALSE(CustomColladaFactory::RemoveEnvMapForProfileGLES(red));
    // Bits 21 and 19 are set along with bit 0; the call must clear the upper two and keep bit 0,
    // leaving 0x1.
    const std::uint32_t state = 0x280001u;
    std::memcpy(block, &state, 4);
    korin::video::SFixedGLShaderFragmentState fragment;
    fragment.setActiveUnitCount(3);
    // The fragment state lies directly after the four-byte state word, and is copied as bytes
    // because the block is a plain byte array.
    std::memcpy(block + 4, static_cast<const void*>(&fragment), sizeof fragment);
    EXPECT_TRUE(CustomColladaFactory::RemoveEnvMapForProfileGLES(red));
    std::uint32_t after;
    std::memcpy(&after, block, 4);
    EXPECT_EQ(after, 0x1u);
    std::memcpy(static_cast<void*>(&fragment), block + 4, sizeof fragment);
    // The unit count falls from three to one, in step with the two bits cleared.
    EXPECT_EQ(fragment.getActiveUnitCount(), 1u);
    EXPECT_FALSE(CustomColladaFactory::RemoveEnvMapForProfileGLES(nullptr));
}
