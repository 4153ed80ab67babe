#pragma once
// The input of the particle-attribute target, shared with its seeder: 20 signed step bytes
// (each step moves the engine clock by the byte × 37 ms, backwards too), then records of one
// name byte (an index into the table below) and the value that name's kind takes.

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/io/IAttributes.h"
#include "engine/scene/IParticleAffector.h"
#include "engine/scene/IParticleEmitter.h"

namespace particle_fuzz {

enum EKind
{
    KBool,
    KFloat,
    KInt,
    KColor,
    KVector,
    KEmitter,
    KAffector,
    KString
};

struct SField
{
    const char* Name;
    EKind Kind;
};

// The node's, the emitters' and the affectors' attribute names, and two the node does not know.
inline const SField Fields[] = {
    {"Name", KString},          {"GlobalParticles", KBool},        {"ParticleWidth", KFloat},
    {"ParticleHeight", KFloat}, {"Emitter", KEmitter},             {"Box", KVector},
    {"Direction", KVector},     {"MinParticlesPerSecond", KInt},   {"MaxParticlesPerSecond", KInt},
    {"MinStartColor", KColor},  {"MaxStartColor", KColor},         {"MinLifeTime", KInt},
    {"MaxLifeTime", KInt},      {"MaxAngleDegrees", KInt},         {"Affector", KAffector},
    {"TargetColor", KColor},    {"FadeOutTime", KFloat},           {"Gravity", KVector},
    {"TimeForceLost", KFloat},  {"TargetSize", KFloat},            {"Variation", KFloat},
    {"GrowForTime", KFloat},    {"FadeForTime", KFloat},           {"SpinTime", KFloat},
    {"Other", KInt}};
constexpr unsigned FieldCount = sizeof(Fields) / sizeof(Fields[0]);
constexpr unsigned StepCount = 20;

inline unsigned fieldIndex(const char* name)
{
    for (unsigned i = 0; i < FieldCount; ++i)
        if (std::strcmp(Fields[i].Name, name) == 0)
            return i;
    return FieldCount - 1;
}

class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
    bool more() const { return At < Size; }
    std::uint8_t byte() { return At < Size ? Data[At++] : 0; }
    std::uint32_t word()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(byte()) << (8 * i);
        return v;
    }
    float real()
    {
        const std::uint32_t bits = word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

// Fills the set from the records; an enumeration byte past a table gives a name not in it.
inline void readRecords(Reader& in, korin::io::IAttributes* set)
{
    using namespace korin;
    while (in.more())
    {
        const SField& f = Fields[in.byte() % FieldCount];
        switch (f.Kind)
        {
        case KBool: set->addBool(f.Name, (in.byte() & 1) != 0); break;
        case KFloat: set->addFloat(f.Name, in.real()); break;
        case KInt: set->addInt(f.Name, static_cast<int>(in.word())); break;
        case KColor: set->addColor(f.Name, video::SColor(in.word())); break;
        case KVector:
        {
            const float x = in.real();
            const float y = in.real();
            set->addVector3d(f.Name, core::vector3d<float>(x, y, in.real()));
            break;
        }
        case KEmitter:
        case KAffector:
        {
            const char* const* names =
                f.Kind == KEmitter ? scene::ParticleEmitterTypeNames : scene::ParticleAffectorTypeNames;
            const unsigned pick = in.byte() % 9;
            set->addEnum(f.Name, pick < 7 ? names[pick] : (pick == 7 ? "" : "Nonsense"), names);
            break;
        }
        case KString: set->addString(f.Name, in.byte() & 1 ? "a" : ""); break;
        }
    }
}

// Writers of records for the seeder.
inline void put(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void putReal(std::string& out, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put(out, bits);
}
inline void name(std::string& out, const char* n) { out.push_back(static_cast<char>(fieldIndex(n))); }

} // namespace particle_fuzz
