// The resource-file container: loading through a reader, relocation of every pointer slot into
// the image, the chunks and another registered file, in-place relocation, and refusal of
// hostile files. Files come from the resource-file writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/collada/CResFileReader.h"
#include "engine/collada/ResFile.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/io/CMemoryReadFile.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace korin;
using namespace korin::collada;
using tarn::test::BdaeLoc;
using tarn::test::ColladaWriter;
using tarn::test::ResourceFileWriter;
namespace bdae = tarn::test::bdae;

namespace {

// Loads bytes through the engine's reader over a memory file.
int load(res::File& file, const std::string& bytes)
{
    io::CMemoryReadFile* memory =
        new io::CMemoryReadFile(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "t.bdae", false);
    CResFileReader reader(memory);
    const int result = file.Init(&reader);
    memory->drop();
    return result;
}

template <class T>
T* at(std::uint32_t offset)
{
    return static_cast<T*>(res::Arena::at(offset));
}

std::uint32_t read32(const std::string& bytes, std::uint32_t offset)
{
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void write32(std::string& bytes, std::uint32_t offset, std::uint32_t v) { std::memcpy(&bytes[offset], &v, 4); }

float floatAt(const void* p, int i)
{
    float f;
    std::memcpy(&f, static_cast<const char*>(p) + 4 * i, 4);
    return f;
}

void expectTriangle(const res::File& file)
{
    ASSERT_TRUE(file.isValid());
    SCollada* root = at<SCollada>(file.getRoot());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Version.get(), "0,0,0,764");
    EXPECT_EQ(root->UpAxis, 1);
    ASSERT_EQ(root->Geometries.Count, 1);
    SGeometry& geometry = root->Geometries[0];
    EXPECT_STREQ(geometry.Id.get(), "tri");
    SMesh& mesh = *geometry.Mesh;
    EXPECT_EQ(mesh.VertexCount, 3u);
    SVertexStream* streams = mesh.getStreams();
    ASSERT_NE(streams, nullptr);
    EXPECT_TRUE(file.contains(streams[0].Data.Value, 36));
    EXPECT_EQ(floatAt(streams[0].Data.get(), 3), 1.0f);
    EXPECT_EQ(floatAt(streams[0].Data.get(), 7), 1.0f);
    ASSERT_EQ(mesh.Groups.Count, 1);
    const std::uint16_t* indices = static_cast<const std::uint16_t*>(mesh.Groups[0].Indices.get());
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[2], 2);
    SVisualScene& scene = root->VisualScenes[0];
    EXPECT_STREQ(scene.Name.get(), "Scene");
    SNode& node = scene.Nodes[0];
    EXPECT_STREQ(node.Id.get(), "node");
    EXPECT_EQ(node.Rotation[3], 1.0f);
    auto* instance = static_cast<SInstanceGeometry*>(node.Instances[0].Instance.get());
    EXPECT_STREQ(instance->Url.get(), "#tri");
    EXPECT_EQ(instance->ExternalFile.Value, 0u);
    auto* sceneInstance = static_cast<SInstanceVisualScene*>(root->Scene[0].Instance.get());
    EXPECT_STREQ(sceneInstance->Url.get(), "#scene");
}

} // namespace

TEST(ResFile, RelocatesEveryPointerWithChunksSeparateOrInOneBlock)
{
    for (bool separate : {false, true})
    {
        SCOPED_TRACE(separate ? "separate" : "one block");
        const std::string bytes = bdae::fileWithTriangle(separate);
        res::File file;
        ASSERT_EQ(load(file, bytes), 0) << (file.getError() ? file.getError() : "");
        expectTriangle(file);
        EXPECT_EQ(file.getChunkCount(), 2u);
        EXPECT_TRUE(file.hasChunkMemory());
        EXPECT_EQ(file.areChunksSeparate(), separate);
        // Bit 15 of the state marks the image relocated; the header holds the place the offset
        // table was read into, which is not part of the image.
        EXPECT_EQ(file.imageData()[7] & 0x80, 0x80);
        const std::uint32_t table = read32(std::string(reinterpret_cast<char*>(file.imageData()), 60), 24);
        EXPECT_NE(table, 0u);
        EXPECT_NE(table, 60u) << "no longer the offset in the file";
        EXPECT_TRUE(table < file.getImage() || table >= file.getImage() + file.getImageSize()) << table;
        // Relocating the same image again changes nothing.
        std::string before(reinterpret_cast<char*>(file.imageData()), file.getImageSize());
        file.freeChunks();
        EXPECT_FALSE(file.hasChunkMemory());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(file.imageData()), file.getImageSize()), before);
    }
}

TEST(ResFile, NoEntriesNoRemovableAreaAndATail)
{
    ResourceFileWriter writer;
    writer.omitEntryZero = true;
    writer.alloc(8);
    writer.tail = std::string(100, 'T');
    std::string bytes = writer.finish();
    // Chunk count says 5 but there is no removable area.
    write32(bytes, 48, 5);
    res::File file;
    ASSERT_EQ(load(file, bytes), 0) << (file.getError() ? file.getError() : "");
    EXPECT_TRUE(file.isValid());
    EXPECT_EQ(file.getOffsetCount(), 0u);
    EXPECT_FALSE(file.hasChunkMemory());
    EXPECT_EQ(file.getTailSize(), 100u);
    EXPECT_EQ(file.getImageSize(), bytes.size() - 100);
    EXPECT_EQ(file.getBodyEnd(), bytes.size() - 100);
    EXPECT_EQ(file.getRoot(), 0u);
}

// The table is read right after the header whatever the header's table field holds; that
// field, like the bytes at 4, 5, 28 and 40, is not read.
TEST(ResFile, HeaderFieldsTheLoaderDoesNotReadChangeNothing)
{
    std::string bytes = bdae::fileWithTriangle();
    bytes[4] = '\x5A';
    bytes[5] = '\x5A';
    write32(bytes, 24, 0x12345678u);
    write32(bytes, 28, 0xDEADBEEFu);
    write32(bytes, 40, 0xDEADBEEFu);
    res::File file;
    ASSERT_EQ(load(file, bytes), 0) << (file.getError() ? file.getError() : "");
    expectTriangle(file);
}

TEST(ResFile, ChunkOffsetsAreRelativeToTheFirstChunkInOneBlock)
{
    ResourceFileWriter writer;
    BdaeLoc a = writer.chunk(std::string(60, 'a'));
    BdaeLoc b = writer.chunk(std::string(240, 'b'));
    BdaeLoc c = writer.chunk(std::string(16, 'c'));
    BdaeLoc slots = writer.alloc(20);
    writer.ptr(slots, a);
    writer.ptr(slots + 4, b);
    writer.ptr(slots + 8, c + 4);
    writer.ptr(slots + 12, a + 60); // exactly the end of a chunk that is not the last
    writer.ptr(slots + 16, c + 16); // exactly the end of the last chunk
    std::string bytes = writer.finish();
    // The chunk table's offsets as 100, 160 and 400.
    const std::uint32_t table = writer.bodyEnd();
    write32(bytes, table + 4, 100);
    write32(bytes, table + 12, 160);
    write32(bytes, table + 20, 400);
    res::File file;
    ASSERT_EQ(load(file, bytes), 0) << (file.getError() ? file.getError() : "");
    EXPECT_EQ(file.getChunk(1) - file.getChunk(0), 60u);
    EXPECT_EQ(file.getChunk(2) - file.getChunk(0), 300u);
    EXPECT_EQ(*at<char>(file.getChunk(1)), 'b');

    const std::uint32_t body = writer.fileOffset(slots) - 4 * writer.offsetCount();
    auto slot = [&](int i) { return read32(std::string(reinterpret_cast<char*>(file.imageData()) + body, 20), 4 * i); };
    EXPECT_EQ(slot(0), file.getChunk(0));
    // Pointers follow the chunk sizes in table order: b starts 60 bytes into the chunk data.
    EXPECT_EQ(slot(1), file.getChunk(1));
    EXPECT_EQ(slot(2), file.getChunk(2) + 4);
    EXPECT_EQ(slot(3), file.getChunk(1));
    EXPECT_EQ(slot(4), file.getChunk(2) + 16);
}

TEST(ResFile, SlotsInTheRemovableAreaKeepTheirStoredValue)
{
    ResourceFileWriter writer;
    BdaeLoc data = writer.chunk(std::string(16, '\0'));
    BdaeLoc target = writer.alloc(4);
    writer.ptr(data + 8, target);
    const std::string bytes = writer.finish();
    res::File file;
    ASSERT_EQ(load(file, bytes), 0);
    std::uint32_t stored;
    std::memcpy(&stored, at<char>(file.getChunk(0)) + 8, 4);
    EXPECT_EQ(stored, writer.fileOffset(target));
}

TEST(ResFile, RelocatesInPlaceOnce)
{
    const std::string bytes = bdae::fileWithTriangle(false);
    const std::uint32_t block = res::Arena::allocate(bytes.size());
    ASSERT_NE(block, 0u);
    std::memcpy(res::Arena::at(block), bytes.data(), bytes.size());
    {
        res::File file;
        file.setInPlaceImage(block, static_cast<std::uint32_t>(bytes.size()));
        ASSERT_EQ(file.Init(), 0) << (file.getError() ? file.getError() : "");
        expectTriangle(file);
        // The table lives in the image: its field and its entries hold arena offsets now.
        EXPECT_EQ(read32(std::string(at<char>(block), 64), 24), block + 60);
        const std::string once(at<char>(block), bytes.size());
        EXPECT_EQ(file.Init(), 0);
        EXPECT_EQ(std::string(at<char>(block), bytes.size()), once);
    }
    res::Arena::free(block);
}

TEST(ResFile, AFileMarkedSharedNeverReadsTheDependencyField)
{
    ResourceFileWriter writer;
    writer.base = ResourceFileWriter::SharedBase;
    ColladaWriter db(writer);
    db.image(db.library(bdae::Images, 1), "img", "a.tga");
    std::string bytes = writer.finish();
    write32(bytes, 36, 0xFFFFFFF0u); // would be outside the file
    res::File file;
    ASSERT_EQ(load(file, bytes), 0) << (file.getError() ? file.getError() : "");
    SCollada* root = at<SCollada>(file.getRoot());
    EXPECT_STREQ(root->Images[0].FileName.get(), "a.tga");
    EXPECT_EQ(res::File::ExternalFilePtr[1], file.getImage());
}

TEST(ResFile, HostileFilesAreRefused)
{
    const std::string good = bdae::fileWithTriangle(false);
    ResourceFileWriter probe;
    probe.alloc(4);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"truncated header", good.substr(0, 40)});
    cases.push_back({"truncated body", good.substr(0, good.size() - 10)});
    {
        std::string b = good;
        b[0] = 'X';
        cases.push_back({"bad magic", b});
    }
    {
        std::string b = good;
        write32(b, 12, static_cast<std::uint32_t>(good.size() + 100));
        cases.push_back({"total size past the end", b});
    }
    {
        std::string b = good;
        write32(b, 16, 0x40000000u);
        cases.push_back({"offset count past the end", b});
    }
    {
        std::string b = good;
        write32(b, 44, 0x7FFFFFFFu);
        cases.push_back({"removable bytes past the end", b});
    }
    {
        std::string b = good;
        write32(b, 48, 0x10000000u);
        cases.push_back({"chunk count past the removable area", b});
    }
    {
        std::string b = good;
        write32(b, 56, static_cast<std::uint32_t>(good.size()));
        cases.push_back({"tail past the start", b});
    }
    {
        std::string b = good;
        b[7] = static_cast<char>(0x80);
        cases.push_back({"marked relocated on disk", b});
    }
    {
        // A slot entry past the body and one inside the offset table.
        for (std::uint32_t value : {0x0FFFFFF0u, 61u})
        {
            ResourceFileWriter w;
            w.alloc(8);
            w.rawEntry(0);
            std::string b = w.finish();
            write32(b, 64, value == 61u ? 61u : w.bodyEnd() - 2);
            cases.push_back({value == 61u ? "slot in the offset table" : "slot straddling the body end", b});
        }
    }
    // Targets outside their region: the offset table, the chunk table, the tail, an empty slot
    // of the other file.
    for (int kind = 0; kind < 4; ++kind)
    {
        ResourceFileWriter w;
        w.tail = "TAILTAIL";
        BdaeLoc data = w.chunk("abcd");
        BdaeLoc slot = w.alloc(4);
        w.ptr(slot, data);
        std::string b = w.finish();
        const std::uint32_t at = w.fileOffset(slot);
        const std::uint32_t values[] = {64, w.bodyEnd() + 2, static_cast<std::uint32_t>(b.size() - 4), 0xC0000000u};
        write32(b, at, values[kind]);
        const char* names[] = {"target in the offset table", "target in the chunk table", "target in the tail",
                               "target in an empty slot"};
        cases.push_back({names[kind], b});
    }
    {
        ResourceFileWriter w;
        w.dependency = std::string(256, 'n');
        cases.push_back({"dependency name over 256 bytes", w.finish()});
    }
    {
        ResourceFileWriter w;
        w.alloc(4);
        std::string b = w.finish();
        write32(b, 36, static_cast<std::uint32_t>(b.size() - 2));
        cases.push_back({"dependency name outside the file", b});
    }
    {
        ResourceFileWriter w;
        w.chunksSeparate = false;
        w.chunk(std::string(8, 'x'));
        std::string b = w.finish();
        write32(b, w.bodyEnd() + 4, 0); // offset before the first chunk's own start is fine...
        write32(b, w.bodyEnd(), 0x100000); // ...but a size past the area is not
        cases.push_back({"chunk larger than the removable area", b});
    }

    // The same faults among a long table, whose body slots are taken in runs: a target in the
    // offset table and a slot straddling the body end, each in the middle of a run.
    for (int kind = 0; kind < 2; ++kind)
    {
        ResourceFileWriter w;
        BdaeLoc slots = w.alloc(4 * 24);
        BdaeLoc target = w.alloc(4);
        for (std::uint32_t k = 0; k < 24; ++k)
            w.ptr(slots + 4 * k, target);
        std::string b = w.finish();
        if (kind == 0)
            write32(b, w.fileOffset(slots + 4 * 11), 64);
        else
            write32(b, 60 + 4 * 12, w.bodyEnd() - 2);
        cases.push_back({kind == 0 ? "target in the offset table within a run" : "slot straddling the body end within a run",
                         b});
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        res::File file;
        EXPECT_EQ(load(file, c.bytes), 1);
        EXPECT_FALSE(file.isValid());
        EXPECT_NE(file.getError(), nullptr);
        EXPECT_EQ(file.getImage(), 0u);
        EXPECT_FALSE(file.hasChunkMemory());
    }
}

// Runs of table entries that all name body slots are rewritten together, other entries one by
// one: a long table broken at different places by slots in the header and the removable area,
// with targets moving between the body and the chunks (one of them empty), must give every
// slot its own target, whatever the base and the chunk layout.
TEST(ResFile, EverySlotOfALongTableGetsItsOwnTarget)
{
    for (std::uint32_t base : {0u, ResourceFileWriter::SharedBase})
        for (bool separate : {false, true})
        {
            SCOPED_TRACE(std::to_string(base) + (separate ? " separate" : " one block"));
            ResourceFileWriter w;
            w.base = base;
            w.chunksSeparate = separate;
            const std::uint32_t sizes[] = {64, 0, 36, 16};
            BdaeLoc chunks[4];
            for (int k = 0; k < 4; ++k)
                chunks[k] = w.chunk(std::string(sizes[k], static_cast<char>('a' + k)));
            constexpr std::uint32_t Slots = 40;
            BdaeLoc slots = w.alloc(4 * Slots);
            BdaeLoc data = w.alloc(64);
            // Target of slot i: (chunk index or -1 for the body, offset).
            std::vector<std::pair<int, std::uint32_t>> targets;
            for (std::uint32_t i = 0; i < Slots; ++i)
            {
                if (i == 9)
                    w.ptr(w.header(ResourceFileWriter::RootField), data + 8);
                if (i == 17)
                    w.ptr(chunks[0] + 8, data); // in the removable area: kept as stored
                const int chunk = i % 5 == 0 ? -1 : (i / 3) % 3 == 0 ? 0 : (i / 3) % 3 == 1 ? 2 : 3;
                std::uint32_t offset = chunk < 0 ? (i % 16) * 4 : (i * 4) % sizes[chunk];
                if (i == 22 || i == 34)
                    offset = sizes[chunk]; // the end of the chunk the slot before points into
                targets.push_back({chunk, offset});
                w.ptr(slots + 4 * i, chunk < 0 ? data + offset : chunks[chunk] + offset);
            }
            const std::string bytes = w.finish();
            res::File file;
            ASSERT_EQ(load(file, bytes), 0) << (file.getError() ? file.getError() : "");
            const std::uint32_t shift = 4 * w.offsetCount();
            auto image = [&](std::uint32_t offset) { return file.getImage() + offset; };
            auto inChunk = [&](int chunk, std::uint32_t offset)
            {
                // The end of a chunk is where the next chunk holding bytes starts; the end of the
                // last one stays one past it.
                for (int next = chunk + 1; offset == sizes[chunk] && next < 4; ++next)
                    if (sizes[next])
                        return file.getChunk(static_cast<std::uint32_t>(next));
                return file.getChunk(static_cast<std::uint32_t>(chunk)) + offset;
            };
            for (std::uint32_t i = 0; i < Slots; ++i)
            {
                SCOPED_TRACE(i);
                const std::uint32_t expected = targets[i].first < 0
                                                   ? image(w.fileOffset(data) - shift + targets[i].second)
                                                   : inChunk(targets[i].first, targets[i].second);
                EXPECT_EQ(read32(std::string(reinterpret_cast<char*>(file.imageData()), file.getImageSize()),
                                 w.fileOffset(slots + 4 * i) - shift),
                          expected);
            }
            EXPECT_EQ(file.getRoot(), image(w.fileOffset(data) - shift + 8));
            std::uint32_t kept;
            std::memcpy(&kept, at<char>(file.getChunk(0)) + 8, 4);
            EXPECT_EQ(kept, w.pointerValue(data));
        }
}

// A reader whose reads stop short at a byte of the file.
class CutReader : public res::FileReader
{
public:
    CutReader(const std::string& bytes, long cut) : Bytes(bytes), Cut(cut) {}
    long tell() override { return Position; }
    long read(void* buffer, unsigned long size) override
    {
        const long end = std::min<long>(Cut, static_cast<long>(Bytes.size()));
        const long n = std::max<long>(0, std::min<long>(static_cast<long>(size), end - Position));
        std::memcpy(buffer, Bytes.data() + Position, static_cast<std::size_t>(n));
        Position += n;
        return n;
    }
    bool seek(long offset, bool relative) override
    {
        Position = relative ? Position + offset : offset;
        return true;
    }
    long getSize() override { return static_cast<long>(Bytes.size()); }

private:
    const std::string& Bytes;
    long Cut;
    long Position = 0;
};

// A reader failing inside the chunk data refuses the file, frees what it took and leaves the
// file registered before it in place, with the chunks in one block or separate.
TEST(ResFile, AFileWhoseChunksCannotBeReadLeavesTheRegisteredFileAsItWas)
{
    res::File first;
    ASSERT_EQ(load(first, bdae::fileWithTriangle(false)), 0);
    const std::uint32_t registered[] = {res::File::ExternalFilePtr[0], res::File::ExternalFileImageSize[0],
                                        res::File::ExternalFileOffsetTableSize[0], res::File::SizeOfHeader};
    EXPECT_EQ(registered[0], first.getImage());
    for (bool separate : {false, true})
    {
        SCOPED_TRACE(separate ? "separate" : "one block");
        const std::string bytes = bdae::fileWithTriangle(separate);
        // Cut 2 bytes into the chunk data, after the chunk table.
        const std::uint32_t bodyEnd = read32(bytes, 12) - read32(bytes, 44) - read32(bytes, 56);
        CutReader reader(bytes, static_cast<long>(bodyEnd + 8 * read32(bytes, 48) + 2));
        res::File file;
        EXPECT_EQ(file.Init(&reader), 1);
        EXPECT_FALSE(file.isValid());
        EXPECT_NE(file.getError(), nullptr);
        EXPECT_EQ(file.getImage(), 0u);
        EXPECT_FALSE(file.hasChunkMemory());
        EXPECT_EQ(res::File::ExternalFilePtr[0], registered[0]);
        EXPECT_EQ(res::File::ExternalFileImageSize[0], registered[1]);
        EXPECT_EQ(res::File::ExternalFileOffsetTableSize[0], registered[2]);
        EXPECT_EQ(res::File::SizeOfHeader, registered[3]);
    }
    expectTriangle(first);
}

TEST(ResFile, InPlaceRefusesBadMagicAndSlotsOutsideTheFile)
{
    std::string bytes = bdae::fileWithTriangle(false);
    const std::uint32_t block = res::Arena::allocate(bytes.size());
    for (int kind = 0; kind < 3; ++kind)
    {
        std::string b = bytes;
        if (kind == 0)
            b[1] = 'X';
        else if (kind == 1)
            write32(b, 64, static_cast<std::uint32_t>(b.size() - 2)); // a slot straddling the end
        else
            write32(b, 64, 60); // a slot inside the offset table
        std::memcpy(res::Arena::at(block), b.data(), b.size());
        res::File file;
        file.setInPlaceImage(block, static_cast<std::uint32_t>(b.size()));
        EXPECT_EQ(file.Init(), kind == 0 ? -1 : -2) << kind;
        // Nothing was rewritten.
        EXPECT_EQ(std::memcmp(res::Arena::at(block), b.data(), b.size()), 0);
    }
    res::Arena::free(block);
}

TEST(ResFile, HandlesAndArenaOffsets)
{
    int object = 5;
    res::Handle32<int> handle{0};
    EXPECT_EQ(handle.get(), nullptr);
    handle.reset(&object);
    EXPECT_EQ(handle.get(), &object);
    const std::uint32_t stale = handle.Value;
    handle.reset();
    EXPECT_EQ(handle.Value, 0u);
    // A removed handle finds nothing, even once its entry is reused.
    res::Handle32<int> other{0};
    other.reset(&object);
    EXPECT_EQ(other.get(), &object);
    EXPECT_EQ(res::Handle32<int>{stale}.get(), nullptr);
    // A handle read as another type finds nothing.
    EXPECT_EQ(res::Handle32<float>{other.Value}.get(), nullptr);
    other.reset();

    const std::uint32_t a = res::Arena::allocate(100);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(res::Arena::blockSize(a), 112u);
    std::memset(res::Arena::at(a), 0xAB, 100);
    res::Arena::free(a);
    const std::uint32_t b = res::Arena::allocate(100);
    // Blocks come back zero-filled.
    EXPECT_EQ(std::string(static_cast<char*>(res::Arena::at(b)), 100), std::string(100, '\0'));
    res::Ptr32<char> p{0};
    p.set(static_cast<char*>(res::Arena::at(b)) + 3);
    EXPECT_EQ(p.Value, b + 3);
    int outside = 0;
    p.set(reinterpret_cast<char*>(&outside));
    EXPECT_EQ(p.Value, 0u);
    res::Arena::free(b);
}
