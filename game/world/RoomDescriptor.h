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

    // Near a portal the fields but the weather animation are blended in float between two
    // rooms' records: within ±2^24 float holds each as a whole number and the blend goes back
    // to int32 in range.
    static constexpr std::int32_t k_maxBlendedMagnitude = 1 << 24;
    static bool IsBlendable(std::int32_t value)
    {
        return value >= -k_maxBlendedMagnitude && value <= k_maxBlendedMagnitude;
    }

    // 12 int32 fields, then the name (int32 length and bytes). False when the stream ends
    // before the fields or the name's length passes the bytes left, or when a blended field
    // lies past ±2^24 (the record is then read whole, so that the next one can be read).
    bool Read(DataStream& stream);
    bool BlendedFieldsInRange() const;
    void Write(DataStream& stream) const;
    void FreeName();

    std::int32_t fields[k_fieldCount];
    // Allocated with new[], terminated; null when freed or empty.
    char* name;
};

} // namespace Structs
