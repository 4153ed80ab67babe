#pragma once
// The Color class: new Color(clip) tints a display character through the multipliers of its
// colour transform. setRGB keeps the character's current offsets and alpha; setTransform starts
// from the colour transform the character had when the Color object was made.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class character;
class player;
struct fn_call;

class as_color : public as_object
{
public:
    as_color(player* owner, character* target);
    ~as_color() override;

    bool is(int code) const override { return code == 17 || code == 0; }

    // Null once the character has died (the dead link is released).
    character* get_target();
    const cxform& get_saved() const { return m_saved; }

private:
    weak_ptr<character> m_target;
    cxform m_saved;
};

// One channel multiplier in 0..255 units, as getRGB and getTransform report it: the low 8 bits
// of ceil(m x 255), a negative value counting as 0.
unsigned color_channel(float multiplier);

void as_global_color_ctor(const fn_call& fn);
void as_color_getRGB(const fn_call& fn);
void as_color_setRGB(const fn_call& fn);
void as_color_gettransform(const fn_call& fn);
void as_color_settransform(const fn_call& fn);

} // namespace reel
