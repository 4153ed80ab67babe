/*
 * Builds the copying, peeking and one-byte calls of every stream on the virtual Read, Write, Seek
 * and Tell that each kind of stream supplies.
 */
#include "game/app/Stream.h"

#include <algorithm>

int Stream::Write(Stream& source, int count)
{
    unsigned char chunk[1024];
    int written = 0;
    while (count > 0)
    {
        const int wanted = std::min(count, static_cast<int>(sizeof(chunk)));
        const int got = source.Read(chunk, wanted);
        // Only what was read is written: the rest of the chunk holds nothing of the source.
        if (got <= 0)
            break;
        const int put = Write(chunk, got);
        if (put > 0)
            written += put;
        if (got < wanted || put < got)
            break;
        count -= got;
    }
    return written;
}

int Stream::Peek(void* buffer, int count)
{
    const int position = Tell();
    const int got = Read(buffer, count);
    Seek(position, 0);
    return got;
}

int Stream::Read()
{
    // Stays 0 when Read delivers nothing, so a stored 0 and the end look the same to the caller.
    signed char byte = 0;
    Read(&byte, 1);
    return byte;
}

int Stream::Write(char byte) { return Write(&byte, 1); }
