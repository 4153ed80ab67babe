#pragma once
// The game's debug output and its small integer rectangle.

#include <cstdint>

// The game's log: formats and prints to standard output. In the game it is always on, with no
// level or switch; in a program that is not the game (a tool, a test) it prints with
// TARN_LOG=debug (base/ConsoleLog.h). The text is cut at 8191 characters.
void appDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The game's lines that show in every program: its warnings and errors and the states it
// enters and leaves. Otherwise as appDebugLog.
void appLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace sys {
// The same as appDebugLog, for the platform utility layer.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace sys

// Integer rectangle of the HUD and sprite code. Fields are stored left, right, top, bottom;
// note that SetRect takes them as left, top, right, bottom. Edges belong to the rectangle.
struct rect
{
    std::int32_t left;
    std::int32_t right;
    std::int32_t top;
    std::int32_t bottom;

    bool IsPointInside(int x, int y) const { return left <= x && x <= right && top <= y && y <= bottom; }
    int Width() const { return wrapSub(right, left); }
    int Height() const { return wrapSub(bottom, top); }
    int CenterX() const { return wrapAdd(left, Width() >> 1); }
    int CenterY() const { return wrapAdd(top, Height() >> 1); }

    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    void Move(int dx, int dy)
    {
        left = wrapAdd(left, dx);
        right = wrapAdd(right, dx);
        top = wrapAdd(top, dy);
        bottom = wrapAdd(bottom, dy);
    }

    void SetRectTopLeftWidthHeight(int l, int t, int width, int height)
    {
        left = l;
        top = t;
        right = wrapAdd(l, width);
        bottom = wrapAdd(t, height);
    }

    // Touching edges count as intersecting.
    bool IntersectRect(const rect& other) const
    {
        return other.right >= left && right >= other.left && other.bottom >= top && bottom >= other.top;
    }

private:
    // 32-bit arithmetic that wraps as on the tablet instead of overflowing.
    static std::int32_t wrapAdd(std::int32_t a, std::int32_t b)
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    }
    static std::int32_t wrapSub(std::int32_t a, std::int32_t b)
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    }
};

static_assert(sizeof(rect) == 16, "rect is four packed int32");
