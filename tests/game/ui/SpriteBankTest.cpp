// Sprite banks: the one-time byte-order conversion and the checks that keep it inside the
// bank, animation timing, names and pixels, and the quads that painting hands to the batcher
// (read back from a recording driver).

#include <gtest/gtest.h>

#include <cstring>

#include "engine/io/LittleEndian.h"
#include "game/ui/ASprite.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/SpriteBankWriter.h"

using namespace tarn::test;
using korin::video::EVA_POSITION;
using korin::video::EVA_TEXCOORD0;

namespace {

// Two images with palettes, a frame with two modules, and an animation of three frames of
// 2, 3 and 4 ticks.
SpriteBank richBank()
{
    SpriteBank bank = squareBank(3, 16, 2);
    BankImage image;
    image.width = 4;
    image.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    image.palette = {0xFF000000u, 0x00112233u, 0x00445566u, 0x778899AAu};
    bank.images = {image, image};
    bank.modules[1].image = 1;
    bank.rects = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    bank.frames[0].firstRect = 1;
    BankFrameModule second;
    second.module = 1;
    second.x = 20;
    second.y = -4;
    second.flags = 3;
    bank.frames[0].modules.push_back(second);
    BankAnim walk;
    walk.name = "Walk";
    for (int i = 0; i < 3; ++i)
    {
        BankAFrame aframe;
        aframe.frame = static_cast<std::uint16_t>(i);
        aframe.duration = static_cast<std::uint16_t>(2 + i);
        walk.frames.push_back(aframe);
    }
    bank.anims.push_back(walk);
    bank.anims.push_back(BankAnim{{}, "Empty"});
    return bank;
}

std::vector<std::uint8_t> bytesOf(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

} // namespace

TEST(SpriteBankTest, ABigEndianBankIsConvertedOnceToTheLittleEndianBank)
{
    const SpriteBank bank = richBank();
    const std::vector<std::uint8_t> little = bytesOf(buildSpriteBank(bank));
    std::vector<std::uint8_t> big = bytesOf(buildSpriteBank(bank, true));
    ASSERT_EQ(big.size(), little.size());

    ASprite first(big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(big, little);
    // A second sprite over the same bank (a second load) finds nothing to convert.
    ASprite second(first);
    EXPECT_EQ(big, little);
    EXPECT_EQ(second.GetData(), big.data());
    EXPECT_EQ(second.GetNumberOfAnims(), 5);

    std::vector<std::uint8_t> copy = little;
    ASprite plain(copy.data(), static_cast<int>(copy.size()));
    EXPECT_EQ(copy, little);
    EXPECT_EQ(plain.GetNumberOfFrames(), 3);
}

TEST(SpriteBankTest, BanksWhoseTablesLeaveTheBytesAreRefusedUntouched)
{
    const std::string good = buildSpriteBank(richBank());
    struct Case
    {
        const char* what;
        int word;
        std::uint32_t value;
        std::size_t size;
    };
    const Case cases[] = {
        {"short header", -1, 0, 40},
        {"cut before the last table", -1, 0, good.size() - 200},
        {"frame table beyond the end", bankOffsetWord(3) / 4, 0x7FFFFFF0u, good.size()},
        {"negative module count", bankCountWord(1) / 4, 0xFFFFFF00u, good.size()},
        {"table over the header", bankOffsetWord(5) / 4, 8, good.size()},
        {"huge animation-frame count", bankCountWord(6) / 4, 0x0FFFFFFFu, good.size()},
        // Read little-endian this word is 0x00010000: the bank is taken for big-endian.
        {"little-endian with 65536 images", 0, 0x00010000u, good.size()},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bytes = bytesOf(good);
        if (c.word >= 0)
            korin::io::le::putU32(bytes.data() + 4 * c.word, c.value);
        bytes.resize(c.size);
        const std::vector<std::uint8_t> before = bytes;
        testing::internal::CaptureStdout();
        ASprite sprite(bytes.data(), static_cast<int>(bytes.size()));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(sprite.GetData(), nullptr) << c.what;
        EXPECT_EQ(bytes, before) << c.what;
        EXPECT_NE(log.find("ASprite: bank of"), std::string::npos) << c.what;
        EXPECT_EQ(sprite.GetNumberOfAnims(), 0) << c.what;
        EXPECT_EQ(sprite.GetAnimDuration(0), 0) << c.what;
    }
}

TEST(SpriteBankTest, APaletteOverTheHeaderLeavesTheCheckedHeaderAsItWas)
{
    const SpriteBank bank = richBank();
    std::vector<std::uint8_t> big = bytesOf(buildSpriteBank(bank, true));
    // The first image's palette offset (big-endian, at byte 12 of the image table's first
    // record) points at the bank's first byte.
    const std::uint32_t images = (std::uint32_t(big[28]) << 24) | (big[29] << 16) | (big[30] << 8) | big[31];
    for (int i = 0; i < 4; ++i)
        big[images + 12 + i] = 0;
    ASprite sprite(big.data(), static_cast<int>(big.size()));
    ASSERT_NE(sprite.GetData(), nullptr);
    EXPECT_EQ(sprite.GetNumberOfFrames(), 3);
    EXPECT_EQ(sprite.GetNumberOfAnims(), 5);
    EXPECT_EQ(sprite.GetAnimDuration(3), 9);
}

TEST(SpriteBankTest, AnimationTimingFramesRectanglesAndNames)
{
    std::vector<std::uint8_t> bytes = bytesOf(buildSpriteBank(richBank()));
    ASprite sprite(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(sprite.GetData(), nullptr);
    const int walk = sprite.GetAnimIdx("WALK");
    ASSERT_EQ(walk, 3);
    EXPECT_EQ(sprite.GetAnimDuration(walk), 9);
    // Frames last 2, 3 and 4 ticks: [0, 2), [2, 5), [5, 9).
    const int expected[][2] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 2}, {100, 2}};
    for (const auto& e : expected)
        EXPECT_EQ(sprite.GetAFrame(walk, e[0]), e[1]) << "time " << e[0];
    EXPECT_EQ(sprite.GetAFrameTime(walk, 1), 3);
    EXPECT_EQ(sprite.GetFrameFromAFrame(walk, 2), 2);
    EXPECT_EQ(sprite.GetFrameFromAFrame(walk, 3), -1);

    const int empty = sprite.GetAnimIdx("empty");
    EXPECT_EQ(sprite.GetAnimDuration(empty), 0);
    EXPECT_EQ(sprite.GetAFrame(empty, 0), -1);
    EXPECT_EQ(sprite.GetAnimIdx("run"), -1);
    EXPECT_EQ(sprite.GetFrameIdx("FRAME2"), 2);
    EXPECT_EQ(sprite.GetModuleIdx("frame2"), -1);

    rect r{};
    ASSERT_TRUE(sprite.GetAnimFrameBoundingRect(walk, 1, r));
    EXPECT_EQ(r.right, 16);
    ASSERT_TRUE(sprite.GetFrameRect(0, 0, r));
    EXPECT_EQ(r.left, 5);
    EXPECT_FALSE(sprite.GetFrameRect(0, 1, r));
    EXPECT_FALSE(sprite.GetFrameBoundingRect(3, r));
}

TEST(SpriteBankTest, PixelQueryReadsTheColourOfTheFirstModuleUnderThePoint)
{
    SpriteBank bank = richBank();
    // Module 0 now shows the image from its sheet position (1, 0), 3 × 2 pixels.
    bank.modules[0].x = 1;
    bank.modules[0].width = 3;
    bank.modules[0].height = 2;
    std::vector<std::uint8_t> bytes = bytesOf(buildSpriteBank(bank, true));
    ASprite sprite(bytes.data(), static_cast<int>(bytes.size()));
    int fmodule = -1;
    int colour = -1;
    // Point (1, 1) of the frame is image pixel (2, 1): index 1, colour 0x112233.
    ASSERT_TRUE(sprite.GetPixelInfoInFrame(0, 1, 1, fmodule, colour));
    EXPECT_EQ(fmodule, 0);
    EXPECT_EQ(colour, 0x112233);
    // Point (2, 0) is pixel (3, 0): index 3, whose colour keeps its low 24 bits.
    ASSERT_TRUE(sprite.GetPixelInfoInFrame(0, 2, 0, fmodule, colour));
    EXPECT_EQ(colour, 0x8899AA);
    EXPECT_FALSE(sprite.GetPixelInfoInFrame(0, 10, 30, fmodule, colour));
}

namespace {

class SpritePaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Driver = new RecordingDriver();
        Renderer = new ASprite::Renderer(-1, Driver);
        Renderer->SetTextureScale(1.f / 1024.f, 1.f / 1024.f);
        Bytes = bytesOf(buildSpriteBank(richBank()));
        Sprite = new ASprite(Bytes.data(), static_cast<int>(Bytes.size()));
        Sprite->SetHudScale(1.f, 1.f);
    }
    void TearDown() override
    {
        delete Sprite;
        ASprite::Renderer::Clear();
        EXPECT_EQ(ASprite::s_renderer, nullptr);
        Driver->drop();
    }

    // Destination (left, top, right, bottom) and source corners (u0, v0, u1, v1) in sheet
    // pixels of quad `q` of draw `d`, from its last vertex (left, top) and first (right, bottom).
    std::array<float, 8> quad(std::size_t d, std::uint32_t q) const
    {
        const RecordedDraw& draw = Driver->Draws.at(d);
        const std::uint32_t tl = q * 6 + 5;
        const std::uint32_t br = q * 6;
        return {draw.value(EVA_POSITION, tl, 0),         draw.value(EVA_POSITION, tl, 1),
                draw.value(EVA_POSITION, br, 0),         draw.value(EVA_POSITION, br, 1),
                draw.value(EVA_TEXCOORD0, tl, 0) * 1024, draw.value(EVA_TEXCOORD0, tl, 1) * 1024,
                draw.value(EVA_TEXCOORD0, br, 0) * 1024, draw.value(EVA_TEXCOORD0, br, 1) * 1024};
    }

    RecordingDriver* Driver = nullptr;
    ASprite::Renderer* Renderer = nullptr;
    std::vector<std::uint8_t> Bytes;
    ASprite* Sprite = nullptr;
};

} // namespace

TEST_F(SpritePaintTest, MirrorFlagsOfTheFrameModuleAndThePaintCombine)
{
    Renderer->Begin();
    Sprite->PaintFrame(0, 100, 50, 0, ASprite::k_flipX, nullptr, nullptr);
    Renderer->End();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].PrimitiveCount, 4u);
    // Module 0 (16 × 16 at offset 0) mirrored by the paint flag: x moves by −16.
    // Its image mirrored by texture coordinates: the quad's left edge shows the sheet's x 16.
    EXPECT_EQ(quad(0, 0), (std::array<float, 8>{84, 50, 100, 66, 16, 0, 0, 16}));
    // Module 1 at (20, −4) with both mirror bits: its offset is mirrored horizontally by the
    // paint flag (100 − 20 − 16), and its image vertically only (the horizontal toggles cancel).
    EXPECT_EQ(quad(0, 1), (std::array<float, 8>{64, 46, 80, 62, 16, 16, 32, 0}));
    EXPECT_EQ(Driver->Draws[0].value(korin::video::EVA_COLOR0, 6, 3), 255.f);
}

TEST_F(SpritePaintTest, ScalesAndClippingPlaceTheQuad)
{
    struct Case
    {
        float hudX, hudY, scaleX, scaleY;
        bool clip;
        std::array<float, 4> dest;
    };
    const Case cases[] = {
        {1.f, 1.f, 1.f, 1.f, false, {10, 20, 26, 36}},
        {2.f, 0.5f, 1.f, 1.f, false, {20, 10, 52, 18}},
        {1.f, 1.f, 2.f, 0.5f, false, {2, 24, 34, 32}},
        {1.f, 1.f, 1.f, 1.f, true, {12, 20, 20, 30}},
    };
    for (const Case& c : cases)
    {
        Driver->Draws.clear();
        ASprite sprite(*Sprite);
        sprite.SetHudScale(c.hudX, c.hudY);
        sprite.SetScale(c.scaleX, c.scaleY);
        if (c.clip)
            sprite.SetClip(korin::core::rect<int>(12, 20, 20, 30));
        Renderer->Begin();
        sprite.PaintModule(0, 10, 20, 0, 0, nullptr, nullptr);
        Renderer->End();
        ASSERT_EQ(Driver->Draws.size(), 1u);
        const auto q = quad(0, 0);
        EXPECT_EQ((std::array<float, 4>{q[0], q[1], q[2], q[3]}), c.dest) << c.hudX << " " << c.scaleX << " " << c.clip;
    }
}

TEST_F(SpritePaintTest, MoreThanOneBufferOfQuadsIsDrawnInTwoBatches)
{
    Renderer->Begin();
    for (int i = 0; i < 171; ++i)
        Sprite->PaintModule(0, i, 0, 0, 0, nullptr, nullptr);
    Renderer->End();
    ASSERT_EQ(Driver->Draws.size(), 2u);
    EXPECT_EQ(Driver->Draws[0].VertexCount >= 1020u, true);
    EXPECT_EQ(Driver->Draws[0].PrimitiveCount, 340u);
    EXPECT_EQ(Driver->Draws[1].PrimitiveCount, 2u);
    // The quad after the flush is the 171st.
    EXPECT_EQ(quad(1, 0)[0], 170.f);
    EXPECT_EQ(Renderer->GetVertexCount(), 6);
}

TEST_F(SpritePaintTest, AnimationFramesPaintTheirFrameWithTheirFlags)
{
    SpriteBank bank = richBank();
    bank.anims[3].frames[0].flags = 1; // mirrors horizontally through the paint flags' low bits
    std::vector<std::uint8_t> bytes = bytesOf(buildSpriteBank(bank));
    ASprite sprite(bytes.data(), static_cast<int>(bytes.size()));
    sprite.SetHudScale(1.f, 1.f);
    sprite.SetAlpha(128);
    Renderer->Begin();
    sprite.PaintAFrame(3, 1, 5, 5, 0, 0, nullptr, nullptr);
    sprite.PaintAFrame(4, 0, 5, 5, 0, 0, nullptr, nullptr); // empty: nothing
    Renderer->End();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].PrimitiveCount, 2u);
    EXPECT_EQ(quad(0, 0)[0], 5.f);
    EXPECT_EQ(Driver->Draws[0].value(korin::video::EVA_COLOR0, 0, 3), 128.f);
}
