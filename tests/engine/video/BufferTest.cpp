/*
 * Checks how a buffer keeps a CPU copy and a GPU copy of its data in step, using a fake driver
 * buffer whose GPU storage is a vector and whose counters record driver calls. Data starts in the
 * CPU copy, reaches GPU storage through bind, and is read or changed through map, which picks a
 * copy from the access, the flags and what exists. One flag says the CPU copy awaits upload,
 * another that the GPU copy is newer. A successful map must be paired with an unmap. The later
 * tests cover who frees the memory after reset, copy and clone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/video/IBuffer.h"
#include "tests/engine/video/VideoDoubles.h"

using namespace korin::video;
using tarn::test::FakeBuffer;
using tarn::test::makeBuffer;

namespace {

// Both arrays hold eight bytes, so GPU storage filled from the second one matches the size of a
// buffer built from the first.
const std::vector<std::uint8_t> Bytes = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<std::uint8_t> GpuBytes = {9, 9, 9, 9, 8, 8, 8, 8};

} // namespace

TEST(Buffer, ConstructionMarksDataForUploadUnlessItStaysOnTheCpu)
{
    EXPECT_EQ(makeBuffer(Bytes)->getFlags(), IBuffer::EF_OWNS_DATA | IBuffer::EF_DIRTY);
    // A CPU-only buffer has no upload to wait for, so ownership is its single flag.
    EXPECT_EQ(makeBuffer(Bytes, EBU_CPU_ONLY)->getFlags(), IBuffer::EF_OWNS_DATA);
    // With size 0, no pointer and no ownership there is nothing to upload, so even a dynamic
    // buffer starts with no flags.
    boost::intrusive_ptr<FakeBuffer> empty(new FakeBuffer(EBT_INDEX, EBU_DYNAMIC, 0, nullptr, false));
    EXPECT_EQ(empty->getFlags(), 0);
    EXPECT_EQ(empty->getMapState(), 0);
    EXPECT_EQ(empty->getType(), EBT_INDEX);
    EXPECT_EQ(empty->getUsage(), EBU_DYNAMIC);
}

// Which copy a write map reaches for every access, with and without GPU storage and CPU copy.
TEST(Buffer, WriteMapsFollowTheAccessTable)
{
    struct Case
    {
        bool storage;
        bool cpu;
        // Odd values also read: where the driver is reached, even accesses arrive there as 2 and
        // odd ones as 3.
        unsigned access;
        int driverAccess; // -1: no driver map
        const char* result; // "cpu", "gpu" or "null"
    };
    // With both copies present, accesses 0 to 3 go to the driver and 4 and 5 stay on the CPU. With
    // storage alone, 4 and 5 fall back to the driver, so access 5 arrives as 3. Without storage
    // the CPU copy serves all six, and with neither copy the map fails.
    const Case cases[] = {
        {true, true, 0, 2, "gpu"},    {true, true, 1, 3, "gpu"},    {true, true, 2, 2, "gpu"},
        {true, true, 3, 3, "gpu"},    {true, true, 4, -1, "cpu"},   {true, true, 5, -1, "cpu"},
        {true, false, 0, 2, "gpu"},   {true, false, 1, 3, "gpu"},   {true, false, 2, 2, "gpu"},
        {true, false, 3, 3, "gpu"},   {true, false, 4, 2, "gpu"},   {true, false, 5, 3, "gpu"},
        {false, true, 0, -1, "cpu"},  {false, true, 1, -1, "cpu"},  {false, true, 2, -1, "cpu"},
        {false, true, 3, -1, "cpu"},  {false, true, 4, -1, "cpu"},  {false, true, 5, -1, "cpu"},
        {false, false, 0, -1, "null"}, {false, false, 3, -1, "null"}, {false, false, 5, -1, "null"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "storage " << c.storage << " cpu " << c.cpu << " access " << c.access);
        boost::intrusive_ptr<FakeBuffer> buffer = makeBuffer(Bytes);
        if (c.storage)
            buffer->giveStorage(GpuBytes);
        // Null data with an unchanged size drops the CPU copy but keeps any GPU storage usable,
        // which gives the "storage only" and "neither" rows.
        if (!c.cpu)
            buffer->reset(static_cast<std::uint32_t>(Bytes.size()), nullptr, true);
        void* cpu = buffer->getData();

        void* p = buffer->map(static_cast<E_BUFFER_MAP_ACCESS>(c.access));
        if (c.driverAccess < 0)
            EXPECT_TRUE(buffer->MapAccesses.empty());
        else
            EXPECT_EQ(buffer->MapAccesses, std::vector<unsigned>{static_cast<unsigned>(c.driverAccess)});

        if (std::string(c.result) == "null")
        {
            EXPECT_EQ(p, nullptr);
            // A failed map leaves the counter at 0, so it must not be paired with an unmap; hence
            // the early continue.
            EXPECT_EQ(buffer->getMapState(), 0);
            continue;
        }
        if (std::string(c.result) == "cpu")
        {
            EXPECT_EQ(p, cpu);
            // The map state packs two values: the low five bits count open maps and the bits above
            // hold the access. One CPU map with access 5 gives 5 * 32 + 1 = 161.
            EXPECT_EQ(buffer->getMapState(), (c.access << 5) | 1u);
            // Writing through the CPU copy makes it the copy to upload.
            EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_DIRTY);
        }
        else
        {
            EXPECT_EQ(p, buffer->Gpu.data());
            EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_DRIVER_MAPPED);
        }
        buffer->unmap();
        EXPECT_EQ(buffer->getMapState(), 0);
        // The driver's unmap runs only for a map that went through the driver.
        EXPECT_EQ(buffer->UnmapCalls, std::string(c.result) == "gpu" ? 1 : 0);
    }
}

TEST(Buffer, NestedMapsNeedAsManyUnmaps)
{
    for (bool throughDriver : {false, true})
    {
        SCOPED_TRACE(throughDriver ? "driver map" : "CPU map");
        boost::intrusive_ptr<FakeBuffer> buffer = makeBuffer(Bytes);
        if (throughDriver)
            buffer->giveStorage(GpuBytes);
        void* first = buffer->map(EBMA_WRITE);
        ASSERT_NE(first, nullptr);
        // The nested call's access is ignored: the map keeps the access that opened it.
        EXPECT_EQ(buffer->map(EBMA_WRITE_CPU), first);
        // The state keeps the access as the driver got it. A plain write reaches the driver as 2,
        // so two open maps give 2 * 32 + 2 = 66; on the CPU path the access is 0 and the state is
        // just 2.
        EXPECT_EQ(buffer->getMapState(), (throughDriver ? 2u << 5 : 0u) | 2u);
        EXPECT_EQ(buffer->MapAccesses.size(), throughDriver ? 1u : 0u);

        // The inner unmap only lowers the count from 2 to 1. Closing the driver map here would
        // leave the outer user with a dead pointer.
        buffer->unmap();
        EXPECT_TRUE(buffer->isMapped());
        EXPECT_EQ(buffer->UnmapCalls, 0);
        buffer->unmap();
        EXPECT_FALSE(buffer->isMapped());
        EXPECT_EQ(buffer->UnmapCalls, throughDriver ? 1 : 0);
    }
}

TEST(Buffer, AMapNestedDeeperThanTheCounterHoldsIsRefused)
{
    boost::intrusive_ptr<FakeBuffer> buffer = makeBuffer(Bytes);
    for (unsigned i = 0; i < IBuffer::MaxMapNesting; ++i)
        ASSERT_EQ(buffer->map(EBMA_READ_WRITE), buffer->getData()) << "map " << i;
    // One more map would carry out of the five-bit counter into the access bits, so it is refused
    // with null.
    EXPECT_EQ(buffer->map(EBMA_READ_WRITE), nullptr);
    // Read maps share the counter with write maps and meet the same limit.
    EXPECT_EQ(static_cast<const IBuffer&>(*buffer).map(EBRMA_READ), nullptr);
    // Access 1 with 31 open maps gives 63: the two refused calls changed neither part.
    EXPECT_EQ(buffer->getMapState(), (1u << 5) | 31u);
    for (unsigned i = 0; i < IBuffer::MaxMapNesting; ++i)
        buffer->unmap();
    EXPECT_EQ(buffer->getMapState(), 0);
}

TEST(Buffer, CpuOnlyBuffersAreNeverMarkedForUpload)
{
    boost::intrusive_ptr<FakeBuffer> buffer = makeBuffer(Bytes, EBU_CPU_ONLY);
    // On a buffer of another usage this write would set the dirty flag.
    EXPECT_EQ(buffer->map(EBMA_WRITE), buffer->getData());
    EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_DIRTY);
    buffer->unmap();
    buffer->bind();
    // bind must return without asking the driver for an upload.
    EXPECT_EQ(buffer->BindCalls, 0);
    // A new size without data marks other buffers for upload, but not this one.
    buffer->reset(4, nullptr, true);
    EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_DIRTY);
}

TEST(Buffer, ReadMapsReachTheCurrentCopy)
{
    // Clean with GPU storage: the GPU copy, through the driver.
    boost::intrusive_ptr<FakeBuffer> clean = makeBuffer(Bytes);
    clean->giveStorage(GpuBytes);
    // The const view selects the read overload of map, which takes its own access type.
    const IBuffer& cleanView = *clean;
    EXPECT_EQ(cleanView.map(EBRMA_READ), clean->Gpu.data());
    // Reads reach the driver as access 0, apart from the 2 and 3 used for writes.
    EXPECT_EQ(clean->MapAccesses, std::vector<unsigned>{0});
    cleanView.unmap();
    EXPECT_EQ(clean->UnmapCalls, 1);

    // Pending CPU changes: the CPU copy.
    boost::intrusive_ptr<FakeBuffer> dirty = makeBuffer(Bytes);
    dirty->giveStorage(GpuBytes);
    // giveStorage leaves the buffer clean, so the pending change has to be set by hand.
    dirty->setFlagBits(IBuffer::EF_DIRTY);
    const IBuffer& dirtyView = *dirty;
    EXPECT_EQ(dirtyView.map(EBRMA_READ), dirty->getData());
    EXPECT_TRUE(dirty->MapAccesses.empty());
    EXPECT_EQ(dirty->getMapState(), 1);
    dirtyView.unmap();

    // Nothing at all: null, and no map to close.
    boost::intrusive_ptr<FakeBuffer> empty(new FakeBuffer(EBT_VERTEX, EBU_STATIC, 0, nullptr, false));
    EXPECT_EQ(static_cast<const IBuffer&>(*empty).map(EBRMA_READ_CPU), nullptr);
    EXPECT_EQ(empty->getMapState(), 0);
}

TEST(Buffer, WritingThroughTheDriverMakesTheNextCpuReadRefreshTheCopy)
{
    boost::intrusive_ptr<FakeBuffer> buffer = makeBuffer(Bytes);
    // After this upload both copies hold the same bytes and nothing is pending.
    buffer->bind();
    ASSERT_EQ(buffer->Gpu, Bytes);
    std::uint8_t* gpu = static_cast<std::uint8_t*>(buffer->map(EBMA_WRITE_GPU));
    ASSERT_EQ(gpu, buffer->Gpu.data());
    gpu[0] = 42;
    buffer->unmap();
    // The CPU copy still has 1 in its first byte, and this flag is what tells later CPU reads to
    // refresh it.
    ASSERT_TRUE(buffer->getFlags() & IBuffer::EF_GPU_NEWER);

    const IBuffer& view = *buffer;
    const std::uint8_t* cpu = static_cast<const std::uint8_t*>(view.map(EBRMA_READ_CPU));
    ASSERT_EQ(cpu, buffer->getData());
    // The 42 written on the GPU side has arrived, and the untouched second byte is still 2.
    EXPECT_EQ(cpu[0], 42);
    EXPECT_EQ(cpu[1], 2);
    EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_GPU_NEWER);
    // The refresh's own driver map is closed; the CPU map stays open once, with access 1.
    EXPECT_EQ(buffer->getMapState(), 0x21);
    // One unmap closed the write map, the other the map used for the refresh. Closing the CPU map
    // below adds none.
    EXPECT_EQ(buffer->UnmapCalls, 2);
    view.unmap();
    EXPECT_EQ(buffer->UnmapCalls, 2);
}

TEST(Buffer, AStaleCopyIsNotHandedOutWhenTheGpuCopyCannotBeRead)
{
    boost::intrusive_ptr<FakeBuffer> buffer = makeBuffer(Bytes);
    buffer->giveStorage(GpuBytes);
    buffer->setFlagBits(IBuffer::EF_GPU_NEWER);
    // The fake driver now returns null from its map, so the refresh has no source to read.
    buffer->MapsNothing = true;
    const IBuffer& view = *buffer;
    EXPECT_EQ(view.map(EBRMA_READ_CPU), nullptr);
    EXPECT_EQ(buffer->getMapState(), 0);
    // The flag must survive the failure, or the next read would take the old bytes for current
    // ones.
    EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_GPU_NEWER);

    // A driver whose mapping falls back to the CPU copy hands that copy back: it is current.
    buffer->MapsNothing = false;
    buffer->DriverMapFails = true;
    EXPECT_EQ(view.map(EBRMA_READ_CPU), buffer->getData());
    EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_GPU_NEWER);
    view.unmap();
}

TEST(Buffer, BindUploadsOnlyWhatIsMissingOrChanged)
{
    boost::intrusive_ptr<FakeBuffer> buffer = makeBuffer(Bytes);
    buffer->bind();
    buffer->bind();
    // The second bind finds storage present and no pending change, so it uploads nothing.
    EXPECT_EQ(buffer->BindCalls, 1);
    EXPECT_EQ(buffer->Gpu, Bytes);

    // Writing through the CPU copy sets the dirty flag, which makes the next bind upload again.
    static_cast<std::uint8_t*>(buffer->map(EBMA_WRITE_CPU))[3] = 77;
    buffer->unmap();
    // Passing true gives up the CPU copy once the upload is done.
    buffer->bind(true);
    EXPECT_EQ(buffer->BindCalls, 2);
    EXPECT_EQ(buffer->Gpu[3], 77);
    // Released after the upload: the data now lives only in GPU storage.
    EXPECT_EQ(buffer->getData(), nullptr);
    EXPECT_EQ(buffer->getSize(), Bytes.size());
    EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_OWNS_DATA);
}

TEST(Buffer, ChangingTheUsageDropsTheGpuStorage)
{
    boost::intrusive_ptr<FakeBuffer> buffer = makeBuffer(Bytes);
    buffer->bind();
    // Setting the usage the buffer already has must leave its storage alone.
    buffer->setUsage(EBU_STATIC);
    EXPECT_EQ(buffer->UnbindCalls, 0);
    buffer->setUsage(EBU_DYNAMIC);
    EXPECT_EQ(buffer->UnbindCalls, 1);
    EXPECT_EQ(buffer->getUsage(), EBU_DYNAMIC);
    // The storage is gone, so the CPU copy, still held because bind did not release it, has to be
    // uploaded again.
    EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_DIRTY);
    EXPECT_FALSE(buffer->getFlags() & IBuffer::EF_HAS_STORAGE);
}

TEST(Buffer, ResetReplacesSizeDataAndOwnership)
{
    // Size 0 frees owned data (ASan reports a leak or a double free otherwise).
    boost::intrusive_ptr<FakeBuffer> buffer = makeBuffer(Bytes);
    buffer->setFlagBits(IBuffer::EF_GPU_NEWER);
    buffer->reset(0, nullptr, false);
    EXPECT_EQ(buffer->getSize(), 0u);
    EXPECT_EQ(buffer->getData(), nullptr);
    // The ownership flag stays set although false was passed, since there is no foreign memory to
    // refer to. The newer-GPU mark goes, because no data is left to read back.
    EXPECT_EQ(buffer->getFlags() & (IBuffer::EF_OWNS_DATA | IBuffer::EF_GPU_NEWER), IBuffer::EF_OWNS_DATA);

    // Memory handed over with ownership is not lost when the size says 0.
    buffer->reset(0, new std::uint8_t[4], true);
    EXPECT_EQ(buffer->getData(), nullptr);

    // The same pointer with a new size changes the size and the ownership only.
    boost::intrusive_ptr<FakeBuffer> same = makeBuffer(Bytes);
    // Binding first clears the dirty flag, so the check after the reset shows whether reset set it
    // again.
    same->bind();
    ASSERT_FALSE(same->getFlags() & IBuffer::EF_DIRTY);
    void* data = same->getData();
    same->reset(4, data, true);
    EXPECT_EQ(same->getSize(), 4u);
    EXPECT_EQ(same->getData(), data);
    EXPECT_FALSE(same->getFlags() & IBuffer::EF_DIRTY);

    // Foreign memory replaces owned memory: the old block is freed, the new one is not owned.
    std::vector<std::uint8_t> foreign(16, 5);
    same->reset(16, foreign.data(), false);
    EXPECT_EQ(same->getData(), foreign.data());
    EXPECT_FALSE(same->getFlags() & IBuffer::EF_OWNS_DATA);
    EXPECT_TRUE(same->getFlags() & IBuffer::EF_DIRTY);

    // Dropping the CPU copy: data of the same size lives on in GPU storage and needs no
    // upload; a new size does.
    for (std::uint32_t size : {8u, 12u})
    {
        boost::intrusive_ptr<FakeBuffer> gpuOnly = makeBuffer(Bytes);
        // The mark is set before the CPU copy is dropped, to show that reset clears it: without a
        // CPU copy there is nothing to be out of date.
        gpuOnly->setFlagBits(IBuffer::EF_GPU_NEWER);
        gpuOnly->bind();
        gpuOnly->reset(size, nullptr, false);
        EXPECT_EQ(gpuOnly->getData(), nullptr);
        EXPECT_EQ(gpuOnly->getSize(), size);
        // The storage holds 8 bytes. Size 8 still fits it and stays clean, while 12 needs new
        // storage and is marked.
        EXPECT_EQ(bool(gpuOnly->getFlags() & IBuffer::EF_DIRTY), size != 8u);
        EXPECT_EQ(gpuOnly->getFlags() & (IBuffer::EF_OWNS_DATA | IBuffer::EF_GPU_NEWER), IBuffer::EF_OWNS_DATA);
    }
    // The block belongs to the vector, which is destroyed before the buffer, so the buffer lets go
    // of it here without freeing it.
    same->reset(0, nullptr, true);
}

TEST(Buffer, CopyMakesAPrivateCopyOfSharedData)
{
    boost::intrusive_ptr<FakeBuffer> empty(new FakeBuffer(EBT_VERTEX, EBU_STATIC, 0, nullptr, false));
    // copy reports false when it has nothing to do: here there is no data, and on the next line
    // the data is already owned.
    EXPECT_FALSE(empty->copy());
    EXPECT_FALSE(makeBuffer(Bytes)->copy());

    std::vector<std::uint8_t> shared = Bytes;
    boost::intrusive_ptr<FakeBuffer> buffer(
        new FakeBuffer(EBT_VERTEX, EBU_STATIC, static_cast<std::uint32_t>(shared.size()), shared.data(), false));
    ASSERT_TRUE(buffer->copy());
    EXPECT_NE(buffer->getData(), shared.data());
    EXPECT_TRUE(buffer->getFlags() & IBuffer::EF_OWNS_DATA);
    // Clearing the source shows that the buffer's bytes no longer depend on it.
    shared.assign(shared.size(), 0);
    const std::uint8_t* own = static_cast<const std::uint8_t*>(buffer->getData());
    EXPECT_EQ(std::vector<std::uint8_t>(own, own + Bytes.size()), Bytes);
}

TEST(Buffer, ClonesNeverShareMemoryThatAnotherBufferFrees)
{
    boost::intrusive_ptr<FakeBuffer> owner = makeBuffer(Bytes);
    boost::intrusive_ptr<IBuffer> ownClone = owner->clone();
    ASSERT_TRUE(ownClone);
    EXPECT_NE(ownClone->getData(), owner->getData());
    EXPECT_TRUE(ownClone->getFlags() & IBuffer::EF_OWNS_DATA);
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(ownClone->getData());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + Bytes.size()), Bytes);
    // The source goes first; the clone's copy must survive it.
    owner.reset();
    // The last byte is still readable after the owner freed its own array.
    EXPECT_EQ(static_cast<const std::uint8_t*>(ownClone->getData())[7], 8);

    std::vector<std::uint8_t> shared = Bytes;
    boost::intrusive_ptr<FakeBuffer> user(
        new FakeBuffer(EBT_VERTEX, EBU_STATIC, static_cast<std::uint32_t>(shared.size()), shared.data(), false));
    boost::intrusive_ptr<IBuffer> sharingClone = user->clone();
    // Sharing is allowed here because neither buffer owns the block, so neither will free it.
    EXPECT_EQ(sharingClone->getData(), shared.data());
    EXPECT_FALSE(sharingClone->getFlags() & IBuffer::EF_OWNS_DATA);

    // GPU-only data is read back into an array the clone owns.
    boost::intrusive_ptr<FakeBuffer> gpuOnly = makeBuffer(Bytes);
    // Releasing the CPU copy leaves GPU storage as the one source for the clone.
    gpuOnly->bind(true);
    boost::intrusive_ptr<IBuffer> readBack = gpuOnly->clone();
    ASSERT_NE(readBack->getData(), nullptr);
    EXPECT_EQ(static_cast<const std::uint8_t*>(readBack->getData())[0], 1);
    EXPECT_TRUE(readBack->getFlags() & IBuffer::EF_OWNS_DATA);
}
