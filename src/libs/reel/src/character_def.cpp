/*
 * Turns shared dictionary definitions into display objects, which hand drawing and hit tests back
 * to their definition. A generic character holds a counted reference to its definition, while the
 * definition holds its player and its registered class weakly and so keeps neither alive. Drawing
 * uses the instance's world transforms; hit tests run in the definition's own coordinates.
 */
#include "src/libs/reel/src/character_def.h"

#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"

namespace reel {

character_def::character_def(player* owner) : m_id(-1), m_player(owner) {}

character_def::~character_def() {}

player* character_def::get_player() const { return m_player.get_ptr(); }

void character_def::set_registered_class_constructor(const as_value& ctor) { m_registered_class = ctor.to_function(); }

as_function* character_def::get_registered_class_constructor() const { return m_registered_class.get_ptr(); }

void character_def::instanciate_registered_class(character* instance)
{
    if (!instance)
        return;
    if (!m_registered_class.get_ptr())
        m_registered_class = instanciate_class(instance);
    // The field is only a weak link, so this counted reference keeps the function alive until the
    // constructor call returns.
    smart_ptr<as_function> ctor = m_registered_class.get_ptr();
    if (!ctor)
        return;
    // Script code run by the constructor may drop other references to the instance; this one keeps
    // it alive until the call ends.
    smart_ptr<character> hold = instance;
    instance->set_this_ptr(instance);
    const as_value ctor_value(ctor.get_ptr());
    instance->create_proto(ctor_value);
    as_environment env(get_player());
    const as_value self(instance);
    call_method(ctor_value, &env, self, 0, 0, "???");
}

character* character_def::create_character_instance(character* parent, int id)
{
    player* owner = get_player();
    return owner ? owner->create_generic_character(this, parent, id) : nullptr;
}

generic_character::generic_character(player* owner, character_def* def, character* parent, int id)
    : character(owner, parent, id, 3), m_def(def)
{
    set_change_flag(false);
}

void generic_character::display()
{
    if (m_def)
        m_def->display(this);
    // Runs after the definition has drawn, and also when there is no definition.
    if (has_display_callback())
        do_display_callback();
}

character* generic_character::get_topmost_mouse_entity(float x, float y)
{
    if (!m_def)
        return nullptr;
    matrix inverse;
    // With a matrix that only moves by 200 twips in x, a parent x of 250 is tested as local 50.
    inverse.set_inverse(get_matrix());
    const point local = inverse.transform(point(x, y));
    return m_def->point_test_local(local.m_x, local.m_y) ? this : nullptr;
}

bitmap_character::bitmap_character(player* owner, bitmap_info* bitmap, const rect* bounds)
    : bitmap_character_def(owner), m_bitmap(bitmap)
{
    // Explicit bounds win over the bitmap's size; a 64 by 32 pixel bitmap without them covers
    // 0..1280 by 0..640 twips.
    if (bounds)
        m_bounds = *bounds;
    else if (bitmap)
        m_bounds = rect(0.0f, bitmap->get_width() * 20.0f, 0.0f, bitmap->get_height() * 20.0f);
}

bitmap_character::~bitmap_character() {}

void bitmap_character::display(character* instance)
{
    if (!s_render_handler || !instance)
        return;
    const rect uv(0.0f, 1.0f, 0.0f, 1.0f);
    // White put through the colour transform yields the tint for the whole bitmap.
    const rgba color = instance->get_world_cxform().transform(rgba(255, 255, 255, 255));
    s_render_handler->draw_bitmap(instance->get_world_matrix(), m_bitmap.get_ptr(), m_bounds, uv, color);
}

bool bitmap_character::point_test_local(float x, float y)
{
    // Edges count as inside, and bitmap pixels are not consulted, so transparent areas hit too.
    return x >= m_bounds.m_x_min && x <= m_bounds.m_x_max && y >= m_bounds.m_y_min && y <= m_bounds.m_y_max;
}

void bitmap_character::get_bound(rect* r)
{
    if (r)
        *r = m_bounds;
}

} // namespace reel
