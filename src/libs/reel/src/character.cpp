#include "src/libs/reel/src/character.h"

#include <cfloat>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"

namespace reel {

character::character(player* owner, character* parent, int id, int kind)
    : m_id(id),
      m_player(owner),
      m_parent(parent),
      m_cxform(&cxform::identity),
      m_matrix(&matrix::identity),
      m_effect(&effect::identity),
      m_custom(nullptr),
      m_ratio(0.0f),
      m_depth(0),
      m_clip_depth(0),
      m_kind(static_cast<signed char>(kind)),
      m_world_matrix_dirty(true),
      m_world_cxform_dirty(true),
      m_visible(true),
      m_change_flag(true)
{
}

character::~character()
{
    if (m_custom)
        delete_internal(m_custom);
}

character* character::get_parent() const
{
    character* parent = m_parent.get_ptr();
    if (!parent)
        m_parent = nullptr;
    return parent;
}

character::custom* character::get_custom()
{
    if (!m_custom)
        m_custom = new (swf::MEMHINT_DEFAULT) custom();
    return m_custom;
}

void character::set_matrix_ref(const matrix* m)
{
    m_matrix = m ? m : &matrix::identity;
    m_world_matrix_dirty = true;
}

void character::set_cxform_ref(const cxform* cx)
{
    m_cxform = cx ? cx : &cxform::identity;
    m_world_cxform_dirty = true;
}

void character::set_matrix(const matrix& m)
{
    custom* c = get_custom();
    if (!c)
        return;
    c->m_matrix = m;
    m_matrix = &c->m_matrix;
    m_world_matrix_dirty = true;
}

void character::set_cxform(const cxform& cx)
{
    custom* c = get_custom();
    if (!c)
        return;
    c->m_cxform = cx;
    m_cxform = &c->m_cxform;
    m_world_cxform_dirty = true;
}

const matrix& character::get_world_matrix()
{
    character* highest = nullptr;
    for (character* c = this; c; c = c->get_parent())
    {
        if (c->m_world_matrix_dirty)
            highest = c;
    }
    if (highest)
        highest->update_world_matrix();
    // Until display lists refresh their children, a character below a changed ancestor
    // recomputes itself from its refreshed parent.
    if (highest && highest != this)
        update_world_matrix();
    return m_world_matrix;
}

const cxform& character::get_world_cxform()
{
    character* highest = nullptr;
    for (character* c = this; c; c = c->get_parent())
    {
        if (c->m_world_cxform_dirty)
            highest = c;
    }
    if (highest)
        highest->update_world_cxform();
    if (highest && highest != this)
        update_world_cxform();
    return m_world_cxform;
}

void character::update_world_matrix()
{
    character* parent = get_parent();
    m_world_matrix = parent ? parent->get_world_matrix() : matrix::identity;
    m_world_matrix.concatenate(*m_matrix);
    m_world_matrix_dirty = false;
}

void character::update_world_cxform()
{
    character* parent = get_parent();
    m_world_cxform = parent ? parent->get_world_cxform() : cxform::identity;
    if (m_cxform != &cxform::identity)
        m_world_cxform.concatenate(*m_cxform);
    m_world_cxform_dirty = false;
}

void character::recycle(character* parent, int id)
{
    m_ratio = 0.0f;
    m_depth = 0;
    m_clip_depth = 0;
    m_id = id;
    m_parent = parent;
    if (m_matrix != &matrix::identity)
    {
        m_matrix = &matrix::identity;
        m_world_matrix_dirty = true;
    }
    if (m_cxform != &cxform::identity)
    {
        m_cxform = &cxform::identity;
        m_world_cxform_dirty = true;
    }
    m_effect = &effect::identity;
    m_world_matrix_dirty = true;
    m_world_cxform_dirty = true;
    m_visible = true;
    m_change_flag = true;
}

void character::get_bound(rect* r)
{
    character_def* def = get_character_def();
    if (!def || !r)
        return;
    rect local;
    def->get_bound(&local);
    r->enclose_transformed_rect(*m_matrix, local);
}

namespace {
float extent(float low, float high)
{
    const float w = high - low;
    return w >= FLT_MIN ? w : 0.0f;
}
} // namespace

float character::get_width()
{
    rect r;
    get_bound(&r);
    return extent(r.m_x_min, r.m_x_max);
}

float character::get_height()
{
    rect r;
    get_bound(&r);
    return extent(r.m_y_min, r.m_y_max);
}

movie_definition* character::get_movie_definition()
{
    character* parent = get_parent();
    return parent ? parent->get_movie_definition() : nullptr;
}

character_def* character::find_exported_resource(const zu_string& name)
{
    character* parent = get_parent();
    return parent ? parent->find_exported_resource(name) : nullptr;
}

character* character::get_root_movie()
{
    character* parent = get_parent();
    return parent ? parent->get_root_movie() : nullptr;
}

void character::get_mouse_state(int* x, int* y, int* buttons)
{
    if (character* parent = get_parent())
        parent->get_mouse_state(x, y, buttons);
}

void character::set_display_callback(display_callback callback, void* user)
{
    custom* c = get_custom();
    if (!c)
        return;
    c->m_callback = callback;
    c->m_callback_user = user;
}

void character::do_display_callback()
{
    if (!s_render_handler || !has_display_callback())
        return;
    s_render_handler->begin_display_callback();
    render_state state{this, get_world_matrix(), get_world_cxform()};
    m_custom->m_callback(state, m_custom->m_callback_user);
    s_render_handler->end_display_callback();
}

} // namespace reel
