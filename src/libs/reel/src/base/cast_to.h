#pragma once
// Checked downcasts of script and display objects by their script type codes.

namespace reel {

class as_object_interface;
class character;
class sprite_instance;
class as_function;
class as_c_function;
class as_s_function;
class movie_def_impl;
class as_key;
class as_array;
class as_color;
class as_sound;
class as_point;
class as_matrix;
class as_listener;
class as_date;
class as_mcloader;

// The type code that the object's `is` test takes for a class.
template<class T>
struct cast_type_code;

#define REEL_CAST_TYPE_CODE(type, value) \
    template<> \
    struct cast_type_code<type> \
    { \
        static constexpr int code = value; \
    }
REEL_CAST_TYPE_CODE(character, 1);
REEL_CAST_TYPE_CODE(sprite_instance, 2);
REEL_CAST_TYPE_CODE(as_function, 4);
REEL_CAST_TYPE_CODE(as_c_function, 5);
REEL_CAST_TYPE_CODE(as_s_function, 6);
REEL_CAST_TYPE_CODE(movie_def_impl, 8);
REEL_CAST_TYPE_CODE(as_key, 15);
REEL_CAST_TYPE_CODE(as_array, 16);
REEL_CAST_TYPE_CODE(as_color, 17);
REEL_CAST_TYPE_CODE(as_sound, 18);
REEL_CAST_TYPE_CODE(as_point, 25);
REEL_CAST_TYPE_CODE(as_matrix, 26);
REEL_CAST_TYPE_CODE(as_listener, 30);
REEL_CAST_TYPE_CODE(as_date, 31);
REEL_CAST_TYPE_CODE(as_mcloader, 36);

// The object as a T when its `is` test accepts T's type code, else null (null stays null
// without asking).
template<class T, class Object>
T* cast_to(Object* object)
{
    if (!object || !object->is(cast_type_code<T>::code))
        return nullptr;
    return static_cast<T*>(object);
}

} // namespace reel
