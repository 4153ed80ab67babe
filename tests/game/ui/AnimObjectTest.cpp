// Animated sprites: the time in ticks, the play policies, the change of animation that keeps
// the time of an equal-length cycle, the end of an animation, and where the frame is painted.

#include <gtest/gtest.h>

#include "game/ui/AnimObject.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/SpriteBankWriter.h"

using namespace tarn::test;

namespace {

// Animations 0 and 1 last 10 ticks, 2 lasts 6, 3 lasts 1, 4 is empty.
class AnimObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SpriteBank bank = squareBank(4, 8, 10);
        bank.anims[2].frames[0].duration = 6;
        bank.anims[3].frames[0].duration = 1;
        bank.anims.push_back(BankAnim{{}, "empty"});
        const std::string bytes = buildSpriteBank(bank);
        Bytes.assign(bytes.begin(), bytes.end());
        Anim.UseBank(Bytes.data(), static_cast<int>(Bytes.size()));
    }

    std::vector<std::uint8_t> Bytes;
    AnimObject Anim;
};

} // namespace

TEST_F(AnimObjectTest, AnEqualDurationSetAnimKeepsTheTimeAnotherRestartsIt)
{
    Anim.SetAnim(0);
    EXPECT_EQ(Anim.GetLoop(), AnimObject::k_loopForever);
    Anim.Update(100); // 3 ticks
    EXPECT_NEAR(Anim.GetTime(), 3.f, 1e-4f);
    Anim.SetAnim(1, 0);
    EXPECT_NEAR(Anim.GetTime(), 3.f, 1e-4f);
    EXPECT_EQ(Anim.GetLoop(), 0);
    Anim.SetAnim(1); // already current: the policy stays
    EXPECT_EQ(Anim.GetLoop(), 0);
    Anim.SetAnim(2);
    EXPECT_EQ(Anim.GetTime(), 0.f);
    Anim.SetAnimFrame(4);
    Anim.ChangeAnim(0);
    EXPECT_EQ(Anim.GetAnim(), 0);
    EXPECT_EQ(Anim.GetTime(), 4.f);
}

TEST_F(AnimObjectTest, LoopingWrapsAndPlayingOnceRestsOnTheLastTick)
{
    Anim.SetAnim(2); // 6 ticks, looping
    Anim.SetAnimFrame(5);
    Anim.Update(100);
    EXPECT_NEAR(Anim.GetTime(), 2.f, 1e-4f);

    Anim.SetAnim(0, 0); // 10 ticks, once
    Anim.Restart();
    Anim.SetAnimFrame(8);
    Anim.Update(33);
    EXPECT_FALSE(Anim.IsAnimOver()); // 8.99 + 0.99 < 10
    Anim.Update(100);
    EXPECT_EQ(Anim.GetTime(), 9.f);
    EXPECT_TRUE(Anim.IsAnimOver());
    EXPECT_FALSE(Anim.IsPlayingAnim());

    Anim.SetAnim(3, 0); // one tick: never playing, never over
    Anim.Update(1000);
    EXPECT_FALSE(Anim.IsAnimOver());
    EXPECT_FALSE(Anim.IsPlayingAnim());

    Anim.SetAnim(4); // empty: the time stays at 0
    Anim.Update(100);
    EXPECT_EQ(Anim.GetTime(), 0.f);
    EXPECT_EQ(Anim.GetNumFramesInAnim(-1), 0);
    EXPECT_EQ(Anim.GetNumKeyFramesInAnim(0), 1);
    EXPECT_EQ(Anim.GetNumAnims(), 5);
}

TEST(PlayPolicyTest, LoopWrapsBothWays)
{
    const float cases[][2] = {{0.f, 0.f}, {2.5f, 2.5f}, {10.f, 0.f}, {23.f, 3.f}, {-1.f, 9.f}, {-25.f, 5.f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(PlayPolicy_Loop(0.f, 10.f, c[0]), c[1]) << c[0];
    EXPECT_EQ(PlayPolicy_Onetime(0.f, 10.f, 42.f), 42.f);
    EXPECT_EQ(FSelect(0.f, 1.f, 2.f), 1.f);
    EXPECT_EQ(FSelect(-0.5f, 1.f, 2.f), 2.f);
}

TEST_F(AnimObjectTest, DrawRoundsThePositionAndPaintsTheFrameOfTheTime)
{
    RecordingDriver* driver = new RecordingDriver();
    ASprite::Renderer* renderer = new ASprite::Renderer(-1, driver);
    Anim.SetHudScale(1.f, 1.f);
    Anim.SetAnim(1);
    Anim.SetPosition(10.5f, -3.6f, 7.f);
    renderer->Begin();
    Anim.Draw();
    renderer->End();
    ASSERT_EQ(driver->Draws.size(), 1u);
    // (int)(10.5 + 0.5) = 11 and (int)(−3.6 + 0.5) = −3 (toward zero).
    EXPECT_EQ(driver->Draws[0].value(korin::video::EVA_POSITION, 5, 0), 11.f);
    EXPECT_EQ(driver->Draws[0].value(korin::video::EVA_POSITION, 5, 1), -3.f);
    ASprite::Renderer::Clear();
    driver->drop();
}
