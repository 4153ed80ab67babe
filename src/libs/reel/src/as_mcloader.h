#pragma once
// The MovieClipLoader: loads a movie file into a target clip and tells its listeners about the
// load (onLoadStart, onLoadError, onLoadInit, onLoadProgress, onLoadComplete). The file is read
// whole by loadClip; the loader's advance, run by the root while the loader is among its
// advance listeners, puts the movie in the target's place and sends the later events.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/listener.h"

namespace reel {

struct fn_call;
class character;
class movie_def_impl;

class as_mcloader : public as_object
{
public:
    struct loadable_movie
    {
        smart_ptr<movie_def_impl> m_movie;
        weak_ptr<character> m_target;
        // The clip that took the target's place; the display list owns it, so it is held weakly.
        weak_ptr<character> m_loaded;
    };

    explicit as_mcloader(player* owner);
    ~as_mcloader() override;

    bool is(int code) const override { return code == 36 || code == 0; }
    void advance(float dt) override;

    listener& get_listeners() { return m_listeners; }
    array<loadable_movie>& get_loads() { return m_loads; }
    // Sends the event to a snapshot of the live listeners with the arguments.
    void broadcast(int event, const as_value* args, int nargs);
    // Puts the loader on (or takes it off) the running movie's advance listeners.
    void enrol(bool on);

private:
    listener m_listeners;
    array<loadable_movie> m_loads;
};

void as_global_mcloader_ctor(const fn_call& fn);
void as_mcloader_addlistener(const fn_call& fn);
void as_mcloader_removelistener(const fn_call& fn);
void as_mcloader_loadclip(const fn_call& fn);
void as_mcloader_unloadclip(const fn_call& fn);
void as_mcloader_getprogress(const fn_call& fn);

} // namespace reel
