/*
 * Loads ActionScript bytecode from SWF tags and keeps it in a reference-counted block that copies
 * of a buffer share. The loaders create a do_action, let it read the tag and hand it to the movie
 * definition; executing it passes its buffer to a character, and execute_actions runs a list of
 * buffers. Reading has to come first, because the dictionary and the string cache are both built
 * from the stored bytes. The string cache also rewrites those bytes in place, which every sharing
 * copy sees. The event handler names at the end are a separate table, built on demand.
 */
#include "src/libs/reel/src/action_buffer.h"

#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/tag_loaders.h"

namespace reel {

// -1 means that no dictionary has been processed yet; it can never equal a real start offset.
action_buffer::action_buffer()
    : m_code(new (swf::MEMHINT_DEFAULT) code_block()), m_decl_dict_processed_at(-1), m_action_offset(0)
{
}

// Bytes, dictionary and cached strings are shared through m_code, while the dictionary mark and
// the offset are each copy's own. The ref_counted base starts afresh, since the new object has its
// own owners.
action_buffer::action_buffer(const action_buffer& other)
    : ref_counted(), m_code(other.m_code), m_decl_dict_processed_at(other.m_decl_dict_processed_at),
      m_action_offset(other.m_action_offset)
{
    if (m_code)
        ++m_code->m_ref_count;
}

action_buffer::~action_buffer() { release(); }

action_buffer& action_buffer::operator=(const action_buffer& other)
{
    // The new block is counted before the old one is released. On self-assignment a count of 1
    // goes to 2 and back to 1; the other way round the block would be deleted while still in use.
    if (other.m_code)
        ++other.m_code->m_ref_count;
    release();
    m_code = other.m_code;
    m_decl_dict_processed_at = other.m_decl_dict_processed_at;
    m_action_offset = other.m_action_offset;
    return *this;
}

void action_buffer::release()
{
    if (m_code && --m_code->m_ref_count == 0)
        delete_internal(m_code);
    // Cleared even when other copies keep the block, so a second release does nothing.
    m_code = nullptr;
}

void action_buffer::read(stream* in)
{
    if (!m_code)
        return;
    membuf& bytes = m_code->m_bytes;
    // Room for the tag's bytes up front, at most 64 KiB of it: a tag may claim more than the input
    // holds, and the buffer grows as the bytes really come.
    const int remaining = in->get_tag_end_position() - in->get_position();
    const int room = remaining < 64 * 1024 ? remaining : 64 * 1024;
    if (room > bytes.get_capacity())
        bytes.reserve(room);
    // Taken before the first record is read, because reading moves the position on.
    m_action_offset = in->get_position() + (in->is_compressed() ? 8 : 0);
    for (;;)
    {
        if (in->get_bytes_left() < 1)
            break;
        const std::uint8_t code = in->read_u8();
        // The tag's own end action is not copied; the single one appended after the loop stands
        // for it.
        if (code == 0)
            break;
        // Codes below 0x80 are one byte with no length or payload. The others are followed by a
        // 16-bit length and that many bytes.
        if (!(code & 0x80))
        {
            if (!bytes.append(&code, 1))
                break;
            continue;
        }
        // A record whose length or payload runs past the tag is dropped with the rest of the tag.
        if (in->get_bytes_left() < 2)
            break;
        const std::uint16_t length = in->read_u16();
        if (length > in->get_bytes_left())
            break;
        // Written byte by byte, low byte first, so the stored form is the same on every platform.
        // Code 0x88 with length 300 becomes 88 2C 01.
        const std::uint8_t header[3] = {code, static_cast<std::uint8_t>(length & 0xFF),
                                        static_cast<std::uint8_t>(length >> 8)};
        // Marks where the record begins, so that a failure in any later step can cut it off whole
        // and leave only complete records.
        const int start = bytes.size();
        if (!bytes.append(header, 3) || !bytes.resize(start + 3 + length))
        {
            bytes.resize(start);
            break;
        }
        if (!in->read_bytes(static_cast<std::uint8_t*>(bytes.data()) + start + 3, length))
        {
            bytes.resize(start);
            break;
        }
    }
    // The records always end with the end action, whatever the tag held.
    const std::uint8_t end = 0;
    bytes.append(&end, 1);
}

void action_buffer::process_decl_dict(int start, int stop, player* p)
{
    // Running the same declaration again, as in a loop, returns at once and keeps the dictionary.
    if (!m_code || m_decl_dict_processed_at == start)
        return;
    if (m_decl_dict_processed_at != -1)
    {
        log_error("error: process_decl_dict(%d, %d): decl_dict was already processed at %d\n", start, stop,
                  m_decl_dict_processed_at);
        return;
    }
    // Set before the checks below, so a malformed declaration is reported once and not parsed
    // again on each pass.
    m_decl_dict_processed_at = start;
    array<const zu_string*>& dictionary = m_code->m_dictionary;
    const int length = get_length();
    if (stop > length)
        stop = length;
    // The record needs at least five bytes: one for the code, two for the length and two for the
    // count.
    if (start < 0 || start + 5 > stop)
    {
        log_error("error: action buffer dict length exceeded\n");
        dictionary.resize(0);
        return;
    }
    const std::uint8_t* bytes = data();
    // The count is stored low byte first: bytes 02 01 give 258.
    const int count = bytes[start + 3] | (bytes[start + 4] << 8);
    dictionary.resize(count);
    // Strings are interned by the player when there is one, and in the static table otherwise.
    const auto intern = [p](const zu_string& text) -> const zu_string* {
        return p ? p->get_const_string(text) : get_static_string(text);
    };
    int at = start + 5;
    for (int k = 0; k < count; ++k)
    {
        const int text_start = at;
        while (at < stop && bytes[at] != 0)
            ++at;
        // The text has no zero byte before the record ends. With a count of 3 and the second text
        // cut off, entry 0 stays and entries 1 and 2 become "<invalid>", so no index below the
        // count is left unset.
        if (at >= stop)
        {
            log_error("error: action buffer dict length exceeded\n");
            const zu_string* invalid = intern("<invalid>");
            for (int rest = k; rest < count; ++rest)
                dictionary[rest] = invalid;
            return;
        }
        dictionary[k] = intern(zu_string(reinterpret_cast<const char*>(bytes + text_start), at - text_start));
        // Steps over the zero byte to the start of the next text.
        ++at;
    }
}

int action_buffer::get_dictionary_size() const { return m_code ? m_code->m_dictionary.size() : 0; }

const zu_string* action_buffer::get_dictionary_entry(int index) const
{
    // Bytecode may name an index that was never declared, so a null result has to be expected by
    // the caller.
    if (!m_code || index < 0 || index >= m_code->m_dictionary.size())
        return nullptr;
    return m_code->m_dictionary[index];
}

// Interns the string item at item_offset and, where possible, replaces it by an index into the
// cache, so that the text need not be scanned again. An item is a type byte of 0, the text and a
// zero byte. The interned string is returned whether or not the item was rewritten.
const zu_string* action_buffer::cache_string_item(int item_offset, int record_end, player* p)
{
    const int length = get_length();
    if (!m_code || item_offset < 0 || record_end > length || item_offset >= record_end)
        return nullptr;
    std::uint8_t* bytes = static_cast<std::uint8_t*>(m_code->m_bytes.data());
    if (bytes[item_offset] != 0)
        return nullptr;
    const auto intern = [p](const zu_string& text) -> const zu_string* {
        return p ? p->get_const_string(text) : get_static_string(text);
    };
    const int text_start = item_offset + 1;
    int at = text_start;
    while (at < record_end && bytes[at] != 0)
        ++at;
    const zu_string text(reinterpret_cast<const char*>(bytes + text_start), at - text_start);
    const zu_string* interned = intern(text);
    // The empty text stays as it is; a text without its zero byte inside the record is not
    // rewritten, so that the rewritten item could never be skipped by a different length.
    if (text.length() == 0 || at >= record_end || !interned)
        return interned;
    array<const zu_string*>& cached = m_code->m_cached;
    // With the cache full the string is still returned, but the item stays as text. The index is
    // written in 16 bits, so the limit must not exceed 65536.
    if (cached.size() >= MAX_CACHED_STRINGS)
        return interned;
    const int index = cached.size();
    // The string is added before the bytes change, so a failed push never leaves an item pointing
    // at a missing entry.
    if (!cached.push_back(interned))
        return interned;
    // Only the first three bytes change and the record keeps its length. Index 513 is written as
    // 01 02 after the type byte.
    bytes[item_offset] = CACHED_STRING_TYPE;
    bytes[item_offset + 1] = static_cast<std::uint8_t>(index & 0xFF);
    bytes[item_offset + 2] = static_cast<std::uint8_t>(index >> 8);
    return interned;
}

const zu_string* action_buffer::get_cached_string(int index) const
{
    if (!m_code || index < 0 || index >= m_code->m_cached.size())
    {
        log_error("error: cached string %d does not exist\n", index);
        return nullptr;
    }
    return m_code->m_cached[index];
}

int action_buffer::get_cached_string_count() const { return m_code ? m_code->m_cached.size() : 0; }

// Does not run the actions here; it passes the address of the tag's own buffer to the character.
void do_action::execute(character* m)
{
    if (m)
        m->add_action_buffer(&m_buffer);
}

void do_action_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    do_action* tag = new (swf::MEMHINT_DEFAULT) do_action();
    if (!tag)
        return;
    tag->read(in);
    m->add_execute_tag(tag);
}

void do_init_action_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    // The sprite id stands before the action records, so it must be taken off the stream before
    // the tag reads the rest.
    const int sprite_id = in->read_u16();
    do_action* tag = new (swf::MEMHINT_DEFAULT) do_action();
    if (!tag)
        return;
    tag->read(in);
    m->add_init_action(sprite_id, tag);
}

namespace {
// A function-local static, so the array is created on first use and is shared by the lookup and
// the clearing function.
array<zu_stringi>& function_names()
{
    static array<zu_stringi> names;
    return names;
}
} // namespace

const zu_stringi& event_id::get_function_name() const
{
    // Indexed by the event number, so the order must follow the event enumeration. A new event
    // needs its name at the same place; a missing one would leave a null pointer at the end.
    static const char* const names[EVENT_COUNT] = {
        "INVALID",        "onPress",     "onRelease",      "onRelease_Outside", "onRoll_Over",   "onRoll_Out",
        "onDrag_Over",    "onDrag_Out",  "onKeyPress",     "onInitialize",      "onLoad",        "onUnload",
        "onEnterFrame",   "onMouseDown", "onMouseUp",      "onMouseMove",       "onKeyDown",     "onKeyUp",
        "onData",         "onConstruct", "onSetFocus",     "onKillFocus",       "onLoadComplete", "onLoadError",
        "onLoadInit",     "onLoadProgress", "onLoadStart"};
    array<zu_stringi>& strings = function_names();
    // Filled on the first call, and again on the first call after clear_standard_fnames.
    if (strings.size() == 0)
    {
        for (const char* name : names)
            strings.push_back(zu_stringi(name));
    }
    // An event number outside the table answers the invalid event's name.
    const int index = m_id < EVENT_COUNT && m_id < strings.size() ? m_id : 0;
    // The array can still be empty if its memory could not be allocated; then even index 0 does
    // not exist and an empty name is returned.
    if (strings.size() == 0)
    {
        static const zu_stringi none;
        return none;
    }
    return strings[index];
}

// References returned earlier by get_function_name point into this array and must not be used
// after this call.
void clear_standard_fnames() { function_names().release_buffer(); }

void execute_actions(as_environment* env, const array<action_buffer*>& actions)
{
    // Runs the buffers in list order and skips null entries. The size is read again on each turn,
    // so buffers appended meanwhile are run too.
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i])
            actions[i]->execute(env);
}

} // namespace reel
