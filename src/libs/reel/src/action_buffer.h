#pragma once
// The byte code of one place in a movie (a DoAction or DoInitAction tag, a button condition, a
// clip event): a private copy of the action records, shared with every copy of the buffer
// (script functions keep one), the constant pool that its ConstantPool action declares, and the
// strings that string pushes are turned into once they have run. Also the timeline tag that
// carries a buffer and the names of the event handlers.

#include <cstdint>

#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/execute_tag.h"

namespace reel {

class stream;
class as_environment;
class as_object;
class as_value;
struct with_stack_entry;
class player;
class character;
class movie_definition_sub;

// A list of AVM1 action records. Copies share the bytes, the pool and the cached strings; the
// buffer itself is also counted, for holders that keep it by pointer.
class action_buffer : public ref_counted
{
public:
    // The push item type that a string push becomes once it has run: a u16 index into the
    // cached strings, then the rest of the former item.
    static constexpr int CACHED_STRING_TYPE = 10;
    // Indexes are 16-bit: caching stops when the table is full.
    static constexpr int MAX_CACHED_STRINGS = 0xFFFF;

    action_buffer();
    action_buffer(const action_buffer& other);
    ~action_buffer() override;
    // Shares the other buffer's records and takes its two offsets.
    action_buffer& operator=(const action_buffer& other);

    // Copies the records of the current tag up to and including the end action (code 0).
    // Reading stops at the tag's end; a record that does not fit in the tag is dropped, and the
    // bytes always end with a 0.
    void read(stream* in);

    int get_length() const { return m_code ? m_code->m_bytes.size() : 0; }
    const std::uint8_t* data() const
    {
        return m_code ? static_cast<const std::uint8_t*>(m_code->m_bytes.data()) : nullptr;
    }
    // The byte at an offset; 0 (the end action) outside the records. In line: the interpreter
    // reads every action byte through it.
    std::uint8_t operator[](int offset) const
    {
        return offset >= 0 && offset < get_length() ? data()[offset] : 0;
    }
    // The file position of the first action byte (in the uncompressed file image); 0 when the
    // buffer was not read from a stream.
    int get_action_offset() const { return m_action_offset; }
    // The offset of the ConstantPool record in force, or -1.
    int get_decl_dict_processed_at() const { return m_decl_dict_processed_at; }

    // Fills the pool from the ConstantPool record at start whose record ends at stop. Only the
    // first pool of a buffer counts; running the same record again changes nothing.
    void process_decl_dict(int start, int stop, player* p);
    int get_dictionary_size() const;
    // Pool entry n, or null outside the pool.
    const zu_string* get_dictionary_entry(int index) const;

    // The push cache. For the string item (type 0) at item_offset, inside a record that ends at
    // record_end: the text is interned, kept in the cached strings, and the item is rewritten
    // to its cached form; the interned string is answered. The empty text is answered as the
    // player's permanent empty string and never rewritten. A text that runs to the record's end,
    // or a full table, leaves the item as it is and answers the interned text. An item that is
    // not a string item answers null.
    const zu_string* cache_string_item(int item_offset, int record_end, player* p);
    // Cached string n; null (and a log line) for an index that names no cached string.
    const zu_string* get_cached_string(int index) const;
    int get_cached_string_count() const;

    // Runs the whole buffer against the environment: no result slot, no with-stack.
    void execute(as_environment* env) const;
    // Runs the records from start up to start + length. Return stores its value in result (when
    // given); with_stack is the scope the run starts in; function2 selects the register window
    // of a DefineFunction2 body.
    void execute(as_environment* env, int start, int length, as_value* result,
                 const array<with_stack_entry>& with_stack, bool function2) const;

    // The start of a for-in loop: pushes the null end marker, then the names of obj's
    // enumerable members (nothing more for a null obj).
    static void enumerate(as_environment* env, as_object* obj);
    // An object of a native plug-in class, made by the library registered under the class name
    // (looked up once per name, whether or not it loads); null when none makes one. No library
    // loads on this platform.
    static as_object* load_as_plugin(player* p, const zu_string& name, const array<as_value>& args);

private:
    struct code_block
    {
        membuf m_bytes;
        int m_ref_count = 1;
        // The constant pool: interned strings, from index 0.
        array<const zu_string*> m_dictionary;
        // The strings that pushes were turned into. Kept apart from the pool, so that a pool that
        // runs after some pushes were cached cannot change what those pushes name.
        array<const zu_string*> m_cached;
    };
    void release();

    code_block* m_code;
    int m_decl_dict_processed_at;
    int m_action_offset;
};

// The timeline tag of DoAction and DoInitAction: executing it queues its buffer on the clip.
class do_action : public execute_tag
{
public:
    void read(stream* in) { m_buffer.read(in); }
    // Hands the buffer to the character's list of buffers to run; nothing runs here.
    void execute(character* m) override;
    bool is_action_tag() const override { return true; }
    int get_action_offset() const override { return m_buffer.get_action_offset(); }
    const action_buffer& get_buffer() const { return m_buffer; }

private:
    action_buffer m_buffer;
};

// An event of a clip: its number, a key code and a character code.
struct event_id
{
    enum id_code
    {
        INVALID = 0,
        PRESS,
        RELEASE,
        RELEASE_OUTSIDE,
        ROLL_OVER,
        ROLL_OUT,
        DRAG_OVER,
        DRAG_OUT,
        KEY_PRESS,
        INITIALIZE,
        LOAD,
        UNLOAD,
        ENTER_FRAME,
        MOUSE_DOWN,
        MOUSE_UP,
        MOUSE_MOVE,
        KEY_DOWN,
        KEY_UP,
        DATA,
        CONSTRUCT,
        SETFOCUS,
        KILLFOCUS,
        LOAD_COMPLETE,
        LOAD_ERROR,
        LOAD_INIT,
        LOAD_PROGRESS,
        LOAD_START,
        EVENT_COUNT
    };

    std::uint8_t m_id = INVALID;
    std::uint8_t m_key_code = 0;
    std::uint16_t m_unicode = 0;

    // The name of the script handler of the event ("onEnterFrame" ...).
    const zu_stringi& get_function_name() const;
};

// Frees the handler names; the next get_function_name makes them again.
void clear_standard_fnames();

// One clip-event handler of a place tag: the event, the code that handles it (from offset 0,
// its length the buffer's) and the script function over that code, which the placed instance
// stores as the member named after the event.
struct swf_event
{
    event_id m_event;
    smart_ptr<action_buffer> m_action_buffer;
    int m_code_length = 0;
    as_value m_method;
};

// Runs each buffer in order.
void execute_actions(as_environment* env, const array<action_buffer*>& actions);

} // namespace reel
