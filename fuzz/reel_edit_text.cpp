// DefineEditText over hostile bodies: the tag is read, a field is made of it, given a font and
// its text laid out as plain text and as HTML. The first byte of the input is a selector that
// the seeds share with the other tag targets; the rest is the body.

#include <cstddef>
#include <cstdint>

#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/as_textformat.h"
#include "src/libs/reel/src/edit_text_character.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3 || size > 1 << 20)
        return 0;
    const int id = data[1] | data[2] << 8;
    fuzz::loadTagMovie("reel_edit_text", 37, data + 1, size - 1, [id](reel::movie_def_impl* def) {
        if (!def)
            return;
        reel::character_def* text = def->get_character_def(id);
        if (!text)
            return;
        reel::smart_ptr<reel::character> instance = text->create_character_instance(nullptr, 0);
        if (!instance || !instance->is(32))
            return;
        auto* field = static_cast<reel::edit_text_character*>(instance.get_ptr());
        // The movie holds no font: a format gives the field one, with no glyphs of its own.
        reel::smart_ptr<reel::as_textformat> format =
            new (swf::MEMHINT_DEFAULT) reel::as_textformat(field->get_player());
        format->set_member(reel::zu_stringi("font"), reel::as_value("fuzz"));
        field->reset_format(format.get_ptr());
        const reel::zu_string source = field->get_definition()->m_default_text;
        field->set_text_value(reel::zu_string(""), false);
        field->set_text_value(source, true);
    });
    return 0;
}
