// The gameplay state's timed effects over the post-effect stage's values, on the null driver
// (the stage keeps its values without a render target).

#include <cmath>
#include <map>
#include <string>

#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Constants.h"
#include "game/world/PostEffectControl.h"
#include "game/world/PostEffects.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/ConstantsWriter.h"

using namespace tarn::test;
using korin::core::vector2d;
using korin::core::vector3d;

namespace {

// Effect ids as the constants file gives them: none equal to 3, so the scope can start.
enum
{
    // The ids run from 10 to 14 in this order, and SetUp stores Flash + i at index i of the
    // constants. Moving a name here would give it another effect's id.
    Flash = 10,
    Hurt,
    KillCam,
    Scope,
    WakeUp
};

// Answers the control's questions about the game from public fields, which a test changes between
// updates. The defaults describe a single-player game on an 800 × 480 screen with full health and
// normal speed.
class GameDouble : public PostEffectControl::Game
{
public:
    bool multiplayer = false;
    int width = 800, height = 480;
    float health = 100, maximum = 100;
    float speed = 1;
    bool killCamLeft = true;
    std::map<std::string, korin::scene::ISceneNode*> dummies;
    std::map<const korin::scene::ISceneNode*, vector2d<float>> screen;

    bool IsMultiplayer() const override { return multiplayer; }
    void GetViewportSize(int& w, int& h) const override
    {
        w = width;
        h = height;
    }
    void GetMainCharacterHealth(float& h, float& m) const override
    {
        h = health;
        m = maximum;
    }
    float GetWorldSpeed() const override { return speed; }
    bool HasKillCamTimeLeft() const override { return killCamLeft; }
    korin::scene::ISceneNode* FindWeaponDummy(const char* name) const override
    {
        // An unregistered dummy gives null, which is how the scope test plays a weapon without
        // them.
        auto found = dummies.find(name);
        return found == dummies.end() ? nullptr : found->second;
    }
    vector2d<float> GetScreenPosition(const vector3d<float>& p) const override
    {
        // Only a position comes in, so the node is found by comparing absolute positions.
        // Registered nodes therefore need different positions, already computed; an unknown
        // position gives (0, 0).
        for (const auto& [node, at] : screen)
            if (node->getAbsolutePosition() == p)
                return at;
        return vector2d<float>(0, 0);
    }
};

} // namespace

// Connects the control to a real post-effect stage and to the game double. Tests start an effect
// by id, push time forward with updates and read the values the control left in the stage.
class PostEffectControlTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        ConstantsWriter constants;
        for (int i = 0; i < 5; ++i)
            constants.set(49, i, Flash + i);
        // The kill camera slows the world to 20 %.
        constants.set(37, 7, 20);
        const std::string bytes = constants.finish();
        // The effect ids come from these constants, so they are loaded before a test can start an
        // effect.
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        startDevice();
        // The stage is built on the scene, which exists only once the device has started.
        Effects = std::make_unique<PostEffects>(scene());
        Control.SetPostEffects(Effects.get());
    }

    void TearDown() override
    {
        // The stage goes before the scene it was built on, so it is released ahead of the base
        // class's teardown.
        Effects.reset();
        WorldFixture::TearDown();
    }

    // Runs updates of `dt` ms until the effect's time reaches `ms`.
    void runTo(int ms, int dt = 100)
    {
        // An effect that ends early reports -1, and without that check the loop might never
        // finish. The time can pass `ms` when it is not a multiple of `dt`.
        while (Control.GetRunningEffect() != -1 && Control.GetEffectTime() < ms)
            Control.UpdatePostEffect(dt);
    }

    // The stage hands out an untyped pointer, so T must be the parameter type belonging to `e`.
    // The reference points at the stage's own values and shows later updates without being fetched
    // again.
    template <class T> T& param(PostEffects::EPostEffects e) { return *static_cast<T*>(Effects->GetEffectParam(e)); }

    // Declared before the control, which takes a reference to it when it is constructed.
    GameDouble Game;
    PostEffectControl Control{Game};
    std::unique_ptr<PostEffects> Effects;
};

// An update writes the values for the time reached so far and only then adds its own milliseconds.
// The first update therefore shows t = 0 whatever its length, and each check sees the sum of the
// updates before the latest one.
TEST_F(PostEffectControlTest, WakeUpAndFlashCurves)
{
    Control.StartPostEffect(WakeUp);
    Control.UpdatePostEffect(1000);
    EXPECT_EQ(Effects->GetActiveEffect(), PostEffects::k_blur);
    auto& blur = param<PostEffects::EffectParamBlur>(PostEffects::k_blur);
    EXPECT_FLOAT_EQ(blur.scale, 4.0f);
    EXPECT_FLOAT_EQ(blur.blurOffsetX, 0.004f);
    Control.UpdatePostEffect(1500); // t = 1 s
    // The scale falls evenly from 4 to 1 over 5 s: 3.4 at 1 s and 2.5 at 2.5 s.
    EXPECT_FLOAT_EQ(blur.scale, 4.0f - 3.0f * 0.2f);
    EXPECT_NEAR(blur.blurOffsetY, 0.004f * std::sin(3.14159265f) + 0.004f * 0.8f, 1e-6f);
    Control.UpdatePostEffect(2500); // t = 2.5 s
    EXPECT_FLOAT_EQ(blur.scale, 2.5f);
    EXPECT_NEAR(blur.blurOffsetX, 0.004f * -1.0f * -1.0f * std::sin(3.14159265f * 2.5f) + 0.002f, 1e-6f);
    // The updates so far add up to 1000 + 1500 + 2500 = 5000 ms, so the loop has nothing left to
    // run.
    runTo(5000, 500);
    Control.UpdatePostEffect(10); // t = 5 s: the last value, then it stops
    EXPECT_FLOAT_EQ(blur.scale, 1.0f);
    EXPECT_EQ(Control.GetRunningEffect(), -1);
    EXPECT_EQ(Effects->GetActiveEffect(), -1);

    Control.StartPostEffect(Flash);
    auto& flash = param<PostEffects::EffectParamFlash>(PostEffects::k_flash);
    // The threshold rises evenly from -1 to 1 over 8 s, so 2 s gives -1 + 2 × 2 / 8 = -0.5. All
    // times are multiples of the 500 ms step, so each sample is hit exactly.
    const struct
    {
        int ms;
        float threshold;
    } samples[] = {{0, -1.0f}, {2000, -0.5f}, {4000, 0.0f}, {6000, 0.5f}};
    for (const auto& s : samples)
    {
        runTo(s.ms, 500);
        Control.UpdatePostEffect(500);
        EXPECT_FLOAT_EQ(flash.threshold.X, s.threshold) << s.ms;
        EXPECT_FLOAT_EQ(flash.threshold.Z, s.threshold) << s.ms;
    }
    EXPECT_EQ(Effects->GetActiveEffect(), PostEffects::k_flash);
    runTo(8000, 500);
    Control.UpdatePostEffect(500);
    EXPECT_FLOAT_EQ(flash.threshold.Y, 1.0f);
    EXPECT_EQ(Control.GetRunningEffect(), -1);
}

TEST_F(PostEffectControlTest, HurtShakeGrowsAsHealthFalls)
{
    auto& photo = param<PostEffects::EffectParamPhoto>(PostEffects::k_photo);
    // At t = 0.25 s the sine is 1: the shake is its amplitude.
    const struct
    {
        // The amplitude grows from 0.002 at full health to 0.008 at none: 50 of 100 gives 0.002 +
        // 0.006 × 0.5 = 0.005. A maximum of zero or less gives the smallest shake.
        float health, maximum, amplitude;
    } cases[] = {{100, 100, 0.002f}, {0, 100, 0.008f}, {50, 100, 0.005f}, {30, 0, 0.002f}, {30, -5, 0.002f}};
    for (const auto& c : cases)
    {
        Game.health = c.health;
        Game.maximum = c.maximum;
        Control.StartPostEffect(Hurt);
        // Writes the values for t = 0; the second update of 250 ms is the one that shows t = 0.25
        // s.
        Control.UpdatePostEffect(250);
        EXPECT_EQ(Effects->GetActiveEffect(), PostEffects::k_photo);
        Control.UpdatePostEffect(250);
        EXPECT_NEAR(photo.offsetX, c.amplitude, 1e-6f) << c.health << "/" << c.maximum;
        EXPECT_NEAR(photo.offsetY, c.amplitude, 1e-6f);
        Control.UpdatePostEffect(10); // t = 0.5 s: ends
        EXPECT_EQ(Control.GetRunningEffect(), -1);
    }
}

TEST_F(PostEffectControlTest, ScopeNeedsTheAspectAndItsDummies)
{
    // Only screens of the 800 : 480 shape (within 0.005) take the scope: 1024 × 600 (1.707)
    // refuses it, as does a viewport without pixels. So does a multiplayer match.
    struct Screen
    {
        int width, height;
        bool takes;
    };
    // 800 / 480 is 1.6667. A width of 801 gives 1.6688, which is 0.002 away and accepted; 806
    // gives 1.6792, which is 0.0125 away and refused.
    for (const Screen& screen : {Screen{800, 480, true}, Screen{1600, 960, true}, Screen{801, 480, true},
                                 Screen{1024, 600, false}, Screen{806, 480, false}, Screen{1024, 0, false},
                                 Screen{0, 480, false}})
    {
        Game.width = screen.width;
        Game.height = screen.height;
        Control.StartPostEffect(Scope);
        EXPECT_EQ(Control.GetRunningEffect(), screen.takes ? Scope : -1) << screen.width << "x" << screen.height;
        // Stops without fading, so the next screen does not find the scope still running.
        Control.StopPostEffect(false);
    }
    // Back to an accepted size, so that only the multiplayer match can refuse the scope.
    Game.width = 800;
    Game.height = 480;
    Game.multiplayer = true;
    Control.StartPostEffect(Scope);
    EXPECT_EQ(Control.GetRunningEffect(), -1);
    Game.multiplayer = false;
    // The literal id 3 is ignored, whatever it stands for.
    Control.StartPostEffect(3);
    EXPECT_EQ(Control.GetRunningEffect(), -1);

    // Without "ScopeCenter" only the closing plays.
    auto& lens = param<PostEffects::EffectParamLens>(PostEffects::k_lens);
    Control.StartPostEffect(Scope);
    // The closing takes 150 ms: -0.125 at the start, half of it at 75 ms and 0 at the end.
    Control.UpdatePostEffect(75);
    EXPECT_EQ(Effects->GetActiveEffect(), PostEffects::k_lens);
    EXPECT_FLOAT_EQ(lens.scale, -0.125f);
    Control.UpdatePostEffect(75);
    EXPECT_FLOAT_EQ(lens.scale, -0.0625f);
    Control.UpdatePostEffect(10);
    EXPECT_NEAR(lens.scale, 0.0f, 1e-6f);
    EXPECT_EQ(Control.GetRunningEffect(), -1);

    // With both dummies the lens opens over 0.15 s around the centre and stays.
    korin::scene::ISceneNode* center = new korin::scene::CEmptySceneNode();
    korin::scene::ISceneNode* border = new korin::scene::CEmptySceneNode();
    scene()->getRootSceneNode()->addChild(center);
    scene()->getRootSceneNode()->addChild(border);
    // The scene graph holds the nodes after addChild, so the test gives up its own references and
    // goes on using the pointers.
    center->drop();
    border->drop();
    center->setPosition(vector3d<float>(1, 2, 3));
    border->setPosition(vector3d<float>(4, 5, 6));
    // The double compares absolute positions, which have to be computed from the new ones before
    // the first lookup.
    center->updateAbsolutePosition(false);
    border->updateAbsolutePosition(false);
    Game.dummies = {{"ScopeCenter", center}, {"ScopeBorder", border}};
    Game.screen = {{center, vector2d<float>(400, 240)}, {border, vector2d<float>(400, 310)}};
    Control.StartPostEffect(Scope);
    // The three updates show 0, 75 and 150 ms, so the last one writes the fully open lens.
    for (int i = 0; i < 3; ++i)
        Control.UpdatePostEffect(75);
    EXPECT_FLOAT_EQ(lens.scale, -0.125f);
    EXPECT_FLOAT_EQ(lens.uvScale, 2.0f);
    EXPECT_FLOAT_EQ(lens.offsetX, (256.0f - 400.0f) / 512.0f);
    EXPECT_FLOAT_EQ(lens.offsetY, (256.0f - 240.0f) / 512.0f);
    // Another 1500 ms, ten times the opening, shows that an open scope does not end by itself.
    for (int i = 0; i < 20; ++i)
        Control.UpdatePostEffect(75);
    EXPECT_EQ(Control.GetRunningEffect(), Scope);
    // A fading stop closes the lens over 0.15 s, then it stops itself.
    Control.StopPostEffect(true);
    EXPECT_EQ(Control.GetRunningEffect(), Scope);
    // The fading stop sets the time to 1 ms, so the next update writes the closing at 1 of its 150
    // ms. The steps of 74 and 75 ms then reach exactly 150.
    EXPECT_EQ(Control.GetEffectTime(), 1);
    Control.UpdatePostEffect(74);
    EXPECT_NEAR(lens.scale, -0.125f * (1.0f - 0.001f / 0.15f), 1e-6f);
    Control.UpdatePostEffect(75);
    EXPECT_EQ(Control.GetRunningEffect(), Scope);
    Control.UpdatePostEffect(10); // t = 0.15 s
    EXPECT_EQ(Control.GetRunningEffect(), -1);
    EXPECT_EQ(Effects->GetActiveEffect(), -1);
}

TEST_F(PostEffectControlTest, KillCamAndReplacingAnEffect)
{
    auto& radial = param<PostEffects::EffectParamRadialBlur>(PostEffects::k_radialBlur);
    Control.StartPostEffect(KillCam);
    const struct
    {
        // The blur follows the world's speed, not the time: it is -0.015 × (1 - speed) / (1 -
        // 0.2). A speed of 0.6 gives half, -0.0075.
        float speed, scale;
    } samples[] = {{1.0f, 0.0f}, {0.6f, -0.0075f}, {0.2f, -0.015f}};
    for (const auto& s : samples)
    {
        Game.speed = s.speed;
        Control.UpdatePostEffect(16);
        EXPECT_NEAR(radial.scale, s.scale, 1e-6f) << s.speed;
    }
    EXPECT_EQ(Effects->GetActiveEffect(), PostEffects::k_radialBlur);

    // Another effect replaces it at once; its own effect becomes active at its first update.
    Control.StartPostEffect(Hurt);
    EXPECT_EQ(Effects->GetActiveEffect(), PostEffects::k_radialBlur);
    Control.UpdatePostEffect(16);
    EXPECT_EQ(Effects->GetActiveEffect(), PostEffects::k_photo);

    Control.StartPostEffect(KillCam);
    // The effect has no fixed length; it ends at the first update that finds no kill-cam time
    // left.
    Game.killCamLeft = false;
    Control.UpdatePostEffect(16);
    EXPECT_EQ(Control.GetRunningEffect(), -1);

    // A kill-cam speed of 100 % gives no blur rather than a division by zero.
    ConstantsWriter constants;
    // The new constants start empty, so the effect ids have to be written again or KillCam would
    // not be known.
    for (int i = 0; i < 5; ++i)
        constants.set(49, i, Flash + i);
    constants.set(37, 7, 100);
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    Game.killCamLeft = true;
    // Any speed below 1 leaves something to divide, so the zero result comes from the 100 % case
    // itself.
    Game.speed = 0.5f;
    Control.StartPostEffect(KillCam);
    Control.UpdatePostEffect(16);
    EXPECT_EQ(radial.scale, 0.0f);

    // Without a post-effect object nothing starts.
    PostEffectControl alone(Game);
    alone.StartPostEffect(Hurt);
    EXPECT_EQ(alone.GetRunningEffect(), -1);
}
