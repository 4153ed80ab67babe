#pragma once
// Reads back the PNG pictures that tools write, for tests that look at their pixels.

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

// The RGBA pixels of a PNG file, rows top down; empty when it cannot be read.
inline std::vector<std::uint8_t> readPng(const std::string& path, std::uint32_t& width, std::uint32_t& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        pixels.clear();
    width = image.width;
    height = image.height;
    return pixels;
}

} // namespace tarn::test
