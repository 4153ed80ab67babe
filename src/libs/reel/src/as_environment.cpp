/*
 * Resolves the names, paths and targets that scripts use, and swaps a clip for a loaded movie or
 * picture. Reads enter at get_variable, which splits a path or hands a plain name to
 * get_variable_raw; writes take the matching route through set_variable. The locals of nested
 * calls share one array, searched from its end, with empty-named slots dividing the calls. Paths
 * resolve from m_target, so a target must be set before set_target can follow a path or load_file
 * can find its clip; only reads can fall back on the global object. load_file builds on
 * get_full_url, get_file_type and load_texture.
 */
#include "src/libs/reel/src/as_environment.h"

#include <cstring>
#include <new>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/IReadFile.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "src/libs/reel/src/tag_loaders.h"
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

// Matches without regard to case, unlike the search for locals, so "THIS" and "this" give the same
// answer. SPECIAL_NONE tells the caller to go on with its lookup.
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

void as_environment::empty_out()
{
    if (m_stack.size() != 0)
        m_stack.resize(0);
    if (m_local_frames.size() != 0)
        m_local_frames.resize(0);
    if (m_local_register.size() != 0)
        m_local_register.resize(0);
    if (m_target.get_ptr())
        m_target = nullptr;
    // Value and flags are both put back because registers_clear tests both: a register left with
    // flags would send each later reset through here again.
    for (as_value& v : m_global_register)
        if (!v.is_undefined() || v.get_flags() != 0)
        {
            v.set_undefined();
            v.set_flags(0);
        }
}

as_value as_environment::pop()
{
    // The copy has to come before the resize, which ends the life of the slot that back() refers
    // to.
    as_value top_value = m_stack.back();
    m_stack.resize(m_stack.size() - 1);
    return top_value;
}

character* as_environment::get_target() const { return object_to_character(m_target.get_ptr()); }

void as_environment::set_target(character* target) { m_target = character_to_object(target); }

// A path or object that resolves to no character leaves the old target in place, as does a value
// that is neither string nor object. The current target is the starting point, so once it is null
// only the empty string can set a target through this overload.
void as_environment::set_target(const as_value& target, character* start)
{
    if (target.is_string())
    {
        if (target.to_zu_string().length() == 0)
        {
            // start may be null, in which case this clears the target.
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
    // Walking from the end lets an inner local hide an outer one of the same name. With slots [a,
    // barrier, b], a search for "a" meets the barrier at index 1 and gives -1, or steps over it
    // and gives 0 when ignore_barrier is set.
    for (int i = m_local_frames.size() - 1; i >= 0; --i)
    {
        const frame_slot& slot = m_local_frames[i];
        // The barrier test comes before the name comparison, so a search for an empty name can't
        // return a barrier slot as if it were a variable.
        if (slot.m_name.length() == 0)
        {
            if (!ignore_barrier)
                return -1;
            continue;
        }
        if (same_text(slot.m_name, name))
            return i;
    }
    return -1;
}

void as_environment::add_local(const zu_string& name, const as_value& v) { m_local_frames.push_back(frame_slot(name, v)); }

void as_environment::declare_local(const zu_string& name)
{
    // An existing local keeps its value: declaring a name twice does not reset it.
    if (find_local(name, false) < 0)
        add_local(name, as_value());
}

void as_environment::set_local(const zu_string& name, const as_value& v)
{
    // The search stops at the barrier, so a caller's local of the same name is left alone and a
    // new one is added to the running function. set_variable_raw differs here, as it writes to the
    // locals of outer calls too.
    const int index = find_local(name, false);
    if (index >= 0)
        m_local_frames[index].m_value = v;
    else
        add_local(name, v);
}

// The first holder of the name wins, so a with-object's member hides a local, and a target's
// member called "_root" hides the special name. with_index is written only on a with-stack hit; a
// caller that reads it afterwards must give it a starting value.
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
        // The target object itself is the answer, but only while it resolves to a character;
        // otherwise "this" reads as a null object.
        result.set_as_object(get_target() ? m_target.get_ptr() : nullptr);
        return result;
    case SPECIAL_ROOT:
        // Without a heap a special name still counts as found and yields a null object; it does
        // not fall through to the global members.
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

// Follows the read order as far as the target, but knows neither the special names nor the global
// object: a name not found earlier becomes a member of the target. Only without a target does it
// end up as a new local.
void as_environment::set_variable_raw(const zu_string& name, const as_value& v,
                                      const array<with_stack_entry>& with_stack)
{
    const zu_stringi& member_name = static_cast<const zu_stringi&>(name);
    for (int i = with_stack.size() - 1; i >= 0; --i)
    {
        as_object* object = with_stack[i].m_object.get_ptr();
        as_value existing;
        // The read only probes for the member. A with-object that lacks the name is passed over,
        // so assigning inside a with block does not create members on its object.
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

// A name with a path bypasses the with-stack and the locals, and leaves with_index untouched.
// "a.b.c" looks up the object "a.b" and reads its member "c".
as_value as_environment::get_variable(const zu_string& name, const array<with_stack_entry>& with_stack,
                                      int* with_index) const
{
    if (!names_path(name))
        return get_variable_raw(name, with_stack, with_index);
    zu_string path, var;
    parse_path(name, &path, &var);
    as_object* object = find_target(path.c_str());
    // The global object is tried only when the path itself fails to resolve. If the target finds
    // the object but the member is missing, the result stays undefined.
    if (!object)
    {
        script_heap* heap = get_script_heap(get_player());
        as_object* global = heap ? heap->get_global() : nullptr;
        object = global ? global->find_target(path.c_str()) : nullptr;
    }
    as_value result;
    if (object)
    {
        // Holds a reference so that the object outlives the get_member call, whatever that call
        // releases.
        smart_ptr<as_object> hold(object);
        object->get_member(static_cast<const zu_stringi&>(var), &result);
    }
    return result;
}

// With a path, the write happens only if the path resolves to a character from the target.
// Otherwise the value is dropped, with no try at the global object and no new local.
void as_environment::set_variable(const zu_string& name, const as_value& v, const array<with_stack_entry>& with_stack)
{
    if (!names_path(name))
    {
        set_variable_raw(name, v, with_stack);
        return;
    }
    zu_string path, var;
    parse_path(name, &path, &var);
    as_object* object = find_target(path.c_str());
    if (object_to_character(object))
        object->set_member(static_cast<const zu_stringi&>(var), v);
}

bool as_environment::parse_path(const zu_string& var_path, zu_string* path, zu_string* var)
{
    const char* text = var_path.c_str();
    const int length = var_path.length();
    // A colon takes precedence over any dot, so "/a.b:x" gives the path "/a.b" and the variable
    // "x", and "a:b.c" gives the variable "b.c".
    const char* colon = std::strrchr(text, ':');
    if (colon)
    {
        const int at = static_cast<int>(colon - text);
        *var = colon + 1;
        // For "/a/:x" the colon is at 3 and the length drops to 2, giving "/a". For "/:x" it is at
        // 1, too short for the trim, so "/" survives.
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
                // Together with the loop's own increment this passes both dots, so "../a" returns
                // the slash at index 2 rather than a dot. Reading p[1] is in bounds because *p is
                // not the terminator.
                ++p;
                continue;
            }
            return p;
        }
    }
    return nullptr;
}

namespace {

// Drops the value if it refers to target itself; any other object is asked to cut its own
// references, with the same visited set handed on. Values that hold no object are left as they
// are.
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
    // The target link is only compared, not followed: a different object held here is not asked to
    // clear its references by this step.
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

// The base has to end in its own separator: "data/" and "a.swf" give "data/a.swf", while "data"
// would give "dataa.swf". A null url counts as empty and yields the base alone.
zu_string get_full_url(const zu_string& base, const char* url)
{
    if (!url)
        url = "";
    // A drive letter or a leading slash makes the url absolute.
    if ((url[0] && url[1] == ':') || url[0] == '/')
        return zu_string(url);
    zu_string full(base);
    full += url;
    return full;
}

int get_file_type(const char* url)
{
    if (!url)
        return 0;
    const std::size_t length = std::strlen(url);
    if (length < 5)
        return 0;
    // The length check above keeps this inside the string and demands at least one character
    // before the extension: "a.swf" gives 1, a bare ".swf" gives 0. Only the last four characters
    // count, so "a.swf?x=1" gives 0 as well.
    const char* ext = url + length - 4;
    if (zu_string::stricmp(ext, ".swf") == 0)
        return 1;
    if (zu_string::stricmp(ext, ".jpg") == 0)
        return 2;
    if (zu_string::stricmp(ext, ".3ds") == 0)
        return 3;
    return 0;
}

namespace {

// The texture of an image file from the texture manager of the video driver that the player's
// context holds (it reads PNG, BMP, TGA, DDS and PVR); null without a driver or when no loader
// reads the file. A path loaded before answers its texture again. The bytes come through the
// player's file opener, as movies do (the engine's own files live only under the application
// folder), and the texture keeps them to reload from when the GL context is lost.
boost::intrusive_ptr<korin::video::ITexture> load_texture(player* owner, const char* path)
{
    player_context* context = owner->get_context();
    korin::video::IVideoDriver* driver = context ? context->get_video_driver() : nullptr;
    korin::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures)
        return nullptr;
    // Looking the name up first avoids opening and reading the file again for a texture that the
    // manager already holds.
    const std::uint16_t known = textures->getTextures().getId(textures->getHashName(path).c_str());
    if (known != korin::video::CTextureManager::InvalidId)
        return textures->getTextures().get(known);
    file_opener_callback opener = get_file_opener_callback();
    zu_file* in = opener ? opener(path) : open_host_file(path);
    if (!in)
        return nullptr;
    membuf bytes;
    in->copy_to(&bytes);
    delete_internal(in);
    if (bytes.size() <= 0)
        return nullptr;
    // The bytes need a buffer of their own, since the membuf frees its storage on return while the
    // memory file may live on with the texture.
    char* copy = new (std::nothrow) char[static_cast<std::size_t>(bytes.size())];
    if (!copy)
        return nullptr;
    std::memcpy(copy, bytes.data(), static_cast<std::size_t>(bytes.size()));
    // The final true hands the buffer to the file object, so delete[] is right only on the path
    // where no file was made.
    korin::io::IReadFile* file = korin::io::createMemoryReadFile(copy, bytes.size(), path, true);
    if (!file)
    {
        delete[] copy;
        return nullptr;
    }
    boost::intrusive_ptr<korin::video::ITexture> texture = textures->getTexture(file);
    // A texture that already has a source file keeps it. The drop below gives up this function's
    // own reference whether or not a texture was made.
    if (texture && !texture->getSourceFile())
        texture->setSourceFile(file);
    file->drop();
    return texture;
}

} // namespace

character* as_environment::load_file(const char* url, const as_value& target)
{
    as_object* found = find_target(target);
    character* ch = found && found->is(1) ? static_cast<character*>(found) : nullptr;
    if (!ch)
        return nullptr;
    // Removing or replacing the clip can release the parent's reference to it, and its name, depth
    // and ratio are still read further down.
    smart_ptr<character> keep(ch);
    if (!url || !*url)
    {
        // A clip with a parent is taken off the parent's display list; one without a parent can't
        // be removed that way, so only its contents are cleared. Both cases return null, as
        // nothing stands in the clip's place.
        if (character* parent = ch->get_parent())
            parent->remove_display_object(ch);
        else
            ch->clear_display_objects();
        return nullptr;
    }
    player* owner = get_player();
    if (!owner)
        return nullptr;
    const zu_string full = get_full_url(zu_string(owner->get_workdir()), url);
    switch (get_file_type(full.c_str()))
    {
    case 2:
        log_error("reel is not linked to jpeglib -- can't load jpeg image data!\n");
        return nullptr;
    case 3:
        log_error("reel is not linked to lib3ds -- can't load 3DS file\n");
        return nullptr;
    case 1:
    {
        movie_def_impl* def = owner->create_movie(full.c_str());
        return def ? ch->replace_me(def) : nullptr;
    }
    // Any other extension is taken for a picture and goes on to the texture loaders below.
    default:
        break;
    }
    character* parent = ch->get_parent();
    if (!parent || !parent->is(2))
    {
        log_error("character can't replace _root\n");
        return nullptr;
    }
    // The host's loader first; the texture it answers is the host's, not counted here.
    korin::video::ITexture* texture = nullptr;
    if (texture_loader_callback loader = get_texture_loader_callback())
        texture = loader(full.c_str(), 0, 0);
    // Keeps a reference to a texture from load_texture until the function returns, so the raw
    // pointer stays valid while the bitmap is built from it.
    boost::intrusive_ptr<korin::video::ITexture> managed;
    if (!texture)
    {
        managed = load_texture(owner, full.c_str());
        texture = managed.get();
    }
    if (!texture)
        return nullptr;
    bitmap_info* bi = render::create_bitmap_info_texture(texture);
    if (!bi)
        return nullptr;
    smart_ptr<bitmap_info> hold(bi);
    rect bounds;
    bounds.m_x_min = 0;
    bounds.m_y_min = 0;
    // SWF coordinates are in twips, 20 to the pixel, so a picture 100 pixels wide gets an x
    // maximum of 2000.
    bounds.m_x_max = static_cast<float>(bi->get_width()) * 20.0f;
    bounds.m_y_max = static_cast<float>(bi->get_height()) * 20.0f;
    smart_ptr<bitmap_character> def = new (swf::MEMHINT_DEFAULT) bitmap_character(owner, bi, &bounds);
    if (!def)
        return nullptr;
    def->set_id(-1);
    smart_ptr<character> instance = owner->create_generic_character(def.get_ptr(), parent, 0);
    if (!instance)
        return nullptr;
    // The new character takes over the old clip's name, depth, ratio and clip depth, so it fills
    // the same place in the parent.
    parent->replace_display_object(instance.get_ptr(), ch->get_name(), ch->get_depth(), nullptr, nullptr, nullptr,
                                   ch->get_ratio(), ch->get_clip_depth());
    // The local smart pointer lets go on return, so the caller's pointer is good only while
    // something else, such as the parent, holds the character.
    return instance.get_ptr();
}

} // namespace reel
