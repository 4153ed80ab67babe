/*
 * Runs a movie clip: steps its timeline, keeps its children in a display list and runs the scripts
 * its frames queue. The work centres on advance, which constructs the clip on the first call, runs
 * actions left by gotos, moves to the next frame and executes its tags, fires the enter-frame
 * event, runs the queued actions and then advances the children. Ordinary actions wait in
 * m_action_list, those of a goto in m_goto_action_list until the next advance. Since a script may
 * remove the clip it runs in, methods that run scripts often hold a counted reference to the clip
 * first.
 */
#include "src/libs/reel/src/sprite_instance.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_color_transform.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_matrix.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_transform.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/canvas.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/execute_tag.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_scene_node.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sound.h"
#include "src/libs/reel/src/sprite_definition.h"

namespace reel {

namespace {

// Both callbacks are shared by all clips in the process, whichever player they belong to. Null
// means not set.
action_run_hook s_action_run_hook = nullptr;
mouse_filter_callback s_mouse_filter = nullptr;

void fire(character* ch, int id)
{
    // The event id is stored in one byte, so it must lie between 0 and 255.
    event_id ev;
    ev.m_id = static_cast<std::uint8_t>(id);
    ch->on_event(ev);
}

// Goto actions that keep queueing gotos stop after this many passes in one advance.
const int s_max_goto_passes = 12;

} // namespace

void set_action_run_hook(action_run_hook hook) { s_action_run_hook = hook; }

void register_sprite_mouse_filter(mouse_filter_callback filter) { s_mouse_filter = filter; }

// With no filter registered the answer is false, so a clip without a mouse handler of its own
// takes no mouse events.
bool sprite_can_handle_mouse_event(character* ch) { return ch && s_mouse_filter ? s_mouse_filter(ch) : false; }

sprite_instance::sprite_instance(player* owner, movie_definition_sub* def, root* r, character* parent, int id)
    : character(owner, parent, id, 2),
      m_def(def),
      m_root(r),
      m_init(nullptr),
      m_environment(nullptr),
      m_frame_scripts(nullptr),
      m_current_frame(0),
      m_play_state(PLAY),
      m_has_enter_frame_handler(false),
      m_enabled(true),
      m_constructed(false),
      m_has_advanced(false)
{
    // The record holds one flag per frame and is made just for definitions that have init actions.
    // Elsewhere a null m_init means there is nothing to run.
    if (def && def->has_init_actions())
    {
        m_init = new (swf::MEMHINT_DEFAULT) init_actions();
        if (m_init)
            m_init->m_executed.resize(def->get_frame_count());
    }
    if (owner)
    {
        set_alive_mark(owner->get_current_stamp());
        const as_value& ctor = owner->get_movieclip_ctor();
        set_ctor(ctor);
        // The MovieClip prototype, a plain object, ends the chain at Object's: a clip is an
        // Object as well as a MovieClip.
        if (as_function* movieclip = ctor.to_function())
            set_proto(movieclip->get_prototype());
    }
}

sprite_instance::~sprite_instance()
{
    // The script table, the init record and the environment are plain owned pointers and are
    // deleted by hand. The counted members let go by themselves.
    release_frame_scripts();
    if (m_init)
        delete_internal(m_init);
    if (m_environment)
        delete_internal(m_environment);
}

as_environment* sprite_instance::get_environment()
{
    // Made on first use, so a clip that runs no script carries none. The result can be null if the
    // allocation fails, and clear_own_refs and recycle delete the environment, so don't keep the
    // pointer across them.
    if (!m_environment)
    {
        m_environment = new (swf::MEMHINT_DEFAULT) as_environment(get_player());
        if (m_environment)
            m_environment->set_target(this);
    }
    return m_environment;
}

bool sprite_instance::get_member(const zu_stringi& name, as_value* out)
{
    // The order decides who wins: children by name, then ordinary members, then MovieClip
    // built-ins, then the properties below. A child named enabled hides the property of that name.
    if (character* child = m_display_list.get_character_by_name_i(name))
    {
        out->set_as_object(child);
        return true;
    }
    if (character::get_member(name, out))
        return true;
    if (get_builtin(BUILTIN_MOVIECLIP, name, out))
        return true;
    if (name == "_currentframe")
    {
        // Frames count from 0 inside and from 1 in scripts, so m_current_frame 0 reads as 1.
        out->set_double(m_current_frame + 1);
        return true;
    }
    if (name == "_totalframes" || name == "_framesloaded")
    {
        // A negative count is not passed on as a number; the script gets a default value instead.
        const int count = name == "_totalframes" ? get_frame_count() : get_loading_frame();
        if (count >= 0)
            out->set_double(count);
        else
            *out = as_value();
        return true;
    }
    if (name == "enabled")
    {
        out->set_bool(m_enabled);
        return true;
    }
    if (name == "transform")
    {
        // Every read shows the clip's state of the moment.
        as_transform* t = get_transform();
        if (t)
            t->init();
        out->set_as_object(t);
        return true;
    }
    return false;
}

bool sprite_instance::set_member(const zu_stringi& name, const as_value& v)
{
    if (name == "enabled")
    {
        m_enabled = v.to_bool();
        return true;
    }
    if (name == "transform")
    {
        set_transform(v);
        return true;
    }
    return character::set_member(name, v);
}

as_transform* sprite_instance::get_transform()
{
    // Made once and then shared by later reads, which is why get_member refreshes it with init
    // before handing it out.
    if (!m_transform)
        m_transform = new (swf::MEMHINT_DEFAULT) as_transform(get_player(), this);
    return m_transform.get_ptr();
}

void sprite_instance::set_transform(const as_value& v)
{
    // A value that is not an object of type code 27 is ignored silently; set_member still reports
    // the name as handled.
    as_object* written = v.to_object();
    if (!written || !written->is(27))
        return;
    // Keeps the written object alive through the copy and the member reads that follow.
    smart_ptr<as_object> hold(written);
    as_transform* kept = get_transform();
    if (!kept)
        return;
    // A script may write back the very object it read from this clip, and then there is nothing to
    // copy.
    if (written != kept)
        written->copy_to(kept);
    // The clip's own transform has to go on referring to this clip, even when its contents came
    // from another clip's transform.
    kept->set_target(this);
    as_value member;
    // The type code is checked because the cast is not. A member that is missing or of another
    // type leaves that part of the clip as it was, so a transform can set the matrix without the
    // color, or the reverse.
    if (written->get_member(zu_stringi("matrix"), &member) && member.to_object() && member.to_object()->is(26))
        set_matrix(static_cast<as_matrix*>(member.to_object())->m_matrix);
    if (written->get_member(zu_stringi("colorTransform"), &member) && member.to_object() &&
        member.to_object()->is(28))
        set_cxform(static_cast<as_color_transform*>(member.to_object())->m_cxform);
}

void sprite_instance::mark_references(int mark, object_list& pending)
{
    character::mark_references(mark, pending);
    for (int i = 0; i < m_display_list.size(); ++i)
    {
        character* child = m_display_list.get_character(i);
        // Marking before queueing puts an object reached by two paths on the list once, and lets
        // cycles between clips come to an end. The list also stands in for recursion, so deep
        // nesting doesn't use up the stack.
        if (child->get_alive_mark() != mark)
        {
            child->set_alive_mark(mark);
            pending.push_back(child);
        }
    }
    // Frame scripts live in the player's heap; the clip keeps them reachable.
    auto reach = [&](as_object* o) {
        // Null has to be accepted: no script may be pending, no transform may have been made, and
        // clear_own_refs leaves null entries in the script table.
        if (o && o->get_alive_mark() != mark)
        {
            o->set_alive_mark(mark);
            pending.push_back(o);
        }
    };
    reach(m_pending_frame_script.get_ptr());
    reach(m_transform.get_ptr());
    if (m_frame_scripts)
        for (const auto& e : *m_frame_scripts)
            reach(e.second.get_ptr());
}

void sprite_instance::clear_own_refs(as_object* target, object_list& pending)
{
    character::clear_own_refs(target, pending);
    // The environment names the clip as its target; it is made again when needed.
    if (m_environment && m_environment->get_target_object() == target)
    {
        delete_internal(m_environment);
        m_environment = nullptr;
    }
    // Children are queued so that their own references to the target are cleared in turn.
    for (int i = 0; i < m_display_list.size(); ++i)
        pending.push_back(m_display_list.get_character(i));
    // The same rule holds for the transform, the pending script and the script table: a reference
    // to the target is dropped, and another object is queued for its own turn.
    if (m_transform.get_ptr() == target)
        m_transform = nullptr;
    else if (m_transform)
        pending.push_back(m_transform.get_ptr());
    if (m_pending_frame_script.get_ptr() == target)
        m_pending_frame_script = nullptr;
    else if (m_pending_frame_script)
        pending.push_back(m_pending_frame_script.get_ptr());
    if (m_frame_scripts)
        for (auto& e : *m_frame_scripts)
        {
            // The entry stays in the table with a null pointer, because the table is being walked.
            // set_frame_script copies that null and so leaves nothing pending.
            if (e.second.get_ptr() == target)
                e.second = nullptr;
            else if (e.second)
                pending.push_back(e.second.get_ptr());
        }
}

void sprite_instance::set_root(root* r) { m_root = r; }

root* sprite_instance::get_movie_root() { return m_root.get_ptr(); }

void sprite_instance::run_actions(const array<action_buffer*>& actions)
{
    // The hook sees the whole batch before its first buffer runs. Callers pass a list of their
    // own, not m_action_list, since running scripts may queue more there.
    if (s_action_run_hook)
    {
        for (int i = 0; i < actions.size(); ++i)
            s_action_run_hook(this, actions[i]);
    }
    execute_actions(get_environment(), actions);
}

// The first call stays on the current frame, and stepping begins with the second. A visible,
// playing clip of three frames with no gotos stands at index 0 after the first call, then at 1, 2
// and 0 again.
void sprite_instance::advance(float delta)
{
    if (!m_has_advanced)
    {
        construct();
        fire(this, event_id::LOAD);
    }
    // A hidden clip stands still together with its children. Its first advance goes through all
    // the same, so it is constructed and its first actions run.
    if (!get_visible() && m_has_advanced)
        return;
    // The flag starts from whether goto actions are waiting; the later steps of this method can
    // only raise it.
    set_change_flag(m_goto_action_list.size() > 0);
    do_mouse_drag();

    for (int pass = 0; m_goto_action_list.size() > 0; ++pass)
    {
        // Taken out before it runs, so gotos made by these actions fill an empty list that the
        // next pass picks up.
        array<action_buffer*> list = m_goto_action_list;
        m_goto_action_list.clear();
        run_actions(list);
        // The count starts at 0, so this stops the loop after the twelfth list has run. Whatever
        // that list queued stays in m_goto_action_list for the next advance.
        if (pass == s_max_goto_passes - 1)
        {
            log_msg("stop recursive loop gotoAndPlay/gotoAndStop (more than 10)");
            break;
        }
    }

    if (m_play_state == PLAY)
    {
        const int frame_count = get_frame_count();
        if (frame_count > 1)
            set_change_flag(true);
        if (m_has_advanced)
        {
            const int previous = m_current_frame;
            int next = m_current_frame + 1;
            if (next >= frame_count)
                next = 0;
            m_current_frame = next;
            // A clip of one frame wraps from 0 to 0, so its tags are not executed again.
            if (next != previous)
            {
                // On the way back to the start, the depths named by frame 0's tags are collected
                // so that characters there can be kept instead of made anew; the others are
                // cleared. The depth sits in the upper 16 bits: depth 5 with id 7 is 0x00050007,
                // which shifts down to 5. The unsigned cast keeps depths from 32768 up from
                // turning negative.
                if (next == 0 && frame_count > 1)
                {
                    const array<execute_tag*>* tags = m_def->get_playlist(0);
                    array<int> depths;
                    for (int i = 0; tags && i < tags->size(); ++i)
                        depths.push_back(
                            static_cast<int>(static_cast<unsigned>((*tags)[i]->get_depth_id_of_replace_or_add_tag()) >>
                                             16));
                    if (depths.size() > 0)
                        m_display_list.clear_unaffected(depths);
                    else
                        m_display_list.clear();
                }
                execute_frame_tags(m_current_frame, false);
                set_change_flag(true);
            }
        }
    }

    // The event starts with the second advance, since the first one fired LOAD. A handler set
    // inside the load event thus waits for the next call. The change flag goes up whether or not
    // the handler alters anything.
    if (m_has_enter_frame_handler)
    {
        if (m_has_advanced)
            fire(this, event_id::ENTER_FRAME);
        set_change_flag(true);
    }
    // What the frame's tags and the enter-frame handler queued runs before the children advance,
    // so children see the results in the same call.
    do_actions();
    if (m_display_list.advance(delta))
        set_change_flag(true);
    m_has_advanced = true;
}

// With state_only set, tags get execute_state instead of execute and no streaming sound starts.
// goto_frame uses that form for the frames it passes over.
void sprite_instance::execute_frame_tags(int frame, bool state_only)
{
    // Executing a tag may drop the last outside reference to the clip, and the members are still
    // used below.
    smart_ptr<sprite_instance> hold = this;
    if (!m_def)
        return;
    // Init actions of a frame are executed once per clip, however often the timeline loops over
    // it. The flag is set after the tags have run, and stays clear for a frame that has none.
    if (m_init && frame >= 0 && frame < m_init->m_executed.size() && !m_init->m_executed[frame])
    {
        // Marks where the new buffers begin. If two were waiting and the init tags add one, index
        // 2 moves to the init list and the queue is cut back to two.
        const int queued = m_action_list.size();
        const array<execute_tag*>* init = m_def->get_init_actions(frame);
        if (init && init->size() > 0)
        {
            for (int i = 0; i < init->size(); ++i)
                (*init)[i]->execute(this);
            m_init->m_executed[frame] = true;
        }
        // Only what the init-action tags queued moves to the init list; buffers that were queued
        // before stay for the frame.
        for (int i = queued; i < m_action_list.size(); ++i)
            m_init->m_actions.push_back(m_action_list[i]);
        m_action_list.resize(queued);
    }
    const array<execute_tag*>* tags = m_def->get_playlist(frame);
    for (int i = 0; tags && i < tags->size(); ++i)
    {
        if (state_only)
            (*tags)[i]->execute_state(this);
        else
            (*tags)[i]->execute(this);
    }
    // The timeline's streaming sound starts over at its first frame.
    sound_handler* sounds = state_only ? nullptr : get_sound_handler();
    if (sounds && m_def && frame == m_def->m_ss_start && m_def->m_ss_id >= 0)
    {
        // Stopped first, so that a looping timeline doesn't lay a second copy over one that is
        // still playing. A negative m_ss_id means the timeline has no such sound.
        sounds->stop_sample(m_def->m_ss_id);
        sounds->start_sample(m_def->m_ss_id, 0);
    }
    // Replaces the script of the frame before, also for frames passed in a goto, so just the
    // script of the frame reached last is left to run.
    set_frame_script(frame);
}

void sprite_instance::execute_frame_tags_reverse(int frame)
{
    smart_ptr<sprite_instance> hold = this;
    if (!m_def)
        return;
    const array<execute_tag*>* tags = m_def->get_playlist(frame);
    // Undone from last to first, because a later tag may have changed what an earlier one placed.
    // A null list starts the index at -1 and skips the loop.
    for (int i = tags ? tags->size() - 1 : -1; i >= 0; --i)
        (*tags)[i]->execute_state_reverse(this, frame);
}

void sprite_instance::execute_remove_tags(int frame)
{
    if (!m_def)
        return;
    const array<execute_tag*>* tags = m_def->get_playlist(frame);
    // Place and action tags of the frame are passed over; the remove tags change state and nothing
    // more.
    for (int i = 0; tags && i < tags->size(); ++i)
        if ((*tags)[i]->is_remove_tag())
            (*tags)[i]->execute_state(this);
}

execute_tag* sprite_instance::find_previous_replace_or_add_tag(int frame, int depth, int character_id)
{
    if (!m_def)
        return nullptr;
    // Depth goes in the upper 16 bits and id in the lower, the form the tags report: depth 3 with
    // id 10 gives 0x0003000A. The mask keeps a negative id from spilling into the depth, and
    // shifting as unsigned avoids signed overflow for large depths.
    const int wanted = static_cast<int>((static_cast<unsigned>(depth) << 16) | (character_id & 0xFFFF));
    // Searches backwards from the frame before, last tag first, so the nearest earlier placement
    // wins. The given frame itself is not searched. The cost grows with the frame number, as there
    // is no index.
    for (int f = frame - 1; f >= 0; --f)
    {
        const array<execute_tag*>* tags = m_def->get_playlist(f);
        for (int i = tags ? tags->size() - 1 : -1; i >= 0; --i)
            if ((*tags)[i]->get_depth_id_of_replace_or_add_tag() == wanted)
                return (*tags)[i];
    }
    return nullptr;
}

// Takes an index from 0. Going back from 5 to 2 undoes frames 5, 4 and 3 and then executes 2;
// going forward from 1 to 4 applies just the state of 2 and 3 and then executes 4 in full.
bool sprite_instance::goto_frame(int target)
{
    // A frame outside the timeline, or the one already shown, still stops the clip. False tells
    // the caller that nothing moved.
    if (target < 0 || target >= get_frame_count() || target == m_current_frame)
    {
        m_play_state = STOP;
        return false;
    }
    // Actions still waiting from the frame being left go first; those of the target frame are
    // added behind them below. The next advance runs the whole list.
    m_goto_action_list = m_action_list;
    m_action_list.clear();
    if (target < m_current_frame)
    {
        for (int f = m_current_frame; f > target; --f)
            execute_frame_tags_reverse(f);
    }
    else
    {
        for (int f = m_current_frame + 1; f < target; ++f)
            execute_frame_tags(f, true);
    }
    // Drops whatever the passed frames queued, so of the frames visited just the target
    // contributes actions.
    m_action_list.clear();
    execute_frame_tags(target, false);
    m_current_frame = target;
    // A goto leaves the clip stopped. A caller that wants it to play on must set the state after
    // this call, not before.
    m_play_state = STOP;
    for (int i = 0; i < m_action_list.size(); ++i)
        m_goto_action_list.push_back(m_action_list[i]);
    m_action_list.clear();
    set_changed_up_the_tree();
    return true;
}

bool sprite_instance::goto_frame(const zu_string& text)
{
    const char* s = text.c_str();
    char* end = nullptr;
    const double number = std::strtod(s, &end);
    // The whole text must read as a number: "12" becomes index 11, while "12a" is looked up as a
    // label. The length test keeps an empty text from reading as 0, and the self-comparison sends
    // NaN to the label lookup as well.
    if (text.length() > 0 && end && *end == '\0' && number == number)
    {
        // Frames beyond the integer range are outside every timeline.
        const int frame = number >= 2147483647.0 ? -1 : (number <= -2147483647.0 ? -1 : static_cast<int>(number) - 1);
        return goto_frame(frame);
    }
    return goto_labeled_frame(zu_stringi(s));
}

bool sprite_instance::goto_labeled_frame(const zu_stringi& label)
{
    int frame = -1;
    if (!m_def || !m_def->get_labeled_frame(label, &frame))
        return false;
    // True means that the label exists. It is returned even when goto_frame refuses because the
    // clip already stands on that frame.
    goto_frame(frame);
    return true;
}

// Gives an index from 0, or -1 when the label is unknown or the clip has no definition.
int sprite_instance::get_frameid_from_label(const zu_stringi& label) const
{
    int frame = -1;
    if (!m_def || !m_def->get_labeled_frame(label, &frame))
        return -1;
    return frame;
}

void sprite_instance::do_actions()
{
    // Queued buffers run before the frame script, so the script finds their effects in place.
    if (m_action_list.size() > 0)
    {
        set_change_flag(true);
        smart_ptr<sprite_instance> hold = this;
        // A short queue is copied into a buffer on the stack, so a usual frame allocates nothing.
        action_buffer* fixed[32];
        array<action_buffer*> small(fixed, 32);
        array<action_buffer*> large;
        array<action_buffer*>& list = m_action_list.size() < 32 ? small : large;
        // Copied and cleared before anything runs: scripts may queue more while the list is being
        // walked, and that belongs to a later call. Up to 31 buffers fit the stack copy; from 32
        // on the list takes heap storage.
        list = m_action_list;
        m_action_list.clear();
        run_actions(list);
    }
    if (m_pending_frame_script)
    {
        smart_ptr<sprite_instance> hold = this;
        const as_value script(m_pending_frame_script.get_ptr());
        // Cleared before the call, so that a script which moves the clip to another frame can
        // leave a new pending script behind without it being wiped afterwards.
        m_pending_frame_script = nullptr;
        const as_value self(this);
        reel::call_method(script, get_environment(), self, 0, 0, "???");
    }
}

void sprite_instance::add_script(int frame, as_function* func)
{
    // Frames count from 0 here. One outside the timeline is ignored without a message.
    if (frame < 0 || frame >= get_frame_count())
        return;
    if (!m_frame_scripts)
    {
        m_frame_scripts = new (swf::MEMHINT_DEFAULT) frame_script_table();
        if (!m_frame_scripts)
            return;
    }
    m_frame_scripts->set(frame, smart_ptr<as_function>(func));
    // The current frame has already been entered, so its script has to be made pending here;
    // otherwise it would wait until the timeline comes round again.
    if (frame == m_current_frame)
        set_frame_script(frame);
}

void sprite_instance::set_frame_script(int frame)
{
    // Cleared first, so that a frame without a script doesn't run the one left from an earlier
    // frame.
    m_pending_frame_script = nullptr;
    smart_ptr<as_function> script;
    if (m_frame_scripts && m_frame_scripts->get(frame, &script))
        m_pending_frame_script = script;
}

void sprite_instance::release_frame_scripts()
{
    m_pending_frame_script = nullptr;
    if (m_frame_scripts)
    {
        delete_internal(m_frame_scripts);
        m_frame_scripts = nullptr;
    }
}

void sprite_instance::do_actions(const array<action_buffer*>& actions) { run_actions(actions); }

void sprite_instance::do_init_actions()
{
    if (!m_init)
        return;
    smart_ptr<sprite_instance> hold = this;
    array<action_buffer*> list = m_init->m_actions;
    // Emptied before running, so a buffer runs once and anything added meanwhile is kept for the
    // next call. The list is filled by execute_frame_tags.
    m_init->m_actions.clear();
    run_actions(list);
}

void sprite_instance::call_frame_actions(const zu_string& frame)
{
    int target = -1;
    // A text that reads as NaN is frame 0, and one beyond an int is held at its nearest end, as a
    // number operand is.
    if (!m_def || !m_def->get_labeled_frame(zu_stringi(frame.c_str()), &target))
        target = to_int(std::atof(frame.c_str()));
    run_frame_actions(target, frame.c_str());
}

// A number counts frames from 1, as the Call action hands it over; every frame below 1 is unknown.
void sprite_instance::call_frame_actions(int frame) { run_frame_actions(frame > 0 ? frame - 1 : -1, ""); }

void sprite_instance::call_frame_actions(const as_value& frame)
{
    // Text is kept apart from numbers because it may be a label, which the number form has no way
    // to look up.
    if (frame.is_string())
        call_frame_actions(frame.to_zu_string());
    else
        call_frame_actions(to_int(frame.to_number()));
}

void sprite_instance::run_frame_actions(int frame, const char* text)
{
    if (!m_def || frame < 0 || frame >= get_frame_count())
    {
        log_error("error: call_frame('%s') -- unknown frame\n", text);
        return;
    }
    // Buffers that were already waiting stay untouched; those from start on belong to this call
    // and run at once instead of waiting for do_actions.
    const int start = m_action_list.size();
    const array<execute_tag*>* tags = m_def->get_playlist(frame);
    for (int i = 0; tags && i < tags->size(); ++i)
        if ((*tags)[i]->is_action_tag())
            (*tags)[i]->execute(this);
    while (m_action_list.size() > start)
    {
        // Runs one buffer at a time from the live queue, so actions queued by a running buffer are
        // picked up too. With two waiting and two added, index 2 is removed and run, the next
        // slides into its place, and the loop ends at size two. Removal comes before running, so
        // that a buffer can't be met twice.
        array<action_buffer*> one;
        one.push_back(m_action_list[start]);
        m_action_list.remove(start);
        run_actions(one);
    }
}

void sprite_instance::set_play_state(play_state state)
{
    if (sound_handler* sounds = get_sound_handler())
    {
        if (m_def && m_def->m_ss_id >= 0)
            sounds->notify_play_state(m_def->m_ss_id, m_play_state == PLAY ? 1 : 0);
    }
    m_play_state = static_cast<signed char>(state);
    set_changed_up_the_tree();
}

void sprite_instance::set_enter_frame_handler()
{
    m_has_enter_frame_handler = true;
    set_changed_up_the_tree();
}

void sprite_instance::notify_set_member(const zu_stringi& name, const as_value& v)
{
    (void)v;
    static const char* const FN_NAMES[] = {"onKeyPress", "onRelease", "onDragOver", "onDragOut",
                                           "onPress",    "onReleaseOutside", "onRollout", "onRollover"};
    const char* text = name.c_str();
    // The value written is not looked at, so writing null to onEnterFrame raises the flag as well.
    // on_event then decides at firing time whether there is a handler to call.
    if (std::strcmp(text, "onEnterFrame") == 0)
    {
        set_enter_frame_handler();
        return;
    }
    // Turns away names that can't be in the table before the table is searched.
    if (std::strncmp(text, "on", 2) != 0)
        return;
    for (const char* handler : FN_NAMES)
    {
        if (name == handler)
        {
            // can_handle_mouse_event reads this flag, which makes the clip a target for the
            // pointer.
            set_mouse_handler(true);
            return;
        }
    }
}

bool sprite_instance::has_keypress_event()
{
    // Whatever get_member finds under this name counts; the value itself is not examined.
    as_value handler;
    return get_member(zu_stringi("onKeyPress"), &handler);
}

bool sprite_instance::on_event(const event_id& id)
{
    // The handler may remove this clip, so a reference is held until the call returns.
    smart_ptr<sprite_instance> hold = this;
    const zu_stringi& name = id.get_function_name();
    if (name.length() == 0)
        return false;
    as_value method;
    // Looks among the plain object members and not through the clip's own get_member, so a child
    // that happens to carry an event's name is not taken for its handler.
    if (!as_object::get_member(name, &method))
        return false;
    as_environment* env = get_environment();
    if (!env)
        return true;
    // Events carry no arguments of their own.
    const as_value self(this);
    reel::call_method(method, env, self, 0, env->get_top_index(), name.c_str());
    return true;
}

void sprite_instance::construct()
{
    // Makes repeated calls harmless. recycle clears the flag, so a reused clip is constructed
    // again.
    if (m_constructed)
        return;
    // The clip becomes an instance of the script class registered for its symbol first.
    if (m_def)
        m_def->instanciate_registered_class(this);
    m_display_list.construct();
    m_constructed = true;
}

void sprite_instance::enumerate(as_environment* env)
{
    if (!env)
        return;
    character::enumerate(env);
    for (int i = 0; i < m_display_list.size(); ++i)
    {
        character* child = m_display_list.get_character(i);
        // Children without a name can't be reached by a script and are left out.
        if (child && child->get_name().length() > 0)
            env->push(as_value(child->get_name()));
    }
}

zu_string sprite_instance::call_method(const char* name, const as_value* args, int nargs)
{
    smart_ptr<sprite_instance> hold = this;
    return reel::call_method(get_environment(), this, name, args, nargs);
}

const char* sprite_instance::call_method_args(const char* name, const char* format, va_list args)
{
    smart_ptr<sprite_instance> hold = this;
    return call_method_parsed(get_environment(), this, name, format, args);
}

// The returned text lives in one buffer shared by all clips, and the next call overwrites it. Copy
// it if it must last, and don't call this from two threads at once. A null path or a missing
// environment gives an empty text, not null.
const char* sprite_instance::get_variable(const char* path)
{
    // Held outside the player's allocator: it outlives every player.
    static std::string s_text;
    s_text.clear();
    as_environment* env = get_environment();
    if (!path || !env)
        return s_text.c_str();
    const as_value v = env->get_variable(zu_string(path), array<with_stack_entry>());
    s_text = v.to_string();
    return s_text.c_str();
}

namespace {
// The checks both forms of set_variable make before they set anything.
bool variable_arguments_given(const char* path, const void* value)
{
    if (!path)
    {
        log_error("error: NULL path_to_var passed to set_variable()\n");
        return false;
    }
    if (!value)
    {
        log_error("error: NULL passed to set_variable('%s', NULL)\n", path);
        return false;
    }
    return true;
}
} // namespace

void sprite_instance::set_variable(const char* path, const char* value)
{
    if (!variable_arguments_given(path, value))
        return;
    if (as_environment* env = get_environment())
        env->set_variable(zu_string(path), as_value(value), array<with_stack_entry>());
}

void sprite_instance::set_variable(const char* path, const wchar_t* value)
{
    if (!variable_arguments_given(path, value))
        return;
    if (as_environment* env = get_environment())
        env->set_variable(zu_string(path), as_value(value), array<with_stack_entry>());
}

void sprite_instance::attach_display_callback(const char* path, display_callback callback, void* user)
{
    as_environment* env = get_environment();
    if (!path || !env)
        return;
    const as_value v = env->get_variable(zu_string(path), array<with_stack_entry>());
    as_object* o = v.to_object();
    // The path may lead to a value of another kind, so the type code is tested before the cast.
    // The callback goes to the character found there, not to this clip.
    if (o && o->is(1))
        static_cast<character*>(o)->set_display_callback(callback, user);
}

// Gives a used clip the state of a new one, while its definition and root are kept. A field added
// for the life of a clip needs a reset here as well as in the constructor, or its old value shows
// up in the next life.
void sprite_instance::recycle(character* parent, int id)
{
    character::recycle(parent, id);
    m_play_state = PLAY;
    m_current_frame = 0;
    m_has_enter_frame_handler = false;
    if (m_init)
    {
        delete_internal(m_init);
        m_init = nullptr;
    }
    if (m_environment)
    {
        delete_internal(m_environment);
        m_environment = nullptr;
    }
    // Forgetting the instance is enough: get_canvas makes a new one when it is next asked.
    m_canvas = nullptr;
    // A Transform handed out before belongs to the clip's earlier life.
    if (m_transform)
        m_transform->set_target(nullptr);
    m_transform = nullptr;
    release_frame_scripts();
    m_enabled = true;
    m_constructed = false;
    m_has_advanced = false;
    m_action_list.clear();
    m_goto_action_list.clear();
}

character_def* sprite_instance::find_exported_resource(const zu_string& symbol)
{
    // Sprite definitions don't answer to code 8, so the search climbs from clip to clip until it
    // meets one with a whole movie behind it. A symbol missing there is sought further up, and
    // null comes back at the top.
    if (m_def && m_def->is(8))
    {
        if (character_def* found = m_def->get_exported_resource(symbol))
            return found;
    }
    character* parent = get_parent();
    return parent ? parent->find_exported_resource(symbol) : nullptr;
}

character* sprite_instance::get_root_movie() { return m_root ? m_root->get_root_movie() : nullptr; }

void sprite_instance::get_mouse_state(int* x, int* y, int* buttons)
{
    // Without a root the outputs are left untouched, so the caller should set them beforehand.
    if (m_root)
        m_root->get_mouse_state(x, y, buttons);
}

void sprite_instance::get_drag_state(drag_state* out)
{
    if (m_root && out)
        *out = m_root->get_drag_state();
}

void sprite_instance::set_drag_state(const drag_state& state)
{
    if (!m_root)
        return;
    // get_drag_state hands out a reference, so the assignment changes the root's own state. The
    // dragged character is then marked as changed up the tree.
    m_root->get_drag_state() = state;
    if (character* dragged = state.m_character.get_ptr())
        dragged->set_changed_up_the_tree();
}

void sprite_instance::stop_drag()
{
    if (m_root)
        m_root->stop_drag();
}

float sprite_instance::get_pixel_scale() const { return m_root ? m_root->get_pixel_scale() : 1.0f; }

void sprite_instance::set_background_color(const rgba& color)
{
    if (m_root)
        m_root->set_background_color(color);
}

float sprite_instance::get_background_alpha() const { return m_root ? m_root->get_background_alpha() : 1.0f; }

void sprite_instance::set_fps(float fps)
{
    if (m_root)
        m_root->set_frame_rate(fps);
}

int sprite_instance::get_loaded_bytes() const
{
    // Code 8 is tested because the cast below it is unchecked. A clip on a sprite timeline reports
    // 0 bytes.
    return m_def && m_def->is(8) ? static_cast<const movie_def_impl*>(m_def.get_ptr())->get_loaded_bytes() : 0;
}

int sprite_instance::get_file_bytes() const
{
    return m_def && m_def->is(8) ? static_cast<const movie_def_impl*>(m_def.get_ptr())->get_file_bytes() : 0;
}

void sprite_instance::add_display_object(int character_id, const zu_string& name, const array<swf_event*>& events,
                                         int depth, bool replace_if_depth_is_occupied, const cxform* color_transform,
                                         const matrix* mat, const effect* fx, float ratio, int clip_depth)
{
    place_character(character_id, name, events, depth, replace_if_depth_is_occupied, color_transform, mat, fx, ratio,
                    clip_depth);
}

// Returns the new character, or null when the id is unknown, creation fails, nesting is too deep,
// or an existing character was merely moved. Null is therefore not always a failure.
character* sprite_instance::place_character(int character_id, const zu_string& name,
                                            const array<swf_event*>& events, int depth, bool replace,
                                            const cxform* color_transform, const matrix* mat, const effect* fx,
                                            float ratio, int clip_depth)
{
    character_def* def = m_def ? m_def->get_character_def(character_id) : nullptr;
    if (!def)
    {
        log_error("sprite::add_display_object(): unknown cid = %d\n", character_id);
        return nullptr;
    }
    character* existing = m_display_list.get_character_at_depth(depth);
    // The same id and name at that depth means that the timeline places what is already there, as
    // when it loops. Moving it keeps its state, where a new instance would start over.
    if (existing && existing->get_id() == character_id && existing->get_name() == name)
    {
        move_display_object(depth, color_transform, mat, fx, ratio, clip_depth);
        return nullptr;
    }
    // A sprite that places itself would nest without end.
    int nesting = 0;
    // Walks from this clip up through its parents and counts those made from the same definition,
    // this clip included.
    for (character* c = this; c; c = c->get_parent())
    {
        if (c->get_character_def() == def && ++nesting >= s_max_self_nesting)
        {
            log_error("sprite::add_display_object(): character %d nests itself more than %d times\n", character_id,
                      s_max_self_nesting);
            return nullptr;
        }
    }
    // Held by a counted pointer until the display list has it, as nothing else may be keeping it
    // alive.
    smart_ptr<character> instance = def->create_character_instance(this, character_id);
    if (!instance)
        return nullptr;
    instance->set_name(name);
    // Each clip event becomes the member named after its handler.
    for (int i = 0; i < events.size(); ++i)
    {
        const swf_event* ev = events[i];
        if (ev && ev->m_method.is_function())
            instance->set_member(ev->m_event.get_function_name(), ev->m_method);
    }
    m_display_list.add_display_object(instance.get_ptr(), depth, replace, color_transform, mat, fx, ratio,
                                      clip_depth);
    // Fired last, when name, handlers and placement have been dealt with, so a construct handler
    // can rely on them. After the return the local reference is gone, and the caller's raw pointer
    // depends on the display list.
    fire(instance.get_ptr(), event_id::CONSTRUCT);
    return instance.get_ptr();
}

void sprite_instance::move_display_object(int depth, const cxform* color_transform, const matrix* mat,
                                          const effect* fx, float ratio, int clip_depth)
{
    m_display_list.move_display_object(depth, color_transform, mat, fx, ratio, clip_depth);
}

void sprite_instance::replace_display_object(int character_id, const zu_string& name, int depth,
                                             const cxform* color_transform, const matrix* mat, const effect* fx,
                                             float ratio, int clip_depth)
{
    character_def* def = m_def ? m_def->get_character_def(character_id) : nullptr;
    if (!def)
    {
        log_error("sprite::replace_display_object(): unknown cid = %d\n", character_id);
        return;
    }
    // A failed creation needs no test here, because the overload below returns on null.
    smart_ptr<character> instance = def->create_character_instance(this, character_id);
    replace_display_object(instance.get_ptr(), name, depth, color_transform, mat, fx, ratio, clip_depth);
}

void sprite_instance::replace_display_object(character* ch, const zu_string& name, int depth,
                                             const cxform* color_transform, const matrix* mat, const effect* fx,
                                             float ratio, int clip_depth)
{
    if (!ch)
        return;
    // A freshly made character may have no other holder, so it is kept alive while it is named and
    // put in place. An empty name leaves the character's own name alone.
    smart_ptr<character> hold = ch;
    if (name.length() > 0)
        ch->set_name(name);
    m_display_list.replace_display_object(ch, depth, color_transform, mat, fx, ratio, clip_depth);
}

void sprite_instance::remove_display_object(int depth, int character_id)
{
    m_display_list.remove_display_object(depth, character_id);
}

void sprite_instance::remove_display_object(const zu_string& name)
{
    if (character* ch = m_display_list.get_character_by_name(name))
        m_display_list.remove_display_object(ch->get_depth(), ch->get_id());
}

int sprite_instance::get_id_at_depth(int depth) const
{
    character* ch = m_display_list.get_character_at_depth(depth);
    // An empty depth gives -1, but so does a clip made by attach_movie, which carries -1 as its
    // id.
    return ch ? ch->get_id() : -1;
}

character* sprite_instance::attach_movie(const zu_string& symbol, const zu_string& name, int depth)
{
    character_def* def = find_exported_resource(symbol);
    player* owner = get_player();
    // Just a definition that answers to code 11 can be attached, which also makes the cast below
    // valid. An exported definition of another kind gives null without a message.
    if (!def || !def->is(11) || !owner)
        return nullptr;
    smart_ptr<sprite_instance> clip =
        owner->create_sprite_instance(static_cast<movie_definition_sub*>(def), m_root, this, -1);
    if (!clip)
        return nullptr;
    clip->set_name(name);
    m_display_list.add_display_object(clip.get_ptr(), depth, true, &get_cxform(), &get_matrix(), &get_effect(), 0.0f,
                                      0);
    // Advanced at once, so the clip is constructed and its load event has fired before the calling
    // script goes on with it.
    clip->advance(1.0f);
    return clip.get_ptr();
}

character* sprite_instance::clone_display_object(const zu_string& name, int depth)
{
    character* parent = get_parent();
    player* owner = get_player();
    // The clone becomes a sibling in the parent's display list, so a clip whose parent is missing
    // or is not a clip can't be cloned.
    if (!parent || !parent->is(2) || !owner)
    {
        log_error("can't clone _root\n");
        return nullptr;
    }
    smart_ptr<sprite_instance> clip =
        owner->create_sprite_instance(m_def.get_ptr(), m_root, parent, get_id() == -1 ? -1 : 0);
    if (!clip)
        return nullptr;
    clip->set_name(name);
    // An attached or loaded clip (id -1) leaves its drawing behind.
    character* mine = get_id() != -1 ? m_canvas.get_ptr() : nullptr;
    if (mine)
    {
        character_def* def = mine->get_character_def();
        canvas* copy = clip->get_canvas();
        if (def && def->is(20) && copy)
            copy->copy_drawing(*static_cast<canvas*>(def));
    }
    static_cast<sprite_instance*>(parent)->get_display_list().add_display_object(
        clip.get_ptr(), depth, true, nullptr, nullptr, nullptr, get_ratio(), get_clip_depth());
    // The color, matrix and effect were passed as null when the clone was placed, and are copied
    // over now that it is in the list.
    clip->set_cxform(get_cxform());
    clip->set_matrix(get_matrix());
    clip->set_effect(get_effect());
    copy_to(clip.get_ptr());
    return clip.get_ptr();
}

character* sprite_instance::add_empty_movieclip(const zu_string& name, int depth)
{
    player* owner = get_player();
    if (!owner)
        return nullptr;
    // A null movie gives the one-frame timeline that holds a single idle tag. The local reference
    // ends with this method; the clip's own m_def keeps the definition alive.
    smart_ptr<sprite_definition> def = new (swf::MEMHINT_DEFAULT) sprite_definition(owner, nullptr);
    if (!def)
        return nullptr;
    smart_ptr<sprite_instance> clip = owner->create_sprite_instance(def.get_ptr(), m_root, this, 0);
    if (!clip)
        return nullptr;
    clip->set_name(name);
    m_display_list.add_display_object(clip.get_ptr(), depth, true, nullptr, nullptr, nullptr, 0.0f, 0);
    return clip.get_ptr();
}

// Makes the drawing surface on first use and returns its definition, where the drawing itself is
// kept. m_canvas holds the instance that stands in the display list.
canvas* sprite_instance::get_canvas()
{
    if (!m_canvas)
    {
        player* owner = get_player();
        if (!owner)
            return nullptr;
        smart_ptr<canvas> def = new (swf::MEMHINT_DEFAULT) canvas(owner);
        if (!def)
            return nullptr;
        smart_ptr<character> instance = def->create_character_instance(this, -1);
        if (!instance)
            return nullptr;
        m_canvas = instance;
        // A list that reaches the top depth puts the canvas there, in place of what stood there.
        const int depth = get_highest_depth() > 65535 ? 65535 : get_highest_depth();
        m_display_list.add_display_object(instance.get_ptr(), depth, true, nullptr, nullptr, nullptr, 0.0f, 0);
    }
    character_def* def = m_canvas->get_character_def();
    return def && def->is(20) ? static_cast<canvas*>(def) : nullptr;
}

void sprite_instance::clear_canvas()
{
    if (!m_canvas)
        return;
    // The local reference keeps the instance alive after m_canvas lets go and until the display
    // list has removed it.
    smart_ptr<character> instance = m_canvas;
    m_canvas = nullptr;
    m_display_list.remove_display_object(instance.get_ptr());
}

// The new character takes over this clip's name, depth, ratio and clip depth. The replacement may
// drop the last reference to this clip, so nothing of it is touched afterwards.
character* sprite_instance::replace_me(character_def* def)
{
    character* parent = get_parent();
    if (!parent || !parent->is(2) || !def)
    {
        log_error("character can't replace _root\n");
        return nullptr;
    }
    smart_ptr<character> instance = def->create_character_instance(parent, 0);
    static_cast<sprite_instance*>(parent)->replace_display_object(instance.get_ptr(), get_name(), get_depth(), nullptr,
                                                                  nullptr, nullptr, get_ratio(), get_clip_depth());
    return instance.get_ptr();
}

character* sprite_instance::replace_me(movie_definition_sub* def)
{
    player* owner = get_player();
    if (!def || !owner)
        return nullptr;
    character* parent = get_parent();
    // Inside another clip the new movie simply takes this clip's place; without such a parent, a
    // whole new root has to be made. A sprite definition can't supply one, and then the result is
    // null.
    if (parent && parent->is(2))
    {
        smart_ptr<sprite_instance> clip = owner->create_sprite_instance(def, m_root, parent, -1);
        static_cast<sprite_instance*>(parent)->replace_display_object(clip.get_ptr(), get_name(), get_depth(), nullptr,
                                                                      nullptr, nullptr, get_ratio(), get_clip_depth());
        return clip.get_ptr();
    }
    root* r = def->create_instance();
    if (!r)
        return nullptr;
    // Nothing else holds the new movie: the host holds the one it loaded.
    owner->adopt_root(r);
    return r->get_root_movie();
}

void sprite_instance::display()
{
    if (!get_visible())
        return;
    // A clip bound to a scene node is drawn by that node into its own target.
    if (get_scene_node())
        return;
    // A clip placed after its parent's advance would otherwise be drawn before it was constructed,
    // so its first advance happens here.
    if (!m_has_advanced)
        advance(1.0f);
    if (m_display_list.size() > 0)
    {
        const blend_mode::id mode = get_effect().blend_mode;
        player* owner = get_player();
        // The outermost clip with a blend mode decides for everything inside it. While its mode is
        // on the stack, a nested clip with a mode of its own takes the plain branch and draws
        // under the outer one.
        if (mode != 0 && owner && owner->get_blend_stack().size() == 0)
        {
            owner->get_blend_stack().push_back(mode);
            if (s_render_handler)
                s_render_handler->set_blend_mode(mode);
            m_display_list.display();
            owner->get_blend_stack().pop_back();
            if (s_render_handler)
                s_render_handler->set_blend_mode(0);
        }
        else
            m_display_list.display();
    }
    // Comes after the children, so whatever the callback draws lands on top of them. It runs for a
    // clip with no children too.
    if (has_display_callback())
        do_display_callback();
}

void sprite_instance::update_world_matrix()
{
    // The clip's own matrix comes first, because the children's are built on it. The color
    // transform below keeps the same order.
    character::update_world_matrix();
    for (int i = 0; i < m_display_list.size(); ++i)
        m_display_list.get_character(i)->update_world_matrix();
}

void sprite_instance::update_world_cxform()
{
    character::update_world_cxform();
    for (int i = 0; i < m_display_list.size(); ++i)
        m_display_list.get_character(i)->update_world_cxform();
}

// Gives the box in the parent's space: child boxes are taken through this clip's matrix and
// merged, so 0 to 10 and 5 to 30 make 0 to 30. If no child has any area, the box stays inverted,
// with its minimum above its maximum, and callers have to expect that.
void sprite_instance::get_bound(rect* r)
{
    if (!r)
        return;
    *r = rect(FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX);
    for (int i = 0; i < m_display_list.size(); ++i)
    {
        rect child(FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX);
        m_display_list.get_character(i)->get_bound(&child);
        // Skips children without width or height, whose inverted box would spoil the union.
        // Written as a negated comparison so that NaN is skipped as well.
        if (!(child.m_x_max - child.m_x_min > 0.0f) || !(child.m_y_max - child.m_y_min > 0.0f))
            continue;
        rect mapped;
        mapped.enclose_transformed_rect(get_matrix(), child);
        if (mapped.m_x_min < r->m_x_min)
            r->m_x_min = mapped.m_x_min;
        if (mapped.m_y_min < r->m_y_min)
            r->m_y_min = mapped.m_y_min;
        if (mapped.m_x_max > r->m_x_max)
            r->m_x_max = mapped.m_x_max;
        if (mapped.m_y_max > r->m_y_max)
            r->m_y_max = mapped.m_y_max;
    }
}

bool sprite_instance::hit_test(float x, float y, bool shape_flag)
{
    if (!shape_flag)
    {
        rect bound;
        get_bound(&bound);
        // get_bound answers in the parent's space, so the parent's world matrix brings the box to
        // where the point is given. Visibility plays no part in this form of the test.
        if (character* parent = get_parent())
        {
            rect mapped;
            mapped.enclose_transformed_rect(parent->get_world_matrix(), bound);
            bound = mapped;
        }
        return x >= bound.m_x_min && x <= bound.m_x_max && y >= bound.m_y_min && y <= bound.m_y_max;
    }
    if (!get_visible())
        return false;
    matrix inverse;
    // Undoes this clip's matrix to bring the point into the space its children are placed in.
    // Nested clips repeat the step for their own level.
    inverse.set_inverse(get_matrix());
    const point local = inverse.transform(point(x, y));
    for (int i = 0; i < m_display_list.size(); ++i)
    {
        character* ch = m_display_list.get_character(i);
        if (ch->get_visible() && ch->hit_test(local.m_x, local.m_y))
            return true;
    }
    return false;
}

bool sprite_instance::hit_test(character* other)
{
    if (!other)
        return false;
    rect a;
    get_bound(&a);
    // Both boxes are brought to world space first, since the two clips may have different parents.
    if (character* parent = get_parent())
    {
        rect mapped;
        mapped.enclose_transformed_rect(parent->get_world_matrix(), a);
        a = mapped;
    }
    rect b;
    other->get_bound(&b);
    if (character* parent = other->get_parent())
    {
        rect mapped;
        mapped.enclose_transformed_rect(parent->get_world_matrix(), b);
        b = mapped;
    }
    // The boxes meet unless there is a gap along one axis. Touching edges count as a hit: 0 to 10
    // and 10 to 20 overlap at 10.
    return !(a.m_x_max < b.m_x_min || b.m_x_max < a.m_x_min || a.m_y_max < b.m_y_min || b.m_y_max < a.m_y_min);
}

character* sprite_instance::get_topmost_mouse_entity(float x, float y)
{
    if (!get_visible())
        return nullptr;
    // A clip shown on a 3D surface is touched where the touch meets that surface, wherever the
    // pointer is on the screen.
    if (scene_node* node = get_scene_node())
        node->get_local_mouse(this, x, y);
    matrix inverse;
    inverse.set_inverse(get_matrix());
    const point local = inverse.transform(point(x, y));
    const int count = m_display_list.size();

    bool hit = false;
    character* found = nullptr;
    character* last = nullptr;
    // Goes from the end of the list, where the topmost child is, down to the bottom.
    for (int i = count - 1; i >= 0; --i)
    {
        character* ch = m_display_list.get_character(i);
        if (!ch || !ch->get_visible())
            continue;
        last = ch->get_topmost_mouse_entity(local.m_x, local.m_y);
        if (last)
        {
            hit = true;
            // A child that is hit but can't take the event doesn't end the search, because one
            // beneath it may. The hit is still remembered for the decision after the loop.
            if (last->can_handle_mouse_event())
            {
                found = last;
                break;
            }
        }
        // A child named hitzone closes the search whether or not it was hit: children beneath it
        // are not asked.
        if (ch->get_name() == "hitzone")
            break;
    }
    if (!hit)
        return nullptr;
    // A clip that takes mouse events answers in place of its children, so its parts act as one
    // target. It must have been hit through some child, though.
    if (can_handle_mouse_event())
        return this;
    return found ? found : last;
}

bool sprite_instance::can_handle_mouse_event()
{
    // Being disabled outweighs everything else. After that the clip's own handler decides, and the
    // registered filter is asked last.
    if (!is_enabled())
        return false;
    if (get_mouse_handler())
        return true;
    return sprite_can_handle_mouse_event(this);
}

bool sprite_instance::is_enabled() const
{
    if (!m_enabled)
        return false;
    // Disabling a clip disables all that is nested in it, since the question is passed up through
    // the parents.
    character* parent = get_parent();
    return parent ? parent->is_enabled() : true;
}

void sprite_instance::dump(zu_string& indent)
{
    indent += "  ";
    std::printf("%s*** movieclip 0x%p ***\n", indent.c_str(), static_cast<void*>(this));
    as_object::dump(indent);
    m_display_list.dump(indent);
    // Takes off the two spaces added above, so the caller gets its indent back unchanged while the
    // children were printed one step deeper.
    indent.resize(indent.length() - 2);
}

// Text fields made by script.

character* sprite_instance::create_text_field(const zu_string& name, int depth, int x, int y, int width, int height)
{
    player* owner = get_player();
    if (!owner)
        return nullptr;
    smart_ptr<edit_text_character_def> def = new (swf::MEMHINT_DEFAULT) edit_text_character_def(owner, width, height);
    if (!def)
        return nullptr;
    smart_ptr<edit_text_character> field = owner->create_edit_text_character(def.get_ptr(), this, 0);
    if (!field)
        return nullptr;
    field->set_name(name);
    // The position goes into the translation column, at 20 units to the pixel: x = 15 becomes 300.
    matrix m;
    // Whole pixels; in double, so that no pixel count overflows on its way to twips.
    m.m_[0][2] = static_cast<float>(x * 20.0);
    m.m_[1][2] = static_cast<float>(y * 20.0);
    m_display_list.add_display_object(field.get_ptr(), depth, true, nullptr, nullptr, nullptr, 0.0f, 0);
    // The field was added with a null matrix, so its position is set once it is in the list.
    field->set_matrix(m);
    return field.get_ptr();
}

} // namespace reel
