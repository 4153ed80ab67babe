/*
 * Holds what placed characters share: placement, world transforms, script properties, dragging and
 * the link to a scene node. Matrix, colour transform and effect are reached through pointers,
 * which start at shared identities and move to a private block, made on demand, once a value is
 * set. World transforms are cached behind dirty flags and rebuilt from the parent's when asked
 * for. Questions about the movie, the root, the mouse or the drag climb the parent chain until an
 * override answers; without a parent they yield null or leave the outputs alone.
 */
#include "src/libs/reel/src/character.h"

#include <cfloat>
#include <cmath>

#include "src/libs/reel/src/as_standard_member.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_scene_node.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/script_heap.h"

namespace reel {

namespace {
// The nesting of a child of parent, kept in 16 bits (creation stops far below that).
unsigned short nesting_below(const character* parent)
{
    // Saturates instead of wrapping: 65536 cut to 16 bits would be 0, the nesting of a character
    // without a parent.
    const int nesting = parent ? parent->get_nesting() + 1 : 0;
    return static_cast<unsigned short>(nesting < 65535 ? nesting : 65535);
}
} // namespace

// Both world flags start dirty, so the first query computes the caches. The private block is not
// allocated until something needs it.
character::character(player* owner, character* parent, int id, int kind)
    : as_object(owner),
      m_id(id),
      m_parent(parent),
      m_cxform(&cxform::identity),
      m_matrix(&matrix::identity),
      m_effect(&effect::identity),
      m_custom(nullptr),
      m_ratio(0.0f),
      m_depth(0),
      m_clip_depth(0),
      m_nesting(nesting_below(parent)),
      m_kind(static_cast<signed char>(kind)),
      m_world_matrix_dirty(true),
      m_world_cxform_dirty(true),
      m_visible(true),
      m_change_flag(true),
      m_mouse_handler(false)
{
    if (owner)
        owner->count_character(1);
}

character::~character()
{
    // Balances the count taken in the constructor, unless the player is already gone.
    if (player* owner = get_player())
        owner->count_character(-1);
    // The node pointer lives in the private block, so the node must be told before the block is
    // deleted.
    if (m_custom)
    {
        // The node keeps no count of its characters: it must not draw one that is gone.
        if (m_custom->m_scene_node)
            m_custom->m_scene_node->forget(this);
        delete_internal(m_custom);
    }
}

// Updates the nesting of this character alone and leaves the world flags as they are; recycle sets
// those itself after changing the parent.
void character::set_parent(character* parent)
{
    m_parent = parent;
    m_nesting = nesting_below(parent);
}

character* character::get_parent() const
{
    character* parent = m_parent.get_ptr();
    // A parent that no longer exists is dropped from the pointer here, so callers must be ready
    // for null even if a parent was once set.
    if (!parent)
        m_parent = nullptr;
    return parent;
}

// Returns null when the allocation fails, so callers test the result and then leave the character
// unchanged.
character::custom* character::get_custom()
{
    if (!m_custom)
        m_custom = new (swf::MEMHINT_DEFAULT) custom();
    return m_custom;
}

void character::set_scene_node(scene_node* node)
{
    // Clearing a node that was never set should not allocate a block just to store null in it.
    if (!node && !m_custom)
        return;
    if (custom* c = get_custom())
        c->m_scene_node = node;
}

void character::attach_scene_node(korin::scene::ISceneNode* node, korin::core::dimension2d<int> size, bool clear)
{
    custom* c = get_custom();
    if (!c || !node)
        return;
    korin::scene::ISceneNode* found = node->getSceneNodeFromName(scene_node::NODE_NAME);
    // The cast gives null both when nothing has that name and when another kind of node does; a
    // new child is made in either case.
    scene_node* target = dynamic_cast<scene_node*>(found);
    if (!target)
    {
        // A character whose player is gone gets a node that draws nothing and maps no touch.
        target = new scene_node(get_player(), node, size);
        node->addChild(target);
        // The scene holds it from now on.
        target->drop();
    }
    else if (clear)
        target->get_attached().resize(0);
    // Bound to one node at a time: an entry left in another node's list would be drawn there
    // and never taken out.
    if (c->m_scene_node && c->m_scene_node != target)
        detach_scene_node();
    // Must come after the detach above, which resets this pointer to null.
    c->m_scene_node = target;
    target->add_bound(this);
    array<character*>& attached = target->get_attached();
    // Attaching again to the same node keeps the one entry it has, so the list holds no
    // duplicates.
    for (int i = 0; i < attached.size(); ++i)
        if (attached[i] == this)
            return;
    attached.push_back(this);
}

void character::detach_scene_node()
{
    scene_node* node = get_scene_node();
    if (!node)
        return;
    array<character*>& attached = node->get_attached();
    // The entry may be missing, for example after an attach that cleared the list. The binding is
    // removed in either case.
    for (int i = 0; i < attached.size(); ++i)
        if (attached[i] == this)
        {
            attached.remove(i);
            break;
        }
    node->remove_bound(this);
    m_custom->m_scene_node = nullptr;
}

// The nearest node on the way up decides. Without one, x and y keep what the caller put in, which
// is why callers fill them from get_mouse_state first.
void character::get_scene_node_mouse(int& x, int& y)
{
    for (character* c = this; c; c = c->get_parent())
        if (scene_node* node = c->get_scene_node())
        {
            node->get_world_mouse(x, y);
            return;
        }
}

// Keeps the pointer and copies nothing, so the matrix must live as long as it is referenced.
// Writing to it later does not set the dirty flag; passing it in again does. Null selects the
// identity.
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
    // The value is copied and the pointer moved to the copy, so a matrix shared through
    // set_matrix_ref is never written to. If the block cannot be made, the old matrix stays in
    // force.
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

void character::set_effect(const effect& fx)
{
    custom* c = get_custom();
    if (!c)
        return;
    // No world value is cached for effects, so there is no flag to set.
    c->m_effect = fx;
    m_effect = &c->m_effect;
}

namespace {

float stored(double value)
{
    // The check follows the narrowing because a finite double can still be too large for a float:
    // 1e300 ends as 0, and so does NaN.
    const float f = static_cast<float>(value);
    return std::isfinite(f) ? f : 0.0f;
}

} // namespace

void character::set_x(double x)
{
    matrix m = *m_matrix;
    // Scripts use pixels and the matrix uses twips, 20 to the pixel: an x of 12.5 is stored as
    // 250.
    m.m_[0][2] = stored(x * 20.0);
    set_matrix(m);
}

void character::set_y(double y)
{
    matrix m = *m_matrix;
    m.m_[1][2] = stored(y * 20.0);
    set_matrix(m);
}

void character::set_xscale(double percent)
{
    matrix m = *m_matrix;
    // Scale and rotation share the same matrix cells, so the parts that should stay are read from
    // the current matrix and set again. A value of 150 gives a scale of 1.5.
    m.set_scale_rotation(static_cast<float>(percent / 100.0), m_matrix->get_y_scale(), m_matrix->get_rotation());
    set_matrix(m);
}

void character::set_yscale(double percent)
{
    matrix m = *m_matrix;
    m.set_scale_rotation(m_matrix->get_x_scale(), static_cast<float>(percent / 100.0), m_matrix->get_rotation());
    set_matrix(m);
}

void character::set_rotation_degrees(double degrees)
{
    matrix m = *m_matrix;
    // Degrees become radians: 90 is passed on as about 1.5708.
    m.set_scale_rotation(m_matrix->get_x_scale(), m_matrix->get_y_scale(),
                         static_cast<float>(degrees * 3.1415927 / 180.0));
    set_matrix(m);
}

void character::set_alpha(double percent)
{
    cxform cx = *m_cxform;
    // The alpha factor is a fraction, so 50 percent is stored as 0.5. The value is not clamped to
    // the range 0 to 1.
    cx.m_[3][0] = stored(percent / 100.0);
    set_cxform(cx);
}

void character::set_width_pixels(double width)
{
    const float value = static_cast<float>(width);
    const float current = get_width();
    // Written so that NaN is refused along with zero and negative widths. A current width of 0
    // offers no ratio to scale by and would divide by zero.
    if (!(value > 0.0f) || current == 0.0f)
        return;
    matrix m = *m_matrix;
    // The current width already includes the present scale, so that scale is corrected by the
    // ratio. At scale 1, a width of 2000 twips is 100 pixels; asking for 50 gives 1 / (100 / 50) =
    // 0.5.
    m.set_scale_rotation(m_matrix->get_x_scale() / ((current / 20.0f) / value), m_matrix->get_y_scale(),
                         m_matrix->get_rotation());
    set_matrix(m);
}

void character::set_height_pixels(double height)
{
    const float value = static_cast<float>(height);
    const float current = get_height();
    if (!(value > 0.0f) || current == 0.0f)
        return;
    matrix m = *m_matrix;
    // The same ratio for y: 400 twips are 20 pixels, so asking for 60 at scale 1 gives 1 / (20 /
    // 60) = 3.
    m.set_scale_rotation(m_matrix->get_x_scale(), m_matrix->get_y_scale() / ((current / 20.0f) / value),
                         m_matrix->get_rotation());
    set_matrix(m);
}

// Builds the path from the top down, since asking the parent for "_target" normally leads back
// into this method. A character "b" in "a", itself in a parentless one, gets "/", then "/a", then
// "/a/b".
void character::get_target_path(zu_string* out) const
{
    if (!out)
        return;
    character* parent = get_parent();
    if (!parent)
    {
        *out = "/";
        return;
    }
    // The parent answers as scripts read it: a "_target" a script stored there is its path.
    as_value target;
    zu_string text;
    parent->get_member(zu_stringi("_target"), &target);
    *out = target.to_string(text);
    // The topmost path already ends in a slash; adding another would give "//a".
    if (!(*out == "/"))
        *out += "/";
    *out += m_name.length() > 0 ? m_name.c_str() : "noname";
}

float character::get_xmouse()
{
    // The zeros matter: get_mouse_state writes nothing when no character above answers.
    int x = 0, y = 0, buttons = 0;
    get_mouse_state(&x, &y, &buttons);
    get_scene_node_mouse(x, y);
    point local;
    // The pointer goes to twips, through the inverse world matrix and back to pixels. At 30
    // pixels, with the character shifted by 200 twips, 600 becomes 400 and the answer is 20.
    get_world_matrix().transform_by_inverse(&local, point(x * 20.0f, y * 20.0f));
    return local.m_x / 20.0f;
}

float character::get_ymouse()
{
    int x = 0, y = 0, buttons = 0;
    get_mouse_state(&x, &y, &buttons);
    get_scene_node_mouse(x, y);
    point local;
    get_world_matrix().transform_by_inverse(&local, point(x * 20.0f, y * 20.0f));
    return local.m_y / 20.0f;
}

bool character::get_member(const zu_stringi& name, as_value* out)
{
    // Members stored on the object win over the standard ones. set_member takes the writable names
    // itself, so this concerns names it passes on, such as "_target".
    if (as_object::get_member(name, out))
        return true;
    switch (get_standard_member(name))
    {
    case M_X:
        out->set_double(static_cast<float>(get_x()));
        return true;
    case M_Y:
        out->set_double(static_cast<float>(get_y()));
        return true;
    case M_XSCALE:
        out->set_double(static_cast<float>(get_xscale()));
        return true;
    case M_YSCALE:
        out->set_double(static_cast<float>(get_yscale()));
        return true;
    case M_ALPHA:
        out->set_double(static_cast<float>(get_alpha()));
        return true;
    case M_VISIBLE:
        out->set_bool(m_visible);
        return true;
    case M_WIDTH:
        out->set_double(get_width_pixels());
        return true;
    case M_HEIGHT:
        out->set_double(get_height_pixels());
        return true;
    case M_ROTATION:
        out->set_double(static_cast<float>(get_rotation_degrees()));
        return true;
    case M_TARGET:
    {
        zu_string path;
        get_target_path(&path);
        out->set_zu_string(path);
        return true;
    }
    case M_NAME:
        out->set_zu_string(m_name);
        return true;
    case M_DROPTARGET:
        // This and the four constants below depend on no state, so scripts get the same answer
        // from any character without a stored member of that name.
        out->set_string("/_root");
        return true;
    case M_URL:
        out->set_string("reel");
        return true;
    case M_HIGHQUALITY:
        out->set_bool(true);
        return true;
    case M_FOCUSRECT:
        out->set_bool(false);
        return true;
    case M_SOUNDBUFTIME:
        out->set_double(0.0);
        return true;
    case M_XMOUSE:
        out->set_double(get_xmouse());
        return true;
    case M_YMOUSE:
        out->set_double(get_ymouse());
        return true;
    case M_PARENT:
    case M_DOTDOT:
        out->set_as_object(get_parent());
        return true;
    case M_THIS_:
    case M_DOT:
        out->set_as_object(this);
        return true;
    case M_ROOT:
    case M_LEVEL0:
        out->set_as_object(get_root_movie());
        return true;
    case M_GLOBAL:
        out->set_as_object(get_global());
        return true;
    case M_STAGE:
    {
        script_heap* heap = get_script_heap(get_player());
        // A missing script heap still counts as a found member, with a null object as its value.
        out->set_as_object(heap ? heap->get_stage() : nullptr);
        return true;
    }
    default:
        return false;
    }
}

bool character::set_member(const zu_stringi& name, const as_value& v)
{
    // Standard names are tried before the object's members, the reverse of get_member, so that
    // writing "_x" moves the character instead of storing a value that would hide its position.
    switch (get_standard_member(name))
    {
    case M_X:
        set_x(v.to_number());
        return true;
    case M_Y:
        set_y(v.to_number());
        return true;
    case M_XSCALE:
        set_xscale(v.to_number());
        return true;
    case M_YSCALE:
        set_yscale(v.to_number());
        return true;
    case M_ALPHA:
        set_alpha(v.to_number());
        return true;
    case M_VISIBLE:
        m_visible = v.to_bool();
        return true;
    case M_WIDTH:
        set_width_pixels(v.to_number());
        return true;
    case M_HEIGHT:
        set_height_pixels(v.to_number());
        return true;
    case M_ROTATION:
        set_rotation_degrees(v.to_number());
        return true;
    case M_NAME:
        set_name(v.to_zu_string());
        return true;
    case M_HIGHQUALITY:
    case M_FOCUSRECT:
    case M_SOUNDBUFTIME:
        // Accepted and dropped: reporting success keeps the name from being stored, and get_member
        // goes on giving its constant.
        return true;
    default:
        return as_object::set_member(name, v);
    }
}

void character::set_name(const zu_string& name)
{
    if (m_name == name)
        return;
    const zu_string old_name = m_name;
    m_name = name;
    // The parent is told after the change: it finds the new name on the child and gets the old one
    // as an argument, enough to replace an entry kept by name.
    if (character* parent = get_parent())
        parent->notify_child_renamed(this, old_name);
}

void character::set_changed_up_the_tree()
{
    for (character* c = this; c;)
    {
        // The walk does not stop at a flag that is already set, so the whole chain up to the top
        // is marked.
        c->m_change_flag = true;
        c = c->get_parent();
    }
}

root* character::get_movie_root()
{
    character* parent = get_parent();
    // The base class knows no root of its own; a character that does must override this, or the
    // climb ends in null.
    return parent ? parent->get_movie_root() : nullptr;
}

void character::get_drag_state(drag_state* out)
{
    if (character* parent = get_parent())
        parent->get_drag_state(out);
}

void character::do_mouse_drag()
{
    drag_state st;
    get_drag_state(&st);
    // There is one drag state to ask for, and it names the dragged character; others leave before
    // anything is changed.
    if (st.m_character.get_ptr() != this)
        return;
    m_change_flag = true;
    int mx = 0, my = 0, buttons = 0;
    if (character* top = get_root_movie())
        top->get_mouse_state(&mx, &my, &buttons);
    // Replaces the root's mouse position by the one of the nearest scene node, if there is one.
    get_scene_node_mouse(mx, my);
    const point pointer(mx * 20.0f, my * 20.0f);
    point translation;
    if (st.m_lock_centre)
    {
        matrix inverse;
        character* parent = get_parent();
        inverse.set_inverse(parent ? parent->get_world_matrix() : matrix::identity);
        // With a locked centre the character's origin goes to the pointer itself, expressed in the
        // parent's space because that is where the matrix places it.
        translation = inverse.transform(pointer);
    }
    else
    {
        // The first step records how far the pointer is from the origin, so the character does not
        // jump. With the pointer at 1000 and the origin at 400 the offset is 600; a pointer at
        // 1100 then gives 500.
        if (!st.m_origin_captured)
        {
            st.m_offset_x = pointer.m_x - m_matrix->m_[0][2];
            st.m_offset_y = pointer.m_y - m_matrix->m_[1][2];
            st.m_origin_captured = true;
            // st is a local copy, so the captured offset must be stored back or it would be taken
            // afresh at every step and the character would never move.
            set_drag_state(st);
        }
        translation = point(pointer.m_x - st.m_offset_x, pointer.m_y - st.m_offset_y);
    }
    translation.m_x = finite_or_zero(translation.m_x);
    translation.m_y = finite_or_zero(translation.m_y);
    if (st.m_constrained)
    {
        // The limits are in pixels: 10 to 100 becomes 200 to 2000, so 2500 is cut to 2000. The
        // result is checked again because the limits themselves may not be finite.
        translation.m_x = finite_or_zero(fclamp(translation.m_x, st.m_x0 * 20.0f, st.m_x1 * 20.0f));
        translation.m_y = finite_or_zero(fclamp(translation.m_y, st.m_y0 * 20.0f, st.m_y1 * 20.0f));
    }
    matrix m = *m_matrix;
    m.m_[0][2] = translation.m_x;
    m.m_[1][2] = translation.m_y;
    set_matrix(m);
}

character* character::highest_with(bool character::*dirty)
{
    character* highest = nullptr;
    for (character* c = this; c; c = c->get_parent())
    {
        // Does not stop at the first dirty character: each later hit is higher up and replaces it.
        // Null means that nothing from here to the top is dirty.
        if (c->*dirty)
            highest = c;
    }
    return highest;
}

character* character::get_world_matrix_root_change() { return highest_with(&character::m_world_matrix_dirty); }

character* character::get_world_cxform_root_change() { return highest_with(&character::m_world_cxform_dirty); }

const matrix& character::get_world_matrix()
{
    character* highest = get_world_matrix_root_change();
    if (highest)
        highest->update_world_matrix();
    // Until display lists refresh their children, a character below a changed ancestor
    // recomputes itself from its refreshed parent.
    if (highest && highest != this)
        update_world_matrix();
    // A reference to the cache, so a later update changes what the caller sees; copy it to keep a
    // value.
    return m_world_matrix;
}

const cxform& character::get_world_cxform()
{
    character* highest = get_world_cxform_root_change();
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
    // The parent's matrix comes first and the own one is concatenated to it, which places the
    // character inside its parent: shifts of 200 and 100 add up to 300.
    m_world_matrix.concatenate(*m_matrix);
    m_world_matrix_dirty = false;
}

void character::update_world_cxform()
{
    character* parent = get_parent();
    m_world_cxform = parent ? parent->get_world_cxform() : cxform::identity;
    // Comparing the pointer is enough to skip a multiplication that would change nothing.
    if (m_cxform != &cxform::identity)
        m_world_cxform.concatenate(*m_cxform);
    m_world_cxform_dirty = false;
}

// Prepares a used character for another placement. The private block stays allocated with its old
// values, its callback and its scene node; only the pointers to its matrix, colour transform and
// effect are turned back to the identities.
void character::recycle(character* parent, int id)
{
    m_ratio = 0.0f;
    m_depth = 0;
    m_clip_depth = 0;
    m_id = id;
    set_parent(parent);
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
    // Needed even when the local values were already identities, because the new parent may have
    // other world transforms.
    m_world_matrix_dirty = true;
    m_world_cxform_dirty = true;
    m_visible = true;
    m_change_flag = true;
    m_mouse_handler = false;
}

void character::get_bound(rect* r)
{
    character_def* def = get_character_def();
    if (!def || !r)
        return;
    rect local;
    def->get_bound(&local);
    // The definition's bounds are in its own space; the result is in the parent's. Without a
    // definition the caller's rectangle is not written.
    r->enclose_transformed_rect(*m_matrix, local);
}

namespace {
float extent(float low, float high)
{
    const float w = high - low;
    // NaN and inside-out ranges fail the comparison and count as 0, as with a button that shows no
    // record. So do differences too small for a normal float.
    return w >= FLT_MIN ? w : 0.0f;
}
} // namespace

// In twips and in the parent's space, so it changes with the character's own scale and rotation.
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
    // Without a parent the three outputs are not written, so callers must set them beforehand.
    if (character* parent = get_parent())
        parent->get_mouse_state(x, y, buttons);
}

void character::set_display_callback(display_callback callback, void* user)
{
    custom* c = get_custom();
    if (!c)
        return;
    c->m_callback = callback;
    // The pointer is stored as given and handed back at each display, so what it points to must
    // last as long as the callback is set.
    c->m_callback_user = user;
}

void character::do_display_callback()
{
    // The second test also protects m_custom below, which is null until something needs the block.
    if (!s_render_handler || !has_display_callback())
        return;
    s_render_handler->begin_display_callback();
    render_state state{this, get_world_matrix(), get_world_cxform()};
    m_custom->m_callback(state, m_custom->m_callback_user);
    s_render_handler->end_display_callback();
}

const char* character::call_method(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The answer is kept in a local because va_end must run in this function before it returns.
    const char* answer = call_method_args(name, format, args);
    va_end(args);
    return answer;
}

} // namespace reel
