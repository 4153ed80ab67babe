#pragma once
// The online library's porting layer: every call it makes into the system library goes through
// these functions, so that the library itself names no platform. String, memory and number
// wrappers, a small file table over the application folder, the field parser that cuts replies
// and configuration files into fields, UTF-8/16-bit text conversions and the debug output.
//
// Newly allocated results (KS_API_STRNEW, KS_API_PARSE_DATA_NEW, the Translate* functions when
// asked to allocate) belong to the caller, who releases them with delete[].

#include <cstddef>
#include <cstdio>

// --- strings, memory, numbers ----------------------------------------------------------------
int KS_API_STRLEN(const char* text);
char* KS_API_STRCPY(char* destination, const char* source);
char* KS_API_STRNCPY(char* destination, const char* source, int count);
char* KS_API_STRCAT(char* destination, const char* source);
int KS_API_STRCMP(const char* a, const char* b);
int KS_API_STRNCMP(const char* a, const char* b, int count);
int KS_API_STRCASECMP(const char* a, const char* b);
char* KS_API_STRSTR(const char* text, const char* pattern);
// Direction 1: the first occurrence; any other value: the last.
char* KS_API_STRCHR(const char* text, int character, int direction);
void* KS_API_MEMCPY(void* destination, const void* source, int count);
void* KS_API_MEMSET(void* destination, int fill, int count);
int KS_API_ATOI(const char* text);
double KS_API_ATOF(const char* text);
void* KS_API_MALLOC(int size);
void KS_API_FREE(void* block);
// A new zero-terminated copy (null for a null text).
char* KS_API_STRNEW(const char* text);
// "%f" of the value; the buffer holds at least 64 bytes.
char* KS_API_FTOA(float value, char* buffer);
// Digits of the value in base 2..36 ("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), '-' for negative
// values; the buffer holds at least 34 bytes. Another base gives the empty text.
char* KS_API_ITOA(int value, char* buffer, int base);
// "%d.%d.%d.%d" of the address's bytes, lowest byte first; the buffer holds at least 16 bytes.
char* KS_API_IP_INT2STR(unsigned int address, char* buffer);
// 'a.b.c.d' → a in the lowest byte; each part is read as atoi of at most 15 characters.
unsigned int KS_API_IP_STR2INT(const char* dotted);
// Copies the source with 'A'..'Z' lowered; nothing when either pointer is null.
void KS_API_TOLOWER(const char* source, char* destination);
// Removes leading blanks (0x20) in place and returns the text.
char* KS_API_STRTRIM(char* text);
// Just past the count-th occurrence of the character, the text itself for a count of 0, null
// when the text has fewer occurrences.
char* KS_API_STRCHRFIND(const char* text, int character, int count);
// The player's nationality code: "CN". The buffer holds at least 3 bytes.
char* KS_API_GetNationality(char* buffer);
// Milliseconds of the wall clock (seconds × 1000 + microseconds / 1000), wrapping at 2^32.
unsigned int KS_API_GET_TIME();
// Reseeds the system generator with the current second and returns its next value plus the sum
// of the text's characters (as signed bytes).
int KS_API_GET_RANDOM(const char* text);

// The clock behind KS_API_GET_TIME. Tests install their own source; null restores the wall clock.
using KSTimeSource = unsigned int (*)();
void KS_API_SetTimeSource(KSTimeSource source);

// --- files in the application folder -----------------------------------------------------------
// Handles are 1..8; 0 means failure (no free slot, no application folder, or the file does not
// open). Every other function answers 0 (−1 for the length) for a handle that is not open.
int KS_API_FILE_OPEN(const char* name, const char* mode);
int KS_API_FILE_READ(void* buffer, int elementSize, int count, int handle);
int KS_API_FILE_WRITE(const void* data, int elementSize, int count, int handle);
// The length in bytes; the position is at the start afterwards.
int KS_API_FILE_GET_LENGTH(int handle);
int KS_API_FILE_CLOSE(int handle);
// The full path of a name in the application folder, into a buffer of `size` bytes; false when
// the folder is not set or the path does not fit.
bool KS_API_FILE_PATH(const char* name, char* path, std::size_t size);

// --- field parsing -----------------------------------------------------------------------------
// Field `field` (from 0) of a separator-delimited text. The output (of `outputSize` bytes, at
// least 1) receives the field, cut to fit; the result is the index of the field's first character
// in the text, or −1 when the field is empty or missing (the output is then empty).
int KS_API_PARSE_DATA(const char* text, char* output, int field, char separator, std::size_t outputSize);
// The same field, always answering 0.
int getValue(const char* text, char* output, int field, char separator, std::size_t outputSize);
// The same field in a new buffer (an empty text when missing), the index as KS_API_PARSE_DATA.
int KS_API_PARSE_DATA_NEW(const char* text, char** output, int field, char separator);

// --- text conversions --------------------------------------------------------------------------
// 16-bit units → UTF-8 (1 to 3 bytes per unit); the output holds 3 × count + 1 bytes. Returns the
// bytes written without the terminator.
int ConvertUnicodeToUTF8(char* output, const unsigned short* units, int count);
// UTF-8 → 16-bit units, reading at most `count` bytes; the output holds count + 1 units. Returns
// the units written without the terminator.
int ConvertUTF8ToUnicode(unsigned short* output, const char* utf8, int count);
int TranslateUtf82Unicode(unsigned short** output, const char* utf8, int count, bool allocate);
int TranslateUtf82WChar(wchar_t** output, const char* utf8, int count, bool allocate);
int TranslateUnicode2Utf8(char** output, const unsigned short* units, int count, bool allocate);
int TranslateWChar2Utf8(char** output, const wchar_t* characters, int count, bool allocate);
// Zero-terminated UTF-8 of 1- to 6-byte sequences → 16-bit units (low 16 bits), no terminator.
unsigned short* UTF8ToUnicode_Old(unsigned short* output, const char* utf8);
// Zero-terminated 16-bit text (any alignment) → UTF-8, terminated. With a null output, the bytes
// needed including the terminator.
int ConvertUnicodeToUTF8_Old(char* output, const void* units);

// --- debug output ------------------------------------------------------------------------------
// Formats with %d (int) and %s (text, null inserts nothing) only; any other '%x' gives 'x'. The
// message is cut at 81,919 bytes and written to standard output, or to the sink when one is set.
void _KS_DEBUG_OUT(const char* format, ...);
using KSDebugSink = void (*)(const char* message, void* context);
// Tests redirect the debug output; null restores standard output.
void KS_DEBUG_SetSink(KSDebugSink sink, void* context);
void KS_DEBUG_INIT();
void KS_DEBUG_FINALIZE();
std::FILE* KS_DEBUG_OPEN_RECVDATA_LOG();
std::FILE* KS_DEBUG_OPEN_SENDDATA_LOG();
void KS_DEBUG_SAVE_RECVDATA_LOG(const void* data, int length);
void KS_DEBUG_SAVE_SENDDATA_LOG(const void* data, int length);
void KS_DEBUG_CLOSE_RECVDATA_LOG();
void KS_DEBUG_CLOSE_SENDDATA_LOG();
