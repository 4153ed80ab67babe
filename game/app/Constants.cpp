#include "game/app/Constants.h"

#include <cstdio>
#include <cstdlib>

#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileStream.h"

ConstantTable* g_constants = nullptr;

namespace constants_detail {
const GroupView* g_groupViews = nullptr;
std::uint32_t g_groupViewCount = 0;
std::uint32_t g_generation = 0;
} // namespace constants_detail

namespace {

// Points the lookup's flat views at the table's groups as they are now. The views are a plain
// array, not a static container, so that a lookup made while the program's statics are torn
// down still reads a live table.
void rebuildViews()
{
    using constants_detail::GroupView;
    ++constants_detail::g_generation;
    delete[] constants_detail::g_groupViews;
    constants_detail::g_groupViews = nullptr;
    constants_detail::g_groupViewCount = 0;
    if (!g_constants || g_constants->empty())
        return;
    GroupView* views = new GroupView[g_constants->size()];
    for (std::size_t g = 0; g < g_constants->size(); ++g)
        views[g] = {(*g_constants)[g].data(), static_cast<std::uint32_t>((*g_constants)[g].size())};
    constants_detail::g_groupViews = views;
    constants_detail::g_groupViewCount = static_cast<std::uint32_t>(g_constants->size());
}

// Where the table was read from, for the message of a lookup that finds nothing there.
char g_constantsSource[512] = "no constants file";

void setSource(const char* source)
{
    std::snprintf(g_constantsSource, sizeof(g_constantsSource), "%s", source && *source ? source : "?");
}

// Group and constant names are not kept; a name longer than the buffer is passed over by its
// count (ReadString skips what does not fit). False when the count does not fit the file.
bool skipName(DataStream& stream)
{
    const int left = stream.Size() - stream.Tell();
    const int count = stream.Peek4();
    if (left < 4 || count < 0 || count > left - 4)
        return false;
    char name[256];
    stream.ReadString(name, sizeof(name));
    return true;
}

// An int32 value; false when fewer than 4 bytes remain.
bool readValue(DataStream& stream, std::int32_t& value)
{
    if (stream.Size() - stream.Tell() < 4)
        return false;
    value = stream.ReadInt();
    return true;
}

void parse(const void* bytes, int size)
{
    if (!g_constants)
        g_constants = new ConstantTable();
    if (!g_constants)
        return;
    if (!bytes || size < 4)
    {
        g_constants->clear();
        return;
    }

    BufferStream buffer(1, size, const_cast<void*>(bytes));
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    int groups = stream.ReadInt();
    if (groups < 0)
    {
        appLog("Constants: group count %d does not fit the file\n", groups);
        groups = 0;
    }
    // A group takes at least its name count and its constant count, so no more groups than that
    // can be in the file: a larger count reserves no more, and the groups there are read until
    // the damage.
    const int mostGroups = (stream.Size() - stream.Tell()) / 8;
    if (groups > mostGroups)
    {
        appLog("Constants: group count %d does not fit the file; its groups are read as far as they go\n", groups);
        groups = mostGroups;
    }
    g_constants->resize(static_cast<std::size_t>(groups));

    for (int g = 0; g < groups; ++g)
    {
        ConstantGroup& group = (*g_constants)[static_cast<std::size_t>(g)];
        std::int32_t count = 0;
        bool intact = skipName(stream) && readValue(stream, count) && count >= 0;
        // A constant takes at least its name count and its value: a larger count reserves no
        // more, and the constants there are read until the damage.
        const int mostConstants = (stream.Size() - stream.Tell()) / 8;
        if (intact && count > mostConstants)
            count = mostConstants;
        group.resize(intact ? static_cast<std::size_t>(count) : 0);
        for (int i = 0; intact && i < count; ++i)
        {
            std::int32_t value = 0;
            intact = skipName(stream) && readValue(stream, value);
            if (intact)
                group[static_cast<std::size_t>(i)] = value;
            else
                group.resize(static_cast<std::size_t>(i));
        }
        if (!intact)
        {
            // What was read before the damage is kept; nothing after it is trusted.
            appLog("Constants: file damaged in group %d; later groups dropped\n", g);
            g_constants->resize(static_cast<std::size_t>(g) + 1);
            break;
        }
    }
    buffer.Close();
}

} // namespace

void LoadConstants(const void* bytes, int size)
{
    setSource("the constants given in memory");
    parse(bytes, size);
    rebuildViews();
}

void LoadConstants()
{
    int size = 0;
    void* bytes = nullptr;
    if (Application::s_instance)
    {
        const char* path = Application::s_instance->GetResourcePath("data/Constants.bin");
        setSource(path);
        bytes = FileStream::Load(path, &size);
    }
    else
        setSource("data/Constants.bin");
    if (!bytes)
        appLog("Constants: no data/Constants.bin\n");
    parse(bytes, size);
    rebuildViews();
    FileStream::Unload(bytes);
}

void constants_detail::MissingConstant(int group, int index)
{
    const std::size_t groups = g_constants ? g_constants->size() : 0;
    const long count = static_cast<std::size_t>(group) < groups && group >= 0
                           ? static_cast<long>((*g_constants)[static_cast<std::size_t>(group)].size())
                           : -1;
    // The numbers are fixed in the game's code, so the table does not hold what the game was
    // made with: the file is missing or damaged, and the game cannot go on. The process ends
    // at once with the failure status (what is running cannot be taken down in order from
    // here), after saying which file and which constant on standard error.
    std::fprintf(stderr,
                 "GetConstant: no constant %d in group %d of %s (%zu groups, %ld constants in the group); the "
                 "file is missing or damaged: stopping\n",
                 index, group, g_constantsSource, groups, count);
    std::fflush(nullptr);
    std::_Exit(1);
}

void FreeConstants()
{
    delete g_constants;
    g_constants = nullptr;
    rebuildViews();
}
