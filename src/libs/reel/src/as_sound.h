#pragma once
// The Sound class: plays sounds of a movie's library or from files through the installed sound
// handler. Without a usable handler every playing operation does nothing.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/smart_ptr.h"

namespace reel {

struct fn_call;
class character;

class as_sound : public as_object
{
public:
    explicit as_sound(player* owner) : as_object(owner) {}
    ~as_sound() override;

    bool is(int code) const override { return code == 18 || code == 0; }

    // The handler's id of the sound played; -1 for none.
    int m_id = -1;
    // The id came from loadSound: this object owns the sound and releases it.
    bool m_is_loaded = false;
    // The character whose library attachSound searches.
    weak_ptr<character> m_target;

    // Releases an owned sound and takes the new id.
    void take(int id, bool loaded);
};

void as_global_sound_ctor(const fn_call& fn);
void sound_attach(const fn_call& fn);
void sound_start(const fn_call& fn);
void sound_stop(const fn_call& fn);
void sound_volume(const fn_call& fn);
void sound_load(const fn_call& fn);
void get_position(const fn_call& fn);

} // namespace reel
