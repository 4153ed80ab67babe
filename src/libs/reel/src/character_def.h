#pragma once
// The base of every dictionary entry (shape, text, font, bitmap, sound, button, sprite and the
// movie itself): the shared description from which display objects are made. Display objects
// are not built yet: the base makes no instance and draws nothing.

#include "src/libs/reel/src/as_object_interface.h"
#include "src/libs/reel/src/base/smart_ptr.h"

namespace reel {

class player;
class character;
class stream;
class zu_file;
class bitmap_info;
class as_function;
struct rect;

// Options of the movie's cache file.
struct cache_options
{
    bool m_include_font_bitmaps = true;
};

class character_def : public as_object_interface
{
public:
    explicit character_def(player* owner);
    ~character_def() override;

    bool is(int code) const override { return code == 10; }

    int get_id() const { return m_id; }
    void set_id(int id) { m_id = id; }
    // Null once the player has been destroyed.
    player* get_player() const;

    virtual void display(character* instance) { (void)instance; }
    virtual bool point_test_local(float x, float y)
    {
        (void)x;
        (void)y;
        return false;
    }
    virtual void get_bound(rect* r) { (void)r; }
    // Display objects are not built yet: null.
    virtual character* create_character_instance(character* parent, int id);
    virtual void output_cached_data(zu_file* out, const cache_options& options)
    {
        (void)out;
        (void)options;
    }
    virtual void input_cached_data(zu_file* in) { (void)in; }
    // Static and edit texts read their CSMTextSettings here; every other definition ignores them.
    virtual void csm_textsetting(stream* in, int tag_type)
    {
        (void)in;
        (void)tag_type;
    }
    // The script class bound to the instance's id; none in the base.
    virtual as_function* instanciate_class(character* instance) const
    {
        (void)instance;
        return nullptr;
    }

private:
    int m_id;
    weak_ptr<player> m_player;
};

// A definition that draws one bitmap.
class bitmap_character_def : public character_def
{
public:
    explicit bitmap_character_def(player* owner) : character_def(owner) {}
    virtual bitmap_info* get_bitmap_info() = 0;
};

} // namespace reel
