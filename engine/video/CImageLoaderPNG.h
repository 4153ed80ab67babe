#pragma once
// The PNG loader: a thin layer over libpng that reads any PNG into an 8-bit R8G8B8 or R8G8B8A8
// image (palettes expanded, grey widened to RGB, 16-bit samples cut to 8, tRNS turned into
// alpha). The engine supplies the file and error callbacks; decoding is libpng's.

#include "engine/video/IImageLoader.h"

namespace korin
{
namespace video
{

class CImageLoaderPng : public IImageLoader
{
public:
    // True when the name's part from its last '.' is ".png" or ".PNG".
    bool isALoadableFileExtension(const char* fileName) const override;
    // True when the first 8 bytes read are the PNG signature.
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    // The file's picture, rows top first; null, with "LOAD PNG: ..." or "PNG FATAL ERROR" logged,
    // when the file is no PNG, is damaged or ends early.
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

// A new PNG loader with one reference for the caller.
IImageLoader* createImageLoaderPNG();

} // namespace video
} // namespace korin
