#pragma once
// The methods of string values (the method map of strings) and the global "String". Strings
// have no object class: each native works on the text of the call's this value, the empty text
// when that value is not a string. Character positions count UTF-8 characters, except the
// start offset of indexOf and lastIndexOf and the "length" property, which count bytes.

namespace reel {

struct fn_call;

void string_to_string(const fn_call& fn);
void string_from_char_code(const fn_call& fn);
void string_char_code_at(const fn_call& fn);
void string_concat(const fn_call& fn);
void string_index_of(const fn_call& fn);
void string_last_index_of(const fn_call& fn);
void string_slice(const fn_call& fn);
void string_split(const fn_call& fn);
void string_substring(const fn_call& fn);
void string_substr(const fn_call& fn);
void string_to_lowercase(const fn_call& fn);
void string_to_uppercase(const fn_call& fn);
void string_char_at(const fn_call& fn);
// The getter of "length": the byte length of the text.
void string_length(const fn_call& fn);

// The global "String": the one argument as text, the empty text for any other count; always a
// string value, also under new.
void as_global_string_ctor(const fn_call& fn);

} // namespace reel
