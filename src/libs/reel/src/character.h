#pragma once
// The display-object base: the id, depth, name, parent and the transforms of an object of the
// display tree, with its cached world matrix and world colour transform, and the display-list
// operations that a movie clip implements (the base does nothing, finds no earlier tag and
// reports an opaque background). Matrix, colour transform and effect point at the shared
// identities until the character gets values of its own, kept in an override block made on
// first need.

#include <cstdarg>

#include "engine/core/dimension2d.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/types.h"

namespace korin::scene {
class ISceneNode;
}

namespace reel {

class execute_tag;
class action_buffer;
class movie_definition;
class movie_definition_sub;
class player;
class character_def;
class character;
class root;
class scene_node;
struct swf_event;
struct event_id;

// What a display callback receives.
struct render_state
{
    character* m_character;
    const matrix& m_world_matrix;
    const cxform& m_world_cxform;
};

typedef void (*display_callback)(render_state& state, void* user);

class character : public as_object
{
public:
    enum play_state
    {
        PLAY = 0,
        STOP = 1
    };

    // Values that only some characters need.
    struct custom
    {
        cxform m_cxform;
        matrix m_matrix;
        effect m_effect;
        display_callback m_callback = nullptr;
        void* m_callback_user = nullptr;
        // The 3D scene node that draws the character into its own target (not counted).
        scene_node* m_scene_node = nullptr;
    };

    // The one character a script drags, and how. x0..y1 is the constraint rectangle in movie
    // pixels (left, top, right, bottom); the offset is in twips. The character is held weakly:
    // a dragged character that goes away ends the drag.
    struct drag_state
    {
        weak_ptr<character> m_character;
        bool m_origin_captured = false;
        bool m_lock_centre = false;
        bool m_constrained = false;
        float m_x0 = 0.0f, m_y0 = 0.0f, m_x1 = 1.0f, m_y1 = 1.0f;
        float m_offset_x = 0.0f, m_offset_y = 0.0f;
    };

    // kind: 1 button, 2 movie clip, 3 shape or static text, 32 edit text.
    character(player* owner, character* parent, int id, int kind);
    ~character() override;

    bool is(int code) const override { return code == 1 || code == 0; }

    // The dictionary id the instance was made from; -1 for clips made at run time.
    virtual int get_id() const { return m_id; }
    void set_id(int id) { m_id = id; }
    // Null once the parent has died (the dead link is released).
    character* get_parent() const;
    void set_parent(character* parent);
    // The characters above this one when it was placed (0 for a top).
    int get_nesting() const { return m_nesting; }
    const zu_string& get_name() const { return m_name; }
    // A live parent that caches its children by name is told, so that the cache follows.
    void set_name(const zu_string& name);
    int get_depth() const { return m_depth; }
    void set_depth(int depth) { m_depth = static_cast<unsigned short>(depth); }
    int get_clip_depth() const { return m_clip_depth; }
    void set_clip_depth(int depth) { m_clip_depth = static_cast<unsigned short>(depth); }
    float get_ratio() const { return m_ratio; }
    void set_ratio(float ratio) { m_ratio = ratio; }
    int get_kind() const { return m_kind; }
    bool get_visible() const { return m_visible; }
    void set_visible(bool visible) { m_visible = visible; }
    bool get_change_flag() const { return m_change_flag; }
    void set_change_flag(bool on) { m_change_flag = on; }
    // Sets the flag of this character and of every live ancestor, so that the display lists
    // above advance it again; a dead parent link is released and ends the walk.
    void set_changed_up_the_tree();
    // Set when a member names a mouse handler; read by can_handle_mouse_event.
    bool get_mouse_handler() const { return m_mouse_handler; }
    void set_mouse_handler(bool on) { m_mouse_handler = on; }

    const matrix& get_matrix() const { return *m_matrix; }
    const cxform& get_cxform() const { return *m_cxform; }
    const effect& get_effect() const { return *m_effect; }
    // Points at a record that the caller keeps alive (a placing tag's), without copying it.
    void set_matrix_ref(const matrix* m);
    void set_cxform_ref(const cxform* cx);
    void set_effect_ref(const effect* fx) { m_effect = fx ? fx : &effect::identity; }
    // Gives the character its own copy.
    void set_matrix(const matrix& m);
    void set_cxform(const cxform& cx);
    void set_effect(const effect& fx);
    bool has_custom() const { return m_custom != nullptr; }
    // Whether the matrix, colour transform or effect is the character's own copy.
    bool owns_matrix() const { return m_custom && m_matrix == &m_custom->m_matrix; }
    bool owns_cxform() const { return m_custom && m_cxform == &m_custom->m_cxform; }
    bool owns_effect() const { return m_custom && m_effect == &m_custom->m_effect; }

    // The standard display properties as scripts see them: positions and sizes in movie pixels,
    // scales and alpha in percent, rotation in degrees. A write gives the character its own
    // matrix or colour transform; non-finite positions and alpha store 0.
    double get_x() const { return m_matrix->m_[0][2] / 20.0; }
    double get_y() const { return m_matrix->m_[1][2] / 20.0; }
    void set_x(double x);
    void set_y(double y);
    double get_xscale() const { return m_matrix->get_x_scale() * 100.0; }
    double get_yscale() const { return m_matrix->get_y_scale() * 100.0; }
    void set_xscale(double percent);
    void set_yscale(double percent);
    double get_rotation_degrees() const { return m_matrix->get_rotation() * 57.295776; }
    void set_rotation_degrees(double degrees);
    double get_alpha() const { return m_cxform->m_[3][0] * 100.0; }
    void set_alpha(double percent);
    // Truncated to whole pixels.
    int get_width_pixels() { return static_cast<int>(get_width() / 20.0f); }
    int get_height_pixels() { return static_cast<int>(get_height() / 20.0f); }
    // Rescales to the size; ignored for sizes not above 0 and for characters without extent,
    // which no scale can give a size.
    void set_width_pixels(double width);
    void set_height_pixels(double height);
    // The slash path: "/" for a character without a parent, else the parent's path, "/" and the
    // name ("noname" when empty).
    void get_target_path(zu_string* out) const;
    // The pointer in the character's own coordinates, in movie pixels.
    float get_xmouse();
    float get_ymouse();

    // The cached world transforms, refreshed first when the character or an ancestor changed.
    const matrix& get_world_matrix();
    const cxform& get_world_cxform();
    // The highest character on the way up (this one included) whose matrix or colour transform
    // changed since its world value was last worked out; null when none did.
    character* get_world_matrix_root_change();
    character* get_world_cxform_root_change();
    virtual void update_world_matrix();
    virtual void update_world_cxform();

    void advance(float dt) override
    {
        (void)dt;
        m_change_flag = false;
    }
    // The standard display properties (_x, _alpha, _name ...) by their names, any case; other
    // names are the script object's own members.
    bool get_member(const zu_stringi& name, as_value* out) override;
    bool set_member(const zu_stringi& name, const as_value& v) override;
    // Resets a pooled instance for reuse; the name, kind and override block stay.
    virtual void recycle(character* parent, int id);
    virtual character* get_topmost_mouse_entity(float x, float y)
    {
        (void)x, (void)y;
        return nullptr;
    }
    virtual bool hit_test(float x, float y)
    {
        (void)x, (void)y;
        return false;
    }
    virtual void display() {}
    // The running movie the character belongs to; null for one outside a movie.
    virtual root* get_movie_root();
    // The drag state of the running movie; the base asks its parent.
    virtual void get_drag_state(drag_state* out);
    virtual void set_drag_state(const drag_state& state) { (void)state; }
    // One frame of a drag: when this character is the one dragged, it follows the pointer.
    void do_mouse_drag();
    // A child of this character was renamed from old_name.
    virtual void notify_child_renamed(character* child, const zu_string& old_name)
    {
        (void)child, (void)old_name;
    }
    virtual character_def* get_character_def() { return nullptr; }
    // The definition's bound put through the character's own matrix; unchanged without one.
    virtual void get_bound(rect* r);
    // In twips; 0 for empty, negative and not-a-number extents.
    virtual float get_width();
    virtual float get_height();
    virtual void set_play_state(play_state state) { (void)state; }
    virtual play_state get_play_state() const { return STOP; }
    virtual int get_current_frame() const { return -1; }
    virtual int get_frame_count() const { return -1; }
    virtual int get_loading_frame() const { return -1; }
    virtual bool has_looped() const { return false; }
    virtual bool goto_frame(int frame)
    {
        (void)frame;
        return false;
    }
    virtual bool goto_labeled_frame(const zu_stringi& label)
    {
        (void)label;
        return false;
    }
    virtual void construct() {}
    virtual void execute_frame_tags(int frame, bool state_only) { (void)frame, (void)state_only; }
    virtual void add_action_buffer(action_buffer* a) { (void)a; }
    // Runs the given buffers at once, in order, in the character's script environment.
    virtual void do_actions(const array<action_buffer*>& actions) { (void)actions; }
    // Runs the actions of another frame of the character's timeline now (the Call action).
    virtual void call_frame_actions(const as_value& frame) { (void)frame; }
    virtual void clear_display_objects() {}
    // Puts a new instance of the definition, or a clip playing the movie, in this character's
    // place; the new character, or null.
    virtual character* replace_me(character_def* def)
    {
        (void)def;
        return nullptr;
    }
    virtual character* replace_me(movie_definition_sub* def)
    {
        (void)def;
        return nullptr;
    }
    // A copy of the character under the name at the depth of its parent; null when none is made.
    virtual character* clone_display_object(const zu_string& name, int depth)
    {
        (void)name, (void)depth;
        return nullptr;
    }
    // Ends the drag of the running movie.
    virtual void stop_drag() {}

    // The host's way into scripts; a character without scripts answers nothing (the movie
    // clip runs them).
    virtual zu_string call_method(const char* name, const as_value* args, int nargs)
    {
        (void)name, (void)args, (void)nargs;
        return zu_string();
    }
    virtual const char* call_method_args(const char* name, const char* format, va_list args)
    {
        (void)name, (void)format, (void)args;
        return nullptr;
    }
    // Hands its argument list to call_method_args.
    const char* call_method(const char* name, const char* format, ...);
    virtual const char* get_variable(const char* path)
    {
        (void)path;
        return "";
    }
    virtual void set_variable(const char* path, const char* value) { (void)path, (void)value; }
    virtual void set_variable(const char* path, const wchar_t* value) { (void)path, (void)value; }
    virtual void attach_display_callback(const char* path, display_callback callback, void* user)
    {
        (void)path, (void)callback, (void)user;
    }

    virtual bool get_track_as_menu() const { return false; }
    virtual float get_pixel_scale() const { return 1.0f; }
    virtual character* get_character(int id)
    {
        (void)id;
        return nullptr;
    }
    // These four ask the parent; null without a live parent.
    virtual movie_definition* get_movie_definition();
    virtual character_def* find_exported_resource(const zu_string& name);
    virtual character* get_root_movie();
    virtual void get_mouse_state(int* x, int* y, int* buttons);
    virtual bool get_accept_anim_moves() const { return true; }
    virtual bool has_keypress_event() { return false; }
    virtual bool can_handle_mouse_event() { return false; }
    virtual int get_movie_version() { return 0; }
    virtual int get_movie_width() { return 0; }
    virtual int get_movie_height() { return 0; }
    virtual float get_movie_fps() { return 0.0f; }
    virtual bool is_enabled() const { return true; }
    virtual void* get_userdata() { return nullptr; }
    virtual void set_userdata(void* data) { (void)data; }
    virtual void set_background_alpha(float alpha) { (void)alpha; }
    virtual void set_display_viewport(int x0, int y0, int w, int h) { (void)x0, (void)y0, (void)w, (void)h; }
    virtual void set_display_bounds(int x0, int y0, int w, int h) { (void)x0, (void)y0, (void)w, (void)h; }

    void set_display_callback(display_callback callback, void* user);
    bool has_display_callback() const { return m_custom && m_custom->m_callback; }
    // The scene node the character is bound to, or null; a bound clip is drawn by that node,
    // not by the display of its parent. Binding to null makes no override block.
    scene_node* get_scene_node() const { return m_custom ? m_custom->m_scene_node : nullptr; }
    void set_scene_node(scene_node* node);
    // Shows the character on a 3D object: binds it to the scene node under `node` (made with a
    // render target of `size` when there is none yet; `clear` empties an existing node's list
    // first), which draws it from then on. A character bound to another node leaves that one
    // first.
    void attach_scene_node(korin::scene::ISceneNode* node, korin::core::dimension2d<int> size, bool clear);
    // Undoes the binding; the node stays in the scene.
    void detach_scene_node();
    // Replaces the pointer position (movie pixels) by the touch on the surface of the scene node
    // that the character or its nearest bound ancestor is drawn on; unchanged when none is.
    void get_scene_node_mouse(int& x, int& y);
    // Runs the display callback between the render handler's callback brackets.
    void do_display_callback();

    virtual void add_display_object(int character_id, const zu_string& name, const array<swf_event*>& events,
                                    int depth, bool replace_if_depth_is_occupied, const cxform* color_transform,
                                    const matrix* mat, const effect* fx, float ratio, int clip_depth)
    {
        (void)character_id, (void)name, (void)events, (void)depth, (void)replace_if_depth_is_occupied;
        (void)color_transform, (void)mat, (void)fx, (void)ratio, (void)clip_depth;
    }
    virtual void move_display_object(int depth, const cxform* color_transform, const matrix* mat, const effect* fx,
                                     float ratio, int clip_depth)
    {
        (void)depth, (void)color_transform, (void)mat, (void)fx, (void)ratio, (void)clip_depth;
    }
    virtual void replace_display_object(int character_id, const zu_string& name, int depth,
                                        const cxform* color_transform, const matrix* mat, const effect* fx,
                                        float ratio, int clip_depth)
    {
        (void)character_id, (void)name, (void)depth, (void)color_transform, (void)mat, (void)fx, (void)ratio;
        (void)clip_depth;
    }
    virtual void replace_display_object(character* ch, const zu_string& name, int depth,
                                        const cxform* color_transform, const matrix* mat, const effect* fx,
                                        float ratio, int clip_depth)
    {
        (void)ch, (void)name, (void)depth, (void)color_transform, (void)mat, (void)fx, (void)ratio;
        (void)clip_depth;
    }
    virtual void remove_display_object(int depth, int character_id) { (void)depth, (void)character_id; }
    virtual void remove_display_object(character* ch) { (void)ch; }
    virtual void remove_display_object(const zu_string& name) { (void)name; }
    virtual execute_tag* find_previous_replace_or_add_tag(int frame, int depth, int character_id)
    {
        (void)frame, (void)depth, (void)character_id;
        return nullptr;
    }
    virtual float get_background_alpha() const { return 1.0f; }
    virtual void set_background_color(const rgba& color) { (void)color; }

private:
    custom* get_custom();
    // The highest character on the way up (this one included) whose flag is set, or null.
    character* highest_with(bool character::*dirty);

    int m_id;
    mutable weak_ptr<character> m_parent;
    zu_string m_name;
    const cxform* m_cxform;
    const matrix* m_matrix;
    const effect* m_effect;
    custom* m_custom;
    cxform m_world_cxform;
    matrix m_world_matrix;
    float m_ratio;
    unsigned short m_depth;
    unsigned short m_clip_depth;
    unsigned short m_nesting;
    signed char m_kind;
    bool m_world_matrix_dirty;
    bool m_world_cxform_dirty;
    bool m_visible;
    bool m_change_flag;
    bool m_mouse_handler;
};

// Characters nest no deeper than this below the top of their tree: drawing, advancing and
// searching walk the tree by recursion, and a movie or a script that nests clips or buttons
// without end would otherwise use up the stack.
const int s_max_nesting = 256;

// A player keeps at most this many characters at once (pooled ones included). A definition
// that places another twice, which places another twice, and so on, doubles the instances at
// each level: a few hundred bytes of movie would otherwise ask for more than memory holds.
const int s_max_characters = 100000;

} // namespace reel
