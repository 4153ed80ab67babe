#pragma once
// Plain byte-to-character mappings between the engine's narrow and wide strings,
// wide text comparison and random names. No character-set coding happens here:
// narrowing keeps the low byte of each character, widening takes each byte as a
// signed 8-bit value.

#include "engine/core/korinMemory.h"

namespace korin {
namespace core {

// Each character's low 8 bits become one byte; null gives an empty string.
stringc stringw2stringc(const wchar_t* text);
stringc stringw2stringc(const stringw& text);
stringc string2stringc(const wchar_t* text);

// Each byte, taken as a signed 8-bit value, becomes one character; null gives an empty string.
stringw stringc2stringw(const char* text);
stringw stringc2stringw(const stringc& text);

// −1, 0 or 1; characters compared as unsigned 32-bit values, a prefix sorts first.
// A null text compares as an empty one.
int WCSCMP(const wchar_t* a, const wchar_t* b);

// `length` letters and digits drawn with the system library's rand(); empty for 0 or less.
stringc randomString(int length);

} // namespace core
} // namespace korin
