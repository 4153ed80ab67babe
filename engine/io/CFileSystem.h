#pragma once

#include "engine/io/IFileSystem.h"

namespace korin {
namespace io {

class CFileSystem : public IFileSystem
{
public:
    CFileSystem();
    ~CFileSystem() override;
};

} // namespace io
} // namespace korin
