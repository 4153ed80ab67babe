/*
 * Adapts a resource stream to the engine's read file interface. The constructor creates the stream
 * and the destructor deletes it, while reads, seeks, size and position pass through to it. Names
 * are looked up from the identifier at each call.
 */
#include "game/app/CustomReadFile.h"

#include <climits>

#include "game/app/Application.h"
#include "game/app/FileManager.h"
#include "game/app/ResStream.h"

CustomReadFile::CustomReadFile(int resId) : m_resId(resId), m_stream(new ResStream(resId)) {}

CustomReadFile::~CustomReadFile() { delete m_stream; }

bool CustomReadFile::isOpen() const { return m_stream != nullptr; }

int CustomReadFile::read(void* buffer, unsigned int size)
{
    if (!m_stream)
        return 0;
    // A larger size would turn negative in the cast, so it is capped and the read may return less
    // than asked.
    return m_stream->Read(buffer, size > INT_MAX ? INT_MAX : static_cast<int>(size));
}

bool CustomReadFile::readAsync(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user)
{
    return readAndReport(buffer, size, callback, user);
}

bool CustomReadFile::readAsync(void* buffer, unsigned int size, long position, ReadAsyncCallback callback, void* user)
{
    seek(position, false);
    return readAndReport(buffer, size, callback, user);
}

bool CustomReadFile::seek(long position, bool relative)
{
    if (!m_stream)
        return false;
    // Where long is 64 bits, the cast below would cut such a position to a different offset.
    if (position > INT_MAX || position < INT_MIN)
        return false;
    m_stream->Seek(static_cast<int>(position), relative ? 1 : 0);
    return true;
}

korin::io::IReadFile* CustomReadFile::clone()
{
    // The copy opens its own stream, so the two positions move independently afterwards.
    CustomReadFile* copy = new CustomReadFile(m_resId);
    if (copy)
        copy->seek(getPos(), false);
    return copy;
}

long CustomReadFile::getSize() { return m_stream ? m_stream->Size() : 0; }

long CustomReadFile::getPos() { return m_stream ? m_stream->Tell() : 0; }

const char* CustomReadFile::getFileName()
{
    const char* stored = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(m_resId) : nullptr;
    return stored ? stored : "";
}

const char* CustomReadFile::getFullPath()
{
    // Kept here: the application's path buffer is overwritten by the next path it builds.
    m_fullPath = Application::s_instance ? Application::s_instance->GetResourcePath(getFileName()) : getFileName();
    // The pointer holds until the next call or the end of this object.
    return m_fullPath.c_str();
}
