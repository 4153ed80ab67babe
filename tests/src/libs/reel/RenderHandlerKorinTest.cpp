// The engine's render handler: a frame drawn on real GL pixels with the driver's state put back,
// masks cut with the depth buffer (nested ones intersected), bitmaps as textures, and the batch
// that gathers draws into single driver calls (checked on the recording driver).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/IDevice.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/image.h"
#include "tests/src/libs/reel/KorinHandlerFixture.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/RecordingDriver.h"

using namespace korin;
using tarn::test::Black;
using tarn::test::Blue;
using tarn::test::Red;
using tarn::test::White;

namespace {

class KorinHandler : public tarn::test::KorinHandlerFixture
{
};

const reel::rgba kRed(255, 0, 0, 255);
const reel::rgba kBlue(0, 0, 255, 255);

TEST_F(KorinHandler, AStripFillsItsPixelsAndTheDriverStateComesBack)
{
    core::CMatrix4<float> marker;
    marker[12] = 7.0f;
    marker.setDefinitelyIdentityMatrix(false);
    Driver->setTransform(video::ETS_VIEW, marker);
    Driver->setOption(video::EVDO_BATCHING, true);
    Driver->setColorMask(true, false, true, false);
    video::detail::driver::SRenderState before;
    Driver->getRenderState(before);

    beginFrame();
    EXPECT_EQ(Driver->getOptions() & video::EVDO_BATCHING, 0u);
    fillRect(0, 0, 32, 64, kRed);
    endFrame();

    EXPECT_EQ(screenPixel(8, 8), Red);
    EXPECT_EQ(screenPixel(31, 60), Red);
    EXPECT_EQ(screenPixel(40, 8), Black);
    EXPECT_EQ(Driver->getTransform(video::ETS_VIEW)[12], 7.0f);
    EXPECT_NE(Driver->getOptions() & video::EVDO_BATCHING, 0u);
    video::detail::driver::SRenderState after;
    Driver->getRenderState(after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    Driver->setOption(video::EVDO_BATCHING, false);
    for (const auto& line : Log.Lines)
        EXPECT_EQ(line.text.find("unsupported"), std::string::npos) << line.text;
}

TEST_F(KorinHandler, ContentShowsOnlyInsideItsMasksAndTheOuterMaskClipsAgainAfterTheInnerEnds)
{
    beginFrame();
    // Outer mask: the left half.
    Handler->begin_submit_mask();
    fillRect(0, 0, 32, 64, kRed);
    Handler->end_submit_mask();
    fillRect(0, 0, 64, 64, kRed);
    // Inner mask: the top half, overlapping the outer one half-way.
    Handler->begin_submit_mask();
    fillRect(0, 0, 64, 32, kRed);
    Handler->end_submit_mask();
    // The overlap (the top-left quarter) as whole triangles, degenerate joins allowed.
    EXPECT_GT(Handler->get_mask_triangles(1).size(), 0);
    EXPECT_EQ(Handler->get_mask_triangles(1).size() % 3, 0);
    fillRect(0, 0, 64, 64, kBlue);
    Handler->disable_mask();
    // Clipped to the outer mask again: white covers the lower left, not the right.
    fillRect(0, 40, 64, 64, reel::rgba(255, 255, 255, 255));
    Handler->disable_mask();
    endFrame();

    EXPECT_EQ(screenPixel(8, 8), Blue);   // both masks
    EXPECT_EQ(screenPixel(8, 36), Red);   // outer only
    EXPECT_EQ(screenPixel(8, 50), White); // outer, after the inner ended
    EXPECT_EQ(screenPixel(48, 8), Black); // inner only
    EXPECT_EQ(screenPixel(48, 50), Black);
    EXPECT_EQ(Handler->get_mask_level(), 0);
    Handler->disable_mask(); // at level 0: ignored
    EXPECT_EQ(Handler->get_mask_level(), 0);
}

TEST_F(KorinHandler, BitmapsDrawTheirPixelsAndAlphaTexturesDrawWhite)
{
    // A 2 × 2 RGBA bitmap: red, blue / white, transparent.
    std::uint8_t pixels[16] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
    reel::image_rgba image(2, 2);
    std::memcpy(image.m_data, pixels, sizeof pixels);
    reel::smart_ptr<reel::bitmap_info> bitmap = Handler->create_bitmap_info_rgba(&image);
    bitmap->set_min_filter(reel::bitmap_info::FILTER_NEAREST);
    bitmap->set_mag_filter(reel::bitmap_info::FILTER_NEAREST);

    // An alpha-only texture of the host, opaque everywhere.
    boost::intrusive_ptr<video::ITexture> alpha =
        Driver->getTextureManager()->addTexture(core::dimension2d<int>(4, 4), "alpha_only", video::EPF_A8, false);
    ASSERT_TRUE(alpha);
    if (std::uint8_t* p = static_cast<std::uint8_t*>(alpha->lock(false)))
    {
        std::memset(p, 255, 16);
        alpha->unlock();
    }
    reel::smart_ptr<reel::bitmap_info> host = Handler->create_bitmap_info_texture(alpha.get());

    beginFrame();
    Handler->m_pixel_snap = false;
    reel::matrix m;
    Handler->draw_bitmap(m, bitmap.get_ptr(), reel::rect(0, 32 * 20, 0, 32 * 20), reel::rect(0, 1, 0, 1), reel::rgba(255, 255, 255, 255));
    Handler->draw_bitmap(m, host.get_ptr(), reel::rect(40 * 20, 60 * 20, 40 * 20, 60 * 20), reel::rect(0, 1, 0, 1), kRed);
    endFrame();

    EXPECT_EQ(screenPixel(8, 8), Red);
    EXPECT_EQ(screenPixel(24, 8), Blue);
    EXPECT_EQ(screenPixel(8, 24), White);
    EXPECT_EQ(screenPixel(24, 24), Black);
    EXPECT_EQ(screenPixel(50, 50), Red); // (0, 0, 0, 1) + (1, 1, 1, 0), times the red vertex colour
}

// ---- bitmaps ----

TEST_F(KorinHandler, AlphaBitmapsAreWhiteWithTheirBytesAsAlpha)
{
    std::uint8_t bytes[4] = {0, 128, 255, 64};
    reel::smart_ptr<reel::bitmap_info> bitmap = Handler->create_bitmap_info_alpha(2, 2, bytes);
    EXPECT_EQ(bitmap->get_internal_width(), 2);
    bitmap->layout();
    auto* ogl = dynamic_cast<reel::bitmap_info_ogl*>(bitmap.get_ptr());
    ASSERT_TRUE(ogl && ogl->get_texture());
    const boost::intrusive_ptr<video::CImage>& image = ogl->get_texture()->getSourceImage();
    ASSERT_TRUE(image);
    // Alpha, red, green, blue.
    EXPECT_EQ(image->getPixelFormat(), video::EPF_A8R8G8B8);
    const std::uint8_t expected[16] = {0, 255, 255, 255, 128, 255, 255, 255, 255, 255, 255, 255, 64, 255, 255, 255};
    EXPECT_EQ(std::memcmp(image->getData(), expected, 16), 0);
}

// The CPU pixels are alpha, red, green, blue; the texture manager converts them to the driver's
// byte order when it makes the texture.
TEST_F(KorinHandler, CpuImagesHoldAlphaFirstAndTexturesTakeTheDriversOrder)
{
    reel::image_rgba* rgba = reel::create_rgba(2, 1);
    reel::image_rgb* rgb = reel::create_rgb(1, 1);
    ASSERT_TRUE(rgba && rgb);
    const std::uint8_t pixels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::memcpy(rgba->m_data, pixels, 8);
    const std::uint8_t colour[3] = {1, 2, 3};
    std::memcpy(rgb->m_data, colour, 3);
    reel::smart_ptr<reel::bitmap_info> fromRgba = Handler->create_bitmap_info_rgba(rgba);
    reel::smart_ptr<reel::bitmap_info> fromRgb = Handler->create_bitmap_info_rgb(rgb);
    reel::delete_internal(rgba);
    reel::delete_internal(rgb);
    const std::vector<std::uint8_t> argb[2] = {{40, 10, 20, 30, 80, 50, 60, 70}, {255, 1, 2, 3}};
    int i = 0;
    for (reel::bitmap_info* bitmap : {fromRgba.get_ptr(), fromRgb.get_ptr()})
    {
        bitmap->layout();
        video::ITexture* texture = dynamic_cast<reel::bitmap_info_ogl*>(bitmap)->get_texture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getPixelFormat(), video::EPF_R8G8B8A8);
        const boost::intrusive_ptr<video::CImage>& image = texture->getSourceImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getPixelFormat(), video::EPF_A8R8G8B8);
        const std::uint8_t* data = static_cast<const std::uint8_t*>(image->getData());
        EXPECT_EQ(argb[i], std::vector<std::uint8_t>(data, data + argb[i].size()));
        ++i;
    }
}

// A bitmap the CPU writes (a glyph atlas) keeps its pixels when it becomes a texture: a lock
// hands out the texture's copy of them, and what the lock does not write still shows.
TEST_F(KorinHandler, WritableBitmapsKeepTheirPixelsAcrossLayoutAndLock)
{
    // Red, blue / white, transparent.
    reel::image_rgba image(2, 2);
    const std::uint8_t pixels[16] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
    std::memcpy(image.m_data, pixels, sizeof pixels);
    reel::smart_ptr<reel::bitmap_info> atlas = Handler->create_bitmap_info_rgba(&image);
    atlas->set_writable();
    atlas->set_min_filter(reel::bitmap_info::FILTER_NEAREST);
    atlas->set_mag_filter(reel::bitmap_info::FILTER_NEAREST);
    atlas->layout();
    Log.Lines.clear();
    std::uint8_t* written = atlas->lock();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(0, std::memcmp(written, pixels, sizeof pixels));
    // The bottom-right pixel becomes white; the others are left as they are.
    std::memset(written + 12, 255, 4);
    atlas->unlock();
    for (const auto& line : Log.Lines)
        EXPECT_EQ(line.text.find("reallocating"), std::string::npos) << line.text;

    beginFrame();
    Handler->m_pixel_snap = false;
    Handler->draw_bitmap(reel::matrix(), atlas.get_ptr(), reel::rect(0, 32 * 20, 0, 32 * 20), reel::rect(0, 1, 0, 1),
                         reel::rgba(255, 255, 255, 255));
    endFrame();
    EXPECT_EQ(screenPixel(8, 8), Red);
    EXPECT_EQ(screenPixel(24, 8), Blue);
    EXPECT_EQ(screenPixel(8, 24), White);
    EXPECT_EQ(screenPixel(24, 24), White);
}

TEST_F(KorinHandler, TexturesHaveNamesOfTheirOwnAndLeaveWithTheirBitmap)
{
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    reel::smart_ptr<reel::bitmap_info> a = Handler->create_bitmap_info_alpha(2, 2, bytes);
    reel::smart_ptr<reel::bitmap_info> b = Handler->create_bitmap_info_alpha(2, 2, bytes);
    reel::smart_ptr<reel::bitmap_info> t1 = Handler->create_bitmap_info_target(8, 8);
    reel::smart_ptr<reel::bitmap_info> t2 = Handler->create_bitmap_info_target(8, 8);
    a->layout();
    b->layout();
    auto texture = [](reel::bitmap_info* bitmap) { return dynamic_cast<reel::bitmap_info_ogl*>(bitmap)->get_texture(); };
    const std::string nameA = texture(a.get_ptr())->getName(), nameB = texture(b.get_ptr())->getName();
    const std::string target1 = texture(t1.get_ptr())->getName(), target2 = texture(t2.get_ptr())->getName();
    EXPECT_EQ(nameA.rfind("bitmap_info_ogl_0x", 0), 0u) << nameA;
    EXPECT_NE(nameA, nameB);
    EXPECT_EQ(target1, "reel_target");
    EXPECT_NE(target1, target2);
    EXPECT_NE(texture(t1.get_ptr()), texture(t2.get_ptr()));

    auto& textures = Driver->getTextureManager()->getTextures();
    a = nullptr;
    t1 = nullptr;
    EXPECT_EQ(textures.getId(nameA.c_str()), video::CTextureManager::InvalidId);
    EXPECT_NE(textures.getId(nameB.c_str()), video::CTextureManager::InvalidId);
    EXPECT_EQ(textures.getId(target1.c_str()), video::CTextureManager::InvalidId);
    EXPECT_NE(textures.getId(target2.c_str()), video::CTextureManager::InvalidId);

    // A host texture adopted by a bitmap that made its own stays registered after the bitmap.
    boost::intrusive_ptr<video::ITexture> hostTexture =
        Driver->getTextureManager()->addTexture(core::dimension2d<int>(4, 2), "host", video::EPF_R8G8B8A8, false);
    b->set_texture(hostTexture.get());
    EXPECT_EQ(textures.getId(nameB.c_str()), video::CTextureManager::InvalidId);
    EXPECT_EQ(b->get_width(), 4);
    EXPECT_EQ(b->get_height(), 2);
    b = nullptr;
    EXPECT_NE(textures.getId("host"), video::CTextureManager::InvalidId);

    // An empty bitmap makes no texture and locks to null.
    reel::smart_ptr<reel::bitmap_info> empty = Handler->create_bitmap_info_empty();
    EXPECT_EQ(empty->lock(), nullptr);
    EXPECT_FALSE(empty->is_layout());
}

// An image file's bytes are handed over, not copied: the bitmap holds the very buffer until it
// goes, and empty bytes (no image to load) are let go of at once. The sanitizers see a leak or a
// second free of either.
TEST_F(KorinHandler, NativeBitmapsTakeOverTheBytesHandedToThem)
{
    const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    reel::membuf* file = new (swf::MEMHINT_DEFAULT) reel::membuf(bytes, 5);
    reel::smart_ptr<reel::bitmap_info> native = Handler->create_bitmap_info_native(16, 8, file);
    auto* ogl = dynamic_cast<reel::bitmap_info_ogl*>(native.get_ptr());
    ASSERT_TRUE(ogl);
    EXPECT_EQ(ogl->get_native(), file);
    EXPECT_EQ(native->get_width(), 16);
    EXPECT_EQ(native->get_height(), 8);

    reel::smart_ptr<reel::bitmap_info> empty =
        Handler->create_bitmap_info_native(4, 4, new (swf::MEMHINT_DEFAULT) reel::membuf());
    EXPECT_EQ(dynamic_cast<reel::bitmap_info_ogl*>(empty.get_ptr())->get_native(), nullptr);
    reel::smart_ptr<reel::bitmap_info> none = Handler->create_bitmap_info_native(4, 4, nullptr);
    EXPECT_FALSE(none->is_layout());

    // Bytes that are no image make no texture, and stay with the bitmap until it lets them go.
    native->layout();
    EXPECT_FALSE(native->is_layout());
    EXPECT_EQ(ogl->get_native(), file);
    native->unlayout();
    EXPECT_EQ(ogl->get_native(), nullptr);
}

TEST_F(KorinHandler, OnlyTargetBitmapsArePushedAndOnlyWhatWasPushedIsPopped)
{
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    reel::smart_ptr<reel::bitmap_info> plain = Handler->create_bitmap_info_alpha(2, 2, bytes);
    reel::smart_ptr<reel::bitmap_info> target = Handler->create_bitmap_info_target(16, 16);
    const std::uint32_t depth = Driver->getRenderTargetCount();
    Handler->set_target(plain.get_ptr());
    EXPECT_EQ(Driver->getRenderTargetCount(), depth);
    Handler->set_target(target.get_ptr());
    EXPECT_EQ(Driver->getRenderTargetCount(), depth + 1);
    Handler->set_target(nullptr);
    Handler->set_target(nullptr);
    EXPECT_EQ(Driver->getRenderTargetCount(), depth);
}

// ---- the batch, on the recording driver ----

class RecordingDevice : public tarn::test::HeadlessDevice
{
public:
    RecordingDevice()
    {
        Recorder = new tarn::test::RecordingDriver(this);
        VideoDriver = Recorder;
    }
    tarn::test::RecordingDriver* Recorder;
};

class KorinBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SavedRoot = m_gAppPath;
        Root = Folder.path();
        m_gAppPath = Root.data();
        tarn::test::bdae::writeReelEffectFiles(Root);
        Device = new RecordingDevice();
        Driver = Device->Recorder;
        Handler = reel::create_render_handler_korin(Driver);
        ASSERT_TRUE(Handler->batch().slot(0).material);
        Handler->begin_display(reel::rgba(), 0, 0, 64, 64, 0, 1280, 0, 1280);
        Handler->fill_style_color(0, kRed);
        Driver->clear();
    }
    void TearDown() override
    {
        reel::destroy_render_handler_korin(Handler);
        Device->drop();
        m_gAppPath = SavedRoot;
    }

    void strip(int n)
    {
        std::vector<float> coords(static_cast<std::size_t>(2 * n));
        for (int i = 0; i < n; ++i)
        {
            coords[2 * i] = static_cast<float>(i / 2);
            coords[2 * i + 1] = static_cast<float>(i % 2);
        }
        Handler->draw_mesh_strip(coords.data(), n);
    }

    tarn::test::TempFolder Folder{"tarn_reel_batch"};
    std::string Root;
    char* SavedRoot = nullptr;
    RecordingDevice* Device = nullptr;
    tarn::test::RecordingDriver* Driver = nullptr;
    reel::render_handler_korin* Handler = nullptr;
};

TEST_F(KorinBatch, StripsOfOneTextureShareOneDrawAndALineStripFlushesFirst)
{
    strip(10);
    strip(10);
    EXPECT_TRUE(Driver->Draws.empty());
    const float line[4] = {0, 0, 100, 100};
    Handler->line_style_color(kBlue);
    Handler->draw_line_strip(line, 2);
    ASSERT_EQ(Driver->Draws.size(), 2u);
    EXPECT_EQ(Driver->Draws[0].Primitives.getIndexCount(), 23u);
    EXPECT_EQ(Driver->Draws[0].Primitives.getPrimitiveType(), video::EPT_TRIANGLE_STRIP);
    EXPECT_EQ(Driver->Draws[0].VertexCount, 23u);
    EXPECT_EQ(Driver->Draws[1].Primitives.getPrimitiveType(), video::EPT_LINE_STRIP);
    EXPECT_EQ(Driver->Draws[1].Primitives.getIndexCount(), 2u);
}

TEST_F(KorinBatch, ABatchFlushesWhenTheNextDrawWouldFillItOrChangeItsType)
{
    strip(998); // 999 vertices queued with the trailing copy
    strip(21);  // 999 + 1 + 21 + 1 = 1022 ... joins
    EXPECT_TRUE(Driver->Draws.empty());
    strip(4);
    EXPECT_EQ(Driver->Draws.size(), 1u);
    const float tri[6] = {0, 0, 10, 0, 0, 10};
    Handler->draw_triangle_list(tri, 3, nullptr, 0);
    EXPECT_EQ(Driver->Draws.size(), 2u);
    Handler->flush();
    Handler->flush(); // nothing queued: nothing drawn
    EXPECT_EQ(Driver->Draws.size(), 3u);
    EXPECT_EQ(Driver->Draws[2].Primitives.getPrimitiveType(), video::EPT_TRIANGLES);
}

TEST_F(KorinBatch, LargeStripsGrowTheArraysAndOversizedOnesGoOutInWholeTriangles)
{
    strip(2000);
    Handler->flush();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].VertexCount, 2001u);
    EXPECT_GE(Handler->batch().getCapacity(), 2002);

    Driver->clear();
    strip(70000);
    Handler->flush();
    ASSERT_EQ(Driver->Draws.size(), 2u);
    std::uint32_t covered = 0;
    for (const auto& draw : Driver->Draws)
    {
        EXPECT_LE(draw.VertexCount, 65535u);
        covered += draw.VertexCount - 1 - 2; // trailing copy, two shared vertices
    }
    EXPECT_EQ(covered + 2, 70000u);

    // A batch never passes 65,535 vertices: 60,001 queued and 6,002 more go out apart.
    Driver->clear();
    strip(60000);
    strip(6000);
    Handler->flush();
    ASSERT_EQ(Driver->Draws.size(), 2u);
    EXPECT_EQ(Driver->Draws[0].VertexCount, 60001u);
    EXPECT_EQ(Driver->Draws[1].VertexCount, 6001u);

    Driver->clear();
    Handler->draw_mesh_strip(nullptr, 0); // empty: ignored
    strip(0);
    Handler->flush();
    EXPECT_TRUE(Driver->Draws.empty());
}

// Indexed triangles may use more indices than vertices; a plain list of the same texture queued
// behind them still joins the batch, and its indices land inside the index array.
TEST_F(KorinBatch, APlainListAfterIndexedTrianglesKeepsItsIndicesInsideTheArray)
{
    const struct
    {
        const char* what;
        int indexedDraws;
        int indicesPerDraw;
        int listVertices;
    } cases[] = {
        {"three draws of 300 indices, then 300 vertices", 3, 300, 300},
        // As full as the batch gets: 1023 of 1024 indices, then the longest list that joins.
        {"1023 indices, then 1017 vertices", 1, 1023, 1017},
    };
    const float tri[6] = {0, 0, 10, 0, 0, 10};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Driver->clear();
        std::vector<std::uint16_t> indices(static_cast<std::size_t>(c.indicesPerDraw));
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint16_t>(i % 3);
        for (int k = 0; k < c.indexedDraws; ++k)
            Handler->draw_triangle_list(tri, 3, indices.data(), c.indicesPerDraw);
        const int indexed = c.indexedDraws * c.indicesPerDraw;
        const int vertices = 3 * c.indexedDraws;
        ASSERT_EQ(Handler->batch().getIndexCount(), indexed);
        ASSERT_EQ(Handler->batch().getVertexCount(), vertices);

        std::vector<float> coords(static_cast<std::size_t>(2 * c.listVertices));
        for (std::size_t i = 0; i < coords.size(); ++i)
            coords[i] = static_cast<float>(i % 7);
        Handler->draw_triangle_list(coords.data(), c.listVertices, nullptr, 0);
        EXPECT_LE(Handler->batch().getIndexCount(), Handler->batch().getIndexRoom());
        Handler->flush();

        ASSERT_EQ(Driver->Draws.size(), 1u);
        const std::vector<std::uint32_t>& drawn = Driver->Draws[0].Indices;
        ASSERT_EQ(drawn.size(), static_cast<std::size_t>(indexed + c.listVertices));
        EXPECT_EQ(Driver->Draws[0].VertexCount, static_cast<std::uint32_t>(vertices + c.listVertices));
        // The list's indices follow the indexed ones and name its own vertices, in order.
        for (int i = 0; i < c.listVertices; ++i)
            ASSERT_EQ(drawn[static_cast<std::size_t>(indexed + i)], static_cast<std::uint32_t>(vertices + i)) << i;
    }
}

TEST_F(KorinBatch, TransparentFillsQueueNothingAndBadIndicesDropTheDraw)
{
    const float tri[6] = {0, 0, 10, 0, 0, 10};
    Handler->fill_style_color(0, reel::rgba(255, 0, 0, 0));
    Handler->draw_triangle_list(tri, 3, nullptr, 0);
    Handler->fill_style_color(0, kRed);
    const std::uint16_t bad[3] = {0, 1, 3};
    Handler->draw_triangle_list(tri, 3, bad, 3);
    Handler->flush();
    EXPECT_TRUE(Driver->Draws.empty());
    const std::uint16_t good[3] = {2, 1, 0};
    Handler->draw_triangle_list(tri, 3, good, 3);
    Handler->flush();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Indices, (std::vector<std::uint32_t>{2, 1, 0}));
}

TEST_F(KorinBatch, BlendModesChooseMaterialsAndMaskSubmissionHoldsItsOwn)
{
    const float tri[6] = {0, 0, 10, 0, 0, 10};
    const struct
    {
        int mode;
        int entry;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 3}, {4, 4}, {7, 0}, {13, 13}, {14, 0}, {99, 0}};
    for (const auto& c : cases)
    {
        Driver->clear();
        Handler->set_blend_mode(c.mode);
        Handler->draw_triangle_list(tri, 3, nullptr, 0);
        Handler->flush();
        ASSERT_EQ(Driver->Draws.size(), 1u) << c.mode;
        EXPECT_EQ(Driver->Draws[0].Material, Handler->batch().slot(c.entry).material.get()) << c.mode;
    }
    // The wire frame draws every blend mode with its own entry, in lines.
    Handler->set_wire_frame(true);
    Driver->clear();
    Handler->set_blend_mode(3);
    Handler->draw_triangle_list(tri, 3, nullptr, 0);
    Handler->flush();
    Handler->set_wire_frame(false);
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Material, Handler->batch().slot(16).material.get());
    EXPECT_EQ(reel::BufferedRenderer::passOf(Handler->batch().slot(16))->renderState.getPolygonModeFront(),
              video::EPM_LINE);

    Handler->set_blend_mode(0);
    Handler->begin_submit_mask();
    Handler->set_blend_mode(3); // ignored while the mask is submitted
    EXPECT_EQ(Handler->batch().getBlendMode(), reel::BufferedRenderer::MaskBlendMode);
    Handler->end_submit_mask();
    EXPECT_EQ(Handler->batch().getBlendMode(), 0);
    Handler->set_blend_mode(3);
    // The multiply pass now clips to the mask: depth test Equal, no depth writes.
    const video::SRenderPass* pass = reel::BufferedRenderer::passOf(Handler->batch().slot(3));
    ASSERT_TRUE(pass);
    EXPECT_TRUE(pass->renderState.getDepthTestEnable());
    EXPECT_EQ(pass->renderState.getDepthFunc(), video::ECF_EQUAL);
    EXPECT_FALSE(pass->renderState.getDepthMask());
    Handler->disable_mask();
    EXPECT_FALSE(pass->renderState.getDepthTestEnable());
    Handler->set_blend_mode(0);
}

TEST_F(KorinBatch, VisibilityQuadsSnapsBitmapFillsAndLineWidths)
{
    // The world is 1280 x 1280 twips; touching an edge is visible.
    EXPECT_TRUE(Handler->is_visible(reel::rect(-100, 0, -100, 0)));
    EXPECT_TRUE(Handler->is_visible(reel::rect(1280, 1300, 0, 10)));
    EXPECT_FALSE(Handler->is_visible(reel::rect(-100, -1, 0, 10)));
    EXPECT_FALSE(Handler->is_visible(reel::rect(0, 10, 1281, 1300)));

    // Quads: corners through the matrix, snapped to whole pixels, recorded and replayed.
    reel::render_cache cache;
    Handler->set_render_cache(&cache);
    reel::matrix m;
    m.m_[0][2] = 29.9f;
    Handler->draw_bitmap(m, &Handler->white_bitmap(), reel::rect(0, 100, -15, 50), reel::rect(0, 1, 0, 1), kBlue);
    Handler->set_render_cache(nullptr);
    Handler->flush();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    const float xs[4] = {20, 120, 20, 120}, ys[4] = {0, 0, 60, 60};
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Driver->Draws[0].value(video::EVA_POSITION, i, 0), xs[i]) << i;
        EXPECT_EQ(Driver->Draws[0].value(video::EVA_POSITION, i, 1), ys[i]) << i;
    }
    ASSERT_EQ(cache.entries.size(), 1);
    Handler->draw(&cache);
    Handler->flush();
    ASSERT_EQ(Driver->Draws.size(), 2u);
    EXPECT_EQ(Driver->Draws[1].Indices, Driver->Draws[0].Indices);
    EXPECT_EQ(Driver->Draws[1].value(video::EVA_POSITION, 3, 0), 120.0f);

    // A bitmap fill maps shape coordinates through its matrix onto the bitmap's size.
    std::vector<std::uint8_t> bytes(64 * 32, 255);
    reel::smart_ptr<reel::bitmap_info> bitmap = Handler->create_bitmap_info_alpha(64, 32, bytes.data());
    Handler->fill_style_bitmap(0, bitmap.get_ptr(), reel::matrix(), 0);
    const float tri[6] = {32, 16, 64, 0, 0, 32};
    Handler->draw_triangle_list(tri, 3, nullptr, 0);
    Handler->flush();
    ASSERT_EQ(Driver->Draws.size(), 3u);
    EXPECT_FLOAT_EQ(Driver->Draws[2].value(video::EVA_TEXCOORD0, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(Driver->Draws[2].value(video::EVA_TEXCOORD0, 0, 1), 0.5f);

    // Lines: 100 twips under a matrix scaling by 2 are 10 pixels wide.
    reel::matrix scale;
    scale.m_[0][0] = scale.m_[1][1] = 2.0f;
    Handler->set_matrix(scale);
    Handler->line_style_color(kRed);
    Handler->line_style_width(100);
    const float line[4] = {0, 0, 10, 10};
    Handler->draw_line_strip(line, 2);
    EXPECT_FLOAT_EQ(reel::BufferedRenderer::passOf(Handler->batch().slot(0))->renderState.LineWidth, 10.0f);

    Handler->reset();
    EXPECT_FALSE(Handler->batch().getTexture());

    // Snapping far outside any screen stays inside the integer range.
    reel::matrix far;
    far.m_[0][2] = 1.0e20f;
    far.m_[1][2] = std::nanf("");
    Driver->clear();
    Handler->draw_bitmap(far, &Handler->white_bitmap(), reel::rect(0, 1, 0, 1), reel::rect(0, 1, 0, 1), kBlue);
    Handler->flush();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].value(video::EVA_POSITION, 0, 0), 1.0e9f);
}

TEST(KorinHandlerWithoutEffects, LogsAndDrawsNothing)
{
    // Without a driver every operation is inert.
    reel::render_handler_korin* none = reel::create_render_handler_korin(nullptr);
    none->begin_display(reel::rgba(), 0, 0, 64, 64, 0, 1280, 0, 1280);
    none->begin_submit_mask();
    none->draw_bitmap(reel::matrix(), &none->white_bitmap(), reel::rect(0, 1, 0, 1), reel::rect(0, 1, 0, 1), kRed);
    none->end_submit_mask();
    none->disable_mask();
    none->end_display();
    reel::destroy_render_handler_korin(none);

    tarn::test::TempFolder folder("tarn_reel_noeffects");
    char* saved = m_gAppPath;
    std::string root = folder.path();
    m_gAppPath = root.data();
    RecordingDevice* device = new RecordingDevice();
    reel::render_handler_korin* handler = reel::create_render_handler_korin(device->Recorder);
    handler->begin_display(reel::rgba(), 0, 0, 64, 64, 0, 1280, 0, 1280);
    handler->fill_style_color(0, kRed);
    const float tri[6] = {0, 0, 10, 0, 0, 10};
    handler->draw_triangle_list(tri, 3, nullptr, 0);
    handler->end_display();
    EXPECT_TRUE(device->Recorder->Draws.empty());
    reel::destroy_render_handler_korin(handler);
    device->drop();
    m_gAppPath = saved;
}

} // namespace
