#pragma once
// The display-object base as the timeline tags reach it: the display-list operations that a
// movie clip implements. Display objects and display lists are not built yet: the base does
// nothing, finds no earlier tag and reports an opaque background.

#include "src/libs/reel/src/as_object_interface.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class execute_tag;
struct effect;
struct swf_event;

class character : public as_object_interface
{
public:
    bool is(int code) const override { return code == 1 || code == 0; }

    // The dictionary id the instance was made from; -1 for the root movie.
    virtual int get_id() const { return -1; }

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
    virtual void remove_display_object(int depth, int character_id) { (void)depth, (void)character_id; }
    virtual execute_tag* find_previous_replace_or_add_tag(int frame, int depth, int character_id)
    {
        (void)frame, (void)depth, (void)character_id;
        return nullptr;
    }
    virtual float get_background_alpha() const { return 1.0f; }
    virtual void set_background_color(const rgba& color) { (void)color; }
};

} // namespace reel
