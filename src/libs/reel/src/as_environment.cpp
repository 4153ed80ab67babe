#include "src/libs/reel/src/as_environment.h"

#include <cstring>

#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/script_heap.h"

namespace reel {

namespace {

// The special variable names that lookups answer after the target's members.
enum special_name
{
    SPECIAL_NONE,
    SPECIAL_THIS,
    SPECIAL_ROOT,
    SPECIAL_GLOBAL,
    SPECIAL_STAGE
};

special_name get_special_name(const zu_string& name)
{
    const char* text = name.c_str();
    if (zu_string::stricmp(text, "this") == 0)
        return SPECIAL_THIS;
    if (zu_string::stricmp(text, "_root") == 0 || zu_string::stricmp(text, "_level0") == 0)
        return SPECIAL_ROOT;
    if (zu_string::stricmp(text, "_global") == 0)
        return SPECIAL_GLOBAL;
    if (zu_string::stricmp(text, "Stage") == 0)
        return SPECIAL_STAGE;
    return SPECIAL_NONE;
}

} // namespace

as_environment::as_environment(player* owner) : m_player(owner) {}

as_environment::~as_environment() {}

player* as_environment::get_player() const { return m_player.get_ptr(); }

as_value as_environment::pop()
{
    as_value top_value = m_stack.back();
    m_stack.resize(m_stack.size() - 1);
    return top_value;
}

character* as_environment::get_target() const { return object_to_character(m_target.get_ptr()); }

void as_environment::set_target(character* target) { m_target = character_to_object(target); }

void as_environment::set_target(const as_value& target, character* start)
{
    if (target.is_string())
    {
        if (target.to_zu_string().length() == 0)
        {
            set_target(start);
            return;
        }
        if (character* ch = object_to_character(find_target(target.to_zu_string().c_str())))
            set_target(ch);
        return;
    }
    if (target.is_object())
    {
        if (character* ch = object_to_character(find_target(target)))
            set_target(ch);
    }
}

as_object* as_environment::find_target(const char* path) const
{
    return m_target ? m_target->find_target(path) : nullptr;
}

as_object* as_environment::find_target(const as_value& v) const
{
    return m_target ? m_target->find_target(v) : nullptr;
}

bool as_environment::get_member(const zu_stringi& name, as_value* out) const
{
    return m_target && m_target->get_member(name, out);
}

void as_environment::set_member(const zu_stringi& name, const as_value& v)
{
    if (m_target)
        m_target->set_member(name, v);
}

int as_environment::find_local(const zu_string& name, bool ignore_barrier) const
{
    for (int i = m_local_frames.size() - 1; i >= 0; --i)
    {
        const frame_slot& slot = m_local_frames[i];
        if (slot.m_name.length() == 0)
        {
            if (!ignore_barrier)
                return -1;
            continue;
        }
        if (slot.m_name == name)
            return i;
    }
    return -1;
}

void as_environment::add_local(const zu_string& name, const as_value& v) { m_local_frames.push_back(frame_slot(name, v)); }

void as_environment::declare_local(const zu_string& name)
{
    if (find_local(name, false) < 0)
        add_local(name, as_value());
}

void as_environment::set_local(const zu_string& name, const as_value& v)
{
    const int index = find_local(name, false);
    if (index >= 0)
        m_local_frames[index].m_value = v;
    else
        add_local(name, v);
}

as_value as_environment::get_variable_raw(const zu_string& name, const array<with_stack_entry>& with_stack,
                                          int* with_index) const
{
    const zu_stringi& member_name = static_cast<const zu_stringi&>(name);
    as_value result;
    for (int i = with_stack.size() - 1; i >= 0; --i)
    {
        as_object* object = with_stack[i].m_object.get_ptr();
        if (object && object->get_member(member_name, &result))
        {
            if (with_index)
                *with_index = i;
            return result;
        }
    }
    const int local = find_local(name, true);
    if (local >= 0)
        return m_local_frames[local].m_value;
    if (m_target && m_target->get_member(member_name, &result))
        return result;
    script_heap* heap = get_script_heap(get_player());
    switch (get_special_name(name))
    {
    case SPECIAL_THIS:
        result.set_as_object(get_target() ? m_target.get_ptr() : nullptr);
        return result;
    case SPECIAL_ROOT:
        result.set_as_object(heap ? heap->get_root_movie() : nullptr);
        return result;
    case SPECIAL_GLOBAL:
        result.set_as_object(heap ? heap->get_global() : nullptr);
        return result;
    case SPECIAL_STAGE:
        result.set_as_object(heap ? heap->get_stage() : nullptr);
        return result;
    case SPECIAL_NONE:
        break;
    }
    as_object* global = heap ? heap->get_global() : nullptr;
    if (global && global->get_member(member_name, &result))
        return result;
    return as_value();
}

void as_environment::set_variable_raw(const zu_string& name, const as_value& v,
                                      const array<with_stack_entry>& with_stack)
{
    const zu_stringi& member_name = static_cast<const zu_stringi&>(name);
    for (int i = with_stack.size() - 1; i >= 0; --i)
    {
        as_object* object = with_stack[i].m_object.get_ptr();
        as_value existing;
        if (object && object->get_member(member_name, &existing))
        {
            object->set_member(member_name, v);
            return;
        }
    }
    const int local = find_local(name, true);
    if (local >= 0)
    {
        m_local_frames[local].m_value = v;
        return;
    }
    if (m_target)
    {
        m_target->set_member(member_name, v);
        return;
    }
    add_local(name, v);
}

as_value as_environment::get_variable(const zu_string& name, const array<with_stack_entry>& with_stack,
                                      int* with_index) const
{
    zu_string path, var;
    if (!parse_path(name, &path, &var))
        return get_variable_raw(name, with_stack, with_index);
    as_object* object = find_target(path.c_str());
    if (!object)
    {
        script_heap* heap = get_script_heap(get_player());
        as_object* global = heap ? heap->get_global() : nullptr;
        object = global ? global->find_target(path.c_str()) : nullptr;
    }
    as_value result;
    if (object)
    {
        smart_ptr<as_object> hold(object);
        object->get_member(static_cast<const zu_stringi&>(var), &result);
    }
    return result;
}

void as_environment::set_variable(const zu_string& name, const as_value& v, const array<with_stack_entry>& with_stack)
{
    zu_string path, var;
    if (!parse_path(name, &path, &var))
    {
        set_variable_raw(name, v, with_stack);
        return;
    }
    as_object* object = find_target(path.c_str());
    if (object_to_character(object))
        object->set_member(static_cast<const zu_stringi&>(var), v);
}

bool as_environment::parse_path(const zu_string& var_path, zu_string* path, zu_string* var)
{
    const char* text = var_path.c_str();
    const int length = var_path.length();
    const char* colon = std::strrchr(text, ':');
    if (colon)
    {
        const int at = static_cast<int>(colon - text);
        *var = colon + 1;
        int path_length = at;
        // "/a/:x" names x in "/a": the slash before the colon is not part of the path, unless
        // the path is the lone "/" of the root.
        if (at >= 2 && text[at - 1] == '/')
            --path_length;
        *path = zu_string(text, path_length);
        return true;
    }
    const char* dot = std::strrchr(text, '.');
    if (dot)
    {
        const int at = static_cast<int>(dot - text);
        *var = zu_string(dot + 1, length - at - 1);
        *path = zu_string(text, at);
        return true;
    }
    return false;
}

const char* as_environment::next_slash_or_dot(const char* path)
{
    for (const char* p = path; p && *p; ++p)
    {
        if (*p == '/')
            return p;
        if (*p == '.')
        {
            if (p[1] == '.')
            {
                ++p;
                continue;
            }
            return p;
        }
    }
    return nullptr;
}

namespace {

void clear_value(as_value& v, as_object* target, as_object::visited_set* visited)
{
    as_object* object = v.to_object();
    if (!object)
        return;
    if (object == target)
        v.set_undefined();
    else
        object->clear_refs(visited, target);
}

} // namespace

void as_environment::clear_refs(as_object::visited_set* visited, as_object* target)
{
    if (m_target.get_ptr() == target)
        m_target = nullptr;
    for (int i = 0; i < m_local_frames.size(); ++i)
        clear_value(m_local_frames[i].m_value, target, visited);
    for (int i = 0; i < m_stack.size(); ++i)
        clear_value(m_stack[i], target, visited);
    for (as_value& v : m_global_register)
        clear_value(v, target, visited);
    for (int i = 0; i < m_local_register.size(); ++i)
        clear_value(m_local_register[i], target, visited);
}

character* as_environment::load_file(const char* url, const as_value& target)
{
    (void)url, (void)target;
    return nullptr;
}

} // namespace reel
