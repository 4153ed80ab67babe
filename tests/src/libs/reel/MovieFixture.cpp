/*
 * Feeds a player from two maps shared by the whole process, one of bytes by path and one of open
 * counts by path. They sit outside the fixture because the opener receives nothing but a path.
 * SetUp empties both before it registers the opener and makes the player; a file must be added
 * before the player asks for it.
 */
#include "tests/src/libs/reel/MovieFixture.h"

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/tag_loaders.h"

namespace tarn {
namespace test {

namespace {

std::map<std::string, std::vector<std::uint8_t>>& files()
{
    static std::map<std::string, std::vector<std::uint8_t>> served;
    return served;
}

std::map<std::string, int>& opens()
{
    static std::map<std::string, int> counted;
    return counted;
}

reel::zu_file* openServed(const char* path)
{
    // Counted ahead of the lookup, so a request for a path that isn't served counts too.
    ++opens()[path];
    auto it = files().find(path);
    if (it == files().end())
        return nullptr;
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(it->second.size()), it->second.data());
}

} // namespace

void ReelMovieTest::SetUp()
{
    ReelAllocatorTest::SetUp();
    files().clear();
    opens().clear();
    reel::register_file_opener_callback(openServed);
    Context = new (swf::MEMHINT_DEFAULT) reel::player_context();
    Player = new (swf::MEMHINT_DEFAULT) reel::player(Context);
}

void ReelMovieTest::TearDown()
{
    // The player was made on Context, so its reference is dropped before the context is deleted.
    Player = nullptr;
    reel::delete_internal(Context);
    reel::clears_tag_loaders();
    reel::register_file_opener_callback(nullptr);
    ReelAllocatorTest::TearDown();
}

void ReelMovieTest::AddFile(const std::string& path, const std::vector<std::uint8_t>& bytes) { files()[path] = bytes; }

reel::movie_def_impl* ReelMovieTest::Load(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    AddFile(path, bytes);
    return Player->create_movie(path.c_str());
}

reel::movie_def_impl* ReelMovieTest::LoadWithFontShapes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    AddFile(path, bytes);
    reel::zu_file* file = openServed(path.c_str());
    if (!file)
        return nullptr;
    reel::ensure_loaders_registered();
    reel::smart_ptr<reel::movie_def_impl> definition = new (swf::MEMHINT_DEFAULT) reel::movie_def_impl(Player.get_ptr(), 0, 0);
    definition->read(file);
    // The local smart_ptr lets go on return; the library's entry is what keeps the returned raw
    // pointer usable.
    Player->get_chardef_library().set(reel::zu_stringi(path.c_str()), definition.get_ptr());
    return definition.get_ptr();
}

int ReelMovieTest::Opens(const std::string& path) const
{
    // Looks up with find, so asking about a path that was never opened adds no entry.
    auto it = opens().find(path);
    return it == opens().end() ? 0 : it->second;
}

} // namespace test
} // namespace tarn
