// The HTML text reader over hostile text: the bytes are laid out as a field's HTML into a field
// that drops every run, scanned as one tag, and reduced to their first element's content.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/html_reader.h"
#include "src/libs/reel/src/inert_definitions.h"
#include "src/libs/reel/src/player.h"

namespace {

// Runs one input through three separate entry points of the reader, on a player made for that
// input alone. The field is the sink for the first: the parser takes source, base attributes and
// player from it and hands back runs and images, of which only a running tally stays.
class DroppingField : public reel::html_text_sink
{
public:
    DroppingField(const reel::zu_string& text, reel::player* owner) : m_text(text), m_owner(owner) {}
    const reel::zu_string& get_html_source() const override { return m_text; }
    reel::text_attributes get_base_attributes() const override
    {
        reel::text_attributes a;
        a.m_font = new (swf::MEMHINT_DEFAULT) reel::font(m_owner);
        a.m_size = 240;
        return a;
    }
    reel::player* get_html_player() const override { return m_owner; }
    void append_text(const reel::zu_string& text, const reel::text_attributes& a, bool) override
    {
        m_bytes += text.length() + a.m_size % 2;
    }
    void append_image(const reel::zu_string& name, int width, int height) override
    {
        // Both sizes are read through one parity bit: 3 and 4 give 7, which adds 1.
        m_bytes += name.length() + (width ^ height) % 2;
    }

private:
    // A reference, so the string must outlive the field.
    const reel::zu_string& m_text;
    reel::player* m_owner;
    int m_bytes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    // No movie is loaded here, so the warm-up makes no tag loaders.
    fuzz::openReelHeap([] {});
    {
        // These locals must be gone before the heap count below, or their units would be reported
        // as a leak.
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        const reel::zu_string text(reinterpret_cast<const char*>(data), static_cast<int>(size));
        DroppingField field(text, player.get_ptr());
        {
            reel::html_reader reader;
            reader.parse(&field);
        }
        {
            reel::html_attributes attributes;
            reel::html_reader::parse_tag(attributes, text.c_str());
        }
        // Reduced in place, hence a copy of the const text.
        reel::zu_string reduced = text;
        reel::removeHTML(reduced);
    }
    fuzz::putBackReelHeap("reel_html_reader");
    return 0;
}
