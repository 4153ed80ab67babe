// GL textures of the OpenGL ES 2 driver on a real context: the pixel-format table, creation
// checks, uploads read back through a framebuffer, texture units, maps and PVRTC files that
// the device cannot sample directly.

#include "tests/engine/video/opengles2/GLResourceFixture.h"

#include <cstring>
#include <numeric>

#include "engine/io/IFileSystem.h"
#include "engine/video/C2DDriver.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"
#include "tests/engine/io/AppFolder.h"
#include "tools/writers/BmpWriter.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/PvrWriter.h"
#include "tools/writers/TgaWriter.h"

namespace korin::video {
namespace {

using tarn::test::GLDriverFixture;
using Bytes = std::vector<std::uint8_t>;

// Shared helpers for the tests below. The usual path is to create a texture, write its CPU copy
// with fill(), call bind() to send that copy to GL, and compare what readTexture() returns as RGBA
// bytes. Until bind() runs, the GL texture knows nothing of the fill.
class GLTextures : public GLDriverFixture
{
protected:
    // Fields not set here, such as Layout and IsRenderTarget, keep the defaults of STextureDesc;
    // tests that need others change them on the returned copy.
    static STextureDesc description(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                    bool mipmaps = false, E_TEXTURE_TYPE type = ETT_2D)
    {
        STextureDesc desc;
        desc.Type = type;
        desc.PixelFormat = format;
        desc.Width = width;
        desc.Height = height;
        desc.HasMipmaps = mipmaps;
        return desc;
    }

    // The unchecked downcast holds because the textures passed in come from this GL driver. The
    // result is 0 while the texture has no GL object, which the context-loss tests rely on.
    static std::uint32_t nameOf(const boost::intrusive_ptr<ITexture>& texture)
    {
        return static_cast<CCommonGLDriverBase::CTextureBase*>(texture.get())->getGLName();
    }

    // Fills one level through a CPU map.
    static void fill(const boost::intrusive_ptr<ITexture>& texture, const Bytes& bytes, std::uint8_t level = 0,
                     E_TEXTURE_CUBE_MAP_FACE face = ETCMF_POSITIVE_X)
    {
        // A failed ASSERT returns from this helper and not from the calling test, which is marked
        // as failed but runs on.
        void* p = texture->map(EBMA_WRITE_CPU, face, level);
        ASSERT_NE(p, nullptr);
        // The length comes from the bytes and is not compared with the level, so the caller must
        // pass no more than the level holds: 16 bytes for a 2×2 RGBA level.
        std::memcpy(p, bytes.data(), bytes.size());
        texture->unmap();
    }

    // Neighbouring bytes differ, so a shifted row or swapped channel shows up in a comparison.
    // counting(3, 200) gives 200, 201, 202; past 255 the values wrap to 0.
    static Bytes counting(std::size_t size, std::uint8_t first = 1)
    {
        Bytes bytes(size);
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    }

    // RGB bytes widened to RGBA with an opaque alpha.
    static Bytes opaque(const Bytes& rgb)
    {
        Bytes rgba;
        // The bound of i + 2 leaves out an incomplete pixel at the end. Six bytes 1 to 6 become 1,
        // 2, 3, 255, 4, 5, 6, 255.
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        return rgba;
    }
};

TEST_F(GLTextures, FormatsTheDeviceLacksAreMadeInOnesItHas)
{
    const auto& table = [&](E_PIXEL_FORMAT f) { return Driver->getPixelFormatEntry(f); };
    // No PVRTC, ATC or sized half floats here.
    ASSERT_FALSE(Driver->queryExtension(EGLE_IMG_TEXTURE_COMPRESSION_PVRTC));
    // For a format the device lacks, the entry's TextureFormat names the replacement and its
    // InternalFormat stays 0.
    for (E_PIXEL_FORMAT f : {EPF_COMPRESSED_RGB_PVRTC_2BPP, EPF_COMPRESSED_RGBA_PVRTC_2BPP,
                             EPF_COMPRESSED_RGB_PVRTC_4BPP, EPF_COMPRESSED_RGBA_PVRTC_4BPP, EPF_COMPRESSED_ATC_RGB,
                             EPF_A8R8G8B8, EPF_A8B8G8R8})
    {
        SCOPED_TRACE(pixel_format::getName(f));
        EXPECT_EQ(table(f).TextureFormat, EPF_R8G8B8A8);
        EXPECT_EQ(table(f).InternalFormat, 0u);
    }
    EXPECT_EQ(table(EPF_R8G8B8A8).InternalFormat, static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(table(EPF_R8G8B8A8).Type, static_cast<std::uint32_t>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(table(EPF_R5G6B5).RenderBufferStorage, static_cast<std::uint32_t>(GL_RGB565));
    // EPF_UNKNOWN means there is no replacement at all, so creating such a texture is refused
    // instead of converted; the next test checks that refusal.
    EXPECT_EQ(table(EPF_DEPTH24_STENCIL8).TextureFormat, EPF_UNKNOWN);
    if (Driver->queryExtension(EGLE_OES_TEXTURE_HALF_FLOAT))
    {
        // The sized half-float formats are refused with the OES half-float type.
        EXPECT_EQ(table(EPF_RGBA16F).InternalFormat, static_cast<std::uint32_t>(GL_RGBA));
        EXPECT_EQ(table(EPF_RGB16F).InternalFormat, static_cast<std::uint32_t>(GL_RGB));
    }

    // Cleared so that the count below covers this one creation.
    Log.Lines.clear();
    auto texture = Driver->createTexture("argb", description(EPF_A8R8G8B8, 4, 4));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getPixelFormat(), EPF_R8G8B8A8);
    EXPECT_EQ(Log.count("creating argb: A8R8G8B8 is not a supported texture pixel format; using R8G8B8A8 instead"),
              1);
}

TEST_F(GLTextures, DescriptionsTheDeviceCannotMakeAreRefused)
{
    // Each expected message also serves as the trace label. The lambdas are called on the spot,
    // because description() has no parameter for the layout.
    const struct
    {
        STextureDesc desc;
        const char* message;
    } cases[] = {
        {[] {
             auto d = description(EPF_R8G8B8A8, 4, 4);
             d.Layout = ETL_TILED_32;
             return d;
         }(),
         "creating t: Tiled 32 layout not supported"},
        {[] {
             // 12 is not a power of two although 4 is, so one bad side is enough for the refusal.
             auto d = description(EPF_R8G8B8A8, 12, 4);
             d.Layout = ETL_SWIZZLED;
             return d;
         }(),
         "creating t: swizzled textures must have power-of-two size (provided: 12x4x1)"},
        {description(EPF_DEPTH24_STENCIL8, 4, 4), "creating t: pixel format DEPTH24_STENCIL8 not supported"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        Log.Lines.clear();
        EXPECT_FALSE(Driver->createTexture("t", c.desc));
        EXPECT_EQ(Log.count(c.message), 1);
    }

    // Other layouts are made linear with a warning.
    Log.Lines.clear();
    // 4×4 passes the power-of-two check that stopped 12x4 above, so creation gets as far as the
    // layout conversion.
    auto d = description(EPF_R8G8B8A8, 4, 4);
    d.Layout = ETL_SWIZZLED;
    auto texture = Driver->createTexture("t", d);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getLayout(), ETL_LINEAR);
    EXPECT_EQ(Log.count("creating t: Swizzled layout not supported (will convert to linear)"), 1);
}

TEST_F(GLTextures, UploadedPixelsReadBackUnchanged)
{
    // The row lengths are the point of these sizes: 16 bytes for the RGBA case, 9 and 15 for the
    // RGB ones. With an unpack alignment of 4, GL would step 12 and 16 bytes per RGB row and skew
    // the picture.
    const struct
    {
        E_PIXEL_FORMAT format;
        std::uint32_t width, height;
    } cases[] = {{EPF_R8G8B8A8, 4, 2}, {EPF_R8G8B8, 3, 3}, {EPF_R8G8B8, 5, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << pixel_format::getName(c.format) << " " << c.width << "x" << c.height);
        auto texture = Driver->createTexture("t", description(c.format, c.width, c.height));
        ASSERT_TRUE(texture);
        const std::size_t channels = c.format == EPF_R8G8B8 ? 3 : 4;
        // The 3×3 RGB case, for example, gets 27 bytes running from 10 to 36.
        const Bytes pixels = counting(c.width * c.height * channels, 10);
        fill(texture, pixels);
        EXPECT_TRUE(texture->bind());
        EXPECT_TRUE(texture->getStateFlags() & ITexture::ESF_BOUND);
        EXPECT_FALSE(texture->getStateFlags() & ITexture::ESF_BIND_FAILED);
        // The readback has four channels whatever the texture's format, so RGB input is compared
        // after widening.
        EXPECT_EQ(readTexture(nameOf(texture), c.width, c.height), channels == 3 ? opaque(pixels) : pixels);
    }
}

// References held outside the driver keep these objects alive after it is gone, so they must let
// go of their GL names and of the driver pointer and still be usable and destructible.
TEST_F(GLTextures, TexturesAndBuffersMayOutliveTheDriver)
{
    // The buffer points at this array instead of copying it, as the getData() comparison at the
    // end shows, so the array has to outlive the buffer.
    const std::uint8_t vertices[16] = {};
    auto held = Driver->createTexture("held", description(EPF_R8G8B8A8, 2, 2));
    ASSERT_TRUE(held);
    fill(held, counting(16));
    ASSERT_TRUE(held->bind());
    // The names are noted now because the objects can no longer be asked for them once the driver
    // has gone.
    const GLuint textureName = nameOf(held);
    // One more that only the texture manager holds: it goes as the driver's last part goes.
    auto managed = Driver->createTexture("managed", description(EPF_R8G8B8A8, 2, 2));
    ASSERT_TRUE(managed);
    fill(managed, counting(16));
    ASSERT_TRUE(managed->bind());
    managed.reset();
    boost::intrusive_ptr<IBuffer> buffer =
        Driver->createBuffer(EBT_VERTEX, EBU_STATIC, sizeof(vertices), const_cast<std::uint8_t*>(vertices), false);
    ASSERT_TRUE(buffer);
    buffer->bind();
    const GLuint bufferName = static_cast<CCommonGLDriverBase::CBufferBase*>(buffer.get())->getGLName();
    ASSERT_NE(bufferName, 0u);

    // The GL context belongs to the fixture and not to the driver, so the glIs* queries below
    // still have a current context to ask.
    Driver->drop();
    Driver = nullptr;

    // Their GL objects went with the driver, and they no longer name it.
    EXPECT_EQ(glIsTexture(textureName), GL_FALSE);
    EXPECT_EQ(glIsBuffer(bufferName), GL_FALSE);
    EXPECT_EQ(held->getDriver(), nullptr);
    // Without a driver, bind() has to report failure and not follow a dead pointer.
    EXPECT_FALSE(held->bind());
    buffer->bind();
    EXPECT_EQ(buffer->getData(), vertices);
    // The last references go here, so both destructors run with no driver left to call.
    held.reset();
    buffer.reset();
}

TEST_F(GLTextures, BlueFirstTexturesReadBackInTheirChannels)
{
    auto texture = Driver->createTexture("bgra", description(EPF_B8G8R8A8, 1, 1));
    ASSERT_TRUE(texture);
    // In blue-first order these bytes mean blue 10, green 20, red 30 and alpha 40, which reads
    // back as RGBA 30, 20, 10, 40.
    fill(texture, Bytes{10, 20, 30, 40});
    ASSERT_TRUE(texture->bind());
    // When the driver substituted another format, the mapped memory is in that format, so the raw
    // bytes are expected back in the order they were written.
    if (texture->getPixelFormat() == EPF_B8G8R8A8)
        EXPECT_EQ(readTexture(nameOf(texture), 1, 1), (Bytes{30, 20, 10, 40}));
    else
        EXPECT_EQ(readTexture(nameOf(texture), 1, 1), (Bytes{10, 20, 30, 40}));
}

// The unpack alignment is context-wide GL state that outlasts an upload, so the second upload must
// not inherit the value 1 from the first.
TEST_F(GLTextures, TheUnpackAlignmentFollowsTheRowLength)
{
    // Rows of 9 bytes need alignment 1; rows of 16 bytes go back to 4.
    auto narrow = Driver->createTexture("narrow", description(EPF_R8G8B8, 3, 2));
    fill(narrow, counting(18));
    narrow->bind();
    GLint alignment = 0;
    // Queried straight after bind(), this is the value the upload left behind.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);

    auto wide = Driver->createTexture("wide", description(EPF_R8G8B8A8, 4, 2));
    fill(wide, counting(32));
    wide->bind();
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

TEST_F(GLTextures, EveryLevelOfAFullChainReadsBackWithItsOwnRowLength)
{
    // 4×4 R8G8B8: the 2×2 level has rows of 6 bytes, which need an alignment of their own.
    auto texture = Driver->createTexture("chain", description(EPF_R8G8B8, 4, 4, true));
    ASSERT_TRUE(texture);
    // The sides go 4, 2, 1, which makes three levels.
    ASSERT_EQ(texture->getLevelCount(), 3);
    // The sizes are 4×4×3, 2×2×3 and 1×1×3 bytes. The value ranges 1 to 48, 100 to 111 and 200 to
    // 202 do not overlap, so data sent to the wrong level is noticed.
    const Bytes level0 = counting(48, 1), level1 = counting(12, 100), level2 = counting(3, 200);
    fill(texture, level0, 0);
    fill(texture, level1, 1);
    fill(texture, level2, 2);
    ASSERT_TRUE(texture->bind());
    EXPECT_EQ(readTexture(nameOf(texture), 4, 4, 0), opaque(level0));
    EXPECT_EQ(readTexture(nameOf(texture), 2, 2, 1), opaque(level1));
    EXPECT_EQ(readTexture(nameOf(texture), 1, 1, 2), opaque(level2));
}

TEST_F(GLTextures, ALevelChangedAfterTheUploadIsSentAlone)
{
    auto texture = Driver->createTexture("t", description(EPF_R8G8B8A8, 2, 2));
    fill(texture, Bytes(16, 50));
    ASSERT_TRUE(texture->bind());
    // This changes the CPU copy while GL still holds 50. The data flag stays raised until the next
    // bind() sends the change and lowers it.
    fill(texture, Bytes(16, 60));
    EXPECT_TRUE(texture->getDirtyMask() & ITexture::EDF_DATA);
    ASSERT_TRUE(texture->bind());
    EXPECT_FALSE(texture->getDirtyMask() & ITexture::EDF_DATA);
    EXPECT_EQ(readTexture(nameOf(texture), 2, 2), Bytes(16, 60));
}

TEST_F(GLTextures, AMapOfABoundTextureWithoutACopyUploadsWhatWasWritten)
{
    auto texture = Driver->createTexture("t", description(EPF_R8G8B8A8, 2, 2));
    fill(texture, Bytes(16, 1));
    // Passing true lets the client copy go once it is uploaded, which the null getData() confirms.
    ASSERT_TRUE(texture->bind(true));
    ASSERT_EQ(texture->getData(), nullptr);

    Log.Lines.clear();
    // With no client copy left, map() has to allocate one first, and the log line shows that it
    // did.
    auto* p = static_cast<std::uint8_t*>(texture->map(EBMA_WRITE_GPU));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Log.contains("reallocating client data"));
    // All 16 bytes of the 2×2 RGBA level are written, so the result does not depend on what the
    // new memory held.
    std::memset(p, 77, 16);
    texture->unmap();
    texture->bind();
    EXPECT_EQ(readTexture(nameOf(texture), 2, 2), Bytes(16, 77));
}

TEST_F(GLTextures, HalfFloatTexturesUpload)
{
    if (!Driver->queryExtension(EGLE_OES_TEXTURE_HALF_FLOAT))
        GTEST_SKIP() << "no half-float textures here";
    auto texture = Driver->createTexture("half", description(EPF_RGBA16F, 2, 2));
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->getPixelFormat(), EPF_RGBA16F);
    // 1.0 in half precision everywhere.
    Bytes pixels;
    // 1.0 as a half float is 0x3C00, stored low byte first. Four texels of four channels take 16
    // such values, or 32 bytes.
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), {0x00, 0x3C});
    fill(texture, pixels);
    // Success is judged by the bind flags and the GL name; the texels are not read back.
    EXPECT_TRUE(texture->bind());
    EXPECT_FALSE(texture->getStateFlags() & ITexture::ESF_BIND_FAILED);
    EXPECT_NE(nameOf(texture), 0u);
}

// DXT1 stores 4×4 texels per 8-byte block, and a level smaller than that still takes a whole
// block. Its data size and its pixel size therefore follow different rules.
TEST_F(GLTextures, CompressedLevelsSmallerThanABlockUpdateInPlace)
{
    const E_PIXEL_FORMAT format = EPF_COMPRESSED_RGB_S3TC_DXT1;
    if (Driver->getPixelFormatEntry(format).TextureFormat != format)
        GTEST_SKIP() << "no DXT1 textures here";
    auto texture = Driver->createTexture("dxt", description(format, 4, 4, true));
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->getLevelCount(), 3);
    // Every level is one 8-byte block: colour 0 white, all texels colour 0.
    const Bytes white = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const Bytes black = {0, 0, 0, 0, 0, 0, 0, 0};
    for (std::uint8_t level = 0; level < 3; ++level)
        fill(texture, white, level);
    // This first upload creates the levels, so the fills that follow have existing storage to
    // update.
    ASSERT_TRUE(texture->bind());
    // Replacing the 1×1 and 2×2 levels sends their real sizes.
    fill(texture, black, 1);
    fill(texture, black, 2);
    EXPECT_TRUE(texture->bind());
    EXPECT_FALSE(texture->getStateFlags() & ITexture::ESF_BIND_FAILED);
    // GL accepts a compressed update whose sides are not multiples of 4 when it reaches the edge
    // of the level. Sending 4×4 for the 2×2 level would leave an error here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTextures, ACompressedTextureWithOnlyLevel0IsSampledNearest)
{
    const E_PIXEL_FORMAT format = EPF_COMPRESSED_RGB_S3TC_DXT1;
    if (Driver->getPixelFormatEntry(format).TextureFormat != format)
        GTEST_SKIP() << "no DXT1 textures here";
    // Mipmaps with only level 0 in the CPU copy, whatever minification filter was asked for.
    for (E_TEXTURE_FILTER_TYPE filter : {ETFT_LINEAR_MIPMAP_NEAREST, ETFT_LINEAR})
    {
        SCOPED_TRACE(filter);
        Log.Lines.clear();
        auto texture = Driver->createTexture("dxt", description(format, 4, 4, true));
        ASSERT_TRUE(texture);
        ASSERT_EQ(texture->getLevelCount(), 3);
        // Eight zeroed bytes make one DXT1 block, enough for the 4×4 level 0 and nothing for the
        // 2×2 and 1×1 levels.
        texture->setData(new std::uint8_t[8](), true, true);
        texture->setMinFilter(filter);
        ASSERT_EQ(texture->getMinFilter(), filter);
        // The switch happens during bind(): the getter still returns the requested filter before
        // it and Nearest after it. A mipmap filter over missing levels would make the texture
        // incomplete, and GL samples such a texture as black.
        texture->bind();
        EXPECT_EQ(texture->getMinFilter(), ETFT_NEAREST);
        EXPECT_TRUE(Log.contains("texture dxt: mipmap filtering with level 0 only data and compressed pixel format "
                                 "not supported; using Nearest instead"));
        GLint sampled = 0;
        // glGetTexParameteriv reads the texture bound on the active unit, so it is bound directly.
        // This checks GL's own setting as well as the engine's.
        glBindTexture(GL_TEXTURE_2D, nameOf(texture));
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &sampled);
        EXPECT_EQ(sampled, GL_NEAREST);
    }
}

TEST_F(GLTextures, AUnitSamplesTheTextureSetOnItFromItsFirstUse)
{
    auto first = Driver->createTexture("a", description(EPF_R8G8B8A8, 1, 1));
    auto second = Driver->createTexture("b", description(EPF_R8G8B8A8, 1, 1));
    fill(first, Bytes(4, 10));
    fill(second, Bytes(4, 20));
    // The second texture goes to the same unit, which shows that it replaces the first there.
    for (auto* texture : {first.get(), second.get()})
    {
        SCOPED_TRACE(texture->getName());
        // Not uploaded yet: the upload happens on the last unit, and unit 0 must hold it after.
        ASSERT_TRUE(Driver->setTexture(0, texture, ETT_2D));
        // GL_TEXTURE_BINDING_2D reports on the active unit alone, and the upload may have left
        // another one active.
        glActiveTexture(GL_TEXTURE0);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), static_cast<CCommonGLDriverBase::CTextureBase*>(texture)->getGLName());
        // Without this, two zeros would pass the comparison above.
        EXPECT_NE(bound, 0);
    }
    // Null clears the driver's slot only; GL keeps its binding.
    ASSERT_TRUE(Driver->setTexture(0, nullptr, ETT_2D));
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), nameOf(second));
    // Units beyond the device's count are refused.
    EXPECT_FALSE(Driver->setTexture(Driver->getTextureUnitCount(), first.get(), ETT_2D));
}

TEST_F(GLTextures, PVRTCFilesAreDecodedIntoRGBATextures)
{
    // 16×16 at 4 bits per pixel: 128 bytes of blocks.
    tarn::test::PvrSpec plan;
    plan.width = 16;
    plan.height = 16;
    plan.flags = 0x19 | 0x8000;
    plan.bitCount = 4;
    // 16 × 16 texels × 4 bits / 8 = 128 bytes.
    plan.data.resize(128);
    // The cast keeps the low byte: i = 7 gives 270, stored as 14. Because 37 is odd, the 128 bytes
    // are all different.
    for (std::size_t i = 0; i < plan.data.size(); ++i)
        plan.data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    Bytes file = tarn::test::writePvr(plan);

    Bytes expected(16 * 16 * 4);
    // The expected texels come from calling the converter directly on the same blocks, so the test
    // compares the path through file and texture manager with a plain conversion.
    ASSERT_TRUE(pixel_format::convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, plan.data.data(), 0, EPF_R8G8B8A8,
                                      expected.data(), 0, 16, 16, false));

    io::IReadFile* read = Device->getFileSystem()->createMemoryReadFile(file.data(), static_cast<int>(file.size()),
                                                                        "tex.pvr", false);
    ASSERT_NE(read, nullptr);
    auto texture = Driver->getTextureManager()->getTexture(read, "tex.pvr");
    // The test's reference to the file ends here; the checks that follow need just the texture.
    read->drop();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getPixelFormat(), EPF_R8G8B8A8);
    // The manager may have bound the texture while loading it, so bind() is called when that has
    // not happened yet.
    if (!(texture->getStateFlags() & ITexture::ESF_BOUND))
    {
        ASSERT_TRUE(texture->bind());
    }
    EXPECT_EQ(readTexture(nameOf(texture), 16, 16), expected);
}

TEST_F(GLTextures, APVRTCTextureDrawsItsDecodedTexels)
{
    tarn::test::PvrSpec plan;
    plan.width = 16;
    plan.height = 16;
    plan.flags = 0x19 | 0x8000;
    plan.bitCount = 4;
    plan.data.resize(128);
    for (std::size_t i = 0; i < plan.data.size(); ++i)
        plan.data[i] = static_cast<std::uint8_t>(i * 53 + 7);
    Bytes file = tarn::test::writePvr(plan);
    Bytes decoded(16 * 16 * 4);
    ASSERT_TRUE(pixel_format::convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, plan.data.data(), 0, EPF_R8G8B8A8,
                                      decoded.data(), 0, 16, 16, false));

    io::IReadFile* read = Device->getFileSystem()->createMemoryReadFile(file.data(), static_cast<int>(file.size()),
                                                                        "drawn.pvr", false);
    ASSERT_NE(read, nullptr);
    auto texture = Driver->getTextureManager()->getTexture(read, "drawn.pvr");
    read->drop();
    ASSERT_TRUE(texture);
    // Nearest filtering makes a pixel show one texel; linear filtering could mix neighbours and
    // spoil the comparison.
    texture->setMinFilter(ETFT_NEAREST);
    texture->setMagFilter(ETFT_NEAREST);

    C2DDriver* driver2D = make2DDriver();
    Driver->beginScene();
    Driver->setClearColor(SColor(255, 0, 0, 0));
    Driver->clearBuffers(1);
    Driver->beginScene2D();
    // Drawn at once: these checks are about the texture, not about batching.
    Driver->setOption(EVDO_BATCHING, false);
    // With the image's corner at (8, 4), texel (x, y) lands on pixel (8 + x, 4 + y).
    driver2D->draw2DImage(texture, core::position2d<std::int32_t>(8, 4));
    Driver->endScene2D();
    Driver->endScene();

    // Each texel lands on one pixel, blended by its alpha over black.
    for (int y = 0; y < 16; y += 5)
        for (int x = 0; x < 16; x += 3)
        {
            // The steps of 3 and 5 reach the outer rows and columns, 0 and 15, and fall on
            // differing positions within the 4×4 blocks.
            SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
            const std::uint8_t* t = &decoded[(y * 16 + x) * 4];
            const std::uint32_t p = screenPixel(8 + x, 4 + y);
            for (int c = 0; c < 3; ++c)
            {
                // Alpha blending over black, rounded to nearest: a channel of 200 with alpha 128
                // gives (25600 + 127) / 255 = 100.
                const int expected = (t[c] * t[3] + 127) / 255;
                // screenPixel() packs red in the lowest byte, so channel c sits at bit 8 * c.
                const int actual = static_cast<int>((p >> (8 * c)) & 0xFF);
                // The tolerance of 2 leaves room for the rounding of the GPU's blending.
                EXPECT_NEAR(actual, expected, 2) << "channel " << c;
            }
        }
    // The image covers x 8 to 23 and y 4 to 19, so (30, 30) must still show the clear colour; the
    // mask leaves out alpha.
    EXPECT_EQ(screenPixel(30, 30) & 0xFFFFFFu, 0u) << "nothing outside the image";
}

TEST_F(GLTextures, AfterALostContextATextureComesBackFromItsImage)
{
    CTextureManager& manager = *Driver->getTextureManager();
    // A 3×2 R8G8B8 image: the texture is R8G8B8 as well, with rows of 9 bytes.
    Bytes pixels = counting(18, 30);
    boost::intrusive_ptr<CImage> image =
        manager.createImageFromData(EPF_R8G8B8, core::dimension2d<int>(3, 2), pixels.data(), false, false);
    ASSERT_TRUE(image);
    auto texture = manager.addTexture("fromImage", image);
    ASSERT_TRUE(texture);
    if (!(texture->getStateFlags() & ITexture::ESF_BOUND))
    {
        ASSERT_TRUE(texture->bind());
    }
    const std::uint32_t before = nameOf(texture);
    ASSERT_NE(before, 0u);

    // The context goes: every GL name is forgotten; then everything is reloaded.
    EXPECT_GE(manager.unloadAllTexture(), 1u);
    EXPECT_EQ(nameOf(texture), 0u);
    int cursor = 0;
    // loadAllTexture() works in steps: it moves the cursor on and sets it to -1 when done. The
    // limit of 100 steps turns a cursor that never finishes into a failed check instead of a hang.
    for (int step = 0; step < 100 && cursor >= 0; ++step)
        manager.loadAllTexture(cursor);
    EXPECT_EQ(cursor, -1);
    EXPECT_TRUE(texture->getStateFlags() & ITexture::ESF_BOUND);
    ASSERT_NE(nameOf(texture), 0u);
    EXPECT_EQ(readTexture(nameOf(texture), 3, 2), opaque(pixels));
    // The option the reload changed on its way is the driver's again.
    EXPECT_TRUE(Driver->getOptions() & EVDO_TEXTURE_UPLOAD);
}

// The context is lost and made anew: every GL texture is forgotten while the old context is
// still current, the driver is rebuilt in the new one, and every texture is reloaded.
static void loseAndReload(tarn::test::GLContext& gl, COpenGLES2Driver& driver, CTextureManager& manager)
{
    EXPECT_GE(manager.unloadAllTexture(), 1u);
    gl.close();
    // A failure here ends this helper but not the test that called it.
    ASSERT_TRUE(gl.open(64, 64)) << gl.failure();
    // Rebuilding the driver issues GL calls, so the new context has to be open first; the textures
    // come last because they need the rebuilt driver.
    ASSERT_TRUE(driver.reinitDriver());
    int cursor = 0;
    for (int step = 0; step < 100 && cursor >= 0; ++step)
        manager.loadAllTexture(cursor);
    EXPECT_EQ(cursor, -1);
}

TEST_F(GLTextures, AfterALostContextBMPTGAAndPNGTexturesComeBackFromTheirFiles)
{
    // The folder must last until the reload, which reads the three files a second time.
    tarn::test::AppFolder app;
    // The same 2 × 2 picture in each format: red, green on top; blue, white below.
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    tarn::test::TgaLayout tga;
    tga.width = 2;
    tga.height = 2;
    // TGA stores blue first, so the red pixel 255, 0, 0 is written as 0, 0, 255; the pixel order
    // matches rgb.
    tga.pixelData = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    tarn::test::PngImage png;
    png.width = 2;
    png.height = 2;
    png.rows = rgb;
    const std::pair<const char*, Bytes> files[] = {
        {"picture.bmp", tarn::test::BmpFile({{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}}, 24)},
        {"picture.tga", tarn::test::TgaBytes(tga)},
        {"picture.png", tarn::test::writePng(png)},
    };
    CTextureManager& manager = *Driver->getTextureManager();
    std::vector<boost::intrusive_ptr<ITexture>> textures;
    for (const auto& file : files)
    {
        ASSERT_FALSE(file.second.empty()) << file.first;
        app.write(file.first, std::string(file.second.begin(), file.second.end()));
        textures.push_back(manager.getTexture(file.first, nullptr));
        ASSERT_TRUE(textures.back()) << file.first;
        ASSERT_TRUE(textures.back()->getStateFlags() & ITexture::ESF_BOUND) << file.first;
        // Checked before the loss as well, so a mismatch afterwards can be put down to the reload.
        EXPECT_EQ(readTexture(nameOf(textures.back()), 2, 2), opaque(rgb)) << file.first;
    }

    Log.Lines.clear();
    loseAndReload(GL, *Driver, manager);
    EXPECT_FALSE(Log.contains("corrupt header"));
    // textures was filled in the order of files, so index k names the matching file in the
    // messages.
    for (std::size_t k = 0; k < textures.size(); ++k)
    {
        const boost::intrusive_ptr<ITexture>& texture = textures[k];
        EXPECT_TRUE(texture->getStateFlags() & ITexture::ESF_BOUND) << files[k].first;
        ASSERT_NE(nameOf(texture), 0u) << files[k].first;
        EXPECT_EQ(readTexture(nameOf(texture), 2, 2), opaque(rgb)) << files[k].first;
        EXPECT_EQ(texture->getData(), nullptr) << files[k].first << ": the reload keeps no client data";
    }
}

// These textures have no file to reload from, so loadAllTexture() leaves them unbound and the next
// bind() has to rebuild them from what the engine still holds.
TEST_F(GLTextures, AfterALostContextTexturesWithoutAFileAreSentAgainOnTheirNextBind)
{
    CTextureManager& manager = *Driver->getTextureManager();
    // A placeholder, a texture made by size and filled by mapping, and a render-target texture.
    ITexture* placeholder = manager.getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_TRUE(placeholder->bind());
    auto filled = manager.addTexture("filled", description(EPF_R8G8B8A8, 2, 2));
    ASSERT_TRUE(filled);
    const Bytes pixels = counting(16, 40);
    fill(filled, pixels);
    ASSERT_TRUE(filled->bind());
    STextureDesc target = description(EPF_R8G8B8A8, 4, 4);
    // For the render target the later checks cover the binding and the GL name, not its texels.
    target.IsRenderTarget = true;
    auto rendered = manager.addTexture("rendered", target);
    ASSERT_TRUE(rendered);
    ASSERT_TRUE(rendered->bind());

    loseAndReload(GL, *Driver, manager);
    const std::pair<const char*, ITexture*> all[] = {
        {"placeholder", placeholder}, {"filled", filled.get()}, {"render target", rendered.get()}};
    for (const auto& t : all)
    {
        EXPECT_FALSE(t.second->getStateFlags() & ITexture::ESF_BOUND) << t.first << ": unbound until used";
        // The result is not asserted here; the state flag and the name below tell whether it
        // worked.
        t.second->bind();
        EXPECT_TRUE(t.second->getStateFlags() & ITexture::ESF_BOUND) << t.first;
        EXPECT_NE(static_cast<CCommonGLDriverBase::CTextureBase*>(t.second)->getGLName(), 0u) << t.first;
    }
    // The old GL texture went with its context, so these texels can have come from nowhere but the
    // CPU copy.
    EXPECT_EQ(readTexture(nameOf(filled), 2, 2), pixels);
    EXPECT_EQ(readTexture(static_cast<CCommonGLDriverBase::CTextureBase*>(placeholder)->getGLName(), 1, 1),
              (Bytes{255, 0, 128, 255}));
}

TEST_F(GLTextures, AnUnboundTextureSendsEveryLevelAgain)
{
    CTextureManager& manager = *Driver->getTextureManager();
    auto texture = manager.addTexture("levels", description(EPF_R8G8B8A8, 2, 2, true));
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->getLevelCount(), 2);
    fill(texture, Bytes(16, 90), 0);
    fill(texture, Bytes(4, 180), 1);
    ASSERT_TRUE(texture->bind());
    const std::uint32_t first = nameOf(texture);

    // Unlike a lost context, this leaves GL running, so the query below can show that the old
    // object was really deleted.
    manager.clearDriverSpecificResources();
    EXPECT_EQ(nameOf(texture), 0u);
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_FALSE(texture->getStateFlags() & ITexture::ESF_BOUND);
    // The first argument is the face and the second the level; both levels must be marked, or the
    // next bind() would leave one without data.
    EXPECT_TRUE(texture->isLevelDirty(0, 0));
    EXPECT_TRUE(texture->isLevelDirty(0, 1));

    ASSERT_TRUE(texture->bind());
    // 90 and 180 differ, so level 1 reading 180 shows it was sent from its own data and not scaled
    // down from level 0.
    EXPECT_EQ(readTexture(nameOf(texture), 2, 2, 0), Bytes(16, 90));
    EXPECT_EQ(readTexture(nameOf(texture), 1, 1, 1), Bytes(4, 180));
}

TEST_F(GLTextures, AMissingTextureDrawsTheNotFoundPlaceholder)
{
    CTextureManager& manager = *Driver->getTextureManager();
    EXPECT_FALSE(manager.getTexture("no/such/texture.png"));
    auto texture = Driver->createTexture("lost", description(EPF_R8G8B8A8, 1, 1));
    // Pure green, so that the last check can tell this texture from the placeholder.
    fill(texture, Bytes{0, 255, 0, 255});

    C2DDriver* driver2D = make2DDriver();
    Driver->beginScene();
    Driver->setClearColor(SColor(255, 0, 0, 0));
    Driver->clearBuffers(1);
    Driver->beginScene2D();
    Driver->setOption(EVDO_BATCHING, false);
    // The textured material loses its texture before the draw.
    driver2D->set2DTexture(texture, false);
    driver2D->freeTextures();
    // White vertex colours leave the sampled texel unchanged.
    const SColor white[4] = {SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu)};
    driver2D->draw2DRectangle(core::rect<std::int32_t>(8, 8, 24, 24), core::rect<float>(0, 0, 1, 1), white, nullptr);
    Driver->endScene2D();
    Driver->endScene();

    ITexture* placeholder = manager.getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D);
    ASSERT_NE(placeholder, nullptr);
    const Bytes texel =
        readTexture(static_cast<CCommonGLDriverBase::CTextureBase*>(placeholder)->getGLName(), 1, 1);
    ASSERT_EQ(texel.size(), 4u);
    // The rectangle spans 8 to 24 both ways, so (16, 16) is its middle.
    const std::uint32_t p = screenPixel(16, 16);
    // The RGBA bytes are packed the way screenPixel() packs them: 255, 0, 128 becomes 0x8000FF.
    EXPECT_EQ(p & 0xFFFFFFu, texel[0] | texel[1] << 8 | texel[2] << 16) << std::hex << p;
    EXPECT_NE(p & 0xFF00u, 0xFF00u) << "not the lost texture's green";
}

TEST_F(GLTextures, GeneratedMipmapsFollowLevelZero)
{
    auto texture = Driver->createTexture("gen", description(EPF_R8G8B8A8, 4, 4, true));
    ASSERT_TRUE(texture);
    fill(texture, Bytes(64, 200), 0);
    ASSERT_TRUE(texture->bind());
    // Level 0 changes after a first upload with 200, so a chain built from old data would show.
    fill(texture, Bytes(64, 40), 0);
    ASSERT_TRUE(texture->bind());
    // The new level 0 has to be in GL before this call, hence the bind() just above.
    ASSERT_TRUE(texture->generateMipmaps());
    // Averaging equal texels gives the same value, so the 1×1 level must be exactly 40.
    EXPECT_EQ(readTexture(nameOf(texture), 1, 1, 2), Bytes(4, 40));
}

} // namespace
} // namespace korin::video
