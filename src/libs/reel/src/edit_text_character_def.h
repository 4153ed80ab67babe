#pragma once
// A dynamic or input text field as DefineEditText describes it (or as a script makes one): its
// box, flags, font, colour, margins, bound variable and initial text. Instances lay the text
// out themselves (edit_text_character).

#include <cstdint>

#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/text.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class font;
class movie_definition_sub;
class stream;

class edit_text_character_def : public character_def
{
public:
    // A field of a movie: the font id resolves through the root definition.
    edit_text_character_def(player* owner, movie_definition_sub* root_def = nullptr);
    // A field made at run time: a box of width x height pixels and a font of its own.
    edit_text_character_def(player* owner, int width, int height);
    ~edit_text_character_def() override;

    // The tag after the character id. Fields past the tag's end keep their defaults.
    void read(stream* in, int tag_type, movie_definition_sub* m);
    void get_bound(rect* r) override { *r = m_rect; }
    // A new or pooled text field of the player; the font is resolved on first use.
    character* create_character_instance(character* parent, int id) override;
    void csm_textsetting(stream* in, int tag_type) override;

    movie_definition_sub* get_root_def() const { return m_root_def; }
    const rect& get_rect() const { return m_rect; }
    font* get_font() const { return m_font.get_ptr(); }
    int get_font_id() const { return m_font_id; }

    rect m_rect;
    zu_string m_default_name;
    zu_string m_default_text;
    bool m_word_wrap = false;
    bool m_multiline = false;
    bool m_password = false;
    bool m_readonly = false;
    bool m_auto_size = false;
    bool m_no_select = false;
    bool m_border = false;
    bool m_html = false;
    bool m_use_outlines = false;
    int m_font_id = -1;
    float m_text_height = 240.0f;
    rgba m_color{0, 0, 0, 255};
    int m_max_length = 0;
    // 0 left, 1 right, 2 center, 3 justify.
    int m_alignment = 0;
    float m_left_margin = 0.0f;
    float m_right_margin = 0.0f;
    float m_indent = 0.0f;
    float m_leading = 0.0f;
    // CSMTextSettings; only the grid fit is used.
    csm_text_settings m_settings;

private:
    movie_definition_sub* m_root_def = nullptr;
    smart_ptr<font> m_font;
};

} // namespace reel
