/*
 * Ties script sound objects to the installed sound handler by an integer sample id. Attaching or
 * loading sets the id and records whether the object owns it; starting, stopping, volume and
 * position then pass that id on. The handler is fetched anew for each operation, so none is kept
 * between calls. An operation that lacks what it needs returns without changing the object's
 * sound.
 */
#include "src/libs/reel/src/as_sound.h"

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/sound.h"

namespace reel {

namespace {

as_sound* get_sound(const fn_call& fn)
{
    return fn.m_this_ptr && fn.m_this_ptr->is(18) ? static_cast<as_sound*>(fn.m_this_ptr) : nullptr;
}

void add_method(as_object* object, const char* name, as_c_function_ptr native)
{
    as_value v;
    v.set_as_c_function(native);
    object->builtin_member(zu_stringi(name), v);
}

} // namespace

// Gives back a sample that came from loadSound; an attached one is left alone.
as_sound::~as_sound() { take(-1, false); }

void as_sound::take(int id, bool loaded)
{
    // Only owned ids are released, and before the id is overwritten, as it would be lost
    // otherwise. If loadSound gave 7 and attachSound then brings 3, sample 7 is released and 3 is
    // kept as not owned, so a later change releases nothing.
    if (m_is_loaded && m_id >= 0)
        if (sound_handler* handler = get_sound_handler())
            handler->release_sample(m_id);
    m_id = id;
    m_is_loaded = loaded;
}

void as_global_sound_ctor(const fn_call& fn)
{
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    smart_ptr<as_sound> sound = new (swf::MEMHINT_DEFAULT) as_sound(owner);
    if (!sound)
        return;
    if (fn.m_nargs >= 1 && fn.m_env)
    {
        // An argument that does not lead to a character leaves m_target empty, and sound_attach
        // then falls back to the environment's target.
        as_object* target = fn.m_env->find_target(fn.arg(0));
        if (target && target->is(1))
            sound->m_target = static_cast<character*>(target);
    }
    add_method(sound.get_ptr(), "attachSound", sound_attach);
    add_method(sound.get_ptr(), "start", sound_start);
    add_method(sound.get_ptr(), "stop", sound_stop);
    add_method(sound.get_ptr(), "setVolume", sound_volume);
    add_method(sound.get_ptr(), "loadSound", sound_load);
    // The position is a property with a getter and an empty setter, so script reads it as a plain
    // member and get_position asks the handler at each read.
    as_value getter;
    getter.set_as_c_function(get_position);
    smart_ptr<as_property> prop = new (swf::MEMHINT_DEFAULT) as_property(getter, as_value());
    if (prop)
    {
        as_value v;
        v.set_as_property(prop.get_ptr());
        sound->builtin_member(zu_stringi("position"), v);
    }
    if (fn.m_result)
        fn.m_result->set_as_object(sound.get_ptr());
}

void sound_attach(const fn_call& fn)
{
    if (fn.m_nargs < 1)
    {
        log_error("attach sound needs one argument\n");
        return;
    }
    as_sound* sound = get_sound(fn);
    if (!sound)
        return;
    character* ch = sound->m_target.get_ptr();
    if (!ch)
    {
        // The weak reference is empty when no character was given or the character is gone. The
        // calling environment's target serves for this call only and is not stored.
        sound->m_target = nullptr;
        ch = fn.m_env ? fn.m_env->get_target() : nullptr;
    }
    if (!ch)
        return;
    const zu_string name(fn.arg(0).is_string() ? fn.arg(0).to_string() : "");
    character_def* res = ch->find_exported_resource(name);
    if (!res)
        return;
    // Exported names can belong to other kinds of resource, so the type test has to precede the
    // cast to sound_sample below.
    if (!res->is(13))
    {
        log_error("sound sample is NULL\n");
        return;
    }
    // The id belongs to the library's sample, so it is taken as not owned; releasing it here would
    // take it from other users of that sample.
    sound->take(static_cast<sound_sample*>(res)->get_handler_id(), false);
}

void sound_start(const fn_call& fn)
{
    as_sound* sound = get_sound(fn);
    sound_handler* handler = get_sound_handler();
    if (!sound || !handler)
        return;
    // The loop count is the second argument and 0 when it is left out; the first argument is not
    // read.
    const int loops = fn.m_nargs >= 2 ? int_arg(fn, 1) : 0;
    handler->start_sample(sound->m_id, loops);
}

void sound_stop(const fn_call& fn)
{
    as_sound* sound = get_sound(fn);
    if (sound_handler* handler = get_sound_handler(); sound && handler)
        handler->stop_sample(sound->m_id);
}

void sound_volume(const fn_call& fn)
{
    if (fn.m_nargs < 1)
    {
        log_error("set volume of sound needs one argument\n");
        return;
    }
    as_sound* sound = get_sound(fn);
    if (!sound)
        return;
    // Truncated first (NaN gives 0), then held to 0..100.
    const int volume = int_arg(fn, 0);
    // Values out of range are dropped, not clamped: 150 leaves the volume as it was, while 100.7
    // has become 100 and is accepted.
    if (volume < 0 || volume > 100)
        return;
    if (sound_handler* handler = get_sound_handler())
        handler->set_volume(sound->m_id, volume);
}

void sound_load(const fn_call& fn)
{
    as_sound* sound = get_sound(fn);
    sound_handler* handler = get_sound_handler();
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    if (fn.m_nargs < 2 || !sound || !handler || !owner)
        return;
    // The path is resolved against the player's working directory before the handler sees it.
    const zu_string path =
        get_full_url(zu_string(owner->get_workdir()), fn.arg(0).is_string() ? fn.arg(0).to_string() : "");
    const int id = handler->load_sound(path.c_str());
    // A failed load returns before take, so the object keeps its earlier sound and the ownership
    // of it.
    if (id < 0)
        return;
    sound->take(id, true);
}

void get_position(const fn_call& fn)
{
    as_sound* sound = get_sound(fn);
    sound_handler* handler = get_sound_handler();
    if (sound && handler && fn.m_result)
        fn.m_result->set_double(handler->get_position(sound->m_id));
}

} // namespace reel
