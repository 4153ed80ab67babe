#pragma once
// The game's own byte streams. Every data file of the game (resource index, constants table,
// string tables, state automats, data records, save files) is read and written through this
// small family; the engine's files are a separate family.
//
// Positions, sizes and counts are int32 as the data formats store them; arithmetic on them is
// done in 64 bits so that hostile values cannot overflow.

class Stream
{
public:
    Stream() : m_open(false) {}
    virtual ~Stream() {}

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Clears the open flag.
    virtual void Close() { m_open = false; }
    // Number of bytes read (0 … count; 0 for a negative count).
    virtual int Read(void* buffer, int count) = 0;
    // Number of bytes written.
    virtual int Write(const void* buffer, int count) = 0;
    // origin 0: from the start, 1: from the current position, 2: from the end.
    virtual void Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
    // Copies up to `count` bytes of `source` into this stream, 1024 at a time, and stops at the
    // first short read: only bytes that were read are written. Returns the bytes written.
    virtual int Write(Stream& source, int count);
    // Reads without moving: the position is restored to where it was.
    virtual int Peek(void* buffer, int count);
    virtual int Size() { return 0; }
    virtual bool IsAtEnd() { return Tell() == Size(); }

    // One byte as a signed 8-bit value widened to int (0 when nothing could be read).
    int Read();
    // One byte; returns the bytes written (0 or 1).
    int Write(char byte);

    bool IsOpen() const { return m_open; }

protected:
    bool m_open;
};
