// bdae: looks into binary resource files.
//   bdae dump FILE    prints the header, the sections, the offset table and the records
//   bdae check FILE   loads the file and builds its scene as the game does, and says why it
//     would be refused or what the engine leaves out of the scene
//   bdae render [--time MS] FILE OUT.png [WIDTH HEIGHT]   draws the file's scene off screen into
//     a PNG, posed by its animation MS milliseconds into its first clip when a time is given
// A file packed in a zip archive is read from its member "little_endian_not_quantized.bdae";
// a file that depends on a shared file loads it from its own folder first.

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/AppPath.h"
#include "base/ConsoleLog.h"
#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/CResFileReader.h"
#include "engine/collada/RecordCheck.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/core/IEventReceiver.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CNullDriver.h"
#include "tools/bdae/render.h"
#include "tools/Escaped.h"
#include "tools/ReadWhole.h"

using namespace korin;
using namespace korin::collada;

namespace {

const char* const Usage = "usage: bdae dump FILE | bdae check FILE | bdae render [--time MS] FILE OUT.png [WIDTH HEIGHT]\n"
                          "  dump    print the header, sections, offset table and records of a resource file\n"
                          "  check   load the file and build its scene as the game does; exit status 1 with the\n"
                          "          reason when refused, or with what the engine left out of the scene\n"
                          "  render  draw the file's first visual scene through its first camera (or a view of its\n"
                          "          bounding box) off screen, 1024x600 unless given, and write it as PNG;\n"
                          "          --time MS poses it by its animation MS milliseconds into the first clip;\n"
                          "          shaders and textures are read under the application folder (the nearest\n"
                          "          folder up from the file's with shaders/ or glsl.config); status 1 naming\n"
                          "          what was drawn without\n"
                          "  -h, --help  this text\n";

// The whole file; false with the reason (a folder, say) in `error`. Read through stdio: a
// stream would throw on a folder, which opens but cannot be read.
using tarn::tools::readWhole;

std::uint32_t get32(const std::string& bytes, std::uint64_t at)
{
    if (at + 4 > bytes.size())
        return 0;
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The bytes the loader reads: the file, or its zip member.
bool unpack(const std::string& path, std::string& raw, std::string& error)
{
    std::string bytes;
    if (!readWhole(path, bytes, error))
        return false;
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), path.c_str(), false);
    io::IReadFile* member = CResFile::getReadFile(file);
    file->drop();
    if (!member)
    {
        error = "zip archive without the member little_endian_not_quantized.bdae";
        return false;
    }
    raw.resize(static_cast<std::size_t>(member->getSize()));
    member->seek(0);
    CResFileReader reader(member);
    const long got = raw.empty() ? 0 : reader.read(&raw[0], raw.size());
    member->drop();
    if (got != static_cast<long>(raw.size()))
    {
        error = "cannot read the packed member";
        return false;
    }
    return true;
}

int load(res::File& file, const std::string& raw)
{
    io::CMemoryReadFile* memory =
        new io::CMemoryReadFile(const_cast<char*>(raw.data()), static_cast<long>(raw.size()), "file", false);
    CResFileReader reader(memory);
    const int result = file.Init(&reader);
    memory->drop();
    return result;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The dependency's name from the raw bytes, empty when there is none.
std::string dependencyName(const std::string& raw)
{
    if (raw.size() < 60 || get32(raw, 20) != 0)
        return "";
    const std::uint32_t at = get32(raw, 36);
    const std::uint32_t length = get32(raw, at);
    if (at == 0 || length <= 1 || length > 256 || std::uint64_t(at) + 4 + length > raw.size())
        return "";
    return std::string(raw.data() + at + 4, length - 1).c_str();
}

struct Loaded
{
    // The bytes were read (the error, if any, is the loader's refusal).
    bool read = false;
    std::string raw;
    res::File file;
    res::File dependency;
    std::string error;
};

bool open(const std::string& path, Loaded& out)
{
    if (!unpack(path, out.raw, out.error))
        return false;
    out.read = true;
    const std::string dependency = dependencyName(out.raw);
    if (!dependency.empty())
    {
        std::string depRaw;
        std::string depError;
        if (!unpack(folderOf(path) + "/" + dependency, depRaw, depError) || load(out.dependency, depRaw) != 0)
            std::fprintf(stderr, "bdae: dependency %s not loaded\n", dependency.c_str());
    }
    if (out.dependency.isValid())
        out.file.pointInto(out.dependency);
    if (load(out.file, out.raw) != 0)
    {
        out.error = out.file.getError() ? out.file.getError() : "refused";
        return false;
    }
    return true;
}

const char* text(const res::File& file, const Text& t)
{
    if (!t.Value)
        return "(null)";
    const std::uint64_t span = file.spanFrom(t.Value);
    if (!span || !std::memchr(t.get(), 0, span))
        return "(outside the file)";
    return t.get();
}

// In the file and aligned, as the engine checks an array before it reads its records.
template <class T>
bool fits(const res::File& file, const Library<T>& library)
{
    return RecordCheck(file).library(library);
}

struct Named
{
    const char* name;
    std::uint32_t field;
    std::uint32_t size;
};

const Named Libraries[] = {{"animations", 36, 32},   {"clips", 52, 12},       {"cameras", 60, 28},
                           {"lights", 68, 24},       {"images", 76, 20},      {"effects", 84, 116},
                           {"materials", 92, 36},    {"geometries", 100, 16}, {"controllers", 108, 12},
                           {"emitters", 116, 144},   {"forces", 124, 16},     {"coronas", 132, 36},
                           {"visual scenes", 140, 16}};

// The id of a record: the first field of every record except controllers (second). Copied out:
// a damaged file may place a record at any byte.
Text idOf(const unsigned char* record, std::uint32_t field)
{
    Text id;
    std::memcpy(&id.Value, record + (field == 108 ? 4 : 0), sizeof id.Value);
    return id;
}

// A root library's count and data offset, copied out of the root for the same reason.
Library<unsigned char> libraryAt(const SCollada* root, std::uint32_t field)
{
    Library<unsigned char> library;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(root) + field;
    std::memcpy(&library.Count, at, sizeof library.Count);
    std::memcpy(&library.Data.Value, at + sizeof library.Count, sizeof library.Data.Value);
    return library;
}

// Checks every root library and the ids of their records; empty when all is well.
std::string checkRecords(const res::File& file)
{
    SCollada* root = static_cast<SCollada*>(res::Arena::at(file.getRoot()));
    if (!root || !RecordCheck(file).at(Ptr32<SCollada>{file.getRoot()}))
        return "root record outside the file";
    if (!std::strcmp(text(file, root->Version), "(outside the file)"))
        return "version text outside the file";
    for (const Named& library : Libraries)
    {
        const Library<unsigned char> lib = libraryAt(root, library.field);
        if (lib.Count < 0 || (lib.Count > 0 && (!lib.Data || !file.contains(lib.Data.Value, std::uint64_t(lib.Count) * library.size))))
            return std::string(library.name) + " library outside the file";
        for (std::int32_t i = 0; i < lib.Count; ++i)
            if (!std::strcmp(text(file, idOf(lib.Data.get() + i * library.size, library.field)), "(outside the file)"))
                return std::string(library.name) + " record " + std::to_string(i) + ": id outside the file";
    }
    if (!fits(file, root->Scene))
        return "scene library outside the file";
    return "";
}

void dumpNodes(const res::File& file, const Library<SNode>& nodes, int depth)
{
    if (depth > 32 || !fits(file, nodes))
        return;
    for (const SNode& node : nodes)
    {
        std::printf("%*snode %s name %s instances %d\n", 4 + 2 * depth, "", text(file, node.Id), text(file, node.Name),
                    node.Instances.Count);
        if (fits(file, node.Instances))
            for (const SNodeInstance& instance : node.Instances)
                std::printf("%*sinstance type %d\n", 6 + 2 * depth, "", instance.Type);
        dumpNodes(file, node.Children, depth + 1);
    }
}

const char* regionOf(const std::string& raw, std::uint32_t offset)
{
    const std::uint32_t count = get32(raw, 16), total = get32(raw, 12), removable = get32(raw, 44),
                        tail = get32(raw, 56), chunks = get32(raw, 48);
    const std::uint64_t bodyEnd = std::uint64_t(total) - removable - tail;
    if (offset < 60)
        return "header";
    if (offset < 60 + 4ull * count)
        return "offset table";
    if (offset < bodyEnd)
        return "body";
    if (offset < bodyEnd + 8ull * chunks)
        return "chunk table";
    if (offset < bodyEnd + removable)
        return "chunk data";
    if (offset < total)
        return "tail";
    return "outside";
}

int dump(const std::string& path)
{
    Loaded loaded;
    const bool ok = open(path, loaded);
    const std::string& raw = loaded.raw;
    if (raw.size() < 60)
    {
        std::fprintf(stderr, "bdae: %s: %s\n", path.c_str(), loaded.error.empty() ? "shorter than its header" : loaded.error.c_str());
        return 1;
    }
    // Without the magic the rest is no resource file's: its "offsets" would be noise.
    if (!ok && loaded.error == "bad magic")
    {
        std::fprintf(stderr, "bdae: %s: refused: bad magic \"%s\"\n", path.c_str(),
                     tarn::tools::escaped(std::string_view(raw.data(), 4)).c_str());
        return 1;
    }
    const std::uint32_t count = get32(raw, 16), total = get32(raw, 12), removable = get32(raw, 44),
                        tail = get32(raw, 56), chunks = get32(raw, 48), base = get32(raw, 20);
    const std::string magic = tarn::tools::escaped(std::string_view(raw.data(), 4));
    std::printf("file %s (%zu bytes)\n", path.c_str(), raw.size());
    std::printf("header\n  magic %s\n  state 0x%04x\n  header size %u\n  total size %u\n  offset count %u\n"
                "  base 0x%08x\n  offset table %u\n  root 0x%08x\n  dependency name at %u\n  removable bytes %u\n"
                "  chunk count %u\n  chunks separate %u\n  tail size %u\n",
                magic.c_str(), get32(raw, 4) >> 16, get32(raw, 8), total, count, base, get32(raw, 24), get32(raw, 32),
                get32(raw, 36), removable, chunks, get32(raw, 52), tail);
    const std::string dependency = dependencyName(raw);
    if (!dependency.empty())
        std::printf("  dependency %s\n", dependency.c_str());
    const std::uint64_t bodyEnd = std::uint64_t(total) - removable - tail;
    std::printf("sections\n  header 0 60\n  offset table 60 %" PRIu64 "\n  body %" PRIu64 " %" PRIu64 "\n",
                std::uint64_t(4) * count, std::uint64_t(60) + 4 * std::uint64_t(count),
                bodyEnd - (std::uint64_t(60) + 4 * std::uint64_t(count)));
    std::printf("  removable %" PRIu64 " %u\n  tail %" PRIu64 " %u\n", bodyEnd, removable, bodyEnd + removable, tail);
    for (std::uint32_t i = 0; i < chunks && bodyEnd + 8ull * (i + 1) <= raw.size() && removable; ++i)
        std::printf("  chunk %u size %u offset %u\n", i, get32(raw, bodyEnd + 8ull * i), get32(raw, bodyEnd + 8ull * i + 4));
    std::printf("offset table\n");
    for (std::uint32_t i = 0; i < count && 60 + 4ull * (i + 1) <= raw.size(); ++i)
    {
        const std::uint32_t entry = get32(raw, 60 + 4ull * i);
        const std::uint32_t slot = entry - base;
        const std::uint32_t value = get32(raw, slot);
        std::printf("  %u: slot %u (%s) -> 0x%08x (%s)\n", i, slot, regionOf(raw, slot), value,
                    value - base <= total ? regionOf(raw, value - base) : "other file");
    }
    if (!ok)
    {
        std::fprintf(stderr, "bdae: %s: refused: %s\n", path.c_str(), loaded.error.c_str());
        return 1;
    }
    const std::string problem = checkRecords(loaded.file);
    if (!problem.empty())
    {
        std::fprintf(stderr, "bdae: %s: refused: %s\n", path.c_str(), problem.c_str());
        return 1;
    }
    const res::File& file = loaded.file;
    SCollada* root = static_cast<SCollada*>(res::Arena::at(file.getRoot()));
    std::printf("records\n  version %s\n  up axis %d\n", text(file, root->Version), root->UpAxis);
    for (const Named& library : Libraries)
    {
        const Library<unsigned char> lib = libraryAt(root, library.field);
        std::printf("  %s %d\n", library.name, lib.Count);
        for (std::int32_t i = 0; i < lib.Count; ++i)
            std::printf("    %s\n", text(file, idOf(lib.Data.get() + i * library.size, library.field)));
        if (library.field == 140)
            for (const SVisualScene& scene : root->VisualScenes)
                dumpNodes(file, scene.Nodes, 0);
    }
    std::printf("  scene instances %d\n", root->Scene.Count);
    return 0;
}

// A picture size: a whole number from 1 to 4096.
bool size(const std::string& text, int& value)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || n < 1 || n > 4096)
        return false;
    value = static_cast<int>(n);
    return true;
}

// Keeps the engine's log off the tool's output; the reason of a refusal is the text after
// "refused: " in the engine's last refusal line. While the scene is built, its error lines are
// kept, each once with the times it came.
class RefusalLog : public IEventReceiver
{
public:
    bool onEvent(const SEvent& event) override
    {
        if (event.EventType != EET_LOG_TEXT_EVENT || !event.LogEvent.Text)
            return true;
        if (const char* refused = std::strstr(event.LogEvent.Text, " refused: "))
            Reason = refused + std::strlen(" refused: ");
        if (Building && event.LogEvent.Level == ELL_ERROR)
        {
            auto found = std::find_if(Errors.begin(), Errors.end(),
                                      [&event](const auto& e) { return e.first == event.LogEvent.Text; });
            if (found == Errors.end())
                Errors.emplace_back(event.LogEvent.Text, 1);
            else
                ++found->second;
        }
        return true;
    }
    std::string Reason;
    bool Building = false;
    std::vector<std::pair<std::string, int>> Errors;
};

// A device without a window around the null driver: its file cache loads, checks and binds a
// file as the game's does, without drawing.
class CheckDevice : public IDevice
{
public:
    explicit CheckDevice(const SCreationParameters& parameters) : IDevice(parameters)
    {
        VideoDriver = new video::CNullDriver(this);
    }
    void yield() override {}
    void sleep(unsigned, bool) override {}
    void setWindowCaption(const wchar_t*) override {}
    bool isWindowActive() const override { return true; }
    bool isWindowFocused() const override { return true; }
    bool isWindowMinimized() const override { return false; }
    void closeDevice() override {}
    void setResizeAble(bool) override {}
    bool runImpl() override { return true; }
};

// Builds the file's scene as the game does (the engine checks the scene records only then, and
// leaves out the nodes it cannot build); empty when it is built whole, else what was left out,
// in the engine's words.
std::string buildScene(IDevice& device, const std::string& path, RefusalLog& log)
{
    log.Building = true;
    const CColladaDatabase database(path.c_str());
    if (database.isValid() && database.getVisualScene(0))
        if (CRootSceneNode* root = database.constructScene(device.getVideoDriver(), true))
            root->drop();
    log.Building = false;
    std::string dropped;
    for (const auto& [line, times] : log.Errors)
        dropped += (dropped.empty() ? "" : "; ") + line + (times > 1 ? " (" + std::to_string(times) + " times)" : "");
    return dropped.empty() ? "" : "its scene is built without what the engine leaves out: " + dropped;
}

// Loads the file through the engine's file cache, its dependency from its own folder; empty when
// the engine takes it, else the engine's reason. A file the engine takes has its root libraries
// and record ids checked as well.
std::string engineVerdict(const std::string& path, bool& refused)
{
    // The file system traces every file it opens on standard output, which is the verdict's.
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
    {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    std::string folder = absolute.parent_path().string();
    char* savedRoot = m_gAppPath;
    m_gAppPath = folder.data();
    RefusalLog log;
    SCreationParameters parameters;
    parameters.EventReceiver = &log;
    CheckDevice* device = new CheckDevice(parameters);
    std::string problem;
    if (CResFile* file = device->getResFileManager()->load(absolute.string().c_str()))
        problem = checkRecords(file->getLoaded());
    else
        problem = log.Reason.empty() ? "refused" : log.Reason;
    refused = !problem.empty();
    if (!refused)
        problem = buildScene(*device, absolute.string(), log);
    device->drop();
    m_gAppPath = savedRoot;
    std::fflush(stdout);
    if (savedOut >= 0)
    {
        ::dup2(savedOut, STDOUT_FILENO);
        ::close(savedOut);
    }
    return problem;
}

int check(const std::string& path)
{
    std::string raw;
    std::string error;
    if (!unpack(path, raw, error))
    {
        std::fprintf(stderr, "bdae: %s: refused: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    bool refused = false;
    std::string problem = engineVerdict(path, refused);
    if (problem == "a record lies outside the file")
    {
        // Which record, when the tool's own walk can tell.
        Loaded loaded;
        const std::string detail = open(path, loaded) ? checkRecords(loaded.file) : "";
        if (!detail.empty())
            problem += " (" + detail + ")";
    }
    if (!problem.empty())
    {
        std::fprintf(stderr, "bdae: %s: %s%s\n", path.c_str(), refused ? "refused: " : "", problem.c_str());
        return 1;
    }
    std::printf("%s: ok\n", path.c_str());
    return 0;
}

// What is wrong with the words of a command line, empty when nothing is: said before the usage.
std::string usageProblem(const std::vector<std::string>& words, bool timed)
{
    if (words.empty())
        return "no verb given";
    const std::string& verb = words[0];
    if (verb != "dump" && verb != "check" && verb != "render")
        return "unknown verb " + verb;
    const std::size_t most = verb == "render" ? 5 : 2;
    if (words.size() > most)
        return "extra argument " + words[most] + " after " + verb +
               (verb == "render" ? " FILE OUT.png WIDTH HEIGHT" : " FILE");
    if (verb != "render")
        return timed ? "--time is for render only" : words.size() < 2 ? verb + " takes a FILE" : "";
    if (words.size() < 3)
        return "render takes FILE and OUT.png";
    if (words.size() == 4)
        return "WIDTH " + words[3] + " without HEIGHT";
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words;
    long long timeMs = -1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
        {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (arg == "--time")
        {
            char* end = nullptr;
            const char* value = i + 1 < argc ? argv[++i] : "";
            errno = 0;
            timeMs = std::strtoll(value, &end, 10);
            if (!*value || *end || errno || timeMs < 0 || timeMs > 0xFFFFFFFFll)
            {
                std::fprintf(stderr, "bdae: --time takes milliseconds from 0 to 4294967295\n%s", Usage);
                return 2;
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-')
        {
            std::fprintf(stderr, "bdae: unknown option %s\n%s", arg.c_str(), Usage);
            return 2;
        }
        words.push_back(arg);
    }
    // A log level the tool does not know would quietly show less than was asked for.
    if (tarn::console::refuseUnknownLevel("bdae"))
        return 2;
    const std::string wrong = usageProblem(words, timeMs >= 0);
    if (!wrong.empty())
    {
        std::fprintf(stderr, "bdae: %s\n%s", wrong.c_str(), Usage);
        return 2;
    }
    if (words[0] == "render")
    {
        int width = 1024, height = 600;
        if (words.size() == 5 && !(size(words[3], width) && size(words[4], height)))
        {
            std::fprintf(stderr, "bdae: WIDTH and HEIGHT are whole numbers from 1 to 4096\n%s", Usage);
            return 2;
        }
        // A file that cannot be read or that the engine refuses, and one without a visual scene
        // (an animation, an effect library), are turned down before a drawing context is made
        // for them, with the cause.
        Loaded loaded;
        if (!open(words[1], loaded))
        {
            std::fprintf(stderr, "bdae: %s: %s%s\n", words[1].c_str(), loaded.read ? "refused: " : "",
                         loaded.error.c_str());
            return 1;
        }
        if (checkRecords(loaded.file).empty() &&
            static_cast<SCollada*>(res::Arena::at(loaded.file.getRoot()))->VisualScenes.Count == 0)
        {
            std::fprintf(stderr, "bdae: %s: the file has no visual scene: nothing to draw\n", words[1].c_str());
            return 1;
        }
        std::string error;
        std::vector<std::string> problems;
        const bool drawn = bdae_tool::render(words[1], words[2], width, height, error, problems, timeMs);
        for (const std::string& problem : problems)
            std::fprintf(stderr, "bdae: %s: %s\n", words[1].c_str(), tarn::tools::escaped(problem).c_str());
        if (!drawn)
            std::fprintf(stderr, "bdae: %s: %s\n", words[1].c_str(), error.c_str());
        // A picture drawn without what the file asks for is not the picture asked for.
        return drawn && problems.empty() ? 0 : 1;
    }
    return words[0] == "dump" ? dump(words[1]) : check(words[1]);
}
