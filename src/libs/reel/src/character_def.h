#pragma once
// The base of every dictionary entry (shape, text, font, bitmap, sound, button, sprite and the
// movie itself): the shared description from which display objects are made; the generic display
// object of definitions without an instance class of their own; and the bitmap definition that
// draws one bitmap as a rectangle.

#include "src/libs/reel/src/as_object_interface.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/types.h"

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
    // A generic character of the definition's player (null once the player is gone).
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

    // registerClass: instances of the definition are constructed with the function (held
    // weakly; any other value registers nothing).
    void set_registered_class_constructor(const as_value& ctor);
    // Null when none is registered or it has been collected.
    as_function* get_registered_class_constructor() const;
    // Gives a new instance the registered class (looked up again through instanciate_class when
    // none is live): its prototype from the constructor, then the constructor runs with the
    // instance as this.
    void instanciate_registered_class(character* instance);

private:
    int m_id;
    weak_ptr<as_function> m_registered_class;
    weak_ptr<player> m_player;
};

// A definition that draws one bitmap.
class bitmap_character_def : public character_def
{
public:
    explicit bitmap_character_def(player* owner) : character_def(owner) {}
    virtual bitmap_info* get_bitmap_info() = 0;
};

// The display object of shapes, static texts, bitmaps and every definition without a class of
// its own: the definition draws it.
class generic_character : public character
{
public:
    generic_character(player* owner, character_def* def, character* parent, int id);

    bool is(int code) const override { return code == 3 || code == 1 || code == 0; }
    character_def* get_character_def() override { return m_def.get_ptr(); }
    void set_character_def(character_def* def) { m_def = def; }
    void display() override;
    // (x, y) in the parent's coordinates.
    character* get_topmost_mouse_entity(float x, float y) override;
    bool hit_test(float x, float y) override { return get_topmost_mouse_entity(x, y) == this; }

private:
    smart_ptr<character_def> m_def;
};

// One bitmap drawn over a rectangle, by default 0..width and 0..height pixels in twips.
class bitmap_character : public bitmap_character_def
{
public:
    bitmap_character(player* owner, bitmap_info* bitmap, const rect* bounds = nullptr);
    ~bitmap_character() override;

    bool is(int code) const override { return code == 33 || code == 10; }
    void display(character* instance) override;
    bool point_test_local(float x, float y) override;
    void get_bound(rect* r) override;
    bitmap_info* get_bitmap_info() override { return m_bitmap.get_ptr(); }

private:
    smart_ptr<bitmap_info> m_bitmap;
    rect m_bounds;
};

} // namespace reel
