/*
 * Copies, loads and saves a room record of int32 fields plus a name it owns, freeing the old name
 * before a new one is stored.
 */
#include "game/world/RoomDescriptor.h"

#include <cstring>

#include "game/app/DataStream.h"

namespace Structs {

RoomDescriptor::RoomDescriptor() : fields(), name(nullptr) {}

RoomDescriptor::~RoomDescriptor() { FreeName(); }

// name must be null before the assignment, which frees whatever it points to.
RoomDescriptor::RoomDescriptor(const RoomDescriptor& other) : fields(), name(nullptr) { *this = other; }

RoomDescriptor& RoomDescriptor::operator=(const RoomDescriptor& other)
{
    if (this == &other)
        return *this;
    std::memcpy(fields, other.fields, sizeof(fields));
    FreeName();
    if (other.name)
    {
        const std::size_t length = std::strlen(other.name);
        name = new char[length + 1];
        std::memcpy(name, other.name, length + 1);
    }
    return *this;
}

void RoomDescriptor::FreeName()
{
    delete[] name;
    name = nullptr;
}

bool RoomDescriptor::Read(DataStream& stream)
{
    FreeName();
    // The 4 extra bytes are the name's length, so at least 48 + 4 = 52 bytes must be left; on
    // failure the fields keep their old values but the name is already gone.
    if (stream.Size() - stream.Tell() < static_cast<int>(sizeof(fields)) + 4)
        return false;
    for (std::int32_t& field : fields)
        field = stream.ReadInt();
    const int length = stream.Peek4();
    name = stream.ReadAndAllocateString();
    // A length the bytes left cannot hold is refused and not consumed.
    return length == 0 || name != nullptr;
}

void RoomDescriptor::Write(DataStream& stream) const
{
    for (std::int32_t field : fields)
        stream.WriteInt(field);
    const int length = name ? static_cast<int>(std::strlen(name)) : 0;
    stream.WriteInt(length);
    if (length)
        stream.Write(name, length);
}

} // namespace Structs
