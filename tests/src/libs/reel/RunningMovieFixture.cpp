/*
 * Builds small SWF movies, runs them through the player and records which action buffers the
 * script machine receives. Bitmaps are queued first, and Run adds them to the loaded definition
 * before it starts the movie. From SetUp to TearDown a hook appends each buffer's mark to one
 * shared list, unless a test installs its own hook.
 */
#include "tests/src/libs/reel/RunningMovieFixture.h"

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/support/RecordingRenderHandler.h"

namespace tarn {
namespace test {

namespace {

std::vector<int>& ran()
{
    // The hook is a plain function with no fixture to reach, so the list outlives each test and
    // SetUp has to empty it.
    static std::vector<int> marks;
    return marks;
}

int markOf(const reel::action_buffer* buffer)
{
    // Byte 3 follows the opcode and two length bytes: Mark(9) is 96 01 00 09 00 and reads back as
    // 9. A null or shorter buffer gives -1.
    return buffer && buffer->get_length() >= 4 ? buffer->data()[3] : -1;
}

void record(reel::sprite_instance*, const reel::action_buffer* buffer) { ran().push_back(markOf(buffer)); }

} // namespace

void RunningMovieFixture::SetUp()
{
    ReelMovieTest::SetUp();
    ran().clear();
    reel::set_action_run_hook(record);
}

void RunningMovieFixture::TearDown()
{
    // Unhooked before the base teardown, so nothing run there is recorded.
    reel::set_action_run_hook(nullptr);
    ReelMovieTest::TearDown();
}

void RunningMovieFixture::Bitmap(std::uint16_t id, int w, int h) { m_bitmaps.push_back({id, w, h}); }

void RunningMovieFixture::Place(SwfTags& tags, std::uint16_t id, std::uint16_t depth, const std::string& name, int x,
                                int y, std::uint16_t clipDepth)
{
    SwfPlace place;
    place.depth = depth;
    place.hasCharacter = true;
    place.characterId = id;
    place.hasMatrix = true;
    place.matrix.translateX = x;
    place.matrix.translateY = y;
    place.hasName = !name.empty();
    place.name = name;
    place.hasClipDepth = clipDepth != 0;
    place.clipDepth = clipDepth;
    tags.placeObject2(place);
}

std::vector<std::uint8_t> RunningMovieFixture::Mark(int mark)
{
    // The cast keeps the low eight bits, so 256 would read back as 0.
    return {0x96, 0x01, 0x00, static_cast<std::uint8_t>(mark), 0x00};
}

std::vector<int> RunningMovieFixture::Marks(const reel::array<reel::action_buffer*>& list)
{
    std::vector<int> marks;
    for (int i = 0; i < list.size(); ++i)
        marks.push_back(markOf(list[i]));
    return marks;
}

reel::smart_ptr<reel::root> RunningMovieFixture::Run(const SwfMovie& movie, const std::string& path)
{
    reel::movie_def_impl* def = Load(path, movie.file());
    if (!def)
        return nullptr;
    // load_file runs frame 0's tags, so the characters they place must be in the dictionary by
    // then. The queue is not emptied: a second Run in the same test adds these bitmaps again.
    for (const PendingBitmap& b : m_bitmaps)
    {
        reel::bitmap_info* bi = new (swf::MEMHINT_DEFAULT) RecordedBitmap("rgba", b.w, b.h, {});
        def->add_character(b.id, new (swf::MEMHINT_DEFAULT) reel::bitmap_character(Player.get_ptr(), bi));
    }
    return Player->load_file(path.c_str());
}

reel::sprite_instance* RunningMovieFixture::Movie(const reel::smart_ptr<reel::root>& r)
{
    reel::character* movie = r ? r->get_root_movie() : nullptr;
    // The static_cast checks nothing itself, so is(2) has to come first.
    return movie && movie->is(2) ? static_cast<reel::sprite_instance*>(movie) : nullptr;
}

std::vector<int> RunningMovieFixture::Depths(reel::sprite_instance* clip)
{
    std::vector<int> depths;
    // A null clip gives an empty list, just like a clip without children.
    for (int i = 0; clip && i < clip->get_display_list().size(); ++i)
        depths.push_back(clip->get_display_list().get_character(i)->get_depth());
    return depths;
}

const std::vector<int>& RunningMovieFixture::Ran() { return ran(); }

void RunningMovieFixture::ClearRan() { ran().clear(); }

} // namespace test
} // namespace tarn
