/*
 * Loads movies for scripts and reports on them to listeners. loadClip creates the movie
 * definition, queues it with its target and announces the start, or announces an error and queues
 * nothing. advance then walks the queue: it swaps the movie into the target's place once a frame
 * is there, reports progress, and drops the entry when all bytes are in. addListener enrols the
 * loader for advance calls, and advance takes it off again when it finds the queue empty. Every
 * event goes out through broadcast.
 */
#include "src/libs/reel/src/as_mcloader.h"

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"

namespace reel {

namespace {

void add_method(as_object* object, const char* name, as_c_function_ptr native)
{
    as_value v;
    v.set_as_c_function(native);
    object->builtin_member(zu_stringi(name), v);
}

// The call's loader, or null when its this is something else.
as_mcloader* get_loader(const fn_call& fn)
{
    return fn.m_this_ptr && fn.m_this_ptr->is(36) ? static_cast<as_mcloader*>(fn.m_this_ptr) : nullptr;
}

void set_result(const fn_call& fn, bool b)
{
    if (fn.m_result)
        fn.m_result->set_bool(b);
}

} // namespace

as_mcloader::as_mcloader(player* owner) : as_object(owner)
{
    add_method(this, "addListener", as_mcloader_addlistener);
    add_method(this, "removeListener", as_mcloader_removelistener);
    add_method(this, "loadClip", as_mcloader_loadclip);
    add_method(this, "unloadClip", as_mcloader_unloadclip);
    add_method(this, "getProgress", as_mcloader_getprogress);
}

as_mcloader::~as_mcloader() { m_loads.clear(); }

void as_mcloader::enrol(bool on)
{
    // Without a player or a running root there is nothing to enrol with, and the call does
    // nothing.
    player* owner = get_player();
    root* r = owner ? owner->get_root() : nullptr;
    if (!r)
        return;
    if (on)
        r->get_frame_listeners().add(this);
    else
        r->get_frame_listeners().remove(this);
}

void as_mcloader::broadcast(int event, const as_value* args, int nargs)
{
    event_id ev;
    ev.m_id = static_cast<std::uint8_t>(event);
    // The event's handler name is also the member looked up on each listener; an event without a
    // name is not sent.
    const zu_stringi& name = ev.get_function_name();
    if (name.length() == 0)
        return;
    // A snapshot: handlers may add or remove listeners meanwhile.
    array<smart_ptr<as_object>> snapshot;
    for (int i = 0, n = m_listeners.size(); i < n; ++i)
        if (as_object* o = m_listeners[i])
            snapshot.push_back(smart_ptr<as_object>(o));
    // The snapshot's strong references keep each listener alive until its handler has returned,
    // even if an earlier handler let go of it.
    for (int i = 0; i < snapshot.size(); ++i)
    {
        as_object* target = snapshot[i].get_ptr();
        as_value method;
        // A listener needs only the handlers it cares about; those without this one are skipped.
        if (!target->get_member(name, &method))
            continue;
        as_environment env(target->get_player());
        // Arguments are pushed last first, so args[0] ends up on top of the stack, at the index
        // passed to call_method. Each listener gets a new environment and so a stack of its own.
        for (int a = nargs - 1; a >= 0; --a)
            env.push(args[a]);
        call_method(method, &env, as_value(target), nargs, env.get_top_index(), name.c_str());
    }
}

void as_mcloader::advance(float dt)
{
    (void)dt;
    // A handler may drop the last reference to the loader while this loop is still using its
    // members.
    smart_ptr<as_object> hold(this);
    if (m_loads.size() == 0)
    {
        enrol(false);
        return;
    }
    // There is no increment here: a finished entry is removed and the next one moves into its
    // index, so only an entry that stays in the queue advances i.
    for (int i = 0; i < m_loads.size();)
    {
        as_value args[3];
        args[0].set_as_object(m_loads[i].m_loaded.get_ptr());
        // A strong reference of its own, because the entry may be removed, here or by a handler,
        // while the movie is still needed for the byte counts and the comparison below.
        smart_ptr<movie_def_impl> movie = m_loads[i].m_movie;
        // The swap needs at least one loaded frame, and an entry whose new clip is alive is not
        // swapped again.
        if (movie->get_loading_frame() >= 1 && !m_loads[i].m_loaded.get_ptr())
        {
            character* target = m_loads[i].m_target.get_ptr();
            if (!target)
                m_loads[i].m_target = nullptr;
            else if (target->is(2))
            {
                // Holds the old clip through replace_me, which puts another in its place and may
                // release the display list's reference.
                smart_ptr<character> keep(target);
                m_loads[i].m_loaded = static_cast<sprite_instance*>(target)->replace_me(movie.get_ptr());
            }
            broadcast(event_id::LOAD_INIT, args, 1);
            // The handlers may have changed the loads.
            if (i >= m_loads.size() || m_loads[i].m_movie != movie)
                continue;
        }
        args[1].set_double(movie->get_loaded_bytes());
        args[2].set_double(movie->get_file_bytes());
        // With 400 of 1000 bytes loaded the listeners hear progress and the entry waits for the
        // next advance; at 1000 of 1000 they hear progress and then completion.
        if (movie->get_loaded_bytes() < movie->get_file_bytes())
        {
            broadcast(event_id::LOAD_PROGRESS, args, 3);
            ++i;
            continue;
        }
        // Removed before the events go out, so handlers find the queue without the finished entry
        // and may add loads of their own. The index is not used afterwards without a new size
        // check.
        m_loads.remove(i);
        broadcast(event_id::LOAD_PROGRESS, args, 3);
        broadcast(event_id::LOAD_COMPLETE, args, 3);
    }
}

void as_global_mcloader_ctor(const fn_call& fn)
{
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    smart_ptr<as_mcloader> loader = new (swf::MEMHINT_DEFAULT) as_mcloader(owner);
    if (fn.m_result && loader)
        fn.m_result->set_as_object(loader.get_ptr());
}

void as_mcloader_addlistener(const fn_call& fn)
{
    as_mcloader* loader = get_loader(fn);
    if (!loader || fn.m_nargs != 1)
    {
        set_result(fn, false);
        return;
    }
    // An argument that is not an object adds nothing, but the call still answers true and enrols
    // the loader.
    if (fn.arg(0).is_object())
        loader->get_listeners().add(fn.arg(0).to_object());
    set_result(fn, true);
    loader->enrol(true);
}

void as_mcloader_removelistener(const fn_call& fn)
{
    as_mcloader* loader = get_loader(fn);
    if (!loader || fn.m_nargs != 1)
    {
        set_result(fn, false);
        return;
    }
    loader->get_listeners().remove(fn.arg(0).to_object());
    set_result(fn, true);
}

void as_mcloader_loadclip(const fn_call& fn)
{
    // False is stored first so that each early return reports failure; only a queued load changes
    // it to true.
    set_result(fn, false);
    as_mcloader* loader = get_loader(fn);
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    if (!loader || fn.m_nargs != 2 || !owner)
        return;
    as_value args[2];
    // A first argument that is not a string is not converted: it counts as empty text.
    const char* text = fn.arg(0).is_string() ? fn.arg(0).to_string() : "";
    // A relative name is resolved against the player's working directory.
    const zu_string path = get_full_url(zu_string(owner->get_workdir()), text);
    movie_def_impl* movie = owner->create_movie(path.c_str());
    // Only whole movie definitions are queued: anything else could never be advanced.
    if (!movie || !movie->is(8))
    {
        args[1].set_string("URLNotFound");
        loader->broadcast(event_id::LOAD_ERROR, args, 2);
        return;
    }
    as_mcloader::loadable_movie load;
    load.m_movie = movie;
    // The target may be given as a path or as an object. If no character is found the load is
    // queued all the same, with an empty target.
    as_object* target = fn.m_env->find_target(fn.arg(1));
    if (target && target->is(1))
        load.m_target = static_cast<character*>(target);
    // Queued before the start event, so a handler that looks at the loads already finds this one.
    loader->get_loads().push_back(load);
    loader->broadcast(event_id::LOAD_START, args, 1);
    set_result(fn, true);
}

void as_mcloader_unloadclip(const fn_call& fn)
{
    if (fn.m_nargs != 1 || !fn.m_env)
    {
        set_result(fn, false);
        return;
    }
    // Goes through the environment, so neither the loader nor its queue takes part. The true
    // stored below says that the request was passed on, not how it ended.
    fn.m_env->load_file("", fn.arg(0));
    set_result(fn, true);
}

void as_mcloader_getprogress(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    // The counts come from the clip passed in, not from the loader's queue, so this is not looked
    // at. Anything but exactly one clip argument answers null.
    as_object* clip = fn.m_nargs == 1 ? fn.arg(0).to_object() : nullptr;
    if (!clip || !clip->is(2) || !fn.m_env)
    {
        fn.m_result->set_as_object(nullptr);
        return;
    }
    sprite_instance* sprite = static_cast<sprite_instance*>(clip);
    smart_ptr<as_object> progress = new (swf::MEMHINT_DEFAULT) as_object(fn.m_env->get_player());
    if (!progress)
    {
        fn.m_result->set_as_object(nullptr);
        return;
    }
    progress->set_member(zu_stringi("bytesLoaded"), as_value(sprite->get_loaded_bytes()));
    progress->set_member(zu_stringi("bytesTotal"), as_value(sprite->get_file_bytes()));
    fn.m_result->set_as_object(progress.get_ptr());
}

} // namespace reel
