#pragma once
// UTF-8 as every text path of the player reads and writes it. Invalid bytes decode to U+FFFD
// one code point at a time, so that a corrupt text never ends a loop before its real zero byte.

#include <cstdint>

namespace reel {

// The next code point under *cursor; the cursor moves past the bytes consumed. 0 at the
// terminator (the cursor stays on it).
std::uint32_t decode_next_unicode_character(const char** cursor);

// Writes the UTF-8 bytes of one code point at buffer[*index] (no terminator) and adds their
// count to *index. Code points of 0x80000000 and above write nothing. The buffer needs room
// for 6 bytes.
void encode_unicode_character(char* buffer, int* index, std::uint32_t code_point);

// Byte count that encode_unicode_character writes for the code point.
int encoded_length(std::uint32_t code_point);

// Copies a localised text for a text field: a space before '!', ':', ';' or '?' becomes a
// no-break space, the key byte becomes the control byte 0x11. The destination is always
// terminated; a text that does not fit in destination_size bytes is cut there (never inside a
// no-break space). Returns the bytes written before the terminator.
int format_utf_text(const char* source, char* destination, int destination_size, char key);

} // namespace reel
