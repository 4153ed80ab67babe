#pragma once
// The movie clip: a display object that plays the timeline of a sprite or movie definition, owns
// its depth-ordered children, queues the action buffers its frames produce and runs them in
// order, and carries the per-frame work of its subtree. The root movie of every running movie is
// one, and so is every DefineSprite instance and every clip script makes.
//
// Queued buffers go to execute_actions in the clip's environment; the interpreter that runs them
// is the script machine's.

#include <cstdarg>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/display_list.h"
#include "src/libs/reel/src/movie_definition.h"

namespace reel {

class root;
class action_buffer;
class as_environment;
class as_function;
class as_transform;
class canvas;
class sprite_instance;

// Sees each buffer just before a clip hands it to the script machine, in run order (a seam for
// tracing; none is set by default).
typedef void (*action_run_hook)(sprite_instance* clip, const action_buffer* buffer);
void set_action_run_hook(action_run_hook hook);

// The host's answer for clips without mouse handlers of their own: whether the character takes
// the pointer's events. Without a registered filter no such clip does.
typedef bool (*mouse_filter_callback)(character* ch);
void register_sprite_mouse_filter(mouse_filter_callback filter);
bool sprite_can_handle_mouse_event(character* ch);

class sprite_instance : public character
{
public:
    sprite_instance(player* owner, movie_definition_sub* def, root* r, character* parent, int id);
    ~sprite_instance() override;

    bool is(int code) const override { return code == 2 || code == 1 || code == 0; }
    const char* _typeof() override { return "movieclip"; }
    // The enumerable members, then the names of the named children in list order.
    void enumerate(as_environment* env) override;

    // Re-pointed by the player before a pooled clip is recycled.
    void set_definition(movie_definition_sub* def) { m_def = def; }
    void set_root(root* r);
    // Null once the running movie has died.
    root* get_movie_root() override;
    display_list& get_display_list() { return m_display_list; }

    void advance(float delta) override;
    void recycle(character* parent, int id) override;
    void construct() override;

    // False, and the clip stopped, for a target outside the timeline or equal to the current
    // frame. The target frame's actions run at the start of the next advance.
    bool goto_frame(int target) override;
    // A number is a 1-based frame, anything else a label; answers what the move answered (a label
    // answers true whenever it exists).
    bool goto_frame(const zu_string& text);
    bool goto_labeled_frame(const zu_stringi& label) override;
    int get_frameid_from_label(const zu_stringi& label) const;
    void execute_frame_tags(int frame, bool state_only) override;
    void execute_frame_tags_reverse(int frame);
    void execute_remove_tags(int frame);
    execute_tag* find_previous_replace_or_add_tag(int frame, int depth, int character_id) override;
    void add_action_buffer(action_buffer* a) override { m_action_list.push_back(a); }
    // Runs the queued frame actions, then the armed frame script; buffers they queue wait for
    // the next call.
    void do_actions();
    // Runs the given buffers at once, in order.
    void do_actions(const array<action_buffer*>& actions) override;
    void do_init_actions();
    // Runs another frame's action tags now: a 1-based frame number, or a text that is a label or
    // else a 0-based frame number.
    void call_frame_actions(int frame);
    void call_frame_actions(const zu_string& frame);
    // A string value is the text form, any other value the number form.
    void call_frame_actions(const as_value& frame) override;
    const array<action_buffer*>& get_action_list() const { return m_action_list; }
    const array<action_buffer*>& get_goto_action_list() const { return m_goto_action_list; }
    const array<action_buffer*>* get_init_action_list() const { return m_init ? &m_init->m_actions : nullptr; }
    // addFrameScript: the function becomes the script of a 0-based frame of the timeline (one per
    // frame; a frame outside the timeline is ignored), armed at once when the clip is on it.
    void add_script(int frame, as_function* func);
    // Arms the script of the frame, if it has one, for the next do_actions.
    void set_frame_script(int frame);
    as_function* get_pending_frame_script() const { return m_pending_frame_script.get_ptr(); }

    void set_play_state(play_state state) override;
    play_state get_play_state() const override { return static_cast<play_state>(m_play_state); }
    int get_current_frame() const override { return m_current_frame; }
    int get_frame_count() const override { return m_def ? m_def->get_frame_count() : 0; }
    int get_loading_frame() const override { return m_def ? m_def->get_loading_frame() : 0; }
    bool has_advanced() const { return m_has_advanced; }
    bool is_constructed() const { return m_constructed; }

    // The script property "enabled" and the member "onEnterFrame".
    bool get_enabled() const { return m_enabled; }
    void set_enabled(bool on) { m_enabled = on; }
    void set_enter_frame_handler();
    // Told of every store of a member: "onEnterFrame" (exactly so spelt) keeps the clip in the
    // frame loop, and the names of FN_NAMES (any case) make it a mouse target. Neither flag is
    // cleared again.
    void notify_set_member(const zu_stringi& name, const as_value& v) override;
    void notify_set_member(const zu_stringi& name) { notify_set_member(name, as_value()); }
    // Children by name first (any case), then the display properties and own members, the
    // MovieClip methods, and the frame members.
    bool get_member(const zu_stringi& name, as_value* out) override;
    bool set_member(const zu_stringi& name, const as_value& v) override;
    // The clip's script environment, made on first use with the clip as its target.
    as_environment* get_environment() override;
    // A collection reaches the children through their clip.
    void mark_references(int mark, object_list& pending) override;
    void clear_own_refs(as_object* target, object_list& pending) override;
    // A member named "onKeyPress" (a child of that name counts too).
    bool has_keypress_event() override;
    // Calls the member named after the event's handler (own members and prototypes only: no
    // children, no built-in methods) in the clip's environment; true when the member exists.
    bool on_event(const event_id& id) override;

    // The host's way into the clip's scripts. call_method resolves the name as a variable from
    // the clip (a dotted path reaches other clips) and answers the result's text when it is a
    // string, else the empty text; call_method_args takes the arguments by a format of "%d",
    // "%f", "%s" and "%ls" (the answer lives until the next such call).
    zu_string call_method(const char* name, const as_value* args, int nargs) override;
    const char* call_method_args(const char* name, const char* format, va_list args) override;
    using character::call_method;
    // A variable by path ("a.b", "/a:x") from the clip: its text when it holds a string, else the
    // empty text; the answer lives until the next get_variable of any clip.
    const char* get_variable(const char* path) override;
    // Sets a variable by path to a string; a null path or value is refused with a log line.
    void set_variable(const char* path, const char* value) override;
    void set_variable(const char* path, const wchar_t* value) override;
    // Gives the character the path names its display callback.
    void attach_display_callback(const char* path, display_callback callback, void* user) override;

    // Forwarders to the root and the definition.
    character_def* get_character_def() override { return m_def.get_ptr(); }
    movie_definition* get_movie_definition() override { return m_def.get_ptr(); }
    character_def* find_exported_resource(const zu_string& symbol) override;
    character* get_root_movie() override;
    void get_mouse_state(int* x, int* y, int* buttons) override;
    void get_drag_state(drag_state* out) override;
    void set_drag_state(const drag_state& state) override;
    void stop_drag() override;
    float get_pixel_scale() const override;
    void set_background_color(const rgba& color) override;
    float get_background_alpha() const override;
    void set_fps(float fps);
    int get_loaded_bytes() const;
    int get_file_bytes() const;

    // Display-list operations of the timeline tags and of script.
    void add_display_object(int character_id, const zu_string& name, const array<swf_event*>& events, int depth,
                            bool replace_if_depth_is_occupied, const cxform* color_transform, const matrix* mat,
                            const effect* fx, float ratio, int clip_depth) override;
    // The same, answering the new child (null when none was made: an unknown id, or a move).
    character* place_character(int character_id, const zu_string& name, const array<swf_event*>& events,
                               int depth, bool replace, const cxform* color_transform, const matrix* mat,
                               const effect* fx, float ratio, int clip_depth);
    void move_display_object(int depth, const cxform* color_transform, const matrix* mat, const effect* fx,
                             float ratio, int clip_depth) override;
    void replace_display_object(int character_id, const zu_string& name, int depth, const cxform* color_transform,
                                const matrix* mat, const effect* fx, float ratio, int clip_depth) override;
    void replace_display_object(character* ch, const zu_string& name, int depth, const cxform* color_transform,
                                const matrix* mat, const effect* fx, float ratio, int clip_depth) override;
    void remove_display_object(int depth, int character_id) override;
    void remove_display_object(character* ch) override { m_display_list.remove_display_object(ch); }
    void remove_display_object(const zu_string& name) override;
    void clear_display_objects() override { m_display_list.clear(); }
    int get_highest_depth() const { return m_display_list.get_highest_depth(); }
    int get_id_at_depth(int depth) const;
    void notify_child_renamed(character* child, const zu_string& old_name) override
    {
        m_display_list.rename(child, old_name);
    }

    // Clip methods: attachMovie, duplicateMovieClip, createEmptyMovieClip and loading a character
    // or movie into this clip's place. Depths are the display list's (script depths plus 16384).
    character* attach_movie(const zu_string& symbol, const zu_string& name, int depth);
    character* clone_display_object(const zu_string& name, int depth) override;
    character* add_empty_movieclip(const zu_string& name, int depth);
    // The drawing canvas, made on first use as a child above every child of that moment.
    canvas* get_canvas();
    // The canvas's display object, or null while the clip has not drawn.
    character* get_canvas_instance() const { return m_canvas.get_ptr(); }
    // The Transform of the "transform" property, made on first use and kept.
    as_transform* get_transform();
    // Writing a Transform to "transform": the kept one takes its members and is bound to this
    // clip, which takes the written object's Matrix and ColorTransform; other values do nothing.
    void set_transform(const as_value& v);
    // Takes the canvas off the display list and lets go of it; the next drawing makes another.
    void clear_canvas();
    character* replace_me(character_def* def) override;
    character* replace_me(movie_definition_sub* def) override;
    // createTextField: a text field of width x height pixels at (x, y) pixels, its own matrix.
    character* create_text_field(const zu_string& name, int depth, int x, int y, int width, int height);

    // Drawing, bounds and picking, in twips.
    void display() override;
    void update_world_matrix() override;
    void update_world_cxform() override;
    void get_bound(rect* r) override;
    bool hit_test(float x, float y) override { return hit_test(x, y, true); }
    // Without the shape flag, (x, y) is on the stage and tested against the bounds; with it, in
    // the parent's coordinates and tested against the visible children.
    bool hit_test(float x, float y, bool shape_flag);
    bool hit_test(character* other);
    character* get_topmost_mouse_entity(float x, float y) override;
    bool can_handle_mouse_event() override;
    bool is_enabled() const override;

    void dump(zu_string& indent) override;

private:
    struct init_actions
    {
        array<action_buffer*> m_actions;
        array<bool> m_executed;
    };

    void run_actions(const array<action_buffer*>& actions);
    void run_frame_actions(int frame, const char* text);
    void release_frame_scripts();

    typedef hash<int, smart_ptr<as_function>, fixed_size_hash<int>> frame_script_table;

    smart_ptr<movie_definition_sub> m_def;
    weak_ptr<root> m_root;
    display_list m_display_list;
    array<action_buffer*> m_action_list;
    array<action_buffer*> m_goto_action_list;
    init_actions* m_init;
    as_environment* m_environment;
    smart_ptr<character> m_canvas;
    smart_ptr<as_transform> m_transform;
    frame_script_table* m_frame_scripts;
    smart_ptr<as_function> m_pending_frame_script;
    int m_current_frame;
    signed char m_play_state;
    bool m_has_enter_frame_handler;
    bool m_enabled;
    bool m_constructed;
    bool m_has_advanced;
};

// Clips nested inside clips of the same definition (a sprite that places itself) stop growing
// at this depth.
const int s_max_self_nesting = 64;

} // namespace reel
