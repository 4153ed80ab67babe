#pragma once
// A timeline tag: built once by the loaders, executed against the clip that enters its frame,
// forwards or (while seeking to an earlier frame) backwards.

namespace reel {

class character;

class execute_tag
{
public:
    virtual ~execute_tag() {}
    virtual void execute(character* m) { (void)m; }
    virtual void execute_state(character* m) { (void)m; }
    virtual void execute_state_reverse(character* m, int frame)
    {
        (void)frame;
        execute_state(m);
    }
    virtual bool is_remove_tag() const { return false; }
    virtual bool is_action_tag() const { return false; }
    virtual int get_depth_id_of_replace_or_add_tag() const { return -1; }
    virtual int get_depth() const { return -1; }
    virtual int get_action_offset() const { return -1; }
    virtual bool is_place_tag() const { return false; }
};

} // namespace reel
