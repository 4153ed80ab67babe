#include "src/libs/reel/src/filters.h"

#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/types.h"

namespace reel {

effect effect::identity;

namespace {

void read_color(stream* in, std::uint8_t* bgra)
{
    rgba color;
    color.read_rgba(in);
    bgra[0] = color.m_b;
    bgra[1] = color.m_g;
    bgra[2] = color.m_r;
    bgra[3] = color.m_a;
}

void skip(stream* in, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        in->read_u8();
}

} // namespace

void read_filter_list(stream* in, effect& fx)
{
    const int count = in->read_u8();
    if (count == 0)
    {
        fx.filters.release_buffer();
        return;
    }
    fx.filters.reserve(fx.filters.size() + count);
    // All the declared entries are read: past the tag's end the stream reads zeros, which make
    // empty drop shadows.
    for (int i = 0; i < count; ++i)
    {
        filter f;
        f.type = in->read_u8();
        switch (f.type)
        {
        case filter::DROP_SHADOW:
            read_color(in, f.color);
            f.blur_x = in->read_fixed();
            f.blur_y = in->read_fixed();
            f.angle = in->read_fixed();
            f.distance = in->read_fixed();
            in->read_u16();
            f.flags = in->read_u8();
            fx.filters.push_back(f);
            break;
        case filter::BLUR:
            f.blur_x = in->read_fixed();
            f.blur_y = in->read_fixed();
            f.passes = static_cast<std::int32_t>(in->read_uint(5));
            in->read_uint(3);
            fx.filters.push_back(f);
            break;
        case filter::GLOW:
            read_color(in, f.color);
            f.blur_x = in->read_fixed();
            f.blur_y = in->read_fixed();
            in->read_u16();
            f.passes = in->read_u8() & 0x1F;
            fx.filters.push_back(f);
            break;
        case filter::BEVEL:
            skip(in, 4 + 4 + 4 * 4 + 2 + 1);
            break;
        case filter::GRADIENT_GLOW:
        case filter::GRADIENT_BEVEL:
        {
            // Colours and ratios, then blur x, blur y, angle, distance, strength and flags.
            const int colors = in->read_u8();
            skip(in, colors * 4 + colors);
            skip(in, 4 * 4 + 2 + 1);
            break;
        }
        case filter::CONVOLUTION:
        {
            const int columns = in->read_u8();
            const int rows = in->read_u8();
            // Divisor and bias, the matrix of floats, the default colour and the flags.
            skip(in, 4 + 4 + columns * rows * 4 + 4 + 1);
            break;
        }
        case filter::COLOR_MATRIX:
            skip(in, 20 * 4);
            break;
        default:
            // An unknown filter has no known length: nothing after it can be read in step.
            return;
        }
    }
}

} // namespace reel
