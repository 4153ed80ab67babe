#pragma once
// The timeline tags that change a clip's display list: place, move and replace
// (PlaceObject, PlaceObject2, PlaceObject3), remove (RemoveObject, RemoveObject2) and the
// background colour, executed forwards and, while a clip seeks back, in reverse.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/execute_tag.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class player;
class stream;
class movie_definition_sub;
struct effect;
struct swf_event;

// One tag is one block: this header followed by only the parts the tag carries.
class place_object_2 : public execute_tag
{
public:
    enum place_type
    {
        PLACE = 0,
        MOVE = 1,
        REPLACE = 2
    };

    // Reads a PlaceObject (4), PlaceObject2 (26) or PlaceObject3 (70) body; null only without
    // memory. Records the previous matrix and colour transform at the depth and points m's
    // per-depth tables at this tag's own.
    static place_object_2* read(player* owner, stream* in, int tag_type, int movie_version, movie_definition_sub* m);
    ~place_object_2() override;

    void execute(character* m) override;
    void execute_state(character* m) override { execute(m); }
    void execute_state_reverse(character* m, int frame) override;
    int get_depth_id_of_replace_or_add_tag() const override;
    int get_depth() const override { return m_depth; }
    bool is_place_tag() const override { return true; }

    int get_place_type() const { return m_place_type; }
    int get_character_id() const { return m_character_id; }
    int get_clip_depth() const { return m_clip_depth; }
    int get_ratio() const { return m_ratio; }
    int get_tag_type() const { return m_tag_type; }
    // Null when the tag has no such part.
    const matrix* get_matrix() const { return part<matrix>(m_matrix_position); }
    const cxform* get_cxform() const { return part<cxform>(m_cxform_position); }
    const zu_string* get_name() const { return part<zu_string>(m_name_position); }
    const effect* get_effect() const { return part<effect>(m_effect_position); }
    const array<swf_event*>* get_event_handlers() const { return part<array<swf_event*>>(m_event_position); }
    const matrix* get_previous_matrix() const { return m_previous_matrix; }
    const cxform* get_previous_cxform() const { return m_previous_cxform; }

private:
    place_object_2() = default;
    template<class T>
    T* part(std::uint8_t position) const
    {
        return position ? reinterpret_cast<T*>(const_cast<char*>(reinterpret_cast<const char*>(this)) + position)
                        : nullptr;
    }

    std::uint8_t m_name_position = 0;
    std::uint8_t m_cxform_position = 0;
    std::uint8_t m_matrix_position = 0;
    std::uint8_t m_effect_position = 0;
    std::uint8_t m_event_position = 0;
    std::uint8_t m_place_type = PLACE;
    std::uint16_t m_ratio = 0;
    std::uint16_t m_depth = 0;
    std::uint16_t m_character_id = 0;
    std::uint16_t m_clip_depth = 0;
    std::uint16_t m_tag_type = 0;
    const cxform* m_previous_cxform = nullptr;
    const matrix* m_previous_matrix = nullptr;
};

class remove_object_2 : public execute_tag
{
public:
    void read(stream* in, int tag_type);
    void execute(character* m) override;
    void execute_state(character* m) override { execute(m); }
    void execute_state_reverse(character* m, int frame) override;
    bool is_remove_tag() const override { return true; }

    int m_depth = 0;
    int m_id = -1;
};

class set_background_color : public execute_tag
{
public:
    void read(stream* in);
    void execute(character* m) override;
    void execute_state(character* m) override { execute(m); }

    rgba m_color;
};

void place_object_2_loader(stream* in, int tag_type, movie_definition_sub* m);
void remove_object_2_loader(stream* in, int tag_type, movie_definition_sub* m);
void set_background_color_loader(stream* in, int tag_type, movie_definition_sub* m);

} // namespace reel
