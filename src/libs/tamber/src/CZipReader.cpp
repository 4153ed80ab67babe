#include "src/libs/tamber/src/CZipReader.h"

#include <cstring>

#include "src/libs/tamber/src/FileSystemInterface.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

CZipReader::CZipReader(const char* fileName, bool ignoreCase, bool ignorePaths, FileSystemInterface* fileSystem)
    : m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths),
      m_fileSystem(fileSystem ? fileSystem : FileSystemInterface::GetInstance())
{
    if (!fileName || !m_fileSystem)
        return;
    m_file = m_fileSystem->OpenFile(fileName, TAMBER_FILE_MODE_RB);
    if (!m_file)
        return;
    const std::size_t length = std::strlen(fileName);
    m_fileName = static_cast<char*>(TamberAlloc(length + 1));
    if (m_fileName)
        std::memcpy(m_fileName, fileName, length + 1);
}

CZipReader::~CZipReader()
{
    if (m_file && m_fileSystem)
        m_fileSystem->CloseFile(m_file);
    TamberFree(m_fileName);
}

bool CZipReader::getFileInfo(const char*, std::int32_t&, std::int32_t&) { return false; }

} // namespace tamber
