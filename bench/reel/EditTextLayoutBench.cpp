// Laying a text field out afresh, as the menus make it do on every change: 2,000 characters of
// words in a 300-pixel box made by script, wrapped, against a plain loop that decodes the
// same UTF-8, looks the advances up in an unordered map and breaks lines at the last space.
// Reported per character.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/utf8.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/player.h"

namespace {

const int kChars = 2000;
const float kLimit = 300.0f * 20.0f - 80.0f;

// Words of three to eight letters separated by spaces.
std::string words(char first)
{
    std::string text;
    int n = 0;
    while (static_cast<int>(text.size()) < kChars)
    {
        for (int i = 0; i < 3 + n % 6; ++i)
            text += static_cast<char>(first + (n + i) % 26);
        text += ' ';
        ++n;
    }
    text.resize(kChars);
    return text;
}

// A field made at run time has a font of its own with no glyphs: every character takes the
// default advance of 512 EM units (at 240 twips, 120 twips), which the reference uses too.
const float kAdvance = 512.0f * 240.0f / 1024.0f;

void BM_EditTextLayout(benchmark::State& state)
{
    reel::register_log_callback(nullptr);
    reel::init_memory_allocator();
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        reel::smart_ptr<reel::edit_text_character_def> def =
            new (swf::MEMHINT_DEFAULT) reel::edit_text_character_def(player.get_ptr(), 300, 100);
        def->m_multiline = def->m_word_wrap = true;
        reel::smart_ptr<reel::character> instance = def->create_character_instance(nullptr, 0);
        if (!instance || !instance->is(32))
            state.SkipWithError("no field");
        auto* field = static_cast<reel::edit_text_character*>(instance.get_ptr());
        const reel::zu_string texts[2] = {reel::zu_string(words('a').c_str()), reel::zu_string(words('b').c_str())};
        int i = 0;
        for (auto _ : state)
            if (field)
            {
                field->set_text(texts[i++ & 1], false);
                benchmark::DoNotOptimize(field->get_records().size());
            }
        instance = nullptr;
        def = nullptr;
        player = nullptr;
    }
    reel::clear_standard_fnames();
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::close_memory_allocator();
    reel::register_log_callback(reel::standard_logger);
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_EditTextLayout)->Unit(benchmark::kMicrosecond);

void BM_PlainWrapLoop(benchmark::State& state)
{
    std::unordered_map<std::uint32_t, float> advances;
    for (std::uint32_t code = 32; code < 127; ++code)
        advances[code] = kAdvance;
    const std::string texts[2] = {words('a'), words('b')};
    struct placed
    {
        std::uint32_t code;
        float x;
    };
    std::vector<std::vector<placed>> lines;
    int i = 0;
    for (auto _ : state)
    {
        lines.clear();
        lines.emplace_back();
        const std::string& text = texts[i++ & 1];
        const char* cursor = text.c_str();
        float x = 0.0f;
        int last_space = -1;
        while (std::uint32_t code = reel::decode_next_unicode_character(&cursor))
        {
            const float advance = advances[code];
            std::vector<placed>& line = lines.back();
            if (code == ' ')
                last_space = static_cast<int>(line.size());
            line.push_back({code, x});
            x += advance;
            if (x >= kLimit)
            {
                std::vector<placed> moved;
                const std::size_t from = last_space >= 0 ? static_cast<std::size_t>(last_space) + 1 : line.size() - 1;
                moved.assign(line.begin() + static_cast<long>(from), line.end());
                line.resize(from);
                x = 0.0f;
                for (placed& p : moved)
                {
                    p.x = x;
                    x += advances[p.code];
                }
                lines.push_back(std::move(moved));
                last_space = -1;
            }
        }
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_PlainWrapLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
