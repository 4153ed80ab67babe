#pragma once
// Pseudo-random numbers: a complement-multiply-with-carry generator with lag 8. The process-wide
// generator starts from a fixed seed, so every run draws the same sequence.

#include <cstdint>

namespace reel {

namespace zu_random {

class generator
{
public:
    generator();
    // 0 seeds as 12345.
    void seed_random(std::uint32_t seed);
    std::uint32_t next_random();
    // In [0, 1], both ends included.
    float get_unit_float();

private:
    void set_up(std::uint32_t seed);

    std::uint32_t m_q[8];
    std::uint32_t m_c;
    int m_i;
};

std::uint32_t next_random();
float get_unit_float();
void seed_random(std::uint32_t seed);

} // namespace zu_random

} // namespace reel
