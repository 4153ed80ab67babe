/*
 * Natives behind the string methods. Each takes its text from the call's this value, reads its
 * arguments, and writes one value to the call's result, doing nothing when the caller wants no
 * result. The text itself is not changed: results are new strings, numbers or an array. Searching
 * and splitting work on byte offsets for speed, while slicing and indexing work on UTF-8
 * characters, so the two kinds of position must not be mixed.
 */
#include "src/libs/reel/src/as_string.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/utf8.h"

namespace reel {

namespace {

// Returns a reference, so the fallback for a call without a this value has to be a static that
// outlives the call.
const zu_string& subject(const fn_call& fn)
{
    static const zu_string empty;
    return fn.m_this_value ? fn.m_this_value->to_zu_string() : empty;
}

int clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

std::string_view view_of(const zu_string& s)
{
    return std::string_view(s.c_str(), static_cast<std::size_t>(s.length()));
}

// The byte offset where a search starts, held inside the text.
std::size_t search_start(const fn_call& fn, const zu_string& text)
{
    // A start of -3 becomes 0 and a start of 99 in a 5-byte text becomes 5, so the offset is valid
    // for the searches and for comparing with their hits.
    return static_cast<std::size_t>(fn.m_nargs >= 2 ? clamp(int_arg(fn, 1), 0, text.length()) : 0);
}

// Turns a byte offset into a character index by counting the characters before it. In "éa" the "a"
// lies at byte 2, and the script gets 1.
void set_found(const fn_call& fn, const zu_string& text, std::size_t at)
{
    fn.m_result->set_int(at == std::string_view::npos ? -1
                                                      : zu_string::utf8_char_count(text.c_str(), static_cast<int>(at)));
}

} // namespace

void string_to_string(const fn_call& fn)
{
    if (fn.m_result)
        fn.m_result->set_zu_string(subject(fn));
}

// Bytes, not characters: "é" gives 2 here, although charAt finds a character only at index 0.
void string_length(const fn_call& fn)
{
    if (fn.m_result)
        fn.m_result->set_int(subject(fn).length());
}

void string_from_char_code(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    zu_string text;
    for (int i = 0; i < fn.m_nargs; ++i)
    {
        const double n = fn.arg(i).to_number();
        // Converting a double outside the range of the integer type is undefined, so large values
        // are capped first. Negative numbers and NaN fail both tests and leave the code at 0.
        std::uint32_t code = 0;
        if (n >= 4294967295.0)
            code = 0xFFFFFFFFu;
        else if (n > 0)
            code = static_cast<std::uint32_t>(n);
        text.append_wide_char(code);
    }
    fn.m_result->set_zu_string(text);
}

void string_char_code_at(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    const zu_string& text = subject(fn);
    const int index = int_arg(fn, 0);
    // The bound is the character count, not the byte length. An index outside it gives NaN, which
    // a script can tell from a real code 0.
    if (index >= 0 && index < text.utf8_length())
        fn.m_result->set_double(text.utf8_char_at(index));
    else
        fn.m_result->set_double(NAN);
}

void string_char_at(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    const zu_string& text = subject(fn);
    const int index = int_arg(fn, 0);
    // An index outside the text leaves the result as the caller passed it.
    if (index >= 0 && index < text.utf8_length())
        fn.m_result->set_zu_string(text.utf8_substring(index, index + 1));
}

void string_concat(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    // Works on a copy, since appending to the subject would change the string the script holds.
    zu_string text(subject(fn));
    for (int i = 0; i < fn.m_nargs; ++i)
    {
        // The buffer must live until the append is done, as the converted text may lie in it.
        zu_string buf;
        text += fn.arg(i).to_string(buf);
    }
    fn.m_result->set_zu_string(text);
}

void string_index_of(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    if (fn.m_nargs < 1)
    {
        fn.m_result->set_int(-1);
        return;
    }
    const zu_string& text = subject(fn);
    // The start argument counts bytes but the answer counts characters: in "éa" a search for "a"
    // from 2 gives 1. An empty search text is found at the start offset itself.
    set_found(fn, text, view_of(text).find(fn.arg(0).to_string(), search_start(fn, text)));
}

void string_last_index_of(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    if (fn.m_nargs < 1)
    {
        fn.m_result->set_int(-1);
        return;
    }
    // The last occurrence that begins at or after the start: the scan runs forward from the start
    // and keeps what it found last. An empty search text is found last at the text's end.
    const zu_string& text = subject(fn);
    const std::size_t start = search_start(fn, text);
    // One search from the end is enough: if the last occurrence lies before the start, no other
    // can lie after it. For "ab" in "abcab" the hit is 3, so a start of 1 gives 3 and a start of 4
    // gives -1.
    const std::size_t at = view_of(text).rfind(fn.arg(0).to_string());
    set_found(fn, text, at != std::string_view::npos && at >= start ? at : std::string_view::npos);
}

void string_slice(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    const zu_string& text = subject(fn);
    const int n = text.utf8_length();
    int start = 0, end = n;
    if (fn.m_nargs >= 1)
    {
        start = int_arg(fn, 0);
        // Negative positions count from the end: on "hello", slice(-3, -1) becomes 2 to 4 and
        // gives "ll".
        if (start < 0)
            start += n;
        if (fn.m_nargs >= 2)
        {
            end = int_arg(fn, 1);
            if (end < 0)
                end += n;
        }
    }
    start = clamp(start, 0, n);
    // The start is the lower bound for the end, so a reversed range gives the empty text; the ends
    // are not swapped as in substring.
    end = clamp(end, start, n);
    fn.m_result->set_zu_string(text.utf8_substring(start, end));
}

void string_substring(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    const zu_string& text = subject(fn);
    const int n = text.utf8_length();
    int start = fn.m_nargs >= 1 ? clamp(int_arg(fn, 0), 0, n) : 0;
    int end = fn.m_nargs >= 2 ? clamp(int_arg(fn, 1), 0, n) : n;
    // Reversed ends are swapped after clamping: substring(4, 1) on "hello" gives "ell".
    if (end < start)
    {
        const int t = start;
        start = end;
        end = t;
    }
    fn.m_result->set_zu_string(text.utf8_substring(start, end));
}

void string_substr(const fn_call& fn)
{
    if (!fn.m_result || fn.m_nargs < 1)
        return;
    const zu_string& text = subject(fn);
    const int n = text.utf8_length();
    // A negative start becomes 0 and does not count from the end as in slice. Start and length are
    // each held to n before they are added, so a huge length cannot overflow the sum: substr(3,
    // 900) on "hello" adds 3 and 5, is cut to 5 and gives "lo".
    const int start = clamp(int_arg(fn, 0), 0, n);
    const int length = fn.m_nargs >= 2 ? clamp(int_arg(fn, 1), 0, n) : n;
    const int end = start + length < n ? start + length : n;
    // An empty range leaves the result untouched.
    if (end > start)
        fn.m_result->set_zu_string(text.utf8_substring(start, end));
}

void string_to_lowercase(const fn_call& fn)
{
    if (fn.m_result)
        fn.m_result->set_zu_string(subject(fn).utf8_to_lower());
}

void string_to_uppercase(const fn_call& fn)
{
    if (fn.m_result)
        fn.m_result->set_zu_string(subject(fn).utf8_to_upper());
}

void string_split(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    smart_ptr<as_array> pieces = new (swf::MEMHINT_DEFAULT) as_array(fn.m_env ? fn.m_env->get_player() : nullptr);
    if (!pieces)
        return;
    const zu_string& text = subject(fn);
    const char* begin = text.c_str();
    const int length = text.length();
    const char* separator = fn.m_nargs >= 1 ? fn.arg(0).to_string() : "";
    const int separator_length = static_cast<int>(std::strlen(separator));
    // The default allows one piece for each character. For an empty text it is 0, which leaves the
    // array empty.
    const int limit = fn.m_nargs >= 2 ? int_arg(fn, 1) : text.utf8_length();

    // One character further, at least one byte (a stray zero byte inside the text included).
    const auto next_character = [&](int at) {
        const char* cursor = begin + at;
        decode_next_unicode_character(&cursor);
        const int next = static_cast<int>(cursor - begin);
        return next > at ? (next < length ? next : length) : at + 1;
    };
    // Every byte that is no UTF-8 continuation byte starts a character, so a separator that
    // starts with one is found by a byte search as surely as by walking the characters.
    const bool search_bytes = (static_cast<unsigned char>(separator[0]) & 0xC0) != 0x80;
    const std::string_view whole = view_of(text);

    // The pieces' offsets first, so that the array is grown once.
    array<int> bounds;
    // An empty or absent separator cuts the text into single characters: "abc" with a limit of 2
    // records the bounds 0, 1, 1, 2 and gives "a" and "b".
    if (limit > 0 && separator_length == 0)
    {
        for (int at = 0, count = 0; at < length && count < limit; ++count)
        {
            const int next = next_character(at);
            bounds.push_back(at);
            bounds.push_back(next);
            at = next;
        }
    }
    else if (limit > 0)
    {
        // piece is where the current piece begins and scan is where the separator is tried. For
        // "a,b" the match at 1 records 0 to 1 and moves both to 2; the next search finds nothing,
        // scan goes to 3, and 2 to 3 is recorded as the last piece.
        int piece = 0, scan = 0, count = 0;
        for (;;)
        {
            const bool match =
                scan + separator_length <= length && std::memcmp(begin + scan, separator, separator_length) == 0;
            if (!match && scan < length)
            {
                if (search_bytes)
                {
                    // The separator was just ruled out at scan, so the search begins one byte
                    // later; without that step the loop would not advance. A hit is confirmed by
                    // the comparison at the top of the next round.
                    const std::size_t found = whole.find(separator, static_cast<std::size_t>(scan) + 1);
                    scan = found == std::string_view::npos ? length : static_cast<int>(found);
                }
                else
                {
                    scan = next_character(scan);
                }
                continue;
            }
            bounds.push_back(piece);
            bounds.push_back(scan);
            if (match)
            {
                scan += separator_length;
                piece = scan;
            }
            // A separator that ends the text brings scan to the length, so the loop stops with no
            // empty piece after it.
            if (scan >= length || ++count >= limit)
                break;
        }
    }
    array<as_value>& values = pieces->get_values();
    values.reserve(bounds.size() / 2);
    for (int i = 0; i + 1 < bounds.size(); i += 2)
    {
        // When the array cannot grow, the script gets the pieces made so far.
        if (!values.resize(values.size() + 1))
            break;
        values.back().set_zu_string(zu_string(begin + bounds[i], bounds[i + 1] - bounds[i]));
    }
    fn.m_result->set_as_object(pieces.get_ptr());
}

void as_global_string_ctor(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    if (fn.m_nargs != 1)
    {
        fn.m_result->set_string("");
        return;
    }
    zu_string buf;
    // The text is copied out before the result is written, so that writing the result cannot
    // disturb what is being read.
    const zu_string text(fn.arg(0).to_string(buf));
    fn.m_result->set_zu_string(text);
}

} // namespace reel
