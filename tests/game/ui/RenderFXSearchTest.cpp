// Finding the characters of a running menu movie by dotted instance-name paths, collecting them
// by name pattern and flags, and the name index; movies come from the SWF builder.

#include <string>
#include <vector>

#include "src/libs/reel/src/player.h"
#include "tests/game/ui/MenuMovieFixture.h"

namespace {

using tarn::test::SwfMovie;

// root: menu > panel > btn_ok; holder > wrap > dup; box > dup; btn_hidden; btn_clip > btn_inner;
// an unnamed clip holding btn_free.
SwfMovie menuMovie()
{
    // A clip is defined before the one that contains it, because a placement refers to an id that
    // must already exist.
    SwfMovie movie;
    tarn::test::defineClip(movie, 1, {});
    tarn::test::defineClip(movie, 2, {{1, "btn_ok"}});
    tarn::test::defineClip(movie, 3, {{2, "panel"}});
    // Placed twice, as "wrap" inside "holder" and as "box" on the root, which yields two
    // characters called "dup" at different depths.
    tarn::test::defineClip(movie, 4, {{1, "dup"}});
    tarn::test::defineClip(movie, 5, {{4, "wrap"}});
    tarn::test::defineClip(movie, 6, {{1, "btn_inner"}});
    tarn::test::defineClip(movie, 7, {{1, "btn_free"}});
    // The depths 1 to 6 fix the display order, and FindCharacters returns its matches in that
    // order, parents before children.
    tarn::test::placeNamed(movie, 3, 1, "menu");
    tarn::test::placeNamed(movie, 5, 2, "holder");
    tarn::test::placeNamed(movie, 4, 3, "box");
    tarn::test::placeNamed(movie, 1, 4, "btn_hidden");
    tarn::test::placeNamed(movie, 6, 5, "btn_clip");
    tarn::test::placeNamed(movie, 7, 6, "");
    movie.showFrame();
    return movie;
}

class RenderFXSearchTest : public tarn::test::MenuMovieTest
{
protected:
    // Copies the names out at once, as the list belongs to the layer and the next search refills
    // it.
    std::vector<std::string> names(const RenderFX::CharacterIterator& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.size(); ++i)
            out.push_back(name(list[i]));
        return out;
    }
};

TEST_F(RenderFXSearchTest, LoadSetsTheRootContextAndWorkingDirectory)
{
    ASSERT_TRUE(load(menuMovie()));
    ASSERT_NE(Fx->GetFlashRoot(), nullptr);
    EXPECT_EQ(Fx->GetContext(), Fx->GetFlashRoot());
    // The working directory is the movie's own folder, with the slash at the end.
    EXPECT_EQ(std::string(Fx->GetPlayer()->get_workdir()), Folder / "menus/");

    // After unloading, the getters return null, the file name is an empty string and not null, and
    // searches find nothing.
    Fx->Unload();
    EXPECT_EQ(Fx->GetRoot(), nullptr);
    EXPECT_EQ(Fx->GetContext(), nullptr);
    EXPECT_STREQ(Fx->GetFileName(), "");
    EXPECT_EQ(Fx->Find("btn_ok"), nullptr);
}

TEST_F(RenderFXSearchTest, LoadWithoutAMovieLeavesTheLayerInert)
{
    const std::string missing = Folder / "none.swf";
    // A failed load must leave both ways of searching callable: the tree walk and the name index
    // answer null.
    EXPECT_FALSE(Fx->Load(missing.c_str()));
    EXPECT_EQ(Fx->GetFlashRoot(), nullptr);
    EXPECT_EQ(Fx->GetContext(), nullptr);
    EXPECT_EQ(Fx->Find("btn_ok"), nullptr);
    EXPECT_EQ(Fx->GetSearchIndex().Find("btn_ok"), nullptr);
    EXPECT_FALSE(Fx->Load(nullptr));
    }

TEST_F(RenderFXSearchTest, PathsSkipLevelsAndTheShallowestMatchWins)
{
    ASSERT_TRUE(load(menuMovie()));
    reel::character* root = Fx->GetFlashRoot();

    // "panel" lies between the two names and may be left out of the path.
    reel::character* ok = Fx->Find("menu.btn_ok", root);
    EXPECT_EQ(name(ok), "btn_ok");
    EXPECT_EQ(parentName(ok), "panel");
    EXPECT_EQ(Fx->Find("menu.panel.btn_ok", root), ok);
    // The order of the names counts: nothing called "menu" lies below "btn_ok".
    EXPECT_EQ(Fx->Find("btn_ok.menu", root), nullptr);
    EXPECT_EQ(Fx->Find("menu.nothing", root), nullptr);

    // holder.wrap.dup (depth 3) comes first in display order; box.dup (depth 2) is shallower.
    EXPECT_EQ(parentName(Fx->Find("dup", root)), "box");
    // Naming the parent selects the deeper "dup", since the one in "box" has no "wrap" above it.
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
    // Searches without a start now begin at "menu". "btn_ok" is below it, but "dup" is not, so
    // that search goes on from the root and again prefers the shallower one in "box".
    Fx->SetContext(menu);

    EXPECT_EQ(name(Fx->Find("btn_ok")), "btn_ok");
    EXPECT_EQ(parentName(Fx->Find("dup")), "box");
    // A path with slashes is followed from the root level by level, so it reaches the deeper "dup"
    // in spite of the context.
    reel::character* deep = Fx->Find("/holder/wrap/dup");
    EXPECT_EQ(parentName(deep), "wrap");
    EXPECT_EQ(Fx->Find("/holder/nothing"), nullptr);
}

TEST_F(RenderFXSearchTest, FindCharactersFlags)
{
    ASSERT_TRUE(load(menuMovie()));
    reel::character* root = Fx->GetFlashRoot();
    // These three changes separate the flags: a hidden leaf, a disabled clip with a child and a
    // hidden clip with a subtree.
    Fx->Find("btn_hidden")->set_visible(false);
    clipNamed("btn_clip")->set_enabled(false);
    clipNamed("holder")->set_visible(false);

    struct Case
    {
        const char* pattern;
        int flags;
        std::vector<std::string> expected;
    };
    // Flag 1 leaves out hidden characters and flag 2 disabled ones, each with everything below:
    // "btn_inner" goes with "btn_clip". Flag 4 drops unnamed characters but still enters them, so
    // "btn_free" stays. A null pattern matches every name, and 3 combines the first two flags.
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
    // Without flags the "dup" inside the hidden "holder" counts too, so the shared list now has
    // two entries.
    Fx->FindCharacters(root, "dup", 0);
    EXPECT_EQ(names(first), (std::vector<std::string>{"dup", "dup"}));
}

TEST_F(RenderFXSearchTest, SearchIndexMatchesComponentsOfTheDottedPath)
{
    ASSERT_TRUE(load(menuMovie()));
    RenderFX::SearchIndex& index = Fx->GetSearchIndex();
    EXPECT_EQ(name(index.Find("btn_ok")), "btn_ok");
    // The index and the tree walk must agree on the same character, even where a level is skipped.
    EXPECT_EQ(index.Find("menu.btn_ok"), Fx->Find("menu.btn_ok"));
    EXPECT_EQ(parentName(index.Find("wrap.dup")), "wrap");
    EXPECT_EQ(parentName(index.Find("box.dup")), "box");
    EXPECT_EQ(index.Find("btn_ok.menu"), nullptr);
    EXPECT_EQ(index.Find("nothing"), nullptr);
    // All three names are on the path of "btn_ok", but "panel" comes after "menu" there, so the
    // wrong order finds nothing.
    EXPECT_EQ(index.Find("panel.menu.btn_ok"), nullptr);
    EXPECT_EQ(index.Find(nullptr), nullptr);
}

} // namespace
