/*
 * Each draw steps the index round a ring of eight words, replaces that word and leaves a new
 * carry, and the free functions all draw from one static generator.
 */
#include "src/libs/reel/src/base/zu_random.h"

namespace reel {

namespace zu_random {

namespace {
generator s_generator;
}

generator::generator() { set_up(987654321u); }

void generator::set_up(std::uint32_t seed)
{
    // The xorshift steps map zero to zero, so a zero seed would fill the ring with zeros;
    // seed_random replaces it first.
    std::uint32_t s = seed;
    for (std::uint32_t& q : m_q)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        q = s;
    }
    m_c = 362436;
    m_i = 7;
}

void generator::seed_random(std::uint32_t seed) { set_up(seed == 0 ? 12345u : seed); }

std::uint32_t generator::next_random()
{
    m_i = (m_i + 1) & 7;
    const std::uint64_t t = 716514398ULL * m_q[m_i] + m_c;
    m_c = static_cast<std::uint32_t>(t >> 32);
    std::uint32_t x = static_cast<std::uint32_t>(t) + m_c;
    if (x < m_c)
    {
        ++x;
        ++m_c;
    }
    const std::uint32_t result = 0xFFFFFFFEu - x;
    m_q[m_i] = result;
    return result;
}

// The top 24 bits fit a float exactly, and their maximum, 16777215, gives 1.
float generator::get_unit_float() { return static_cast<float>(next_random() >> 8) / 16777215.0f; }

std::uint32_t next_random() { return s_generator.next_random(); }
float get_unit_float() { return s_generator.get_unit_float(); }
void seed_random(std::uint32_t seed) { s_generator.seed_random(seed); }

} // namespace zu_random

} // namespace reel
