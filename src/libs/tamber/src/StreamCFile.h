#pragma once
// A stream over a named file of the sound file system; every cursor opens its own handle.

#include <cstdint>

#include "src/libs/tamber/src/StreamInterface.h"

namespace tamber
{

class FileInterface;
class FileSystemInterface;

class StreamCFile : public StreamInterface
{
public:
    // The size is measured once here; a file that does not open gives size 0 and no cursors.
    explicit StreamCFile(const char* fileName);
    ~StreamCFile() override;

    void Init() override;
    StreamCursorInterface* CreateNewCursor() override;
    void DestroyCursor(StreamCursorInterface* cursor) override;
    std::int32_t GetType() override { return 1; }

    const char* GetFileName() const { return m_fileName; }
    FileSystemInterface* GetFileSystem() const { return m_fileSystem; }

private:
    char* m_fileName = nullptr;
    FileSystemInterface* m_fileSystem = nullptr;
};

class StreamCFileCursor : public StreamCursorInterface
{
public:
    explicit StreamCFileCursor(StreamCFile* stream);
    ~StreamCFileCursor() override;

    // Opens the stream's file when the cursor has none yet.
    void Init() override;
    // Closes the file.
    void Shutdown() override;
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    bool IsSeekable() override { return true; }
    std::int32_t Tell() override;
    std::int32_t Read(std::uint8_t* destination, std::int32_t count) override;
    // True once the position has reached the last byte.
    bool EndOfStream() override;

private:
    // The position is asked of the file only while the cursor has none.
    std::int32_t FetchPosition();

    FileInterface* m_file = nullptr;
    std::int32_t m_position = -1;
};

// Factory registered with the engine: params is a NUL-terminated file name.
StreamInterface* StreamCFileFactory(void* params);

} // namespace tamber
