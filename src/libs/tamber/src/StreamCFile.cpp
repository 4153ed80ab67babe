/*
 * Reads a named file through cursors that each hold their own open handle, so reading with one
 * does not move another. The stream opens the file in Init just to measure its size, then closes
 * it; SeekTarget and EndOfStream work from that measured value. A cursor goes back to its stream
 * for the file system, the name and the size, so the stream has to outlive its cursors.
 */
#include "src/libs/tamber/src/StreamCFile.h"

#include <cstring>

#include "src/libs/tamber/src/FileSystemInterface.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

StreamCFile::StreamCFile(const char* fileName)
{
    m_size = 0;
    if (!fileName)
        return;
    const std::size_t length = std::strlen(fileName);
    // The stream keeps its own copy, terminator included, because cursors open the file by this
    // name later, when the caller's string may be gone.
    m_fileName = static_cast<char*>(TamberAlloc(length + 1));
    if (!m_fileName)
        return;
    std::memcpy(m_fileName, fileName, length + 1);
    Init();
}

StreamCFile::~StreamCFile() { TamberFree(m_fileName); }

void StreamCFile::Init()
{
    m_size = 0;
    m_fileSystem = FileSystemInterface::GetInstance();
    if (!m_fileName || m_fileName[0] == '\0' || !m_fileSystem)
        return;
    FileInterface* file = m_fileSystem->OpenFile(m_fileName, TAMBER_FILE_MODE_RB);
    if (!file)
        return;
    if (file->Seek(0, TAMBER_SEEK_END) == 0)
    {
        // A negative Tell counts as size 0, which makes CreateNewCursor return null.
        const std::int32_t size = file->Tell();
        m_size = size > 0 ? size : 0;
    }
    m_fileSystem->CloseFile(file);
}

StreamCursorInterface* StreamCFile::CreateNewCursor()
{
    if (m_size <= 0)
        return nullptr;
    StreamCFileCursor* cursor = TamberNew<StreamCFileCursor>(this);
    // The cursor is returned even when its Init could not open the file; it then reads 0 bytes,
    // tells -1 and reports the end.
    if (cursor)
        cursor->Init();
    return cursor;
}

void StreamCFile::DestroyCursor(StreamCursorInterface* cursor) { TamberDelete(cursor); }

StreamCFileCursor::StreamCFileCursor(StreamCFile* stream) : StreamCursorInterface(stream) {}

// The null test in Shutdown lets this run after an explicit Shutdown without closing the file
// twice.
StreamCFileCursor::~StreamCFileCursor() { Shutdown(); }

void StreamCFileCursor::Init()
{
    StreamCFile* stream = static_cast<StreamCFile*>(m_stream);
    if (!stream || m_file || !stream->GetFileSystem() || !stream->GetFileName())
        return;
    m_file = stream->GetFileSystem()->OpenFile(stream->GetFileName(), TAMBER_FILE_MODE_RB);
}

void StreamCFileCursor::Shutdown()
{
    if (!m_file)
        return;
    StreamCFile* stream = static_cast<StreamCFile*>(m_stream);
    FileSystemInterface* fileSystem =
        stream && stream->GetFileSystem() ? stream->GetFileSystem() : FileSystemInterface::GetInstance();
    if (fileSystem)
        fileSystem->CloseFile(m_file);
    m_file = nullptr;
}

std::int32_t StreamCFileCursor::FetchPosition()
{
    if (m_position < 0 && m_file)
        m_position = m_file->Tell();
    return m_position;
}

std::int32_t StreamCFileCursor::Tell()
{
    if (!m_file)
        return -1;
    return FetchPosition();
}

std::int32_t StreamCFileCursor::Read(std::uint8_t* destination, std::int32_t count)
{
    if (!m_file || !destination || count < 1)
        return 0;
    // The position has to be known before the read, since the count is added to it: -1 plus 10
    // would give 9.
    if (FetchPosition() < 0)
        return 0;
    const std::int32_t read = m_file->Read(destination, 1, count);
    if (read <= 0)
        return 0;
    m_position += read;
    return read;
}

std::int32_t StreamCFileCursor::Seek(std::int32_t offset, std::int32_t origin)
{
    if (!m_file)
        return -1;
    const std::int64_t size = m_stream ? m_stream->Size() : 0;
    // Only a seek from the current position asks the file where it stands; an unknown origin keeps
    // the position as the cursor has it (none: the seek fails).
    const std::int64_t current = origin == TAMBER_STREAM_SEEK_CUR ? FetchPosition() : m_position;
    // Offset 10 from position 95 in a 100-byte file gives 105, which is refused.
    const std::int64_t target = SeekTarget(offset, origin, current, size);
    if (target < 0)
    {
        // The file itself has not moved; dropping the cached position makes the next FetchPosition
        // ask it again.
        m_position = -1;
        return -1;
    }
    const std::int32_t result = m_file->Seek(static_cast<std::int32_t>(target), TAMBER_SEEK_SET);
    // A file that refused the seek stands somewhere unknown: the position is fetched again.
    m_position = result == 0 ? static_cast<std::int32_t>(target) : -1;
    return result;
}

bool StreamCFileCursor::EndOfStream()
{
    if (!m_file)
        return true;
    const std::int64_t size = m_stream ? m_stream->Size() : 0;
    return FetchPosition() >= size - 1;
}

StreamInterface* StreamCFileFactory(void* params) { return TamberNew<StreamCFile>(static_cast<const char*>(params)); }

} // namespace tamber
