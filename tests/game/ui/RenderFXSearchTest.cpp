// Finding the characters of a running menu movie by dotted instance-name paths, collecting them
// by name pattern and flags, and the name index; movies come from the SWF builder.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/RenderFX.h"
#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMovie;
using tarn::test::SwfPlace;
using tarn::test::SwfTags;

void place(SwfTags& tags, std::uint16_t id, std::uint16_t depth, const std::string& name)
{
    SwfPlace p;
    p.depth = depth;
    p.hasCharacter = true;
    p.characterId = id;
    p.hasName = !name.empty();
    p.name = name;
    tags.placeObject2(p);
}

// A clip definition holding the given (id, name) children at depths 1, 2, ...
void clip(SwfTags& movie, std::uint16_t id, const std::vector<std::pair<std::uint16_t, std::string>>& children)
{
    SwfTags body;
    std::uint16_t depth = 1;
    for (const auto& child : children)
        place(body, child.first, depth++, child.second);
    body.showFrame();
    body.end();
    movie.defineSprite(id, 1, body);
}

// root: menu > panel > btn_ok; holder > wrap > dup; box > dup; btn_hidden; btn_clip > btn_inner;
// an unnamed clip holding btn_free.
SwfMovie menuMovie()
{
    SwfMovie movie;
    clip(movie, 1, {});
    clip(movie, 2, {{1, "btn_ok"}});
    clip(movie, 3, {{2, "panel"}});
    clip(movie, 4, {{1, "dup"}});
    clip(movie, 5, {{4, "wrap"}});
    clip(movie, 6, {{1, "btn_inner"}});
    clip(movie, 7, {{1, "btn_free"}});
    place(movie, 3, 1, "menu");
    place(movie, 5, 2, "holder");
    place(movie, 4, 3, "box");
    place(movie, 1, 4, "btn_hidden");
    place(movie, 6, 5, "btn_clip");
    place(movie, 7, 6, "");
    movie.showFrame();
    return movie;
}

class RenderFXSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.valid());
        reel::init_memory_allocator();
        reel::register_file_opener_callback(reel::open_host_file);
        Context = new (swf::MEMHINT_DEFAULT) reel::player_context();
        Fx = std::make_unique<RenderFX>();
    }

    void TearDown() override
    {
        Fx.reset();
        reel::delete_internal(Context);
        reel::clears_tag_loaders();
        reel::register_file_opener_callback(nullptr);
        reel::clear_standard_fnames();
        reel::clear_standard_method_map();
        reel::close_memory_allocator();
    }

    bool load(const SwfMovie& movie, const std::string& name = "menus/main.swf")
    {
        const std::string path = Folder / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::vector<std::uint8_t> bytes = movie.file();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return Fx->Load(path.c_str(), Context);
    }

    static std::string name(const reel::character* c) { return c ? c->get_name().c_str() : "(null)"; }
    static std::string parentName(const reel::character* c) { return c ? name(c->get_parent()) : "(null)"; }

    std::vector<std::string> names(const RenderFX::CharacterIterator& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.size(); ++i)
            out.push_back(name(list[i]));
        return out;
    }

    reel::sprite_instance* clipNamed(const char* path)
    {
        reel::character* c = Fx->Find(path);
        return c && c->is(2) ? static_cast<reel::sprite_instance*>(c) : nullptr;
    }

    tarn::test::TempFolder Folder{"tarn_menu"};
    reel::player_context* Context = nullptr;
    std::unique_ptr<RenderFX> Fx;
};

TEST_F(RenderFXSearchTest, LoadSetsTheRootContextAndWorkingDirectory)
{
    ASSERT_TRUE(load(menuMovie()));
    ASSERT_NE(Fx->GetFlashRoot(), nullptr);
    EXPECT_EQ(Fx->GetContext(), Fx->GetFlashRoot());
    EXPECT_EQ(std::string(Fx->GetPlayer()->get_workdir()), Folder / "menus/");

    Fx->Unload();
    EXPECT_EQ(Fx->GetRoot(), nullptr);
    EXPECT_EQ(Fx->GetContext(), nullptr);
    EXPECT_STREQ(Fx->GetFileName(), "");
    EXPECT_EQ(Fx->Find("btn_ok"), nullptr);
}

TEST_F(RenderFXSearchTest, LoadWithoutAMovieLeavesTheLayerInert)
{
    const std::string missing = Folder / "none.swf";
    EXPECT_FALSE(Fx->Load(missing.c_str(), Context));
    EXPECT_EQ(Fx->GetFlashRoot(), nullptr);
    EXPECT_EQ(Fx->GetContext(), nullptr);
    EXPECT_EQ(Fx->Find("btn_ok"), nullptr);
    EXPECT_EQ(Fx->GetSearchIndex().Find("btn_ok"), nullptr);
    EXPECT_FALSE(Fx->Load(nullptr, Context));
    EXPECT_FALSE(Fx->Load(missing.c_str(), nullptr));
}

TEST_F(RenderFXSearchTest, PathsSkipLevelsAndTheShallowestMatchWins)
{
    ASSERT_TRUE(load(menuMovie()));
    reel::character* root = Fx->GetFlashRoot();

    reel::character* ok = Fx->Find("menu.btn_ok", root);
    EXPECT_EQ(name(ok), "btn_ok");
    EXPECT_EQ(parentName(ok), "panel");
    EXPECT_EQ(Fx->Find("menu.panel.btn_ok", root), ok);
    EXPECT_EQ(Fx->Find("btn_ok.menu", root), nullptr);
    EXPECT_EQ(Fx->Find("menu.nothing", root), nullptr);

    // holder.wrap.dup (depth 3) comes first in display order; box.dup (depth 2) is shallower.
    EXPECT_EQ(parentName(Fx->Find("dup", root)), "box");
    EXPECT_EQ(parentName(Fx->Find("wrap.dup", root)), "wrap");

    // The start takes part; an empty path finds the first unnamed character (the root movie).
    reel::character* menu = Fx->Find("menu", root);
    EXPECT_EQ(Fx->Find("menu", menu), menu);
    EXPECT_EQ(Fx->Find("", root), root);
    EXPECT_EQ(Fx->Find(nullptr, root), nullptr);
    EXPECT_EQ(Fx->Find("menu", nullptr), nullptr);

    // Repeated searches reuse the work lists and answer the same.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Fx->Find("menu.btn_ok", root), ok);
}

TEST_F(RenderFXSearchTest, PathFromTheContextFallsBackToTheRootAndTargetPaths)
{
    ASSERT_TRUE(load(menuMovie()));
    reel::character* menu = Fx->Find("menu");
    ASSERT_NE(menu, nullptr);
    Fx->SetContext(menu);

    EXPECT_EQ(name(Fx->Find("btn_ok")), "btn_ok");
    EXPECT_EQ(parentName(Fx->Find("dup")), "box");
    reel::character* deep = Fx->Find("/holder/wrap/dup");
    EXPECT_EQ(parentName(deep), "wrap");
    EXPECT_EQ(Fx->Find("/holder/nothing"), nullptr);
}

TEST_F(RenderFXSearchTest, FindCharactersFlags)
{
    ASSERT_TRUE(load(menuMovie()));
    reel::character* root = Fx->GetFlashRoot();
    Fx->Find("btn_hidden")->set_visible(false);
    clipNamed("btn_clip")->set_enabled(false);
    clipNamed("holder")->set_visible(false);

    struct Case
    {
        const char* pattern;
        int flags;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"btn", 0, {"btn_ok", "btn_hidden", "btn_clip", "btn_inner", "btn_free"}},
        {"btn", 3, {"btn_ok", "btn_free"}},
        {"btn", 1, {"btn_ok", "btn_clip", "btn_inner", "btn_free"}},
        {"btn", 2, {"btn_ok", "btn_hidden", "btn_free"}},
        {"dup", 1, {"dup"}},
        {nullptr, 4, {"menu", "panel", "btn_ok", "holder", "wrap", "dup", "box", "dup", "btn_hidden", "btn_clip",
                      "btn_inner", "btn_free"}},
        {nullptr, 3, {"", "menu", "panel", "btn_ok", "box", "dup", "", "btn_free"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(Fx->FindCharacters(root, c.pattern, c.flags)), c.expected)
            << (c.pattern ? c.pattern : "(all)") << " flags " << c.flags;

    // The list is shared: a second search overwrites the first one's result.
    RenderFX::CharacterIterator& first = Fx->FindCharacters(root, "btn", 3);
    Fx->FindCharacters(root, "dup", 0);
    EXPECT_EQ(names(first), (std::vector<std::string>{"dup", "dup"}));
}

TEST_F(RenderFXSearchTest, SearchIndexMatchesComponentsOfTheDottedPath)
{
    ASSERT_TRUE(load(menuMovie()));
    RenderFX::SearchIndex& index = Fx->GetSearchIndex();
    EXPECT_EQ(name(index.Find("btn_ok")), "btn_ok");
    EXPECT_EQ(index.Find("menu.btn_ok"), Fx->Find("menu.btn_ok"));
    EXPECT_EQ(parentName(index.Find("wrap.dup")), "wrap");
    EXPECT_EQ(parentName(index.Find("box.dup")), "box");
    EXPECT_EQ(index.Find("btn_ok.menu"), nullptr);
    EXPECT_EQ(index.Find("nothing"), nullptr);
    EXPECT_EQ(index.Find("panel.menu.btn_ok"), nullptr);
    EXPECT_EQ(index.Find(nullptr), nullptr);
}

} // namespace
