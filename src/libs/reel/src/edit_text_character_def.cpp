/*
 * Holds the description of an editable text field and turns it into live fields. A definition gets
 * its data either from a tag, through read, or from a pixel size at run time. Instances come from
 * the player, and the font of a tag-made field is looked up by id when the first one is created.
 */
#include "src/libs/reel/src/edit_text_character_def.h"

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/html_reader.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/text.h"

namespace reel {

edit_text_character_def::edit_text_character_def(player* owner, movie_definition_sub* root_def)
    : character_def(owner), m_root_def(root_def)
{
}

edit_text_character_def::edit_text_character_def(player* owner, int width, int height) : character_def(owner)
{
    // Pixels become twips, 20 to the pixel: a width of 100 gives an x range of 0 to 2000.
    m_rect = rect(0.0f, static_cast<float>(width) * 20.0f, 0.0f, static_cast<float>(height) * 20.0f);
    if (owner)
        m_font = new (swf::MEMHINT_DEFAULT) font(owner);
}

edit_text_character_def::~edit_text_character_def() = default;

void edit_text_character_def::read(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    // Kept as a plain pointer that this class never deletes; create_character_instance resolves
    // the font id through it.
    m_root_def = m;
    m_rect.read(in);
    in->align();
    // Sixteen one-bit flags follow in fixed order, so the two unused ones are still read to keep
    // the later ones in place.
    const bool has_text = in->read_bool();
    m_word_wrap = in->read_bool();
    m_multiline = in->read_bool();
    m_password = in->read_bool();
    m_readonly = in->read_bool();
    const bool has_color = in->read_bool();
    const bool has_max_length = in->read_bool();
    const bool has_font = in->read_bool();
    in->read_bool(); // has font class: no class name is read
    m_auto_size = in->read_bool();
    const bool has_layout = in->read_bool();
    m_no_select = in->read_bool();
    m_border = in->read_bool();
    in->read_bool(); // was static
    m_html = in->read_bool();
    m_use_outlines = in->read_bool();
    in->align();

    // Each optional block is present only if its flag was set. Without a font block the id stays
    // -1 and the height 240.
    if (has_font)
    {
        m_font_id = in->read_u16();
        m_text_height = in->read_u16();
    }
    if (has_color)
    {
        m_color.read_rgba(in);
    }
    if (has_max_length)
    {
        m_max_length = in->read_u16();
    }
    if (has_layout)
    {
        m_alignment = in->read_u8();
        m_left_margin = in->read_u16();
        m_right_margin = in->read_u16();
        // Indent and leading are signed and may be negative, unlike the margins.
        m_indent = in->read_s16();
        m_leading = in->read_s16();
    }
    // Every field is read in turn: past the tag's end the stream gives zeros, so a cut tag keeps
    // what it holds and defaults to 0 for the rest. Strings end at their terminator or at the
    // tag's end, whichever comes first.
    in->read_string(&m_default_name);
    if (has_text)
    {
        in->read_string(&m_default_text);
        removeHTML(m_default_text);
    }
}

void edit_text_character_def::csm_textsetting(stream* in, int tag_type)
{
    (void)tag_type;
    m_settings = read_csm_text_settings(in);
}

character* edit_text_character_def::create_character_instance(character* parent, int id)
{
    // A failed lookup is logged, leaves the font null and is tried again for the next instance;
    // the field is created regardless.
    if (!m_font && m_root_def)
    {
        m_font = m_root_def->get_font(m_font_id);
        if (!m_font)
            log_error("error: text style with undefined font; font_id = %d\n", m_font_id);
    }
    player* owner = get_player();
    return owner ? owner->create_edit_text_character(this, parent, id) : nullptr;
}

} // namespace reel
