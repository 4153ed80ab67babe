#pragma once
// Definitions whose own readers are not built yet: fonts, edit texts and ActionScript 3 blocks.
// Each exists with the operations that the tag loaders and the movie definition call; each reads
// nothing of its tag (the tag loop skips the rest), draws nothing and answers null or
// false.

#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/image.h"
#include "src/libs/reel/src/morph.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/text.h"

namespace reel {

class movie_definition_sub;
class as_function;

class font : public character_def
{
public:
    explicit font(player* owner) : character_def(owner), m_name("Times New Roman") {}
    bool is(int code) const override { return code == 19 || code == 10; }

    void read(stream* in, int tag_type, movie_definition_sub* m)
    {
        (void)in, (void)tag_type;
        m_owning_movie = m;
    }
    void read_font_info(stream* in, int tag_type) { (void)in, (void)tag_type; }
    void read_font_alignzones(stream* in, int tag_type) { (void)in, (void)tag_type; }

    const zu_string& get_name() const { return m_name; }
    void set_name(const zu_string& name) { m_name = name; }
    bool is_bold() const { return m_bold; }
    bool is_italic() const { return m_italic; }
    void set_bold(bool bold) { m_bold = bold; }
    void set_italic(bool italic) { m_italic = italic; }
    movie_definition_sub* get_owning_movie() const { return m_owning_movie; }
    // Takes the other font's name, style and movie (a text tag's changed font starts this way).
    void copy_from(const font* other)
    {
        if (!other || other == this)
            return;
        m_name = other->m_name;
        m_bold = other->m_bold;
        m_italic = other->m_italic;
        m_owning_movie = other->m_owning_movie;
    }

private:
    zu_string m_name;
    bool m_bold = false;
    bool m_italic = false;
    movie_definition_sub* m_owning_movie = nullptr;
};

class edit_text_character_def : public character_def
{
public:
    explicit edit_text_character_def(player* owner) : character_def(owner) {}
    void read(stream* in, int tag_type, movie_definition_sub* m) { (void)in, (void)tag_type, (void)m; }
};

// The parsed block of a DoABC tag.
class abc_def : public ref_counted
{
public:
    explicit abc_def(player* owner) { (void)owner; }
    void read(stream* in, movie_definition_sub* m) { (void)in, (void)m; }
    // The class constructor for a name: none while ActionScript 3 is not built.
    as_function* get_class_constructor(zu_string& name) const
    {
        (void)name;
        return nullptr;
    }
};

} // namespace reel
