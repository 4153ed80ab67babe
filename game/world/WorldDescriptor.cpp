#include "game/world/WorldDescriptor.h"

namespace Structs
{
bool PoolEntryR::Read(DataStream&) { return false; }
WorldDescriptor::~WorldDescriptor() { Release(); }
bool WorldDescriptor::Read(DataStream&) { return false; }
void WorldDescriptor::Release() {}
} // namespace Structs

WorldDescriptor::WorldDescriptor(int resourceId) : m_resourceId(resourceId) {}
bool WorldDescriptor::GetBaseName(char* out, int size) const
{
    if (size > 0)
        out[0] = 0;
    return false;
}
bool WorldDescriptor::MakeResourceName(char* out, int size, const char*) const { return GetBaseName(out, size); }
bool WorldDescriptor::MakeGridFileName(int, char* out, int size)
{
    if (size > 0)
        out[0] = 0;
    return false;
}

ChapterTable::~ChapterTable() { Release(); }
bool ChapterTable::Read(DataStream&) { return false; }
bool ChapterTable::Load(int) { return false; }
void ChapterTable::Release() {}
int ChapterTable::GetWorldId(int, int) const { return -1; }
bool ChapterTable::GetIndexes(int, int& chapter, int& position) const
{
    chapter = -1;
    position = -1;
    return false;
}
