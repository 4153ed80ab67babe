/*
 * Exercises a zip reader from two sides: over archives that it scans header by header, and over
 * game archives on disk whose members it takes from a separate index file. Scan tests build bytes
 * with ZipWriter or an outside tool, wrap them in MemoryZip and compare what open() returns.
 * Damage tests overwrite sizes, checksums or data, then check how many members are listed, which
 * of them open and what is logged. A ScopedGlobalLogger has to exist before the reader wherever
 * the lines of the scan itself matter. Readers, files and members are reference counted and given
 * up with drop(). Two further tests hold the heapsort against std::sort and against a plain
 * version of the same algorithm.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/LittleEndian.h"
#include "engine/io/heapsort.h"
#include "tests/engine/io/AppFolder.h"
#include "tools/writers/PakWriter.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingLogger.h"
#include "tools/writers/ZipWriter.h"

using namespace korin::io;
using tarn::test::AppFolder;
using tarn::test::readAll;
using tarn::test::ZipMember;
using tarn::test::ZipWriter;

namespace {

// A zip archive held in memory, with a reader over it.
struct MemoryZip
{
    // Callers pass temporaries such as zip.finish(), so the archive is first copied into Bytes.
    // The initialiser list fills Bytes before the body runs, and the body hands the file a pointer
    // into that copy.
    explicit MemoryZip(const std::string& archive, bool ignoreCase = true, bool ignorePaths = true) : Bytes(archive)
    {
        File = new CMemoryReadFile(Bytes.data(), static_cast<long>(Bytes.size()), "archive.zip", false);
        Reader = new CZipReader(File, ignoreCase, ignorePaths);
    }
    ~MemoryZip()
    {
        // Both references go before Bytes is destroyed, because members are destroyed after the
        // destructor's body. Neither object is left pointing at freed memory.
        Reader->drop();
        File->drop();
    }
    // A copy would hold the same two raw pointers, and both destructors would then drop them.
    MemoryZip(const MemoryZip&) = delete;
    MemoryZip& operator=(const MemoryZip&) = delete;

    // Opens a member, reads it to its end and returns the bytes. A member that does not open gives
    // the text "<null>", which keeps a refusal distinct from an empty member, whose result is "".
    // On refusal fileName is left as it was.
    std::string open(const char* name, std::string* fileName = nullptr)
    {
        IReadFile* file = Reader->openFile(name);
        if (!file)
            return "<null>";
        if (fileName)
            *fileName = file->getFileName();
        const std::string bytes = readAll(file);
        // The size a member reports has to agree with what it delivers, and this checks it on each
        // successful open in whichever test calls here.
        EXPECT_EQ(static_cast<long>(bytes.size()), file->getSize()) << name;
        file->drop();
        return bytes;
    }

    // Holds the memory File was built over, so it must not be resized or reassigned while this
    // object lives.
    std::string Bytes;
    IReadFile* File;
    CZipReader* Reader;
};

// Makes repeatable test bytes without a random generator. With seed 3 the first byte is 21 and the
// second is 131 + 21 = 152. The i >> 5 term adds 8 for every 256 positions, so the data repeats
// after 8192 bytes and not after 256, and bytes taken from the wrong offset are likely to show.
std::string patterned(std::size_t size, int seed)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7 + (i >> 5)) & 0xFF);
    return out;
}

} // namespace

TEST(ZipReader, StoredDeflatedAndEmptyMembersReadBackByteExact)
{
    ZipWriter zip;
    const std::string text(3000, 'z');
    // Both the size and the seed matter to the comparison further down, which is against this same
    // string, so the data is built once and kept.
    const std::string binary = patterned(70000, 3);
    zip.addStored("Docs/Readme.TXT", "stored bytes");
    zip.addDeflated("text.txt", text);
    zip.addDeflated("big/binary.bin", binary);
    zip.addDeflated("empty.bin", "");
    zip.addStored("nothing.bin", "");
    // A local header after the central directory is never reached: the scan stops at the directory.
    std::string archive = zip.finish(true);
    ZipWriter trailing;
    trailing.addStored("after.txt", "unreachable");
    archive += trailing.finish(false);

    MemoryZip z(archive);
    EXPECT_EQ(z.Reader->getFileCount(), 5);
    EXPECT_EQ(z.Reader->findFile("after.txt"), -1);

    std::string name;
    EXPECT_EQ(z.open("readme.txt", &name), "stored bytes");
    // Stored members answer to their lookup name, deflated ones to their stored name.
    EXPECT_EQ(name, "readme.txt");
    EXPECT_EQ(z.open("text.txt"), text);
    EXPECT_EQ(z.open("binary.bin", &name), binary);
    EXPECT_EQ(name, "big/binary.bin");
    EXPECT_EQ(z.open("empty.bin", &name), "");
    EXPECT_EQ(name, "empty.bin");
    EXPECT_EQ(z.open("nothing.bin"), "");

    const SZipFileEntry* entry = z.Reader->getFileInfo(z.Reader->findFile("readme.txt"));
    ASSERT_NE(entry, nullptr);
    // Ignoring case lowers the whole recorded name, not just the lookup key: "Docs/Readme.TXT" is
    // kept as "docs/readme.txt", with "docs/" as its path and "readme.txt" as its key.
    EXPECT_EQ(entry->zipFileName, "docs/readme.txt");
    EXPECT_EQ(entry->path, "docs/");
    // written() lists members in the order they were added, so index 0 is Docs/Readme.TXT. Its
    // dataOffset counts from the start of the archive, as the entry's position does.
    EXPECT_EQ(entry->fileDataPosition, static_cast<int>(zip.written()[0].dataOffset));
    EXPECT_EQ(entry->header.DataDescriptor.CRC32, tarn::test::crc32Of("stored bytes"));
    // Five members give the valid indexes 0 to 4. Numbers on either side of that range must come
    // back as null and not reach past the list.
    EXPECT_EQ(z.Reader->getFileInfo(99), nullptr);
    EXPECT_EQ(z.Reader->openFile(99), nullptr);
    EXPECT_EQ(z.Reader->openFile(-1), nullptr);
}

TEST(ZipReader, MembersOutliveTheReaderAndReadInterleaved)
{
    ZipWriter zip;
    zip.addStored("a.bin", patterned(300, 1));
    zip.addStored("b.bin", patterned(300, 2));
    zip.addDeflated("c.bin", patterned(300, 3));
    const std::string archive = zip.finish();
    // The file is built over the buffer of the local string, so archive has to stay alive until
    // the last member is dropped at the end of the test.
    CMemoryReadFile* file = new CMemoryReadFile(const_cast<char*>(archive.data()),
                                                static_cast<long>(archive.size()), "z", false);
    CZipReader* reader = new CZipReader(file, true, true);
    // The creator's reference goes while the reader still needs the file, so the reader must hold
    // one of its own. The members opened below need the same, since the reader is dropped before
    // they are read.
    file->drop();
    IReadFile* a = reader->openFile("a.bin");
    IReadFile* b = reader->openFile("b.bin");
    IReadFile* c = reader->openFile("c.bin");
    reader->drop();
    ASSERT_TRUE(a && b && c);
    std::string ra, rb, rc;
    char buffer[16];
    // Twenty rounds of 15 bytes make exactly the 300 bytes of each member. The reads alternate
    // between members of one archive, so a member that relied on where another one left off would
    // return wrong bytes.
    for (int i = 0; i < 20; ++i)
    {
        rb.append(buffer, static_cast<std::size_t>(b->read(buffer, 15)));
        ra.append(buffer, static_cast<std::size_t>(a->read(buffer, 15)));
        rc.append(buffer, static_cast<std::size_t>(c->read(buffer, 15)));
    }
    EXPECT_EQ(ra, patterned(300, 1));
    EXPECT_EQ(rb, patterned(300, 2));
    EXPECT_EQ(rc, patterned(300, 3));
    a->drop();
    b->drop();
    c->drop();
}

TEST(ZipReader, UnsupportedMethodOpensAsNullAndLogs)
{
    ZipWriter zip;
    ZipMember member;
    member.name = "packed.bz2";
    member.data = "BZh91AY&SY";
    // The members that open in these tests use method 0 (stored) or 8 (deflated), and 12 is
    // neither. The method does not keep a member out of the list, so the refusal comes at the
    // open.
    member.method = 12;
    zip.add(member);
    MemoryZip z(zip.finish());
    ASSERT_EQ(z.Reader->getFileCount(), 1);
    // Set up after the archive has been scanned, so the lines it records come from the open below.
    tarn::test::ScopedGlobalLogger log;
    EXPECT_EQ(z.Reader->openFile("packed.bz2"), nullptr);
    EXPECT_TRUE(log.logger().contains("file has unsupported compression method.: packed.bz2"));
    EXPECT_EQ(log.logger().Lines.back().level, korin::ELL_ERROR);
}

TEST(ZipReader, LookupKeysFollowTheCaseAndPathOptions)
{
    ZipWriter zip;
    zip.addStored("Textures/Wall.PNG", "wall");
    zip.addStored("models/Crate.bdae", "crate");
    // The one-letter name serves the key "a\\b" below: a backslash counts as a separator, the part
    // before it is cut off, and "b" remains.
    zip.addStored("b", "bee");
    const std::string archive = zip.finish();

    // With both options on, a key loses its folder and its case before the search.
    // "other/WALL.png" becomes "wall.png" and finds the member, although no such folder is in the
    // archive.
    MemoryZip both(archive, true, true);
    struct Case
    {
        const char* key;
        const char* expected;
    } cases[] = {
        {"Textures/Wall.PNG", "wall"},
        {"wall.png", "wall"},
        {"other/WALL.png", "wall"},
        {"a\\b", "bee"},
        {"/wall.png", "<null>"}, // a separator in the first position is not stripped
        {"crate.bdae", "crate"},
        {"wall", "<null>"},      // a prefix of a name is not the name
        {"aaa", "<null>"},       // before every entry
        {"zzz", "<null>"},       // after every entry
        {"c", "<null>"},         // between two entries
    };
    for (const Case& c : cases)
        EXPECT_EQ(both.open(c.key), c.expected) << c.key;

    // Keeping paths makes the folder part of the key, so the bare name "crate.bdae" no longer
    // matches. Case is still ignored, for the folder as well as for the name.
    MemoryZip paths(archive, true, false);
    EXPECT_EQ(paths.open("models/crate.bdae"), "crate");
    EXPECT_EQ(paths.open("Models/CRATE.bdae"), "crate");
    EXPECT_EQ(paths.open("crate.bdae"), "<null>");
    const SZipFileEntry* entry = paths.Reader->getFileInfo(paths.Reader->findFile("models/crate.bdae"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->simpleFileName, "models/crate.bdae");
    EXPECT_EQ(entry->path, "models/");

    // With neither option the key must match the stored name byte for byte: "models/Crate.bdae"
    // opens and the same name with a small c does not.
    MemoryZip exact(archive, false, false);
    EXPECT_EQ(exact.open("models/Crate.bdae"), "crate");
    EXPECT_EQ(exact.open("models/crate.bdae"), "<null>");
}

TEST(ZipReader, LookupPrintsItsTraceOnEveryCall)
{
    ZipWriter zip;
    zip.addStored("a.txt", "a");
    MemoryZip z(zip.finish());
    // Capture starts once the reader exists, so whatever was printed while scanning cannot satisfy
    // the checks. It is ended before the first assertion, which could otherwise leave the test
    // with the output still redirected.
    testing::internal::CaptureStdout();
    IReadFile* file = z.Reader->openFile("A.txt");
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(file, nullptr);
    file->drop();
    // The trace shows the key as the caller wrote it, capital A included, though the search itself
    // ignores case. The 5 is the length of "a.txt" and the 1 is the number of entries.
    EXPECT_NE(output.find("simpleFilename: A.txt\n"), std::string::npos);
    EXPECT_NE(output.find("entry.simpleFileName.length(): 5\n"), std::string::npos);
    EXPECT_NE(output.find("FileList.Length: 1\n"), std::string::npos);
    EXPECT_NE(output.find("file index 0\n"), std::string::npos);
    EXPECT_NE(output.find("CZipReader::openFile(s32 index)\n"), std::string::npos);
}

TEST(ZipReader, ExtraFieldsAndSizesAfterTheHeader)
{
    ZipWriter zip;
    ZipMember extra;
    extra.name = "extra.txt";
    extra.data = "after the extra field";
    // Nine extra bytes sit between the name and the data. A reader that skipped just the name
    // would start reading nine bytes too early.
    extra.extra = std::string(9, 'x');
    zip.add(extra);
    ZipMember described;
    described.name = "described.txt";
    described.data = std::string(500, 'd');
    described.method = 8;
    // Bit 3 announces a data descriptor behind the member's data. Whatever place the sizes are
    // taken from, the entry must end up with 500 uncompressed bytes.
    described.flags = 0x0008;
    described.extra = "ex";
    zip.add(described);
    // Placed last so that it is found only if the scan stepped over the extra fields and the
    // descriptor-flagged member by the right amounts.
    zip.addStored("last.txt", "last");
    MemoryZip z(zip.finish());
    EXPECT_EQ(z.Reader->getFileCount(), 3);
    EXPECT_EQ(z.open("extra.txt"), "after the extra field");
    EXPECT_EQ(z.open("described.txt"), std::string(500, 'd'));
    EXPECT_EQ(z.open("last.txt"), "last");
    const SZipFileEntry* entry = z.Reader->getFileInfo(z.Reader->findFile("described.txt"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->header.DataDescriptor.UncompressedSize, 500u);
    EXPECT_EQ(entry->fileDataPosition, static_cast<int>(zip.written()[1].dataOffset));
}

TEST(ZipReader, ScansFromTheFilesCurrentPosition)
{
    ZipWriter zip;
    zip.addRaw("preamble");
    zip.addStored("a.txt", "aa");
    const std::string archive = zip.finish();
    // This file lives on the stack and is not dropped here. The reader's drop() has to come before
    // the end of the scope, so that the reader has let go of the file by then.
    CMemoryReadFile file(const_cast<char*>(archive.data()), static_cast<long>(archive.size()), "p", false);
    EXPECT_FALSE(CZipReader::isValid(&file));
    // "preamble" is eight bytes, so the first local header starts at offset 8. At offset 0 the
    // validity check fails, because it looks at the current position and does not search ahead.
    file.seek(8);
    CZipReader* reader = new CZipReader(&file, true, true);
    EXPECT_EQ(reader->getFileCount(), 1);
    reader->drop();
}

TEST(ZipReader, NoLocalHeaderMeansNoEntries)
{
    // The cast picks the constructor that takes a file. A bare nullptr would fit the one that
    // takes an archive name just as well. A reader without a file has to act as an empty archive
    // and not crash.
    CZipReader* none = new CZipReader(static_cast<IReadFile*>(nullptr), true, true);
    EXPECT_EQ(none->getFileCount(), 0);
    EXPECT_EQ(none->findFile("x"), -1);
    EXPECT_EQ(none->openFile("x"), nullptr);
    none->drop();

    MemoryZip text("this is not an archive at all");
    EXPECT_EQ(text.Reader->getFileCount(), 0);
    // The check has to put the position back where it found it, here 5, because a scan starts from
    // the file's current position.
    text.File->seek(5);
    EXPECT_FALSE(CZipReader::isValid(text.File));
    EXPECT_EQ(text.File->getPos(), 5);
    EXPECT_FALSE(CZipReader::isValid(static_cast<IReadFile*>(nullptr)));
}

TEST(ZipReader, DamagedArchivesStopTheScanOrFailTheOpen)
{
    const std::string good = patterned(2000, 9);
    // Compressed separately to learn the length of the stream. The case that is cut short needs
    // that number for its header.
    const std::string deflated = tarn::test::deflateRaw(good);
    // One kind of damage and what should come of it. With entries at 1 the scan gave up before
    // listing bad.bin, so the loop does not try to open it. With 2 it is listed and the open
    // decides. A null logged means that not a single line may be logged.
    struct Case
    {
        // More than a label: the loop compares it with two of the names to choose how the archive
        // is damaged, so renaming one of those cases means changing the loop too.
        const char* name;
        ZipMember member;
        std::size_t cutTail; // bytes cut from the end of the archive
        int entries;          // members listed (the good first member included)
        bool opens;           // the damaged member opens
        const char* logged;
        const char* reads = nullptr; // what the member reads, when it opens and that is known
    };
    // Builds the second member of the archive. The cases then set fields such as nameLength to
    // make the header disagree with the bytes that follow it.
    auto member = [](std::uint16_t method, std::string data) {
        ZipMember m;
        m.name = "bad.bin";
        m.data = std::move(data);
        m.method = method;
        return m;
    };
    std::vector<Case> cases;
    {
        Case c{"name runs past the end", member(0, "x"), 0, 1, false, "Damaged zip archive"};
        // The archive is about 82 bytes: 30 + 9 + 5 for first.txt and 30 + 7 + 1 for bad.bin. A
        // name of 600 bytes cannot fit in that.
        c.member.nameLength = 600;
        cases.push_back(c);
    }
    {
        Case c{"name length negative as a signed field", member(0, "x"), 0, 1, false, "Damaged zip archive"};
        // 0x8001 is 32769 unsigned but -32767 in a signed 16-bit field. A negative length would
        // slip past a check that looks just for lengths that are too large.
        c.member.nameLength = 0x8001;
        cases.push_back(c);
    }
    {
        Case c{"name longer than 1023 bytes", member(0, "x"), 0, 1, false, "Damaged zip archive"};
        // The name is really there in full, so running past the end is not the reason for refusal.
        // Its 1100 bytes exceed the longest name accepted, 1023.
        c.member.name = std::string(1100, 'n');
        cases.push_back(c);
    }
    {
        Case c{"extra field past the end", member(0, "x"), 0, 1, false, "Damaged zip archive"};
        // The name is intact but 0x7000 asks for 28672 bytes of extra field, which places the data
        // far behind the end of the archive.
        c.member.extraLength = 0x7000;
        cases.push_back(c);
    }
    {
        // Listed, but the archive does not hold it: the scan ends there and opening it fails.
        Case c{"compressed size past the end", member(0, "x"), 0, 2, false,
               "Zip member runs past the end of the archive: bad.bin"};
        // As a signed 32-bit number this is -16, so an end position added up in 32 bits could land
        // before the data and seem to fit.
        c.member.compressedSize = 0xFFFFFFF0u;
        cases.push_back(c);
    }
    {
        // Nothing is allocated for sizes the archive cannot hold, however well they fit the
        // ratio a deflate stream can reach.
        Case c{"deflated sizes past the end", member(8, good), 0, 2, false,
               "Zip member runs past the end of the archive: bad.bin"};
        // One below 0xFFFFFFFF, the value that marks a size kept in a zip64 field. The member
        // therefore takes the ordinary route and must fail on the length of the archive.
        c.member.compressedSize = 0xFFFFFFFEu;
        c.member.uncompressedSize = 0xFFFFFFF0u;
        cases.push_back(c);
    }
    {
        // The second member takes 30 + 7 + 3 = 40 bytes, and cutting 25 leaves 15, half of its
        // fixed header. The scan ends there without a word, which is why no log line is expected.
        Case c{"header cut short", member(0, "abc"), 25, 1, false, nullptr};
        cases.push_back(c);
    }
    {
        // A stream that does not end where the sizes say gives no member.
        Case c{"deflate stream cut short", member(8, good), 0, 2, false, "Error decompressing: bad.bin"};
        c.member.data = good;
        cases.push_back(c);
    }
    {
        Case c{"uncompressed size larger than the stream gives", member(8, good), 0, 2, false,
               "Error decompressing: bad.bin"};
        // The stream yields 2000 bytes. Claiming 2100 must not give a member with 100 bytes of
        // filler at its end.
        c.member.uncompressedSize = 2100;
        cases.push_back(c);
    }
    {
        Case c{"uncompressed size smaller than the stream gives", member(8, good), 0, 2, false,
               "Error decompressing: bad.bin"};
        // Here the stream has more to give than the 1000 bytes claimed, and a member cut to that
        // size would be just as wrong.
        c.member.uncompressedSize = 1000;
        cases.push_back(c);
    }
    {
        Case c{"uncompressed size no stream can reach", member(8, good), 0, 2, false, "Error decompressing"};
        // Deflate expands at most about 1032 to 1, so a stream of some 2000 bytes can yield about
        // two million, far from the 4294967280 claimed.
        c.member.uncompressedSize = 0xFFFFFFF0u;
        cases.push_back(c);
    }
    {
        Case c{"garbage instead of a deflate stream", member(8, good), 0, 2, false, "Error decompressing: bad.bin"};
        cases.push_back(c);
    }
    {
        // A window larger than the stored data would read the next header as the member's bytes.
        Case c{"stored sizes that differ", member(0, "short"), 0, 2, false,
               "Stored zip member with two different sizes: bad.bin"};
        // The largest positive signed 32-bit value, against five stored bytes. It passes any test
        // for negative sizes, so the two sizes have to be compared with each other.
        c.member.uncompressedSize = 0x7FFFFFFF;
        cases.push_back(c);
    }
    {
        // A window smaller than the stored data does not hold the bytes the CRC-32 was taken of.
        Case c{"stored uncompressed size smaller than the data", member(0, "longer data"), 0, 2, false,
               "Zip member does not match its CRC-32: bad.bin"};
        // Four of the eleven stored bytes would read as "long". The message differs from the case
        // above: a larger uncompressed size is refused for the mismatch itself, a smaller one by
        // its checksum.
        c.member.uncompressedSize = 4;
        cases.push_back(c);
    }

    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        ZipWriter zip;
        zip.addStored("first.txt", "first");
        std::string archive;
        // This kind of damage has to be done to the finished archive, since the header must stay
        // truthful about a stream that is then spoiled.
        if (std::string(c.name) == "deflate stream cut short")
        {
            // The stream's second half is missing but the sizes still fit the archive.
            ZipMember m = c.member;
            m.compressedSize = static_cast<std::uint32_t>(deflated.size());
            zip.add(m);
            archive = zip.finish(false);
            // Index 1 is bad.bin, because first.txt was added before it.
            const std::size_t dataAt = zip.written()[1].dataOffset;
            // The second half is overwritten and not removed. The archive keeps its length, so the
            // check on its end passes and the decoder has to notice the damage.
            std::fill(archive.begin() + static_cast<long>(dataAt + deflated.size() / 2), archive.end(), '\0');
        }
        else if (std::string(c.name) == "garbage instead of a deflate stream")
        {
            zip.add(c.member);
            archive = zip.finish(false);
            const std::size_t dataAt = zip.written()[1].dataOffset;
            // In a first byte of 0xFF the low three bits say "last block" and a block type that
            // deflate reserves, so decoding fails at the very start of the stream.
            std::fill(archive.begin() + static_cast<long>(dataAt), archive.end(), '\xFF');
        }
        else
        {
            zip.add(c.member);
            archive = zip.finish(false);
        }
        // Of the cases here one cuts anything, the short header; for the rest cutTail is 0 and the
        // length stays the same.
        archive.resize(archive.size() - c.cutTail);

        // Must come before the reader, because some of the expected lines are logged while the
        // archive is being scanned.
        tarn::test::ScopedGlobalLogger log;
        MemoryZip z(archive);
        EXPECT_EQ(z.Reader->getFileCount(), c.entries) << c.name;
        // Damage to the second member must not cost the first one, whichever way the scan or the
        // open fails.
        EXPECT_EQ(z.open("first.txt"), "first") << c.name;
        if (c.entries == 2)
        {
            const std::string bytes = z.open("bad.bin");
            EXPECT_EQ(bytes != "<null>", c.opens) << c.name;
            if (c.reads)
            {
                EXPECT_EQ(bytes, c.reads) << c.name;
            }
        }
        if (c.logged)
        {
            EXPECT_TRUE(log.logger().contains(c.logged)) << c.name;
        }
        else
        {
            EXPECT_TRUE(log.logger().Lines.empty()) << c.name;
        }
    }
}

// A deflate stream must end exactly where the member's sizes say: one that gives more or fewer
// bytes, or is cut short, opens no member (never one padded with zeros or cut to size).
TEST(ZipReader, DeflatedMembersThatDoNotDecodeToTheirSizeAreRefused)
{
    const std::string good = patterned(2000, 9);
    ZipMember longer;
    longer.name = "longer.bin";
    longer.data = good;
    longer.method = 8;
    longer.uncompressedSize = 2100;
    // Copied after longer was filled in, so it has the same data and method and differs in its
    // name and in the size it claims.
    ZipMember shorter = longer;
    shorter.name = "shorter.bin";
    shorter.uncompressedSize = 1000;
    ZipWriter zip;
    zip.add(longer);
    zip.add(shorter);
    zip.addDeflated("whole.bin", good);
    tarn::test::ScopedGlobalLogger log;
    // Here the bad members have a good one behind them, so whole.bin also shows that wrong
    // uncompressed sizes do not throw off the scan, which moves on by the compressed size.
    MemoryZip z(zip.finish());
    EXPECT_EQ(z.open("longer.bin"), "<null>");
    EXPECT_TRUE(log.logger().contains("Error decompressing: longer.bin"));
    EXPECT_EQ(z.open("shorter.bin"), "<null>");
    EXPECT_TRUE(log.logger().contains("Error decompressing: shorter.bin"));
    EXPECT_EQ(z.open("whole.bin"), good);

    // Cut inside the stream: the archive does not hold the member.
    ZipWriter cut;
    ZipMember half = longer;
    half.name = "half.bin";
    // The copy brought along the false 2100. Restoring the true size leaves the cut as the single
    // thing wrong with this member.
    half.uncompressedSize = 2000;
    cut.add(half);
    std::string archive = cut.finish(false);
    const std::size_t dataAt = cut.written()[0].dataOffset;
    // With one member and no directory, all bytes from dataAt on are the stream. Half of them are
    // kept, so header and name are whole and the member is still listed.
    archive.resize(dataAt + (archive.size() - dataAt) / 2);
    MemoryZip h(archive);
    ASSERT_EQ(h.Reader->getFileCount(), 1);
    EXPECT_EQ(h.open("half.bin"), "<null>");
    EXPECT_TRUE(log.logger().contains("Zip member runs past the end of the archive: half.bin"));
}

TEST(HeapSort, SortsLikeTheStandardSort)
{
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Sizes 0 and 1 have nothing to sort and must be left alone. At size 0 the pointer passed to
    // the sort may be null.
    for (int size : {0, 1, 2, 3, 5, 16, 17, 100, 1000})
    {
        std::vector<int> values(static_cast<std::size_t>(size));
        // With 50 possible values the larger arrays are full of duplicates. Equal integers cannot
        // be told apart, so any correct sort matches here; the order of ties is checked in the
        // next test.
        for (int& v : values)
            v = static_cast<int>(random() % 50);
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        korin::core::heapsort(values.data(), size);
        EXPECT_EQ(values, expected) << size;
    }
}

namespace {

// A key and a tag; only the key is compared, so equal keys keep whatever order the sort gives.
struct Tagged
{
    int Key;
    int Tag;
    bool operator<(const Tagged& o) const { return Key < o.Key; }
};

// The sort as defined: the element is swapped down level by level.
void levelByLevelHeapsort(Tagged* a, int size)
{
    // Positions count from 1, so the children of k are 2k and 2k + 1, and array accesses subtract
    // 1. The bound b is one past the last position in the heap.
    const auto sink = [a](int k, int b) {
        while (2 * k < b)
        {
            int j = 2 * k;
            // The right child is taken only if it is strictly larger, so of two equal children the
            // left one moves up. Changing this comparison changes where equal elements end.
            if (j + 1 < b && a[j - 1] < a[j])
                j = j + 1;
            // Stops as soon as the parent is not smaller than the larger child. An equal child
            // does not trade places with its parent.
            if (!(a[k - 1] < a[j - 1]))
                return;
            std::swap(a[j - 1], a[k - 1]);
            k = j;
        }
    };
    if (size < 2)
        return;
    // Builds the heap from the last parent back to the root, so both subtrees of a position are
    // heaps by the time it sinks. For size 4, i runs 1, 0 and positions 2 and 1 sink.
    for (int i = (size - 1) / 2; i >= 0; --i)
        sink(i + 1, size + 1);
    // The root holds the largest remaining element and goes to the end of the unsorted part. The
    // heap then covers positions 1 to i, which makes the bound i + 1.
    for (int i = size - 1; i > 0; --i)
    {
        std::swap(a[0], a[i]);
        sink(1, i + 1);
    }
}

} // namespace

TEST(HeapSort, EqualElementsEndWhereSinkingLevelByLevelPutsThem)
{
    srandom(7);
    // Few keys over many elements give long runs of ties, for instance 1000 elements with 2 keys.
    // A range of 1000 keys covers the case where ties are rare.
    for (int size : {2, 3, 7, 64, 100, 1000})
        for (int keys : {2, 10, 1000})
        {
            std::vector<Tagged> values(static_cast<std::size_t>(size));
            // The tag is the starting index and therefore unique. Comparing tags alone shows that
            // both sorts produced the same permutation.
            for (int i = 0; i < size; ++i)
                values[static_cast<std::size_t>(i)] = Tagged{static_cast<int>(random() % keys), i};
            std::vector<Tagged> expected = values;
            levelByLevelHeapsort(expected.data(), size);
            korin::core::heapsort(values.data(), size);
            for (int i = 0; i < size; ++i)
                ASSERT_EQ(values[static_cast<std::size_t>(i)].Tag, expected[static_cast<std::size_t>(i)].Tag)
                    << size << " elements, " << keys << " keys, at " << i;
        }
}

TEST(ZipReader, LookupOrderTakesBytesAsSigned)
{
    ZipWriter zip;
    // 0xE9 is 233 unsigned but -23 as a signed char, which puts this name ahead of "a" at 97. The
    // hex escapes end where they should because neither "t" nor "." is a hex digit.
    const std::string accented = "\xE9t\xE9.txt";
    zip.addStored("b.txt", "b");
    zip.addStored(accented, "accent");
    zip.addStored("ab.txt", "ab");
    zip.addStored("a", "a");
    // Both options are off, so names stay as stored and neither folding nor path stripping affects
    // the order. The members were added as b, accented, ab, a, so the order checked below comes
    // from sorting.
    MemoryZip z(zip.finish(), false, false);
    ASSERT_EQ(z.Reader->getFileCount(), 4);
    // A byte above 0x7F sorts before every ASCII byte; a prefix sorts before the longer name.
    EXPECT_EQ(z.Reader->getFileInfo(0)->simpleFileName.c_str(), accented);
    EXPECT_EQ(z.Reader->getFileInfo(1)->simpleFileName, "a");
    EXPECT_EQ(z.Reader->getFileInfo(2)->simpleFileName, "ab.txt");
    EXPECT_EQ(z.Reader->getFileInfo(3)->simpleFileName, "b.txt");
    EXPECT_EQ(z.open(accented.c_str()), "accent");
}

// ---- streamed members, checks and refusals ----

namespace {

// Builds a member as a writer that cannot seek back would leave it: flag bit 3 is set and a
// descriptor follows the data. Descriptors occur with and without a leading signature, and the
// last argument picks the form.
ZipMember streamedMember(const std::string& name, const std::string& data, std::uint16_t method, bool signature)
{
    ZipMember m;
    m.name = name;
    m.data = data;
    m.method = method;
    m.flags = 0x0008;
    m.descriptorSignature = signature;
    return m;
}

} // namespace

TEST(ZipReader, StreamedMembersTakeTheirSizesFromTheCentralDirectory)
{
    const std::string text = patterned(3000, 4);
    ZipWriter zip;
    zip.add(streamedMember("first.txt", text, 8, true));
    zip.add(streamedMember("stored.bin", "stored and streamed", 0, false));
    zip.add(streamedMember("empty.txt", "", 8, true));
    zip.addStored("plain.txt", "plain");
    const std::string archive = zip.finish();

    MemoryZip z(archive);
    // The three streamed members come first, so plain.txt is counted only if the scan found the
    // end of each of them, descriptor included.
    EXPECT_EQ(z.Reader->getFileCount(), 4);
    EXPECT_EQ(z.open("first.txt"), text);
    EXPECT_EQ(z.open("stored.bin"), "stored and streamed");
    EXPECT_EQ(z.open("empty.txt"), "");
    EXPECT_EQ(z.open("plain.txt"), "plain");
    const SZipFileEntry* entry = z.Reader->getFileInfo(z.Reader->findFile("first.txt"));
    ASSERT_NE(entry, nullptr);
    // The entry must carry the real size and checksum, not what a streamed local header has in
    // their place, since the open relies on them.
    EXPECT_EQ(entry->header.DataDescriptor.UncompressedSize, 3000u);
    EXPECT_EQ(entry->header.DataDescriptor.CRC32, tarn::test::crc32Of(text));

    // Behind other data (a self-extracting archive) the directory's offsets are shifted by
    // where the archive starts.
    const std::string prefixed = "#!stub\n" + archive;
    CMemoryReadFile file(const_cast<char*>(prefixed.data()), static_cast<long>(prefixed.size()), "sfx", false);
    // The stub is seven bytes long. A member that the directory puts at offset n is at n + 7 in
    // this file, and the position of the file at construction tells the reader about that shift.
    file.seek(7);
    CZipReader* reader = new CZipReader(&file, true, true);
    EXPECT_EQ(reader->getFileCount(), 4);
    IReadFile* member = reader->openFile("stored.bin");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(readAll(member), "stored and streamed");
    member->drop();
    reader->drop();
}

TEST(ZipReader, StreamedMemberWithoutItsDirectoryIsRefused)
{
    ZipWriter zip;
    zip.addStored("before.txt", "before");
    zip.add(streamedMember("streamed.txt", patterned(500, 5), 8, true));
    zip.addStored("after.txt", "after");

    // Cut off before the central directory: the streamed member's size is nowhere.
    {
        tarn::test::ScopedGlobalLogger log;
        // Without the directory the scan cannot tell where the streamed member ends. It lists
        // before.txt alone, and after.txt behind the gap is lost as well.
        MemoryZip z(zip.finish(false));
        EXPECT_EQ(z.Reader->getFileCount(), 1);
        EXPECT_EQ(z.open("streamed.txt"), "<null>");
        EXPECT_TRUE(log.logger().contains("Streamed zip member without a central directory record: streamed.txt"));
    }
    // A descriptor that contradicts the directory: the member is listed, the scan stops there.
    {
        ZipWriter lying;
        ZipMember m = streamedMember("streamed.txt", "streamed", 0, true);
        // This wrong value has to reach the descriptor but not the checksum the entry keeps, for
        // the member still opens below, and a mismatched CRC-32 would make that fail.
        m.crc = 0x12345678;
        lying.add(m);
        lying.addStored("after.txt", "after");
        tarn::test::ScopedGlobalLogger log;
        MemoryZip z(lying.finish());
        EXPECT_EQ(z.Reader->getFileCount(), 1);
        EXPECT_EQ(z.open("streamed.txt"), "streamed");
        EXPECT_TRUE(log.logger().contains("Damaged zip archive"));
    }
}

// A member whose bytes do not match its CRC-32 is not the member: it opens as null with its line,
// stored or deflated, empty or not; the members around it still open.
TEST(ZipReader, MembersAreCheckedAgainstTheirCRC)
{
    const std::string data = patterned(10000, 6);
    ZipWriter zip;
    auto damaged = [&data](const char* name, std::uint16_t method) {
        ZipMember m;
        m.name = name;
        m.data = data;
        m.method = method;
        // Flipping the lowest bit makes a checksum that is sure to differ from the right one,
        // while sizes and data stay correct.
        m.crc = tarn::test::crc32Of(data) ^ 1u;
        return m;
    };
    zip.addStored("before.txt", "before");
    zip.add(damaged("stored.bin", 0));
    zip.add(damaged("deflated.bin", 8));
    ZipMember empty;
    empty.name = "empty.bin";
    // The CRC-32 of no bytes is 0, so 7 cannot match. It shows that the check is not skipped for
    // members without content.
    empty.crc = 7;
    zip.add(empty);
    ZipMember emptyDeflated = empty;
    emptyDeflated.name = "emptydeflated.bin";
    emptyDeflated.method = 8;
    zip.add(emptyDeflated);
    zip.addDeflated("after.txt", "after");
    MemoryZip z(zip.finish());
    // All six are listed, damaged or not: checksums are compared when a member is opened, not
    // during the scan.
    ASSERT_EQ(z.Reader->getFileCount(), 6);

    tarn::test::ScopedGlobalLogger log;
    for (const char* name : {"stored.bin", "deflated.bin", "empty.bin", "emptydeflated.bin"})
    {
        EXPECT_EQ(z.open(name), "<null>") << name;
        EXPECT_TRUE(log.logger().contains(std::string("Zip member does not match its CRC-32: ") + name)) << name;
    }
    // Four failed opens give exactly four lines, so a refusal is reported once and the scan added
    // nothing, the logger being newer than the reader.
    EXPECT_EQ(log.logger().Lines.size(), 4u);
    EXPECT_EQ(log.logger().Lines.back().level, korin::ELL_ERROR);
    EXPECT_EQ(z.open("before.txt"), "before");
    EXPECT_EQ(z.open("after.txt"), "after");
}

TEST(ZipReader, EncryptedAndZip64MembersAreRefused)
{
    {
        ZipWriter zip;
        ZipMember secret;
        secret.name = "secret.txt";
        secret.data = "ciphertext here";
        // Bit 0 marks the member as encrypted. Its sizes are still valid, so it is listed and
        // stepped over, and open.txt behind it stays readable.
        secret.flags = 0x0001;
        zip.add(secret);
        zip.addStored("open.txt", "open");
        tarn::test::ScopedGlobalLogger log;
        MemoryZip z(zip.finish());
        EXPECT_EQ(z.Reader->getFileCount(), 2);
        EXPECT_EQ(z.open("secret.txt"), "<null>");
        EXPECT_TRUE(log.logger().contains("encrypted member"));
        EXPECT_EQ(z.open("open.txt"), "open");
    }
    {
        ZipWriter zip;
        zip.addStored("a.txt", "a");
        // A zip64 end record alone: the members' own headers hold their sizes.
        zip.setZip64End(true);
        tarn::test::ScopedGlobalLogger log;
        MemoryZip z(zip.finish());
        EXPECT_EQ(z.Reader->getFileCount(), 1);
        EXPECT_EQ(z.open("a.txt"), "a");
        EXPECT_TRUE(log.logger().Lines.empty());
    }
    {
        // Sizes of 0xFFFFFFFF in a local header are in a zip64 extra field.
        ZipWriter zip;
        ZipMember big;
        big.name = "big.bin";
        big.data = "x";
        big.compressedSize = 0xFFFFFFFFu;
        big.uncompressedSize = 0xFFFFFFFFu;
        // The lengths are given explicitly because these strings contain zero bytes, at the first
        // of which a plain conversion would stop.
        big.extra = std::string("\x01\x00\x10\x00", 4) + std::string("\x01\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0", 16);
        zip.add(big);
        tarn::test::ScopedGlobalLogger log;
        MemoryZip z(zip.finish(false));
        // Unlike an encrypted member, this one is not listed at all. The log must say that zip64
        // is unsupported and must not call the archive damaged.
        EXPECT_EQ(z.Reader->getFileCount(), 0);
        EXPECT_TRUE(log.logger().contains("Zip64 archives are not supported"));
        EXPECT_FALSE(log.logger().contains("Damaged zip archive"));
    }
}

namespace {

// What a command writes to its standard output (a pipe, so a zip writer there cannot seek
// back); empty when it fails.
std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t got = 0;
    // Appends as many bytes as were read, so the last, shorter block brings no leftovers from the
    // buffer. The loop ends when fread gives 0.
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, got);
    // The exit status is known only after the pipe is closed. On failure the output gathered so
    // far is thrown away, so half an archive is not taken for a whole one.
    return pclose(pipe) == 0 ? out : std::string();
}

// The shell's own lookup answers through its exit status, and 0 means found. Its output is
// discarded to keep the test log readable.
bool haveCommand(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

} // namespace

TEST(ZipReader, ReadsWhatPythonsZipfileStreamsToAPipe)
{
    if (!haveCommand("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // The shell receives the script as one double-quoted argument with real line breaks in it, so
    // the Python text has to keep to single quotes. A member described by a ZipInfo object takes
    // its method from there, which by default is stored, whatever the archive's default.
    const std::string archive = commandOutput(
        "python3 -c \"import sys, zipfile\n"
        "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('dir/Words.txt', b'one two three ' * 500)\n"
        "    z.writestr(zipfile.ZipInfo('stored.bin'), bytes(range(256)) * 3)\n"
        "    z.writestr('empty.txt', b'')\n"
        "    z.writestr('last.txt', b'last')\n\"");
    ASSERT_FALSE(archive.empty());
    MemoryZip z(archive);
    EXPECT_EQ(z.Reader->getFileCount(), 4);
    std::string words;
    for (int i = 0; i < 500; ++i)
        words += "one two three ";
    std::string bytes;
    // Rebuilds bytes(range(256)) * 3 from the script: 768 bytes that run 0 to 255 three times.
    for (int i = 0; i < 3 * 256; ++i)
        bytes.push_back(static_cast<char>(i & 0xFF));
    EXPECT_EQ(z.open("words.txt"), words);
    EXPECT_EQ(z.open("stored.bin"), bytes);
    EXPECT_EQ(z.open("empty.txt"), "");
    EXPECT_EQ(z.open("last.txt"), "last");
}

TEST(ZipReader, ReadsWhatInfoZipStreamsToAPipe)
{
    if (!haveCommand("zip"))
        GTEST_SKIP() << "zip is not installed";
    tarn::test::AppFolder folder;
    const std::string big = patterned(40000, 8);
    folder.write("src/big.bin", big);
    folder.write("src/sub/small.txt", "small");
    folder.write("src/empty", "");
    // Changing into the folder first keeps its path out of the member names. The lone "-" makes
    // zip write to standard output, which is a pipe here, so sizes cannot be filled in afterwards.
    const std::string archive = commandOutput("cd '" + folder.root() + "/src' && zip -q -r - .");
    ASSERT_FALSE(archive.empty());
    MemoryZip z(archive);
    EXPECT_EQ(z.Reader->getFileCount(), 4); // the folder "sub/" is a member too
    EXPECT_EQ(z.open("big.bin"), big);
    EXPECT_EQ(z.open("small.txt"), "small");
    EXPECT_EQ(z.open("empty"), "");
}

namespace {

// The members of the archives an outside tool writes for the damage tests, in archive order.
struct OutsideMember
{
    const char* name;
    std::string data;
};

// The same list feeds the tools and the later comparison, so member order and contents have to
// match what goes into the archives.
std::vector<OutsideMember> outsideMembers(bool withEmptyDeflated)
{
    std::string words;
    // Multiplying by one prime modulo another scrambles the line numbers to 0, 7919, 5831 and so
    // on without a repeat in the first 10007 lines. The text compresses well but does not shrink
    // to almost nothing, so there is a stream to damage.
    for (int line = 0; words.size() < 23000; ++line)
        words += "line " + std::to_string(line * 7919 % 10007) + " of the deflated member\n";
    // The last line usually overshoots, so the text is trimmed to exactly 23000 bytes.
    words.resize(23000);
    // The damage test relies on the 1000 bytes of stored.bin: it changes the byte at offset 500
    // and uses 1000 as the length when it cuts the archive.
    std::vector<OutsideMember> members = {
        {"first.txt", "the first member, read before any damage"},
        {"stored.bin", patterned(1000, 11)},
        {"deflated.dat", words},
    };
    if (withEmptyDeflated)
        members.push_back({"empty.txt", ""});
    members.push_back({"last.txt", "the last member"});
    return members;
}

// Archives of the same members written by Python's zipfile and by Info-ZIP, each into a file (so
// that the sizes are in the local headers): "stored.bin" stored, the others deflated (Info-ZIP
// stores an empty file, so only Python's archive has an empty deflated member).
struct OutsideArchive
{
    std::string tool;
    std::string bytes;
    std::vector<OutsideMember> members;
};

// Returns one archive for each tool found, so the list is empty when neither is installed.
// Failures are reported with EXPECT because the fatal ASSERT macros need a function that returns
// void.
std::vector<OutsideArchive> outsideArchives()
{
    std::vector<OutsideArchive> archives;
    AppFolder folder;
    const std::string root = folder.root();
    if (tarn::test::haveOutsideTool("python3"))
    {
        OutsideArchive python{"python", "", outsideMembers(true)};
        std::string script = "import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
        for (const OutsideMember& m : python.members)
        {
            folder.write(std::string("python/") + m.name, m.data);
            // Adds one line per member that names its source file, its name in the archive and its
            // method. The lines follow the order of the list, and so do the members in the
            // archive.
            script += std::string("    z.write(sys.argv[2] + '/") + m.name + "', '" + m.name + "', zipfile.ZIP_" +
                      (std::string(m.name) == "stored.bin" ? "STORED" : "DEFLATED") + ")\n";
        }
        folder.write("python.py", script);
        EXPECT_TRUE(tarn::test::runOutsideTool("python3 '" + root + "/python.py' '" + root + "/python.zip' '" +
                                               root + "/python'"));
        python.bytes = folder.read("python.zip");
        archives.push_back(python);
    }
    if (tarn::test::haveOutsideTool("zip"))
    {
        OutsideArchive infoZip{"Info-ZIP", "", outsideMembers(false)};
        std::string names;
        for (const OutsideMember& m : infoZip.members)
        {
            folder.write(std::string("infozip/") + m.name, m.data);
            names += std::string(" ") + m.name;
        }
        // The option -n .bin stores files with that suffix without compressing them, which leaves
        // stored.bin stored. The files are named one by one to fix their order in the archive.
        EXPECT_TRUE(tarn::test::runOutsideTool("cd '" + root + "/infozip' && zip -q -X -n .bin '" + root +
                                               "/infozip.zip'" + names));
        infoZip.bytes = folder.read("infozip.zip");
        archives.push_back(infoZip);
    }
    return archives;
}

// Where a member's local header starts: its name first appears right after it.
std::size_t localHeaderOf(const std::string& archive, const char* name)
{
    const std::size_t at = archive.find(name);
    // The fixed part of a local header takes 30 bytes. The test on at < 30 keeps the subtraction
    // from wrapping round. The result is right only while the name does not occur earlier, for
    // instance inside another member's data.
    return at == std::string::npos || at < 30 ? std::string::npos : at - 30;
}

// Adds the fixed 30 bytes and the lengths of name and extra field, which sit at offsets 26 and 28.
// With a name of 10 bytes and no extra field the data starts 40 bytes after the header. The result
// of the header search is not tested here, so the name must be present.
std::size_t dataOf(const std::string& archive, const char* name)
{
    const std::size_t header = localHeaderOf(archive, name);
    return header + 30 + le::getU16(reinterpret_cast<const unsigned char*>(&archive[header + 26])) +
           le::getU16(reinterpret_cast<const unsigned char*>(&archive[header + 28]));
}

// Overwrites four bytes in place. The length stays the same, so offsets worked out earlier remain
// valid.
void setU32(std::string& archive, std::size_t at, std::uint32_t value)
{
    le::putU32(reinterpret_cast<unsigned char*>(&archive[at]), value);
}

std::uint32_t u32At(const std::string& archive, std::size_t at)
{
    return le::getU32(reinterpret_cast<const unsigned char*>(&archive[at]));
}

// Every member of a damaged archive reads byte for byte or fails to open; a listed member that
// fails says so in a line naming it. The damaged member fails, and every member before it reads.
void expectNoWrongBytes(const std::string& archive, const OutsideArchive& outside, const char* damaged,
                        const std::string& what)
{
    // Created before the reader so that lines from the scan count as well as lines from opening a
    // member.
    tarn::test::ScopedGlobalLogger log;
    MemoryZip z(archive);
    bool beforeTheDamage = true;
    for (const OutsideMember& m : outside.members)
    {
        const bool isDamaged = std::string(m.name) == damaged;
        // Turns false at the damaged member and stays false for those behind it. With "" as the
        // damaged name nothing matches, so all members have to read, which is how the undamaged
        // archive is checked.
        beforeTheDamage = beforeTheDamage && !isDamaged;
        const std::string bytes = z.open(m.name);
        // Compared whole, not printed: the members run to 23,000 bytes.
        if (beforeTheDamage)
        {
            EXPECT_TRUE(bytes == m.data) << what << ": " << m.name << " reads " << bytes.size() << " bytes";
            continue;
        }
        // Behind the damage a member may open or not, but if it opens its bytes must be right. The
        // damaged one may not open at all.
        if (bytes != "<null>")
        {
            EXPECT_TRUE(bytes == m.data) << what << ": " << m.name << " reads " << bytes.size() << " bytes";
            EXPECT_FALSE(isDamaged) << what << ": the damaged member opened";
        }
        else if (z.Reader->findFile(m.name) != -1)
        {
            EXPECT_TRUE(log.logger().contains(std::string(": ") + m.name)) << what << ": " << m.name;
        }
    }
}

} // namespace

TEST(ZipReader, DamagedMembersOfOutsideArchivesNeverReadAsGood)
{
    const std::vector<OutsideArchive> archives = outsideArchives();
    if (archives.empty())
        GTEST_SKIP() << "neither python3 nor zip is installed";
    for (const OutsideArchive& outside : archives)
    {
        const std::string& whole = outside.bytes;
        ASSERT_FALSE(whole.empty()) << outside.tool;
        expectNoWrongBytes(whole, outside, "", outside.tool + " undamaged");

        // These offsets are taken once from the intact archive and serve all the damaged copies,
        // since the changes below overwrite bytes and move nothing.
        const std::size_t stored = localHeaderOf(whole, "stored.bin");
        const std::size_t deflated = localHeaderOf(whole, "deflated.dat");
        ASSERT_NE(stored, std::string::npos);
        ASSERT_NE(deflated, std::string::npos);
        // The damages below assume how the members were packed, so the method field at offset 8 is
        // checked first. Otherwise another tool version could make them test something else
        // unnoticed.
        ASSERT_EQ(le::getU16(reinterpret_cast<const unsigned char*>(&whole[stored + 8])), 0) << outside.tool;
        ASSERT_EQ(le::getU16(reinterpret_cast<const unsigned char*>(&whole[deflated + 8])), 8) << outside.tool;
        // In a local header the compressed size is at offset 18 and the uncompressed size at 22.
        const std::uint32_t deflatedCompressed = u32At(whole, deflated + 18);
        const std::uint32_t deflatedSize = u32At(whole, deflated + 22);

        struct Damage
        {
            const char* what;
            const char* member;
            std::string archive;
        };
        std::vector<Damage> damages;
        // Applies one change to a fresh copy of the archive, so damages do not pile up.
        auto damage = [&](const char* what, const char* member, auto change) {
            Damage d{what, member, whole};
            change(d.archive);
            damages.push_back(d);
        };
        // Both sizes are raised alike, from 1000 to 5017, so comparing them with each other
        // reveals nothing. Taken at their word they would add bytes from behind the member to its
        // content.
        damage("stored sizes past the member", "stored.bin", [&](std::string& a) {
            setU32(a, stored + 18, 5017);
            setU32(a, stored + 22, 5017);
        });
        damage("uncompressed size 100 short", "deflated.dat",
               [&](std::string& a) { setU32(a, deflated + 22, deflatedSize - 100); });
        damage("uncompressed size 100 long", "deflated.dat",
               [&](std::string& a) { setU32(a, deflated + 22, deflatedSize + 100); });
        damage("compressed size short", "deflated.dat",
               [&](std::string& a) { setU32(a, deflated + 18, deflatedCompressed / 2); });
        damage("compressed size long", "deflated.dat",
               [&](std::string& a) { setU32(a, deflated + 18, deflatedCompressed + 10); });
        // Flips one bit in the middle of the 1000 bytes. Sizes and layout stay right, so the
        // checksum is what gives it away.
        damage("a stored byte changed", "stored.bin",
               [&](std::string& a) { a[dataOf(a, "stored.bin") + 500] ^= 0x20; });
        // The first 40 bytes of the stream are left intact, so decoding starts normally and meets
        // the garbage on the way.
        damage("garbage in the deflate stream", "deflated.dat", [&](std::string& a) {
            const std::size_t data = dataOf(a, "deflated.dat");
            for (std::size_t i = 40; i < 140; ++i)
                a[data + i] = static_cast<char>(i * 37);
        });
        const std::size_t empty = localHeaderOf(whole, "empty.txt");
        // Runs when the tool deflated its empty file. The list given to Info-ZIP has no empty.txt,
        // so for that archive the search finds nothing and the case is left out.
        if (empty != std::string::npos && le::getU16(reinterpret_cast<const unsigned char*>(&whole[empty + 8])) == 8)
        {
            // An empty member still has its two-byte stream; a header that says no bytes is damaged.
            ASSERT_GT(u32At(whole, empty + 18), 0u) << outside.tool;
            damage("empty deflated member of 0 bytes", "empty.txt", [&](std::string& a) { setU32(a, empty + 18, 0); });
        }
        for (const Damage& d : damages)
            expectNoWrongBytes(d.archive, outside, d.member, outside.tool + ", " + d.what);

        // Cut at every point inside the second member (header, name and data), and inside the
        // third member's stream.
        for (std::size_t cut = stored; cut < dataOf(whole, "stored.bin") + 1000; ++cut)
            expectNoWrongBytes(whole.substr(0, cut), outside, "stored.bin",
                               outside.tool + ", cut at " + std::to_string(cut));
        const std::size_t stream = dataOf(whole, "deflated.dat");
        // Takes a sample every 97 bytes. Each cut builds a new archive and reads its members
        // again, so trying all lengths of the longer stream would cost much more time.
        for (std::size_t cut = stream; cut < stream + deflatedCompressed; cut += 97)
            expectNoWrongBytes(whole.substr(0, cut), outside, "deflated.dat",
                               outside.tool + ", cut at " + std::to_string(cut));
    }
}

// ---- game archives read through their index files ----

TEST(GameArchive, MembersOpenFromTheIndex)
{
    AppFolder app;
    // Writes the archive together with its index, data/3d.pak and data/3d.header. The third value
    // of a member says whether it is deflated, and the last can replace its lookup name.
    tarn::test::writePakPair(app.root(), "data/3d", {
        {"Meshes/Hero.bdae", patterned(5000, 1), false, std::nullopt},
        {"hero_walk.anim", patterned(9000, 2), true, std::nullopt},
        {"\xC4quipe.txt", "team", false, std::nullopt},
    });
    CZipReader* reader = new CZipReader("data/3d.pak", true, true);
    ASSERT_EQ(reader->getFileCount(), 3);
    // As in the scanned archives, a byte above 0x7F counts as negative, so this name comes first.
    EXPECT_EQ(reader->getFileInfo(0)->simpleFileName, "\xC4quipe.txt");

    IReadFile* hero = reader->openFile("hero.bdae");
    ASSERT_NE(hero, nullptr);
    // A stored member goes by its lookup name here too: "Meshes/Hero.bdae" becomes "hero.bdae". In
    // the full path the archive takes the place of a folder.
    EXPECT_STREQ(hero->getFileName(), "hero.bdae");
    EXPECT_EQ(std::string(hero->getFullPath()), app.root() + "/data/3d.pak/hero.bdae");
    EXPECT_EQ(readAll(hero), patterned(5000, 1));
    hero->drop();
    IReadFile* walk = reader->openFile("HERO_WALK.anim");
    ASSERT_NE(walk, nullptr);
    EXPECT_STREQ(walk->getFileName(), "hero_walk.anim");
    EXPECT_EQ(readAll(walk), patterned(9000, 2));
    walk->drop();
    IReadFile* team = reader->openFile("\xC4quipe.txt");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(readAll(team), "team");
    team->drop();
    reader->drop();
}

TEST(GameArchive, MembersTheArchiveNoLongerHoldsWhole)
{
    AppFolder app;
    const tarn::test::PakPair pair = tarn::test::buildPak({
        {"a.txt", "first member", false, std::nullopt},
        {"b.txt", "second member", false, std::nullopt},
        {"c.bin", patterned(3000, 3), true, std::nullopt},
    });
    // The archive changed under its index: one stored member's bytes differ, and the archive
    // ends inside the last member.
    std::string pak = pair.pak;
    const std::size_t changed = pak.find("second member");
    ASSERT_NE(changed, std::string::npos);
    // Changes a single letter of b.txt. Its size and position still agree with the index, so
    // nothing but the checksum can show it.
    pak[changed] = 'S';
    const std::size_t stored = pak.find("first member");
    ASSERT_NE(stored, std::string::npos);
    // Keeps five of the twelve bytes of a.txt and nothing behind them, so a.txt is held in part
    // and c.bin not at all.
    app.write("data/3d.pak", pak.substr(0, stored + 5));
    app.write("data/3d.header", pair.header);
    tarn::test::ScopedGlobalLogger log;
    CZipReader* reader = new CZipReader("data/3d.pak", true, true);
    // The count comes from the index, so all three members are listed although the archive ends
    // inside the first.
    ASSERT_EQ(reader->getFileCount(), 3);
    // A member the archive holds only the start of, or none of, does not open.
    EXPECT_EQ(reader->openFile("a.txt"), nullptr);
    EXPECT_TRUE(log.logger().contains("Zip member runs past the end of the archive: a.txt"));
    EXPECT_EQ(reader->openFile("c.bin"), nullptr);
    EXPECT_TRUE(log.logger().contains("Zip member runs past the end of the archive: c.bin"));
    reader->drop();

    // The full archive returns with just the changed letter. That a.txt opens from it shows that
    // its earlier refusal was due to the cut.
    app.write("data/3d.pak", pak);
    reader = new CZipReader("data/3d.pak", true, true);
    // Bytes that changed no longer match the CRC-32 the index holds.
    EXPECT_EQ(reader->openFile("b.txt"), nullptr);
    EXPECT_TRUE(log.logger().contains("Zip member does not match its CRC-32: b.txt"));
    IReadFile* first = reader->openFile("a.txt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(readAll(first), "first member");
    first->drop();
    reader->drop();
}

TEST(GameArchive, IndexIsPickedByTheArchiveName)
{
    AppFolder app;
    const char* bases[] = {"3d", "2d", "automat", "structs", "texts"};
    for (const char* base : bases)
        tarn::test::writePakPair(app.root(), std::string("data/") + base, {{std::string(base) + ".txt", base, false, std::nullopt}});
    for (const char* base : bases)
    {
        // The archive name only has to contain the game archive's name.
        CZipReader* reader = new CZipReader((std::string("data/") + base + ".pak").c_str(), true, true);
        EXPECT_EQ(reader->getFileCount(), 1) << base;
        // Each index holds one member named after its own archive, so a reader that picked another
        // archive's index would pass the count but fail here.
        EXPECT_NE(reader->findFile((std::string(base) + ".txt").c_str()), -1) << base;
        reader->drop();
    }
    // Any other archive lists nothing.
    app.write("other.zip", "PK");
    CZipReader* other = new CZipReader("other.zip", true, true);
    EXPECT_EQ(other->getFileCount(), 0);
    ASSERT_NE(other->getArchiveFile(), nullptr);
    EXPECT_STREQ(other->getArchiveFile()->getFileName(), "other.zip");
    other->drop();
}

TEST(GameArchive, DamagedIndexKeepsTheMembersReadSoFar)
{
    AppFolder app;
    const tarn::test::PakPair pair = tarn::test::buildPak({
        {"a.txt", "first", false, std::nullopt},
        {"b.txt", "second", false, std::nullopt},
        {"c.txt", "third", false, std::nullopt},
    });
    // Comes to 64: 4 for the count and 60 for a record with an empty path and two names of five
    // bytes, each with its 4-byte length. All three records have this size, so the second one
    // starts here.
    const std::size_t firstRecord = 4 + 4 + 30 + 4 + 0 + 4 + 5 + 4 + 5 + 4; // count, then one record
    // Replaces the first four bytes of the index and leaves the records alone. A count of -1 is
    // written as 0xFFFFFFFF.
    auto withCount = [&pair](std::int32_t count) {
        std::string header = pair.header;
        std::string prefix;
        tarn::test::putU32(prefix, static_cast<std::uint32_t>(count));
        return prefix + header.substr(4);
    };
    // Overwrites a length inside the second record, counted from its start. The path length is at
    // 34, so it lands at byte 64 + 34 = 98, and the name length follows at 38 because the path is
    // empty. The first record stays whole, which is why these cases expect one entry.
    auto withLength = [&](std::size_t at, std::uint32_t value) {
        std::string header = pair.header;
        std::string field;
        tarn::test::putU32(field, value);
        header.replace(firstRecord + at, 4, field);
        return header;
    };
    struct Case
    {
        const char* name;
        std::string header;
        // Records read before the damage stay listed. A count of 0x7FFFFFFF still gives the three
        // that exist, while a cut 20 bytes into the second record leaves one.
        int entries;
        bool logged;
    } cases[] = {
        {"whole", pair.header, 3, false},
        {"count 0", withCount(0), 0, false},
        {"negative count", withCount(-1), 0, true},
        {"count larger than the records", withCount(0x7FFFFFFF), 3, true},
        {"cut in the second record", pair.header.substr(0, firstRecord + 20), 1, true},
        {"path length over 1023", withLength(4 + 30, 1024), 1, true},
        {"negative name length", withLength(4 + 30 + 4, 0xFFFFFFFFu), 1, true},
        {"name length past the end", withLength(4 + 30 + 4, 0x00100000u), 1, true},
        {"empty file", std::string(), 0, true},
    };
    for (const Case& c : cases)
    {
        app.write("data/texts.pak", pair.pak);
        app.write("data/texts.header", c.header);
        // The index is read in the constructor, so the logger has to be in place before the reader
        // is made.
        tarn::test::ScopedGlobalLogger log;
        CZipReader* reader = new CZipReader("data/texts.pak", true, true);
        EXPECT_EQ(reader->getFileCount(), c.entries) << c.name;
        EXPECT_EQ(log.logger().contains("Damaged archive index"), c.logged) << c.name;
        if (c.entries > 0)
        {
            IReadFile* file = reader->openFile("a.txt");
            ASSERT_NE(file, nullptr) << c.name;
            EXPECT_EQ(readAll(file), "first") << c.name;
            file->drop();
        }
        reader->drop();
    }
}

TEST(GameArchive, UnsortedIndexMissesNamesThatArePresent)
{
    AppFolder app;
    tarn::test::PakPair pair = tarn::test::buildPak({
        {"a.txt", "a", false, std::string("b.txt")},
        {"b.txt", "b", false, std::string("a.txt")},
        {"c.txt", "c", false, std::string("c.txt")},
    });
    // Swap the first two records: lookup names then run b, a, c.
    const std::size_t recordSize = 4 + 30 + 4 + 4 + 5 + 4 + 5 + 4;
    const std::string first = pair.header.substr(4, recordSize);
    const std::string second = pair.header.substr(4 + recordSize, recordSize);
    // Puts the records back as second, first, third behind the unchanged count. Each record moves
    // as a whole, so just the order is wrong.
    pair.header = pair.header.substr(0, 4) + second + first + pair.header.substr(4 + 2 * recordSize);
    app.write("data/2d.pak", pair.pak);
    app.write("data/2d.header", pair.header);
    CZipReader* reader = new CZipReader("data/2d.pak", true, true);
    EXPECT_EQ(reader->getFileCount(), 3);
    // The reader keeps the order of the index and does not sort it. Lookup counts on sorted names,
    // so it misses a.txt although the entry is listed; an index must be written in sorted order.
    EXPECT_EQ(reader->findFile("a.txt"), -1);
    EXPECT_NE(reader->findFile("c.txt"), -1);
    reader->drop();
}

TEST(GameArchive, MissingArchiveListsMembersButOpensNone)
{
    AppFolder app;
    const tarn::test::PakPair pair = tarn::test::buildPak({{"a.txt", "a", false, std::nullopt}});
    // Writes the index and no archive. The members can be listed from it, but there is no file to
    // read them from, so opening must give null.
    app.write("data/structs.header", pair.header);
    CZipReader* reader = new CZipReader("data/structs.pak", true, true);
    EXPECT_EQ(reader->getFileCount(), 1);
    EXPECT_EQ(reader->getArchiveFile(), nullptr);
    EXPECT_EQ(reader->openFile("a.txt"), nullptr);
    reader->drop();

    tarn::test::ScopedGlobalLogger log;
    // Here neither data/automat.pak nor its index exists. The reader comes up empty and logs the
    // index it could not open.
    CZipReader* noIndex = new CZipReader("data/automat.pak", true, true);
    EXPECT_EQ(noIndex->getFileCount(), 0);
    EXPECT_TRUE(log.logger().contains("Could not open archive index"));
    noIndex->drop();
}

TEST(GameArchive, IndexWrittenFromAScanReadsBack)
{
    AppFolder app;
    ZipWriter zip;
    zip.addStored("Set/One.txt", "one");
    zip.addDeflated("two.txt", std::string(800, '2'));
    zip.addStored("three.txt", "three");
    const std::string archive = zip.finish();
    app.write("data/automat.pak", archive);

    MemoryZip scanned(archive, true, true);
    CMemoryWriteFile index(0);
    const std::int32_t count = scanned.Reader->getFileCount();
    // The count goes first, as four raw bytes, and the records follow, which is the layout the
    // reader expects.
    index.write(&count, 4);
    // WriteEntryToFile takes no target of its own and uses this shared pointer, so it must be set
    // before the loop. It is cleared afterwards because index is a local object.
    writer = &index;
    // Entries are written in the scanned reader's order, which is sorted by lookup name. That is
    // the order lookups through the index depend on.
    for (int i = 0; i < count; ++i)
        WriteEntryToFile(*scanned.Reader->getFileInfo(i));
    writer = nullptr;
    // The size is passed along because the index contains zero bytes and would otherwise be cut
    // off at the first one.
    app.write("data/automat.header",
              std::string(static_cast<const char*>(index.getBuffer()), index.getBufferSize()));

    CZipReader* reader = new CZipReader("data/automat.pak", true, true);
    ASSERT_EQ(reader->getFileCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Lookup name, stored name, path and position must all survive the trip through the index;
        // the position is what lets a member be read without scanning the archive.
        EXPECT_EQ(reader->getFileInfo(i)->simpleFileName, scanned.Reader->getFileInfo(i)->simpleFileName);
        EXPECT_EQ(reader->getFileInfo(i)->zipFileName, scanned.Reader->getFileInfo(i)->zipFileName);
        EXPECT_EQ(reader->getFileInfo(i)->path, scanned.Reader->getFileInfo(i)->path);
        EXPECT_EQ(reader->getFileInfo(i)->fileDataPosition, scanned.Reader->getFileInfo(i)->fileDataPosition);
    }
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
    {
        IReadFile* file = reader->openFile(name);
        ASSERT_NE(file, nullptr) << name;
        // Reads the member through the index and through the scan and compares the two. The null
        // check above rules out that both failed alike.
        EXPECT_EQ(readAll(file), scanned.open(name)) << name;
        file->drop();
    }
    reader->drop();
}
