#pragma once
// The 6-bit text encoding of web-service requests ("request blobs"): the bytes form one bit
// stream, least significant bit first, cut into 6-bit values that map onto 'a'–'z', 'A'–'Z',
// '0'–'9', '_' and '-'. Results are new buffers that the caller releases with delete[].

// A new zero-terminated blob of the bytes (the empty text for none; null for a negative count).
char* SSEncDec_ByteArray2Blob(const unsigned char* bytes, int count);
// The blob of a zero-terminated text's bytes.
char* SSEncDec_String2Blob(const char* text);
// Decodes a blob into a new buffer (one zero byte longer than the result); returns the bytes.
int SSEncDec_Blob2ByteArray(unsigned char** output, const char* blob);
// Decodes a blob into a new zero-terminated text.
char* SSEncDec_Blob2String(const char* blob);
// The blob character of a value 0–63.
char SSEncDec_GetCharFromKeyByIndex(int value);
// The value of a blob character (characters outside the alphabet go through the same arithmetic).
unsigned char SSEncDec_GetKeyFromChar(char character);
