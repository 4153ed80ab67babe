#include "engine/io/CFileSystem.h"

namespace korin {
namespace io {

CFileSystem::CFileSystem() {}
CFileSystem::~CFileSystem() {}

} // namespace io
} // namespace korin
