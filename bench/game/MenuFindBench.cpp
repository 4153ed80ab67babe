// Finding a character of a menu movie of about 1,100 clips (10 panels of 10 groups of 10
// buttons) by its dotted path, walking the display lists, against the name index built once.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/ui/RenderFX.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMovie;
using tarn::test::placeNamed;
using tarn::test::SwfTags;

// Clip `id` holds ten clips of `child`, named prefix0 .. prefix9.
void defineTen(SwfTags& movie, std::uint16_t id, std::uint16_t child, const char* prefix)
{
    SwfTags body;
    for (std::uint16_t k = 0; k < 10; ++k)
        placeNamed(body, child, static_cast<std::uint16_t>(k + 1), prefix + std::to_string(k));
    body.showFrame();
    body.end();
    movie.defineSprite(id, 1, body);
}

// Owns the movie file and the RenderFX loaded from it. Keep one alive at a time in a process: the
// file name varies only by process id, and the destructor finalizes RenderFX for everyone.
class MenuTree
{
public:
    MenuTree()
    {
        SwfMovie movie;
        SwfTags empty;
        empty.showFrame();
        empty.end();
        // Sprites are defined from the leaf up, since a clip must be defined before it is placed:
        // 1 is an empty button, 2 a group of ten 1s, 3 a panel of ten 2s. Ten panels on the root
        // give 10 + 100 + 1000 = 1110 clips.
        movie.defineSprite(1, 1, empty);
        defineTen(movie, 2, 1, "btn_");
        defineTen(movie, 3, 2, "group_");
        for (std::uint16_t k = 0; k < 10; ++k)
            placeNamed(movie, 3, static_cast<std::uint16_t>(k + 1), "panel_" + std::to_string(k));
        movie.showFrame();
        m_path = std::filesystem::temp_directory_path() / ("tarn_menu_find_" + std::to_string(getpid()) + ".swf");
        const std::vector<std::uint8_t> bytes = movie.file();
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before Load opens it.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        RenderFX::InitializationParameters parameters;
        RenderFX::Initialize(parameters);
        m_fx = new RenderFX();
        m_loaded = m_fx->Load(m_path.c_str());
    }
    ~MenuTree()
    {
        // The movie goes before the library state it was created under.
        delete m_fx;
        RenderFX::Finalize();
        std::filesystem::remove(m_path);
    }
    RenderFX* fx() { return m_loaded ? m_fx : nullptr; }

private:
    std::string m_path;
    RenderFX* m_fx = nullptr;
    bool m_loaded = false;
};

// The second path leaves out the group level and the third the panel level. The loops pick with
// `k++ & 3`, so the count must stay four.
const char* const s_paths[] = {"panel_7.group_3.btn_5", "panel_0.btn_0", "group_9.btn_9", "panel_9.group_9.btn_9"};

void BM_MenuFindPath(benchmark::State& state)
{
    MenuTree tree;
    RenderFX* fx = tree.fx();
    if (!fx || !fx->Find(s_paths[0]))
    {
        state.SkipWithError("the menu movie did not load");
        return;
    }
    std::size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fx->Find(s_paths[k++ & 3]));
}
BENCHMARK(BM_MenuFindPath);

void BM_MenuSearchIndexFind(benchmark::State& state)
{
    MenuTree tree;
    RenderFX* fx = tree.fx();
    // Getting the index here keeps any building of it out of the timed loop.
    if (!fx || !fx->GetSearchIndex().Find(s_paths[0]))
    {
        state.SkipWithError("the menu movie did not load");
        return;
    }
    const RenderFX::SearchIndex& index = fx->GetSearchIndex();
    std::size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.Find(s_paths[k++ & 3]));
}
BENCHMARK(BM_MenuSearchIndexFind);

} // namespace

BENCHMARK_MAIN();
