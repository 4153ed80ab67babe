#include "tools/writers/HudArtWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/PngWriter.h"
#include "tools/writers/SpriteBankWriter.h"

namespace tarn {
namespace test {
namespace hudart {

namespace {

constexpr int kSheetSize = 1024;
constexpr float kPi = 3.14159265f;

struct Rgba
{
    float r, g, b, a;
};

// The player's palette: read at a glance over the rooms' muted walls.
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kInk{0.05f, 0.06f, 0.08f, 0.85f};
constexpr Rgba kShade{0.02f, 0.03f, 0.05f, 0.45f};
constexpr Rgba kFireRed{0.86f, 0.16f, 0.14f, 0.92f};
constexpr Rgba kAmber{0.95f, 0.62f, 0.10f, 0.92f};
constexpr Rgba kBlue{0.18f, 0.42f, 0.78f, 0.92f};
constexpr Rgba kTeal{0.10f, 0.58f, 0.52f, 0.92f};
constexpr Rgba kSlate{0.30f, 0.36f, 0.46f, 0.90f};
constexpr Rgba kOlive{0.34f, 0.52f, 0.18f, 0.92f};
constexpr Rgba kYellow{0.98f, 0.82f, 0.16f, 0.95f};
constexpr Rgba kGrey{0.45f, 0.45f, 0.48f, 0.80f};
constexpr Rgba kBlood{0.78f, 0.02f, 0.02f, 1};

Rgba withAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

// 5 x 7 glyphs, a row a byte, the leftmost pixel in bit 4.
struct Glyph
{
    char c;
    std::uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
};

const Glyph* glyphOf(char c)
{
    for (const Glyph& g : kFont)
        if (g.c == c)
            return &g;
    return nullptr;
}

// The sheet, premultiplied while it is painted.
class Sheet
{
public:
    Sheet() : m_pixels(static_cast<std::size_t>(kSheetSize) * kSheetSize * 4, 0.f), m_skyline(kSheetSize, 4) {}

    // A free cell of w x h pixels: the lowest place on the sheet's skyline where it fits, with
    // a gap round it so that filtering never reaches a neighbour.
    struct Cell
    {
        int x, y, w, h;
    };
    Cell cell(int w, int h)
    {
        constexpr int gap = 4;
        int bestX = 0, bestTop = kSheetSize;
        for (int x = gap; x + w + gap <= kSheetSize; x += 2)
        {
            const int top = *std::max_element(m_skyline.begin() + x, m_skyline.begin() + x + w + gap);
            if (top < bestTop)
                bestTop = top, bestX = x;
        }
        if (bestTop + h + gap > kSheetSize)
            m_overflow = true;
        std::fill(m_skyline.begin() + bestX, m_skyline.begin() + bestX + w + gap, bestTop + h + gap);
        return Cell{bestX, bestTop, w, h};
    }

    // Paints the colour over the cell by a signed distance (pixels, negative inside), smoothed
    // over one pixel at the edge.
    template <class Distance> void fill(const Cell& c, Rgba colour, Distance distance)
    {
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const float cover = std::clamp(0.5f - distance(x + 0.5f, y + 0.5f), 0.f, 1.f);
                if (cover > 0.f)
                    blend(c.x + x, c.y + y, colour, cover);
            }
    }

    void blend(int x, int y, Rgba colour, float cover)
    {
        if (x < 0 || y < 0 || x >= kSheetSize || y >= kSheetSize)
            return;
        float* p = &m_pixels[(static_cast<std::size_t>(y) * kSheetSize + static_cast<std::size_t>(x)) * 4];
        const float a = colour.a * cover;
        p[0] = colour.r * a + p[0] * (1 - a);
        p[1] = colour.g * a + p[1] * (1 - a);
        p[2] = colour.b * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    }

    bool overflowed() const { return m_overflow; }

    std::string png() const
    {
        PngImage image;
        image.width = image.height = kSheetSize;
        image.colorType = 6;
        image.rows.resize(m_pixels.size());
        for (std::size_t i = 0; i < m_pixels.size(); i += 4)
        {
            const float a = m_pixels[i + 3];
            for (int k = 0; k < 3; ++k)
                image.rows[i + k] = static_cast<std::uint8_t>(std::lround(a > 0 ? std::clamp(m_pixels[i + k] / a, 0.f, 1.f) * 255 : 0));
            image.rows[i + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255));
        }
        const Bytes bytes = writePng(image);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    std::vector<float> m_pixels;
    // The first free row of each column.
    std::vector<int> m_skyline;
    bool m_overflow = false;
};

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Shapes in a cell's own pixels.
class Pen
{
public:
    Pen(Sheet& sheet, Sheet::Cell cell) : m_sheet(sheet), m_cell(cell) {}

    const Sheet::Cell& cell() const { return m_cell; }
    float cx() const { return m_cell.w * 0.5f; }
    float cy() const { return m_cell.h * 0.5f; }

    void disc(float x, float y, float r, Rgba c)
    {
        m_sheet.fill(m_cell, c, [=](float px, float py) { return length(px - x, py - y) - r; });
    }
    void ring(float x, float y, float r, float width, Rgba c)
    {
        m_sheet.fill(m_cell, c, [=](float px, float py) { return std::fabs(length(px - x, py - y) - r) - width * 0.5f; });
    }
    // A box of half sizes hw, hh with corners rounded by `round`.
    void box(float x, float y, float hw, float hh, float round, Rgba c)
    {
        m_sheet.fill(m_cell, c,
                     [=](float px, float py)
                     {
                         const float qx = std::fabs(px - x) - (hw - round), qy = std::fabs(py - y) - (hh - round);
                         return length(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - round;
                     });
    }
    // The outline of such a box, `width` wide.
    void boxEdge(float x, float y, float hw, float hh, float round, float width, Rgba c)
    {
        m_sheet.fill(m_cell, c,
                     [=](float px, float py)
                     {
                         const float qx = std::fabs(px - x) - (hw - round), qy = std::fabs(py - y) - (hh - round);
                         const float d = length(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - round;
                         return std::fabs(d) - width * 0.5f;
                     });
    }
    void line(float x0, float y0, float x1, float y1, float width, Rgba c)
    {
        m_sheet.fill(m_cell, c,
                     [=](float px, float py)
                     {
                         const float dx = x1 - x0, dy = y1 - y0;
                         const float len2 = dx * dx + dy * dy;
                         const float t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.f, 1.f) : 0.f;
                         return length(px - x0 - t * dx, py - y0 - t * dy) - width * 0.5f;
                     });
    }
    // A convex polygon, its corners in either turning order.
    void polygon(const std::vector<std::pair<float, float>>& points, Rgba c)
    {
        float area = 0;
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            const auto& [ax, ay] = points[i];
            const auto& [bx, by] = points[(i + 1) % points.size()];
            area += ax * by - bx * ay;
        }
        const float sign = area > 0 ? 1.f : -1.f;
        m_sheet.fill(m_cell, c,
                     [&](float px, float py)
                     {
                         float d = -1e9f;
                         for (std::size_t i = 0; i < points.size(); ++i)
                         {
                             const auto& [ax, ay] = points[i];
                             const auto& [bx, by] = points[(i + 1) % points.size()];
                             const float ex = bx - ax, ey = by - ay, len = length(ex, ey);
                             if (len <= 0)
                                 continue;
                             // Outward distance from the edge's line.
                             d = std::max(d, -sign * (ex * (py - ay) - ey * (px - ax)) / len);
                         }
                         return d;
                     });
    }
    // An arc of the circle from angle a0 to a1 (radians, counter-clockwise from the right, as a
    // player sees the screen), with round ends.
    void arc(float x, float y, float r, float width, float a0, float a1, Rgba c)
    {
        m_sheet.fill(m_cell, c,
                     [=](float px, float py)
                     {
                         float a = std::atan2(-(py - y), px - x);
                         while (a < a0)
                             a += 2 * kPi;
                         if (a <= a1)
                             return std::fabs(length(px - x, py - y) - r) - width * 0.5f;
                         const float e0 = length(px - (x + r * std::cos(a0)), py - (y - r * std::sin(a0)));
                         const float e1 = length(px - (x + r * std::cos(a1)), py - (y - r * std::sin(a1)));
                         return std::min(e0, e1) - width * 0.5f;
                     });
    }
    // The colour over the whole cell at the opacity `amount` gives for the pixel's place, from
    // -1 to 1 across the cell each way.
    template <class Amount> void shade(Amount amount, Rgba c)
    {
        for (int y = 0; y < m_cell.h; ++y)
            for (int x = 0; x < m_cell.w; ++x)
                m_sheet.blend(m_cell.x + x, m_cell.y + y, c,
                              amount((x + 0.5f) / cx() - 1, (y + 0.5f) / cy() - 1));
    }
    // Text of the 5 x 7 font, `size` pixels a font pixel, centred on (x, y); with an outline
    // of `outline` pixels in ink first.
    void text(float x, float y, const char* s, float size, Rgba c, float outline = 0)
    {
        const int n = static_cast<int>(std::char_traits<char>::length(s));
        const float width = (n * 6 - 1) * size, height = 7 * size;
        for (int pass = outline > 0 ? 0 : 1; pass < 2; ++pass)
            for (int i = 0; i < n; ++i)
            {
                const Glyph* g = glyphOf(s[i]);
                if (!g)
                    continue;
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (g->rows[row] & (0x10 >> col))
                        {
                            const float px = x - width * 0.5f + (i * 6 + col + 0.5f) * size;
                            const float py = y - height * 0.5f + (row + 0.5f) * size;
                            const float half = size * 0.5f + (pass == 0 ? outline : 0);
                            box(px, py, half, half, pass == 0 ? outline * 0.6f : 0, pass == 0 ? kInk : c);
                        }
            }
    }

private:
    Sheet& m_sheet;
    Sheet::Cell m_cell;
};

// A bank being cut from the sheet.
// A bank member's name: the letter, then the number ("f12"). Made with snprintf rather than
// "f" + std::to_string(n): gcc 12 warns (-Wrestrict) inside the inlined string concatenation
// of a release build, a known false positive of that compiler.
std::string numberedName(char letter, std::size_t number)
{
    char name[24];
    std::snprintf(name, sizeof(name), "%c%zu", letter, number);
    return name;
}

class Bank
{
public:
    // A frame of one cell drawn with its centre on the frame's point, moved by (dx, dy).
    int frame(const Sheet::Cell& c, int dx = 0, int dy = 0)
    {
        BankModule module;
        module.x = static_cast<std::int16_t>(c.x);
        module.y = static_cast<std::int16_t>(c.y);
        module.width = static_cast<std::int16_t>(c.w);
        module.height = static_cast<std::int16_t>(c.h);
        m_bank.modules.push_back(module);
        BankFrame f;
        const int left = dx - c.w / 2, top = dy - c.h / 2;
        f.bounds = {left, left + c.w, top, top + c.h};
        BankFrameModule fm;
        fm.module = static_cast<std::uint16_t>(m_bank.modules.size() - 1);
        fm.x = static_cast<std::int16_t>(left);
        fm.y = static_cast<std::int16_t>(top);
        f.modules.push_back(fm);
        f.name = numberedName('f', m_bank.frames.size());
        m_bank.frames.push_back(f);
        return static_cast<int>(m_bank.frames.size() - 1);
    }
    // A frame that paints nothing, of the given size around its point.
    int emptyFrame(int w, int h)
    {
        BankFrame f;
        f.bounds = {-w / 2, w - w / 2, -h / 2, h - h / 2};
        f.name = numberedName('f', m_bank.frames.size());
        m_bank.frames.push_back(f);
        return static_cast<int>(m_bank.frames.size() - 1);
    }
    // An animation showing the frames in turn, each for one tick (a read-out picks its frame
    // by time).
    void anim(const std::vector<int>& frames)
    {
        BankAnim a;
        for (int f : frames)
        {
            BankAFrame af;
            af.frame = static_cast<std::uint16_t>(f);
            af.duration = 1;
            a.frames.push_back(af);
        }
        a.name = numberedName('a', m_bank.anims.size());
        m_bank.anims.push_back(a);
    }
    std::string bytes() const { return buildSpriteBank(m_bank); }

private:
    SpriteBank m_bank;
};

// A round button: a dark rim, the colour, a thin light edge.
void buttonDisc(Pen& pen, float r, Rgba colour)
{
    pen.disc(pen.cx(), pen.cy(), r + 2, kInk);
    pen.disc(pen.cx(), pen.cy(), r, colour);
    pen.ring(pen.cx(), pen.cy(), r - 2, 2.f, withAlpha(kWhite, 0.55f));
}

// A dark panel of half sizes hw, hh behind read-outs, with a light edge just inside it.
void panel(Pen& pen, float hw, float hh, float round, float fill, float edge)
{
    pen.box(pen.cx(), pen.cy(), hw, hh, round, withAlpha(kInk, fill));
    pen.boxEdge(pen.cx(), pen.cy(), hw - 1, hh - 1, round - 1, 2, withAlpha(kWhite, edge));
}

// A weapon's side view, centred on (x, y), `s` pixels a unit: by type (71/n) the rifle, the
// pistol, the shotgun, the launcher, the sniper rifle; any other type a plain gun.
void weaponGlyph(Pen& pen, float x, float y, float s, int type, Rgba c)
{
    switch (type)
    {
    case 0: // rifle: long barrel, stock, magazine
        pen.box(x + 1 * s, y - 1 * s, 9 * s, 1.6f * s, 0.5f * s, c);
        pen.polygon({{x - 8 * s, y - 2.6f * s}, {x - 4 * s, y - 2.6f * s}, {x - 4 * s, y + 0.5f * s}, {x - 9 * s, y + 3 * s}}, c);
        pen.polygon({{x + 1 * s, y}, {x + 3.5f * s, y}, {x + 4.5f * s, y + 4 * s}, {x + 2 * s, y + 4 * s}}, c);
        pen.line(x - 2 * s, y, x - 2.8f * s, y + 3 * s, 1.6f * s, c);
        break;
    case 3: // pistol: short slide, grip
        pen.box(x + 1 * s, y - 2 * s, 5 * s, 1.8f * s, 0.5f * s, c);
        pen.polygon({{x - 3.5f * s, y - 0.5f * s}, {x - 0.5f * s, y - 0.5f * s}, {x - 1.5f * s, y + 5 * s}, {x - 4.5f * s, y + 5 * s}}, c);
        break;
    case 14: // shotgun: two barrels over a pump
        pen.box(x + 1.5f * s, y - 2 * s, 8.5f * s, 0.9f * s, 0.4f * s, c);
        pen.box(x + 1.5f * s, y - 0.2f * s, 8.5f * s, 0.9f * s, 0.4f * s, c);
        pen.box(x + 4 * s, y + 1.6f * s, 2.5f * s, 1.0f * s, 0.5f * s, c);
        pen.polygon({{x - 7 * s, y - 2.8f * s}, {x - 5 * s, y - 2.8f * s}, {x - 5 * s, y + 0.6f * s}, {x - 9 * s, y + 3 * s}}, c);
        break;
    case 23: // launcher: a wide tube with a grip
        pen.box(x, y - 1.5f * s, 9 * s, 2.6f * s, 1.2f * s, c);
        pen.box(x - 9 * s, y - 1.5f * s, 1.2f * s, 3.4f * s, 0.6f * s, c);
        pen.line(x - 1 * s, y + 1 * s, x - 2 * s, y + 4.5f * s, 1.6f * s, c);
        break;
    case 25: // sniper rifle: a long thin barrel under a scope, stock, grip
        pen.box(x + 1.5f * s, y - 0.5f * s, 9.5f * s, 1.0f * s, 0.4f * s, c);
        pen.box(x + 0.5f * s, y - 3 * s, 4 * s, 1.1f * s, 0.8f * s, c);
        pen.polygon({{x - 8 * s, y - 1.8f * s}, {x - 4 * s, y - 1.8f * s}, {x - 4 * s, y + 0.5f * s}, {x - 9 * s, y + 3 * s}}, c);
        pen.line(x - 3 * s, y, x - 3.8f * s, y + 3 * s, 1.6f * s, c);
        break;
    default:
        pen.box(x, y - 1 * s, 7 * s, 1.6f * s, 0.5f * s, c);
        pen.line(x - 3 * s, y, x - 4 * s, y + 4 * s, 1.8f * s, c);
        break;
    }
}

// A grenade: a round body with its lever and pin ring.
void grenadeGlyph(Pen& pen, float x, float y, float r, Rgba body)
{
    pen.disc(x, y + r * 0.25f, r, body);
    pen.box(x, y - r * 0.85f, r * 0.45f, r * 0.3f, r * 0.1f, body);
    pen.ring(x + r * 0.7f, y - r * 1.05f, r * 0.28f, r * 0.16f, body);
}

// An arrow head pointing along angle a (radians, counter-clockwise from the right).
void arrowHead(Pen& pen, float x, float y, float a, float size, Rgba c)
{
    const float dx = std::cos(a), dy = -std::sin(a);
    const float nx = -dy, ny = dx;
    pen.polygon({{x + dx * size, y + dy * size},
                 {x - dx * size * 0.6f + nx * size * 0.8f, y - dy * size * 0.6f + ny * size * 0.8f},
                 {x - dx * size * 0.6f - nx * size * 0.8f, y - dy * size * 0.6f - ny * size * 0.8f}},
                c);
}

// Two arrows round a circle: a switch.
void cycleArrows(Pen& pen, float x, float y, float r, float width, Rgba c)
{
    pen.arc(x, y, r, width, 0.35f, 2.6f, c);
    pen.arc(x, y, r, width, 0.35f + kPi, 2.6f + kPi, c);
    arrowHead(pen, x + r * std::cos(2.6f), y - r * std::sin(2.6f), 2.6f + kPi * 0.5f, width * 1.6f, c);
    arrowHead(pen, x + r * std::cos(2.6f + kPi), y - r * std::sin(2.6f + kPi), 2.6f + kPi * 1.5f, width * 1.6f, c);
}

} // namespace

HudArt sampleHudArt()
{
    Sheet sheet;
    Bank controls;
    std::vector<std::vector<int>> controlAnims(ControlAnimCount);
    const auto paint = [&sheet](int w, int h) { return Pen(sheet, sheet.cell(w, h)); };

    // The movement stick: a ring the knob moves in (its reach is 60 pixels), and the knob.
    {
        Pen pen = paint(150, 150);
        pen.disc(pen.cx(), pen.cy(), 72, kShade);
        pen.ring(pen.cx(), pen.cy(), 70, 5, withAlpha(kWhite, 0.75f));
        for (int i = 0; i < 4; ++i)
        {
            const float a = i * kPi * 0.5f;
            arrowHead(pen, pen.cx() + 56 * std::cos(a), pen.cy() - 56 * std::sin(a), a, 7, withAlpha(kWhite, 0.6f));
        }
        controlAnims[StickRing] = {controls.frame(pen.cell())};
    }
    {
        Pen pen = paint(76, 76);
        pen.disc(pen.cx(), pen.cy(), 34, kInk);
        pen.disc(pen.cx(), pen.cy(), 31, {0.85f, 0.88f, 0.92f, 0.9f});
        pen.disc(pen.cx() - 6, pen.cy() - 6, 14, withAlpha(kWhite, 0.5f));
        controlAnims[StickKnob] = {controls.frame(pen.cell())};
    }
    // The camera pad: a rounded square with the four ways it turns the view, and the mark
    // under the finger.
    {
        Pen pen = paint(200, 200);
        pen.box(pen.cx(), pen.cy(), 96, 96, 24, kShade);
        pen.boxEdge(pen.cx(), pen.cy(), 94, 94, 22, 4, withAlpha(kWhite, 0.6f));
        for (int i = 0; i < 4; ++i)
        {
            const float a = i * kPi * 0.5f;
            arrowHead(pen, pen.cx() + 74 * std::cos(a), pen.cy() - 74 * std::sin(a), a, 9, withAlpha(kWhite, 0.6f));
        }
        controlAnims[PadRing] = {controls.frame(pen.cell())};
    }
    {
        Pen pen = paint(64, 64);
        pen.disc(pen.cx(), pen.cy(), 26, withAlpha(kWhite, 0.18f));
        pen.ring(pen.cx(), pen.cy(), 26, 6, kInk);
        pen.ring(pen.cx(), pen.cy(), 26, 3.5f, withAlpha(kWhite, 0.9f));
        controlAnims[PadKnob] = {controls.frame(pen.cell())};
    }
    // Fire: the big red button.
    {
        Pen pen = paint(96, 96);
        buttonDisc(pen, 44, kFireRed);
        pen.ring(pen.cx(), pen.cy(), 30, 2, withAlpha(kWhite, 0.35f));
        pen.text(pen.cx(), pen.cy(), "FIRE", 3, kWhite, 1);
        controlAnims[FireButton] = {controls.frame(pen.cell())};
    }
    // Reload: a circling arrow on amber.
    {
        Pen pen = paint(76, 76);
        buttonDisc(pen, 33, kAmber);
        pen.arc(pen.cx(), pen.cy(), 16, 5, 0.9f, 5.6f, kWhite);
        arrowHead(pen, pen.cx() + 16 * std::cos(0.9f), pen.cy() - 16 * std::sin(0.9f), 0.9f + kPi * 0.5f, 8, kWhite);
        controlAnims[ReloadButton] = {controls.frame(pen.cell())};
    }
    // Weapon switch: the weapon in hand over two switching arrows, a frame per weapon type.
    {
        const auto switchFrame = [&](int type)
        {
            Pen pen = paint(76, 76);
            buttonDisc(pen, 33, kBlue);
            weaponGlyph(pen, pen.cx(), pen.cy() - 4, 1.6f, type, kWhite);
            arrowHead(pen, pen.cx() - 14, pen.cy() + 17, kPi, 6, withAlpha(kWhite, 0.85f));
            arrowHead(pen, pen.cx() + 14, pen.cy() + 17, 0, 6, withAlpha(kWhite, 0.85f));
            pen.line(pen.cx() - 10, pen.cy() + 17, pen.cx() + 10, pen.cy() + 17, 2.5f, withAlpha(kWhite, 0.85f));
            return controls.frame(pen.cell());
        };
        const int generic = switchFrame(-1);
        std::vector<int> frames(WeaponTypeCount, generic);
        for (int type : {0, 3, 14, 23, 25})
            frames[static_cast<std::size_t>(type)] = switchFrame(type);
        controlAnims[SwitchButton] = frames;
    }
    // Sights: a scope's cross.
    {
        Pen pen = paint(76, 76);
        buttonDisc(pen, 33, kTeal);
        pen.ring(pen.cx(), pen.cy(), 15, 3, kWhite);
        for (int i = 0; i < 4; ++i)
        {
            const float dx = std::cos(i * kPi * 0.5f), dy = std::sin(i * kPi * 0.5f);
            pen.line(pen.cx() + dx * 8, pen.cy() + dy * 8, pen.cx() + dx * 23, pen.cy() + dy * 23, 3, kWhite);
        }
        pen.disc(pen.cx(), pen.cy(), 2.5f, kWhite);
        controlAnims[SightsButton] = {controls.frame(pen.cell())};
    }
    // Crouch: a chevron down to the floor; lit yellow with the chevron up while crouched.
    {
        std::vector<int> frames;
        for (int crouched = 0; crouched < 2; ++crouched)
        {
            Pen pen = paint(80, 80);
            buttonDisc(pen, 35, crouched ? kYellow : kSlate);
            const Rgba glyph = crouched ? kInk : kWhite;
            const float tip = crouched ? -10.f : 8.f, back = crouched ? 4.f : -6.f;
            pen.line(pen.cx() - 14, pen.cy() + back, pen.cx(), pen.cy() + tip, 5, glyph);
            pen.line(pen.cx() + 14, pen.cy() + back, pen.cx(), pen.cy() + tip, 5, glyph);
            pen.line(pen.cx() - 16, pen.cy() + 17, pen.cx() + 16, pen.cy() + 17, 4, glyph);
            frames.push_back(controls.frame(pen.cell()));
        }
        controlAnims[CrouchButton] = frames;
    }
    // Pause: two bars.
    {
        Pen pen = paint(76, 76);
        buttonDisc(pen, 30, kSlate);
        pen.box(pen.cx() - 7, pen.cy(), 3.5f, 12, 1.5f, kWhite);
        pen.box(pen.cx() + 7, pen.cy(), 3.5f, 12, 1.5f, kWhite);
        controlAnims[PauseButton] = {controls.frame(pen.cell())};
    }
    // Grenade: the selected type's grenade (25/2 frag, 25/1 flash, 25/0 the third); greyed when
    // none of it is left.
    {
        const Rgba bodies[GrenadeTypeCount] = {
            {0.16f, 0.30f, 0.10f, 1}, {0.92f, 0.94f, 0.98f, 1}, {0.55f, 0.55f, 0.58f, 1}};
        std::vector<int> frames;
        for (int empty = 0; empty < 2; ++empty)
            for (const Rgba& body : bodies)
            {
                Pen pen = paint(76, 76);
                buttonDisc(pen, 33, empty ? kGrey : kOlive);
                grenadeGlyph(pen, pen.cx(), pen.cy() + 1, 13, empty ? withAlpha(body, 0.45f) : body);
                frames.push_back(controls.frame(pen.cell()));
            }
        controlAnims[GrenadeButton] = frames;
    }
    // Grenade switch: a small grenade inside switching arrows.
    {
        Pen pen = paint(76, 76);
        buttonDisc(pen, 33, {0.24f, 0.36f, 0.14f, 0.92f});
        grenadeGlyph(pen, pen.cx(), pen.cy() + 1, 8, kWhite);
        cycleArrows(pen, pen.cx(), pen.cy(), 21, 3.5f, kWhite);
        controlAnims[GrenadeSwitchButton] = {controls.frame(pen.cell())};
    }
    // Throw back: a grenade under an arrow bending back.
    {
        Pen pen = paint(76, 76);
        buttonDisc(pen, 33, kAmber);
        grenadeGlyph(pen, pen.cx() + 6, pen.cy() + 6, 9, kInk);
        pen.arc(pen.cx(), pen.cy() + 4, 20, 4, 0.5f, 2.7f, kWhite);
        arrowHead(pen, pen.cx() + 20 * std::cos(2.7f), pen.cy() + 4 - 20 * std::sin(2.7f), 2.7f + kPi * 0.5f, 7, kWhite);
        controlAnims[ThrowbackButton] = {controls.frame(pen.cell())};
    }
    // The throw area: shown only while a grenade is held to aim, which the grenade button does
    // instead of throwing when grenade auto-aim is off; a tap in it throws at the aim marker.
    {
        Pen pen = paint(232, 232);
        pen.disc(pen.cx(), pen.cy(), 112, withAlpha(kWhite, 0.1f));
        for (int i = 0; i < 12; ++i)
            pen.arc(pen.cx(), pen.cy(), 110, 4, i * kPi / 6, i * kPi / 6 + kPi / 10, withAlpha(kWhite, 0.7f));
        grenadeGlyph(pen, pen.cx(), pen.cy(), 12, withAlpha(kWhite, 0.7f));
        controlAnims[ThrowArea] = {controls.frame(pen.cell())};
    }
    // Leave the turret: a cross.
    {
        Pen pen = paint(76, 76);
        buttonDisc(pen, 33, kFireRed);
        pen.line(pen.cx() - 11, pen.cy() - 11, pen.cx() + 11, pen.cy() + 11, 5, kWhite);
        pen.line(pen.cx() + 11, pen.cy() - 11, pen.cx() - 11, pen.cy() + 11, 5, kWhite);
        controlAnims[ExitTurretButton] = {controls.frame(pen.cell())};
    }
    // The turret gun's heat: yellow to red.
    {
        Pen pen = paint(68, 16);
        pen.box(pen.cx(), pen.cy(), 33, 7, 3, kInk);
        const Rgba heat[3] = {kYellow, kAmber, kFireRed};
        for (int i = 0; i < 3; ++i)
            pen.box(pen.cx() - 20 + i * 20.f, pen.cy(), 10.5f, 4.5f, 1.5f, heat[i]);
        controlAnims[HeatBar] = {controls.frame(pen.cell())};
    }
    // The reticle: a ring with a red centre, and the arms that spread with the weapon's cone.
    {
        Pen pen = paint(28, 28);
        pen.ring(pen.cx(), pen.cy(), 9, 4.5f, kInk);
        pen.ring(pen.cx(), pen.cy(), 9, 2, withAlpha(kWhite, 0.95f));
        pen.disc(pen.cx(), pen.cy(), 3, kInk);
        pen.disc(pen.cx(), pen.cy(), 2, {1, 0.15f, 0.15f, 1});
        controlAnims[ReticleDot] = {controls.frame(pen.cell())};
    }
    // A hit: a red cross over the reticle.
    {
        Pen pen = paint(32, 32);
        for (int pass = 0; pass < 2; ++pass)
        {
            const float w = pass == 0 ? 6.f : 3.f;
            const Rgba c = pass == 0 ? kInk : Rgba{1, 0.2f, 0.15f, 1};
            pen.line(pen.cx() - 10, pen.cy() - 10, pen.cx() - 4, pen.cy() - 4, w, c);
            pen.line(pen.cx() + 10, pen.cy() - 10, pen.cx() + 4, pen.cy() - 4, w, c);
            pen.line(pen.cx() - 10, pen.cy() + 10, pen.cx() - 4, pen.cy() + 4, w, c);
            pen.line(pen.cx() + 10, pen.cy() + 10, pen.cx() + 4, pen.cy() + 4, w, c);
        }
        controlAnims[HitMark] = {controls.frame(pen.cell())};
    }
    // The ammunition panel behind the clip and reserve read-outs, and its bullet.
    {
        Pen pen = paint(168, 50);
        panel(pen, 83, 24, 12, 0.55f, 0.4f);
        controlAnims[AmmoPanel] = {controls.frame(pen.cell())};
    }
    {
        Pen pen = paint(16, 32);
        pen.box(pen.cx(), pen.cy() + 4, 5.5f, 10, 1, kInk);
        pen.disc(pen.cx(), pen.cy() - 6, 5.5f, kInk);
        pen.box(pen.cx(), pen.cy() + 4, 4, 9, 0.5f, {0.86f, 0.66f, 0.26f, 1});
        pen.disc(pen.cx(), pen.cy() - 6, 4, {0.93f, 0.78f, 0.40f, 1});
        controlAnims[Bullet] = {controls.frame(pen.cell())};
    }
    // The objective target's health: a red bar over a dark frame.
    {
        Pen pen = paint(200, 12);
        pen.box(pen.cx(), pen.cy(), 100, 6, 3, {0.90f, 0.12f, 0.10f, 1});
        pen.box(pen.cx(), pen.cy() - 2, 98, 1.5f, 1, withAlpha(kWhite, 0.35f));
        controlAnims[TargetBar] = {controls.frame(pen.cell())};
    }
    {
        Pen pen = paint(210, 22);
        panel(pen, 104, 10, 5, 0.7f, 0.6f);
        controlAnims[TargetBarBack] = {controls.frame(pen.cell())};
    }
    // The match timer's panel with its colon.
    {
        Pen pen = paint(124, 46);
        panel(pen, 60, 21, 10, 0.6f, 0.45f);
        pen.text(pen.cx(), pen.cy(), ":", 4, kWhite, 1.5f);
        controlAnims[TimerPanel] = {controls.frame(pen.cell())};
    }
    for (const std::vector<int>& frames : controlAnims)
        controls.anim(frames);

    // Digits: white, outlined, 20 x 28.
    HudArt art;
    {
        Bank digits, padded;
        int zero = -1;
        for (int d = 0; d <= 10; ++d)
        {
            Pen pen = paint(DigitWidth, 34);
            const char text[2] = {d < 10 ? static_cast<char>('0' + d) : ':', 0};
            pen.text(pen.cx(), pen.cy(), text, 4, kWhite, 2);
            const int frame = digits.frame(pen.cell());
            padded.frame(pen.cell());
            digits.anim({frame});
            padded.anim({frame});
            if (d == 0)
                zero = frame;
        }
        // Animation 11: the blank, nothing; or "0" where leading zeros show.
        digits.anim({digits.emptyFrame(DigitWidth, 34)});
        padded.anim({zero});
        art.digits = digits.bytes();
        art.paddedDigits = padded.bytes();
    }
    // The rack's weapon buttons: a weapon on a slate disc, an animation per weapon type.
    {
        Bank weapons;
        const auto weaponFrame = [&](int type)
        {
            Pen pen = paint(72, 72);
            buttonDisc(pen, 32, kSlate);
            weaponGlyph(pen, pen.cx(), pen.cy(), 1.6f, type, kWhite);
            return weapons.frame(pen.cell());
        };
        const int generic = weaponFrame(-1);
        std::vector<int> frames(WeaponTypeCount, generic);
        for (int type : {0, 3, 14, 23, 25})
            frames[static_cast<std::size_t>(type)] = weaponFrame(type);
        for (int frame : frames)
            weapons.anim({frame});
        art.weapons = weapons.bytes();
    }
    // An action button: a hand's "use" mark, an exclamation on yellow.
    {
        Bank actions;
        Pen pen = paint(72, 72);
        buttonDisc(pen, 32, kYellow);
        pen.box(pen.cx(), pen.cy() - 6, 4, 12, 3, kInk);
        pen.disc(pen.cx(), pen.cy() + 15, 4.5f, kInk);
        actions.anim({actions.frame(pen.cell())});
        art.actions = actions.bytes();
    }
    // The reticle's arms: white while free, amber for a target out of range, red in range.
    for (int vertical = 1; vertical >= 0; --vertical)
    {
        Bank arms;
        for (const Rgba& colour : {kWhite, kAmber, Rgba{1, 0.2f, 0.15f, 1}, Rgba{1, 0.2f, 0.15f, 1}})
        {
            Pen pen = vertical ? paint(10, 20) : paint(20, 10);
            const float hx = vertical ? 0.f : 6.f, hy = vertical ? 6.f : 0.f;
            pen.line(pen.cx() - hx, pen.cy() - hy, pen.cx() + hx, pen.cy() + hy, 5, kInk);
            pen.line(pen.cx() - hx, pen.cy() - hy, pen.cx() + hx, pen.cy() + hy, 2.5f, withAlpha(colour, 1));
            arms.anim({arms.frame(pen.cell())});
        }
        (vertical ? art.armsVertical : art.armsHorizontal) = arms.bytes();
    }
    // Damage markers round the screen's centre, and the grenade arrows.
    {
        Bank directions;
        constexpr float radius = 200, span = 0.28f;
        for (int i = 0; i < DamageMarkerCount; ++i)
        {
            const float a = DamageMarkerAngle(i);
            Pen pen = paint(130, 130);
            // The circle's centre, the screen's, lies off the cell by the marker's offset.
            const float ox = pen.cx() - radius * std::cos(a), oy = pen.cy() + radius * std::sin(a);
            pen.arc(ox, oy, radius, 20, a - span, a + span, withAlpha(kBlood, 0.55f));
            pen.arc(ox, oy, radius, 9, a - span * 0.85f, a + span * 0.85f, {1, 0.2f, 0.15f, 0.95f});
            directions.anim({directions.frame(pen.cell(), static_cast<int>(std::lround(radius * std::cos(a))),
                                              static_cast<int>(std::lround(-radius * std::sin(a))))});
        }
        for (int flash = 0; flash < 2; ++flash)
        {
            std::vector<int> frames;
            for (int i = 0; i < DamageMarkerCount; ++i)
            {
                const float a = DamageMarkerAngle(i);
                constexpr float reach = 140;
                Pen pen = paint(44, 44);
                grenadeGlyph(pen, pen.cx() - 8 * std::cos(a), pen.cy() + 8 * std::sin(a), 7,
                             flash ? Rgba{0.95f, 0.95f, 1, 1} : Rgba{0.2f, 0.4f, 0.12f, 1});
                arrowHead(pen, pen.cx() + 10 * std::cos(a), pen.cy() - 10 * std::sin(a), a, 10, kYellow);
                frames.push_back(directions.frame(pen.cell(), static_cast<int>(std::lround(reach * std::cos(a))),
                                                  static_cast<int>(std::lround(-reach * std::sin(a)))));
            }
            directions.anim(frames);
        }
        art.directions = directions.bytes();
    }
    // The overlays: the damage vignette, red at the screen's edges and clear in its middle, and
    // the flash's white.
    {
        Bank overlays;
        Pen red = paint(OverlayWidth, OverlayHeight);
        red.shade(
            [](float x, float y)
            {
                const float e = length(x, y);
                const float t = std::clamp((e - 0.5f) / 0.55f, 0.f, 1.f);
                return t * t * (3 - 2 * t);
            },
            kBlood);
        overlays.anim({overlays.frame(red.cell())});
        Pen white = paint(OverlayWidth, OverlayHeight);
        white.shade([](float, float) { return 1.f; }, kWhite);
        overlays.anim({overlays.frame(white.cell())});
        art.overlays = overlays.bytes();
    }
    // Blood splatters toward the screen's edges: each frame adds drops to the one before.
    {
        Bank splatters;
        struct Drop
        {
            float x, y, r;
        };
        const std::vector<Drop> drops[2] = {
            {{-0.82f, -0.7f, 5}, {0.78f, 0.62f, 6}, {-0.7f, 0.75f, 4}, {0.86f, -0.55f, 4.5f}, {-0.9f, 0.1f, 3.5f}, {0.3f, -0.85f, 3}},
            {{0.8f, -0.75f, 5.5f}, {-0.75f, 0.65f, 6}, {0.65f, 0.8f, 4}, {-0.88f, -0.45f, 4.5f}, {0.92f, 0.05f, 3.5f}, {-0.3f, 0.88f, 3}}};
        for (const std::vector<Drop>& set : drops)
        {
            std::vector<int> frames;
            for (std::size_t shown = 2; shown <= set.size(); shown += 2)
            {
                Pen pen = paint(OverlayWidth, OverlayHeight);
                for (std::size_t k = 0; k < shown; ++k)
                {
                    const float x = pen.cx() * (1 + set[k].x), y = pen.cy() * (1 + set[k].y);
                    pen.disc(x, y, set[k].r, withAlpha(kBlood, 0.85f));
                    pen.disc(x + set[k].r * 0.9f, y + set[k].r * 0.7f, set[k].r * 0.45f, withAlpha(kBlood, 0.85f));
                    pen.disc(x - set[k].r * 0.8f, y + set[k].r * 1.2f, set[k].r * 0.3f, withAlpha(kBlood, 0.85f));
                }
                frames.push_back(splatters.frame(pen.cell()));
            }
            splatters.anim(frames);
        }
        art.splatters = splatters.bytes();
    }
    art.controls = controls.bytes();
    // A sheet too small for its cells would cut sprites off: no sheet at all is plainer.
    if (!sheet.overflowed())
        art.sheet = sheet.png();
    return art;
}

} // namespace hudart
} // namespace test
} // namespace tarn
