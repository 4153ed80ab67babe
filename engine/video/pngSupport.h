#pragma once
// What the PNG loader and writer share around libpng.

#include <png.h>

#include "engine/core/os.h"

namespace korin {
namespace video {

// libpng's error callback: logs and jumps back to the setjmp point of the current call. libpng
// requires that it does not return.
inline void pngErrorJump(png_structp png, png_const_charp message)
{
    os::Printer::log("PNG FATAL ERROR", message, ELL_ERROR);
    png_longjmp(png, 1);
}

} // namespace video
} // namespace korin
