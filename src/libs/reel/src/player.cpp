/*
 * Loads movie files into definitions, tracks the running movie, and does the bookkeeping around
 * it: garbage collection, key events, interned strings and reuse of display instances. load_file
 * goes through create_movie, which answers from the library or reads the path through the
 * registered opener, so an opener has to be registered before the first load. A character leaving
 * the display passes through notify_unused_instance into a pool, which the create functions try
 * before allocating. Opener, FS-command handler, cache switch and shared libraries are
 * process-wide; the library, pools and strings belong to one player.
 */
#include "src/libs/reel/src/player.h"

#include <cstdint>
#include <cstdio>

#include "src/libs/reel/src/base/host_file.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/base/zu_loadlib.h"
#include "src/libs/reel/src/base/zu_random.h"
#include "src/libs/reel/src/base/zu_timer.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_global.h"
#include "src/libs/reel/src/as_key.h"
#include "src/libs/reel/src/as_movieclip.h"
#include "src/libs/reel/src/script_heap.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "src/libs/reel/src/tag_loaders.h"

namespace reel {

namespace {
file_opener_callback s_opener = nullptr;
fscommand_callback s_fscommand = nullptr;
bool s_use_cache_files = false;
// Null until get_shared_libs first builds the table, and null again after clear_shared_libs.
hash<zu_string, zu_loadlib*>* s_shared_libs = nullptr;
zu_mutex s_engine_mutex;
} // namespace

void register_fscommand_callback(fscommand_callback handler) { s_fscommand = handler; }

fscommand_callback get_fscommand_callback() { return s_fscommand; }

void set_use_cache_files(bool on) { s_use_cache_files = on; }

bool get_use_cache_files() { return s_use_cache_files; }

const char* get_reel_version() { return "LINUX"; }

// The table is built on first use. A reference kept across clear_shared_libs dangles, because that
// call deletes the table itself, so fetch it anew each time.
hash<zu_string, zu_loadlib*>& get_shared_libs()
{
    if (!s_shared_libs)
        s_shared_libs = new (swf::MEMHINT_DEFAULT) hash<zu_string, zu_loadlib*>();
    return *s_shared_libs;
}

void clear_shared_libs()
{
    if (!s_shared_libs)
        return;
    // The table holds plain pointers, so the library objects are deleted one by one before the
    // entries that lead to them are dropped.
    for (auto& e : *s_shared_libs)
        delete_internal(e.second);
    s_shared_libs->clear();
    delete_internal(s_shared_libs);
    s_shared_libs = nullptr;
}

zu_mutex& reel_engine_mutex() { return s_engine_mutex; }

void register_file_opener_callback(file_opener_callback opener) { s_opener = opener; }

file_opener_callback get_file_opener_callback() { return s_opener; }

zu_file* open_host_file(const char* path)
{
    zu_file* file = new (swf::MEMHINT_DEFAULT) zu_file(path, "rb");
    // A zu_file exists even when the path did not open. The error state tells the two apart, and a
    // failed object is destroyed here so that callers need only test for null.
    if (file && file->get_error() != ZU_FILE_NO_ERROR)
    {
        delete_internal(file);
        return nullptr;
    }
    return file;
}

player_context::player_context() : m_definition_counter(0) {}

// Setting each provider to null runs replace_provider, which destroys the one held. The player
// list is only a list of plain pointers: its buffer is released and the players are left alone.
player_context::~player_context()
{
    set_glyph_provider(nullptr);
    set_bitmap_glyph_provider(nullptr);
    m_players.release_buffer();
}

namespace {
// The context owns its providers: a new one replaces and destroys the one it held.
template<class T>
void replace_provider(T*& held, T* provider)
{
    // Handing in the provider already held must change nothing; without this test it would be
    // deleted and then kept as a dangling pointer.
    if (provider == held)
        return;
    if (held)
        delete_internal(held);
    held = provider;
}
} // namespace

void player_context::set_glyph_provider(glyph_provider* provider) { replace_provider(m_glyph_provider, provider); }

void player_context::set_bitmap_glyph_provider(bitmap_glyph_provider* provider)
{
    replace_provider(m_bitmap_glyph_provider, provider);
}

player_context* create_player_context(int glyph_cache_width, int glyph_cache_height, int bitmap_glyph_cache_width,
                                      int bitmap_glyph_cache_height, bool load_fonts_into_memory, float glyph_scale)
{
    player_context* context = new (swf::MEMHINT_DEFAULT) player_context();
    if (!context)
        return nullptr;
    context->set_glyph_provider(new (swf::MEMHINT_DEFAULT) glyph_provider(glyph_cache_width, glyph_cache_height,
                                                                          load_fonts_into_memory, glyph_scale));
    // One missing dimension switches the whole atlas off: a width of 512 with a height of 0 is
    // passed on as 0 by 0.
    const bool bitmap_atlas = bitmap_glyph_cache_width > 0 && bitmap_glyph_cache_height > 0;
    context->set_bitmap_glyph_provider(new (swf::MEMHINT_DEFAULT) default_bitmap_glyph_provider(
        bitmap_atlas ? bitmap_glyph_cache_width : 0, bitmap_atlas ? bitmap_glyph_cache_height : 0,
        load_fonts_into_memory));
    return context;
}

void player_context::remove_player(player* p)
{
    for (int i = 0; i < m_players.size(); ++i)
    {
        if (m_players[i] == p)
        {
            m_players.remove(i);
            return;
        }
    }
}

as_stage::as_stage(player* owner) : as_object(owner) {}

bool as_stage::get_member(const zu_stringi& name, as_value* value)
{
    player* owner = get_player();
    root* r = owner ? owner->get_root() : nullptr;
    // Without a running movie even width and height are reported as missing, not as 0.
    if (!r || !value)
        return false;
    if (name == "width")
    {
        value->set_double(r->get_movie_width());
        return true;
    }
    if (name == "height")
    {
        value->set_double(r->get_movie_height());
        return true;
    }
    return false;
}

player::player(player_context* context) : m_context(context)
{
    m_movieclip_ctor.set_as_c_function(as_global_movieclip_ctor);
    if (script_heap* heap = get_script_heap(this))
    {
        smart_ptr<as_object> global = new (swf::MEMHINT_DEFAULT) as_object(this);
        // The global object is registered before action_init runs, so a get_global call made
        // during the setup already finds it.
        heap->set_global(global.get_ptr());
        action_init(this, global.get_ptr());
        smart_ptr<as_stage> stage = new (swf::MEMHINT_DEFAULT) as_stage(this);
        if (stage)
        {
            stage->set_member(zu_stringi("width"), as_value(1));
            stage->set_member(zu_stringi("height"), as_value(1));
        }
        heap->set_stage(stage.get_ptr());
    }
    if (m_context)
        m_context->add_player(this);
    // Players made at different times start at different points of the shared sequence.
    const unsigned skip = static_cast<unsigned>(zu_timer::get_systime() & 0xFF);
    // The low byte of the system time gives 0 to 255 draws to throw away; a time of 1000 (0x3E8)
    // leaves 0xE8, which is 232 draws.
    for (unsigned i = 0; i < skip; ++i)
        zu_random::next_random();
}

player::~player()
{
    // The spare environment and the pooled instances go first, while the script heap still exists.
    delete_internal(m_spare_environment);
    m_spare_environment = nullptr;
    clear_unused_instances();
    m_root = nullptr;
    // Before the heap and the library go: the movies hold clips and definitions. A root kept by
    // root caching and its definition hold each other, so the definition lets it go here.
    for (auto& e : m_library)
        if (e.second && e.second->is(8))
            static_cast<movie_def_impl*>(e.second.get_ptr())->release_cached_root();
    m_loaded_root = nullptr;
    m_replaced_roots.clear();
    if (script_heap* heap = get_script_heap(this))
    {
        heap->set_global(nullptr);
        heap->set_stage(nullptr);
    }
    if (m_context)
        m_context->remove_player(this);
    // Cuts the cycles of every script object and empties the heap.
    release_script_heap(this);
    // clear_library reports each definition that still has an outside holder, so it runs after the
    // movies, the pools and the heap have let go. Run earlier, it would print their ordinary
    // references as leaks.
    reel_engine_mutex().lock();
    clear_library();
    reel_engine_mutex().unlock();
    // The table stores zu_string pointers, but get_const_string allocates zu_stringi objects, so
    // each is cast back to its real type before it is deleted.
    for (auto& e : m_permanent_strings)
        delete_internal(static_cast<zu_stringi*>(e.second));
    m_permanent_strings.clear();
}

movie_def_impl* player::create_movie(const char* path)
{
    if (!path)
        return nullptr;
    const zu_stringi key(path);
    smart_ptr<character_def> known;
    // A path that is in the library is not opened again. The is(10) test guards the cast, and an
    // entry that fails it gives null without a log line.
    if (m_library.get(key, &known))
        return known && known->is(10) ? static_cast<movie_def_impl*>(known.get_ptr()) : nullptr;
    // A definition enters the library only once it is fully read, so the lookup above cannot see
    // one in progress. If a imports b and b imports a, m_loading holds a and b when the third call
    // comes; it finds a and returns null, which ends the recursion.
    for (int i = 0; i < m_loading.size(); ++i)
    {
        if (m_loading[i] == key)
        {
            log_error("can't load '%s' while it is being loaded (import cycle)\n", path);
            return nullptr;
        }
    }
    if (!s_opener)
    {
        log_error("error: no file opener function; can't create movie.\tSee reel::register_file_opener_callback\n");
        return nullptr;
    }
    zu_file* file = s_opener(path);
    if (!file)
    {
        log_error("failed to open '%s'; can't create movie.\n", path);
        return nullptr;
    }
    // The opener may return a file object that carries an error; it still belongs to this
    // function, which closes and deletes it.
    if (file->get_error() != ZU_FILE_NO_ERROR)
    {
        log_error("error: file opener can't open '%s'\n", path);
        file->close();
        delete_internal(file);
        return nullptr;
    }
    ensure_loaders_registered();
    // The local smart_ptr is what owns the definition during reading, before the library has a
    // reference to it.
    smart_ptr<movie_def_impl> definition = new (swf::MEMHINT_DEFAULT) movie_def_impl(this, 0, 1);
    m_loading.push_back(key);
    definition->read(file);
    m_loading.pop_back();
    if (s_use_cache_files)
        read_cache_file(definition.get_ptr(), path);
    // From here the library's reference keeps the definition alive, so the plain pointer returned
    // stays valid after the local smart_ptr is gone, until the library drops the entry.
    m_library.set(key, definition.get_ptr());
    return definition.get_ptr();
}

void player::read_cache_file(movie_def_impl* definition, const char* path)
{
    // A missing cache file is no error; a damaged one is refused by the reader with a log line
    // and the definition keeps what it read from the movie itself.
    zu_string cache_path(path);
    // The suffix follows the full name, extension included: menu.swf looks for menu.swf.gsc.
    cache_path += ".gsc";
    zu_file* cache = s_opener(cache_path.c_str());
    if (!cache)
        return;
    if (cache->get_error() == ZU_FILE_NO_ERROR)
        definition->input_cached_data(cache);
    cache->close();
    delete_internal(cache);
}

void player::clear_library()
{
    for (auto& e : m_library)
    {
        character_def* def = e.second.get_ptr();
        // The library itself accounts for one reference, so a count of 3 means two other holders.
        // Clearing the library drops only its own reference, and such a definition lives on until
        // the others let go.
        if (def && def->get_ref_count() > 1)
        {
            std::printf("memory leaks is found out: on exit movie_definition_sub ref_count > 1\n");
            std::printf("this = 0x%llx, ref_count = %d\n",
                        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(def)), def->get_ref_count());
        }
    }
    m_library.clear();
}

smart_ptr<root> player::load_file(const char* path)
{
    movie_def_impl* definition = create_movie(path);
    if (!definition)
    {
        // The path may be null here, since create_movie answers null for it, so an empty string is
        // printed in its place.
        std::fprintf(stderr, "error: can't create a movie from '%s'\n", path ? path : "");
        return nullptr;
    }
    smart_ptr<root> r = definition->create_instance();
    if (!r)
    {
        std::fprintf(stderr, "error: can't create movie instance\n");
        return nullptr;
    }
    return r;
}

void player::set_root(root* r)
{
    m_root = r;
    // m_root is only a weak link, so a held movie that is being replaced moves to m_replaced_roots
    // and keeps a strong reference. Setting the movie that is already held parks nothing.
    if (m_loaded_root && m_loaded_root.get_ptr() != r)
    {
        m_replaced_roots.push_back(m_loaded_root);
        m_loaded_root = nullptr;
    }
}

void player::adopt_root(root* r)
{
    // set_root has to come first: it parks the movie held so far. Assigning m_loaded_root directly
    // would drop that movie's reference at once, perhaps while its script is still running.
    set_root(r);
    m_loaded_root = r;
}

void player::release_replaced_roots(const root* running)
{
    if (m_replaced_roots.size() == 0)
        return;
    // Taken out first: a movie's destruction may come back to the player.
    array<smart_ptr<root>> replaced;
    for (int i = 0; i < m_replaced_roots.size(); ++i)
        replaced.push_back(m_replaced_roots[i]);
    m_replaced_roots.clear();
    // With A and B parked and A running, A is put back in the member list, while B loses this
    // reference when the local array goes out of scope on return.
    for (int i = 0; i < replaced.size(); ++i)
        if (replaced[i].get_ptr() == running)
            m_replaced_roots.push_back(replaced[i]);
}

int player::get_heap_size() const
{
    script_heap* heap = get_script_heap(const_cast<player*>(this));
    return heap ? heap->size() : 0;
}

int player::get_current_stamp() const
{
    script_heap* heap = get_script_heap(const_cast<player*>(this));
    return heap ? heap->get_mark() : 0;
}

void player::set_as_garbage()
{
    if (script_heap* heap = get_script_heap(this))
        heap->set_as_garbage();
}

// Marking has to be complete before the sweep in the last step, and set_as_garbage must have
// unmarked the objects beforehand, or dead ones would still look alive. Any further kind of root
// the player comes to hold needs its own mark_alive here.
void player::clear_garbage()
{
    if (script_heap* heap = get_script_heap(this))
    {
        if (as_object* global = heap->get_global())
            global->this_alive();
        // A clip swept while it lives leaves the heap, and a cycle through it made later would
        // never be cut: the player's own movies are reached even when another root collects.
        if (root* r = get_root())
            r->mark_alive();
        if (m_loaded_root)
            m_loaded_root->mark_alive();
        for (int i = 0; i < m_replaced_roots.size(); ++i)
            m_replaced_roots[i]->mark_alive();
        heap->clear_garbage();
    }
}

void player::notify_key_object(int code, bool down)
{
    as_object* global = get_global();
    as_value key;
    // The object is looked up by name, so whatever is stored under Key comes back; is(15) is
    // checked before the cast below relies on it.
    if (!global || !global->get_member(zu_stringi("Key"), &key) || !key.to_object() || !key.to_object()->is(15))
    {
        log_error("reel::notify_key_event(): no Key built-in\n");
        return;
    }
    as_key* k = static_cast<as_key*>(key.to_object());
    if (down)
        k->set_key_down(code);
    else
        k->set_key_up(code);
}

void player::verbose_parse(bool on) { set_verbose_parse(on); }

void player::verbose_action(bool on) { set_verbose_action(on); }

void player::notify_key_event(int code, bool down)
{
    if (root* r = get_root())
        r->notify_key_event(this, code, down);
}

as_object* player::get_global() const
{
    script_heap* heap = get_script_heap(const_cast<player*>(this));
    return heap ? heap->get_global() : nullptr;
}

as_object* player::get_stage() const
{
    script_heap* heap = get_script_heap(const_cast<player*>(this));
    return heap ? heap->get_stage() : nullptr;
}

as_environment* player::make_call_environment() { return new (swf::MEMHINT_DEFAULT) as_environment(this); }

void player::give_back_call_environment(as_environment* env)
{
    if (!env)
        return;
    env->reset();
    // There is one spare slot. When a call nests in another, the outer one has taken the spare and
    // the inner one a new environment; the inner one comes back first and fills the slot, and the
    // outer one is then deleted.
    if (m_spare_environment)
        delete_internal(env);
    else
        m_spare_environment = env;
}

root* player::get_root()
{
    root* r = m_root.get_ptr();
    // The pointer reads null once the movie has died, and the weak link is then reset.
    if (!r)
        m_root = nullptr;
    return r;
}

// The pool must not be empty, and its last entry must be the instance the caller has just
// recycled. The reference count is tested while the pool still holds its reference, which is why 1
// means that nobody else does.
void player::revive_pooled(array<smart_ptr<character>>& pool)
{
    character* ch = pool.back().get_ptr();
    // Held by the pool alone: it left the heap, and the heap keeps it alive again.
    if (ch->get_ref_count() == 1)
        if (script_heap* heap = get_script_heap(this))
            heap->add(ch);
    ch->set_alive_mark(get_current_stamp());
    // The pop comes last: until the heap has taken the character back, the pool's reference may be
    // the only one, and dropping it would destroy the character.
    pool.pop_back();
}

// Tests the total first, then the depth. If the nesting limit were 4, a parent with nesting 2
// would fill three levels and could take a child as the fourth, while a parent with nesting 3
// would be refused.
bool player::may_create_below(const character* parent)
{
    if (m_character_count >= s_max_characters)
    {
        if (!m_count_refused)
            log_error("player holds %d characters; no more are made\n", m_character_count);
        m_count_refused = true;
        return false;
    }
    // The parent and every character above it are levels.
    if (parent && parent->get_nesting() + 1 >= s_max_nesting)
    {
        if (!m_nesting_refused)
            log_error("character nested deeper than %d levels; not made\n", s_max_nesting);
        m_nesting_refused = true;
        return false;
    }
    return true;
}

sprite_instance* player::create_sprite_instance(movie_definition_sub* def, root* r, character* parent, int id)
{
    // The limits are checked before the pool is looked at, so at the character limit a reuse is
    // refused as well, although it would add no character.
    if (!may_create_below(parent))
        return nullptr;
    if (m_sprite_pool.size() == 0)
    {
        sprite_instance* clip = new (swf::MEMHINT_DEFAULT) sprite_instance(this, def, r, parent, id);
        return clip;
    }
    sprite_instance* clip = static_cast<sprite_instance*>(m_sprite_pool.back().get_ptr());
    // Root and definition are replaced before recycle starts the clip's new life. The clip stays
    // at the back of the pool throughout, because revive_pooled picks it from there.
    clip->set_root(r);
    clip->set_definition(def);
    clip->recycle(parent, id);
    revive_pooled(m_sprite_pool);
    return clip;
}

generic_character* player::create_generic_character(character_def* def, character* parent, int id)
{
    if (!may_create_below(parent))
        return nullptr;
    if (m_generic_pool.size() == 0)
    {
        generic_character* ch = new (swf::MEMHINT_DEFAULT) generic_character(this, def, parent, id);
        return ch;
    }
    // The cast relies on notify_unused_instance putting only kind 3 in this pool. It also took the
    // definition away there, so a new one must be set before the instance is used.
    generic_character* ch = static_cast<generic_character*>(m_generic_pool.back().get_ptr());
    ch->set_character_def(def);
    ch->recycle(parent, id);
    revive_pooled(m_generic_pool);
    return ch;
}

edit_text_character* player::create_edit_text_character(edit_text_character_def* def, character* parent, int id)
{
    if (!may_create_below(parent))
        return nullptr;
    if (m_edit_text_pool.size() == 0)
        return new (swf::MEMHINT_DEFAULT) edit_text_character(this, parent, def, id);
    edit_text_character* field = static_cast<edit_text_character*>(m_edit_text_pool.back().get_ptr());
    field->set_definition(def);
    field->recycle(parent, id);
    revive_pooled(m_edit_text_pool);
    return field;
}

void player::notify_unused_instance(character* ch)
{
    if (!ch)
        return;
    // Weak pointers are cut before pooling; otherwise one left from the old life would come to
    // point at whatever the instance is reused for.
    ch->detach_weak_proxy();
    if (ch->get_kind() == 3)
    {
        // Dropping the definition keeps a waiting instance from holding it alive.
        static_cast<generic_character*>(ch)->set_character_def(nullptr);
        m_generic_pool.push_back(ch);
    }
    else if (ch->get_kind() == 2)
        m_sprite_pool.push_back(ch);
    else if (ch->get_kind() == 32)
    {
        static_cast<edit_text_character*>(ch)->set_text_value(zu_string(""), false);
        m_edit_text_pool.push_back(ch);
    }
    else
        return;
    // Nothing of its past life follows the instance into the next one.
    ch->get_members().clear();
    // The pool's reference, taken above, keeps the character alive while its own references are
    // cut, even if one of them was part of a cycle leading back to it.
    as_object::visited_set visited;
    ch->clear_refs(&visited, ch);
}

// Drops only the pools' references; an instance that something else still holds survives.
void player::clear_unused_instances()
{
    m_generic_pool.clear();
    m_sprite_pool.clear();
    m_edit_text_pool.clear();
}

zu_string* player::get_const_string(const zu_string& s)
{
    zu_string* interned = nullptr;
    // Asking again for a known text returns the same pointer as before.
    if (m_permanent_strings.get(s, &interned))
        return interned;
    zu_stringi* copy = new (swf::MEMHINT_DEFAULT) zu_stringi(s);
    if (!copy)
        return nullptr;
    // The caseless hash is discarded and computed afresh before the string is marked permanent and
    // shared.
    copy->invalidate_hashi();
    copy->get_hashi();
    copy->set_permanent(true);
    m_permanent_strings.add(*copy, copy);
    return copy;
}

} // namespace reel
