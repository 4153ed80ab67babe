#pragma once
// A room's lighting record: ambient colour, fog colour, density and distances, and the
// animation of the level's weather object. A field of −1 takes the level default's value.

#include <cstdint>

class DataStream;

namespace Structs {

struct RoomDescriptor
{
    enum Field
    {
        k_ambientAlpha = 0,
        k_ambientBlue,
        k_ambientGreen,
        k_ambientRed,
        k_fogAlpha,
        k_fogRed,
        k_fogFactor,
        k_fogSecondDistance,
        k_fogGreen,
        k_fogBlue,
        k_fogFirstDistance,
        k_weatherAnimation,
        k_fieldCount
    };

    RoomDescriptor();
    ~RoomDescriptor();
    RoomDescriptor(const RoomDescriptor& other);
    RoomDescriptor& operator=(const RoomDescriptor& other);

    // 12 int32 fields, then the name (int32 length and bytes). False when the stream ends
    // before the fields or the name's length passes the bytes left.
    bool Read(DataStream& stream);
    void Write(DataStream& stream) const;
    void FreeName();

    std::int32_t fields[k_fieldCount];
    // Allocated with new[], terminated; null when freed or empty.
    char* name;
};

} // namespace Structs
