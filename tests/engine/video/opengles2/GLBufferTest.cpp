// GL buffer objects of the OpenGL ES 2 driver on a real context: storage creation, the
// binding cache, the CPU-only fallback, mapping and cloning, checked against GL's own copy.

#include "tests/engine/video/opengles2/GLResourceFixture.h"

#include <cstring>
#include <numeric>

namespace korin::video {
namespace {

using tarn::test::GLDriverFixture;

// Compares what the driver's buffer reports (GL name, flags, client pointer) with the bytes GL
// itself holds, read back by name. A buffer starts as client memory under the name 0, and its
// first bind creates the GL storage, so the tests bind before they read back. After that the
// client copy and the storage can drift apart, and the flags tell which side is newer: EF_DIRTY
// waits for an upload, EF_GPU_NEWER marks a write that went straight to the storage.
class GLBuffers : public GLDriverFixture
{
protected:
    // A buffer the driver frees: `size` bytes counting up from `first`.
    boost::intrusive_ptr<IBuffer> make(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size,
                                       std::uint8_t first = 1)
    {
        // Allocated with new[] because the final true below hands the array to the buffer;
        // deleting it here as well would free it twice.
        auto* data = new std::uint8_t[size];
        // With first = 1 and size 16 the bytes are 1 to 16, none of them zero, so storage that was
        // merely cleared cannot pass for an upload.
        std::iota(data, data + size, first);
        return Driver->createBuffer(type, usage, size, data, true);
    }

    static std::uint32_t nameOf(const boost::intrusive_ptr<IBuffer>& buffer)
    {
        return static_cast<CCommonGLDriverBase::CBufferBase*>(buffer.get())->getGLName();
    }

    // The expected counterpart of make(): the same size and first value give the same bytes.
    std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t first = 1)
    {
        std::vector<std::uint8_t> bytes(size);
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    }
};

TEST_F(GLBuffers, VertexAndIndexBuffersGetGPUStorageWithTheirData)
{
    const struct
    {
        E_BUFFER_TYPE type;
        GLenum target;
    } cases[] = {{EBT_VERTEX, GL_ARRAY_BUFFER}, {EBT_INDEX, GL_ELEMENT_ARRAY_BUFFER}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        auto buffer = make(c.type, EBU_STATIC, 64);
        // Creating the buffer touches no GL storage yet; the name appears with the bind below.
        EXPECT_EQ(nameOf(buffer), 0u);
        buffer->bind();
        ASSERT_NE(nameOf(buffer), 0u);
        // Masking both flags checks two things at once: storage exists, and nothing is left
        // waiting for upload.
        EXPECT_EQ(buffer->getFlags() & (IBuffer::EF_HAS_STORAGE | IBuffer::EF_DIRTY), IBuffer::EF_HAS_STORAGE);
        EXPECT_EQ(readBuffer(c.target, nameOf(buffer), 64), counting(64));
        // A plain bind() keeps the client copy, unlike bind(true) in the next test.
        EXPECT_NE(buffer->getData(), nullptr);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GLBuffers, ReleasingTheClientCopyKeepsTheGPUData)
{
    auto buffer = make(EBT_VERTEX, EBU_DYNAMIC, 32);
    // The argument lets the client copy go after the upload, so GL's storage is then the one place
    // holding the bytes.
    buffer->bind(true);
    EXPECT_EQ(buffer->getData(), nullptr);
    EXPECT_EQ(readBuffer(GL_ARRAY_BUFFER, nameOf(buffer), 32), counting(32));
}

TEST_F(GLBuffers, AChangedClientCopyIsUploadedOnTheNextBind)
{
    auto buffer = make(EBT_VERTEX, EBU_DYNAMIC, 16);
    buffer->bind();
    // This mode hands out the client copy, so the write below stays unseen by GL until the next
    // bind uploads it.
    auto* bytes = static_cast<std::uint8_t*>(buffer->map(EBMA_READ_WRITE_CPU));
    ASSERT_NE(bytes, nullptr);
    // Byte 3 held 4; the others must come through the second upload unchanged.
    bytes[3] = 200;
    buffer->unmap();
    EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_DIRTY);
    buffer->bind();
    EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_DIRTY);
    auto expected = counting(16);
    expected[3] = 200;
    EXPECT_EQ(readBuffer(GL_ARRAY_BUFFER, nameOf(buffer), 16), expected);
}

TEST_F(GLBuffers, TheBindingCacheSkipsARepeatedBind)
{
    auto buffer = make(EBT_VERTEX, EBU_STATIC, 16);
    buffer->bind();
    const GLuint name = nameOf(buffer);
    // Bound through the driver itself, so its cache surely holds this name before GL is changed
    // underneath it.
    Driver->bindBuffer(EBT_VERTEX, name);
    // GL is changed behind the driver's back: a second bind of the same name must not reach GL.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    Driver->bindBuffer(EBT_VERTEX, name);
    // Starts at -1 so that a failed query cannot pass for the expected 0.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    // Still 0 means the second call stopped at the cache; had it reached GL, the buffer's name
    // would be bound.
    EXPECT_EQ(bound, 0);
    // Brings GL back in line with the driver's cache for whatever binds next.
    glBindBuffer(GL_ARRAY_BUFFER, name);
}

TEST_F(GLBuffers, BuffersWithoutAGLTargetStayInClientMemory)
{
    for (E_BUFFER_TYPE type : {EBT_PIXEL_PACK, EBT_PIXEL_UNPACK, EBT_TEXTURE_REFERENCE})
    {
        SCOPED_TRACE(type);
        auto buffer = make(type, EBU_STATIC, 16);
        buffer->bind();
        EXPECT_EQ(nameOf(buffer), 0u);
        EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_HAS_STORAGE);
        EXPECT_NE(buffer->getData(), nullptr);
    }
}

TEST_F(GLBuffers, StorageThatGLRefusesTurnsTheBufferIntoAClientBuffer)
{
    // "System" has no GL usage: GL refuses the storage.
    auto buffer = make(EBT_VERTEX, EBU_SYSTEM, 48);
    buffer->bind();
    EXPECT_EQ(nameOf(buffer), 0u);
    EXPECT_EQ(buffer->getUsage(), EBU_CPU_ONLY);
    EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_STORAGE_FAILED);
    EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_HAS_STORAGE);
    ASSERT_NE(buffer->getData(), nullptr);
    // The refusal must not cost the caller the data: the client copy still counts from 1 to 48.
    EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(buffer->getData()),
                                        static_cast<std::uint8_t*>(buffer->getData()) + 48),
              counting(48));
    // The refusal does not linger for the next caller to trip over.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // From now on binding leaves it alone.
    buffer->bind();
    EXPECT_EQ(nameOf(buffer), 0u);
}

TEST_F(GLBuffers, AWriteMapOfGPUStorageReachesGPUAndMarksTheClientCopyOlder)
{
    if (!Driver->queryExtension(EGLE_OES_MAPBUFFER))
        GTEST_SKIP() << "no buffer mapping on this device";
    auto buffer = make(EBT_INDEX, EBU_DYNAMIC, 16);
    buffer->bind();
    auto* bytes = static_cast<std::uint8_t*>(buffer->map(EBMA_WRITE_GPU));
    ASSERT_NE(bytes, nullptr);
    // A pointer other than the client copy's shows that the mapping is GL's own.
    EXPECT_NE(bytes, buffer->getData());
    EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_DRIVER_MAPPED);
    // Fills all 16 bytes, so the read-back does not depend on what the storage held before.
    std::memset(bytes, 7, 16);
    buffer->unmap();
    EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_DRIVER_MAPPED);
    EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_GPU_NEWER);
    EXPECT_EQ(readBuffer(GL_ELEMENT_ARRAY_BUFFER, nameOf(buffer), 16), std::vector<std::uint8_t>(16, 7));
}

TEST_F(GLBuffers, AReadWriteMapThatGLRefusesFallsBackToTheClientCopy)
{
    // Read-write mapping is refused here; with a client copy the copy is mapped and uploaded
    // on the next bind, without one nothing can be mapped.
    auto withCopy = make(EBT_VERTEX, EBU_DYNAMIC, 16);
    withCopy->bind();
    auto* bytes = static_cast<std::uint8_t*>(withCopy->map(EBMA_READ_WRITE_GPU));
    ASSERT_NE(bytes, nullptr);
    if (withCopy->getFlags() & IBuffer::EF_DRIVER_MAPPED)
    {
        // Ends the mapping that was granted before the test leaves early.
        withCopy->unmap();
        GTEST_SKIP() << "this device maps buffers for reading and writing";
    }
    EXPECT_EQ(bytes, withCopy->getData());
    bytes[0] = 99;
    withCopy->unmap();
    EXPECT_TRUE(withCopy->getFlags() & IBuffer::EF_DIRTY);
    withCopy->bind();
    // One byte is enough: it was 1 from make() and is 99 after the upload.
    EXPECT_EQ(readBuffer(GL_ARRAY_BUFFER, nameOf(withCopy), 1), std::vector<std::uint8_t>{99});

    auto gpuOnly = make(EBT_VERTEX, EBU_DYNAMIC, 16);
    // Without a client copy the refused mapping has nothing to fall back to.
    gpuOnly->bind(true);
    ASSERT_EQ(gpuOnly->getData(), nullptr);
    EXPECT_EQ(gpuOnly->map(EBMA_READ_WRITE_GPU), nullptr);
    EXPECT_FALSE(gpuOnly->isMapped());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The driver's buffer with its mapping step and its flags within reach.
struct MappedBuffer : COpenGLES2CommonDriver::CBuffer
{
    using CBuffer::CBuffer;
    // Goes past map() so that the test can pass raw access numbers straight to the mapping step.
    void* mapDirectly(unsigned access) { return mapImpl(access); }
    void forgetChanges() { Flags &= static_cast<std::uint8_t>(~EF_DIRTY); }
};

TEST_F(GLBuffers, AMapThatFallsBackToTheClientCopyMarksItChangedForEveryWrite)
{
    // A "Pixel Pack" buffer has no GL target, so every map falls back to its client copy.
    struct Case
    {
        unsigned access;
        unsigned mappedAs;
        bool changed;
    };
    // Access 0 is recorded as 1, and these two leave the copy unchanged; 2 to 5 keep their number
    // and mark it changed.
    const Case cases[] = {{0, 1, false}, {1, 1, false}, {2, 2, true}, {3, 3, true}, {4, 4, true}, {5, 5, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.access);
        boost::intrusive_ptr<MappedBuffer> buffer(
            new MappedBuffer(Driver, EBT_PIXEL_PACK, EBU_DYNAMIC, 8, new std::uint8_t[8](), true));
        // Cleared first, so that EF_DIRTY after the mapping can come from the mapping alone.
        buffer->forgetChanges();
        EXPECT_EQ(buffer->mapDirectly(c.access), buffer->getData());
        // The recorded access starts at bit 5, above a low 1: access 3 gives 96 + 1 = 97, while 0
        // and 1 both give 33.
        EXPECT_EQ(buffer->getMapState(), (c.mappedAs << 5) | 1u);
        EXPECT_EQ((buffer->getFlags() & IBuffer::EF_DIRTY) != 0, c.changed);
        buffer->unmap();
    }
}

TEST_F(GLBuffers, AClonedBufferOwnsItsOwnCopy)
{
    auto buffer = make(EBT_VERTEX, EBU_STATIC, 24);
    buffer->bind();
    auto clone = buffer->clone();
    ASSERT_TRUE(clone);
    // Two pointers, each freed by its own buffer; a shared one would be deleted twice.
    EXPECT_NE(clone->getData(), buffer->getData());
    EXPECT_TRUE(clone->getFlags() & IBuffer::EF_OWNS_DATA);
    EXPECT_EQ(clone->getSize(), 24u);
    EXPECT_EQ(clone->getType(), EBT_VERTEX);
    // The clone gets its GL name from its own first bind, not from the source.
    clone->bind();
    EXPECT_NE(nameOf(clone), nameOf(buffer));
    EXPECT_EQ(readBuffer(GL_ARRAY_BUFFER, nameOf(clone), 24), counting(24));
}

TEST_F(GLBuffers, CloningABufferWhoseDataOnlyTheGPUHoldsFailsWithALogLine)
{
    auto buffer = make(EBT_VERTEX, EBU_STATIC, 24);
    buffer->bind(true);
    ASSERT_EQ(buffer->getData(), nullptr);
    // Emptied so that the line found below comes from the clone attempt.
    Log.Lines.clear();
    // OpenGL ES 2 cannot read the storage back: no clone, and the caller is told why.
    EXPECT_FALSE(buffer->clone());
    EXPECT_TRUE(Log.contains("cloning buffer: its 24 bytes are kept only on the GPU and cannot be read back"));
    // A failed clone must not leave its source mapped.
    EXPECT_FALSE(buffer->isMapped());
}

TEST_F(GLBuffers, DestroyingAMappedBufferEndsTheMappingAndFreesTheStorage)
{
    if (!Driver->queryExtension(EGLE_OES_MAPBUFFER))
        GTEST_SKIP() << "no buffer mapping on this device";
    // Kept outside the block so that GL can be asked about the name once the buffer is gone.
    GLuint name = 0;
    {
        auto buffer = make(EBT_VERTEX, EBU_DYNAMIC, 16);
        buffer->bind();
        name = nameOf(buffer);
        // Left mapped on purpose: the block's end drops the last reference while the mapping is
        // still open.
        ASSERT_NE(buffer->map(EBMA_WRITE_GPU), nullptr);
    }
    EXPECT_FALSE(glIsBuffer(name));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace korin::video
